// @vitest-environment node
import { describe, expect, it } from "vitest";
import { historyLoadFlags, type HistoryLoadFlags, type HistoryLoadState } from "./historyLoadFlags";

const READY: HistoryLoadState = {
  loading: false,
  ready: true,
  historyReady: true,
  historyPending: false,
  historyFailed: false,
  breakdownFailed: false,
  faultsFailed: false,
  rollsReady: true,
  recorderHistoryIncomplete: false,
  error: null,
  breakdownPending: false,
  faultsPending: false,
};
const READING: HistoryLoadState = {
  ...READY,
  loading: true,
  ready: false,
  historyReady: false,
  historyPending: true,
  rollsReady: false,
  breakdownPending: true,
  faultsPending: true,
};
const NONE: HistoryLoadFlags = {
  historyFailed: false,
  historyLoading: false,
  reasonsFailed: false,
  reasonsLoading: false,
  rollsFailed: false,
  rollsLoading: false,
  clocksLoading: false,
  breakdownPending: false,
};

describe("historyLoadFlags", () => {
  it.each<[string, HistoryLoadState, Partial<HistoryLoadFlags>]>([
    ["everything in", READY, {}],
    // The machine page's rail keeps its rows, and so the focus can go back to one.
    ["read again over parts already in", { ...READY, loading: true }, {}],
    ["read again and failed, over parts already in", { ...READY, error: "Could not read" }, {}],
    [
      "everything being read",
      READING,
      {
        historyLoading: true,
        reasonsLoading: true,
        rollsLoading: true,
        clocksLoading: true,
        breakdownPending: true,
      },
    ],
    [
      "the history failed, the rest still read",
      { ...READING, historyPending: false, historyFailed: true },
      {
        historyFailed: true,
        rollsFailed: true,
        reasonsLoading: true,
        clocksLoading: true,
        breakdownPending: true,
      },
    ],
    [
      "the breakdown failed",
      { ...READY, ready: false, rollsReady: false, breakdownFailed: true },
      { reasonsFailed: true, rollsFailed: true },
    ],
    [
      "the window's load error",
      { ...READING, loading: false, historyPending: false, error: "Could not read" },
      {
        historyFailed: true,
        reasonsFailed: true,
        rollsFailed: true,
        breakdownPending: true,
        clocksLoading: true,
      },
    ],
    [
      "the recorder's history marked incomplete: its message fails the reasons, not the history",
      {
        ...READY,
        ready: false,
        historyReady: false,
        error: "Detailed machine records are missing",
        recorderHistoryIncomplete: true,
      },
      { reasonsFailed: true },
    ],
    [
      "no part pending flags: pending while loading without an error",
      { ...READING, breakdownPending: undefined, faultsPending: undefined, historyPending: false },
      {
        historyLoading: true,
        reasonsLoading: true,
        rollsLoading: true,
        clocksLoading: true,
        breakdownPending: true,
      },
    ],
  ])("%s", (_name, state, flags) => {
    expect(historyLoadFlags(state)).toEqual({ ...NONE, ...flags });
  });
});
