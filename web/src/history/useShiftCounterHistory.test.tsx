import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { HistoryPoint } from "../fleet/historyPoint";
import { currentShift } from "../production/shiftCalendar";
import { DEFAULT_SHIFTS, type FactoryShiftConfig } from "../production/shiftConfig";
import {
  counterReadWindow,
  nextCounterReadAt,
  useShiftCounterHistory,
  type CounterAnswer,
  type CounterHistoryReader,
  type ShiftCounterHistoryInput,
} from "./useShiftCounterHistory";

vi.mock("../runtime/cloud", () => ({ cloudHandles: {} }));

const at = (hour: number, minute = 0) => Date.UTC(2025, 0, 10, hour, minute);
const CONFIG: FactoryShiftConfig = {
  shifts: [...DEFAULT_SHIFTS],
  timezone: "UTC",
  timezoneRequired: false,
  noShiftPeriods: [],
};
const SHIFT_B_START = at(14);

afterEach(cleanup);

describe("when the earlier shifts are read again", () => {
  const answer = (fields: Partial<CounterAnswer> = {}): CounterAnswer => ({
    readAtMs: at(15),
    serverProcessedMs: at(15, 31),
    lateDataMs: 5,
    edits: "e1",
    hourly: false,
    failed: false,
    otherGateway: false,
    ...fields,
  });
  const facts = {
    nowMs: at(15, 2),
    currentStartMs: SHIFT_B_START,
    lateDataMs: 5,
    edits: "e1",
    lateDataCurrent: true,
    inFlightSinceMs: null,
  };
  it.each([
    ["no answer yet", null, facts, at(15, 2)],
    ["processed 90 minutes past the start: final", answer(), facts, Infinity],
    ["processed only 80 minutes past", answer({ serverProcessedMs: at(15, 20) }), facts, at(15, 5)],
    ["a failed read", answer({ failed: true }), facts, at(15, 5)],
    ["an hourly answer", answer({ hourly: true }), facts, at(15, 5)],
    ["another gateway's panel", answer({ otherGateway: true }), facts, at(15, 5)],
    ["late data arrived since", answer(), { ...facts, lateDataMs: 6 }, at(15, 5)],
    ["edits changed since", answer(), { ...facts, edits: "e2" }, at(15, 5)],
    ["late-data state not current", answer(), { ...facts, lateDataCurrent: false }, at(15, 5)],
    ["the clock went back", answer({ failed: true }), { ...facts, nowMs: at(14, 50) }, at(14, 50)],
    ["long past due", answer({ failed: true }), { ...facts, nowMs: at(16) }, at(16)],
    ["a read in flight", null, { ...facts, inFlightSinceMs: at(15, 1) }, at(15, 6)],
  ])("%s", (_, given, readFacts, due) => {
    expect(nextCounterReadAt(given, readFacts)).toBe(due);
  });

  it("reads from 30 minutes before the first earlier shift to the current start", () => {
    expect(counterReadWindow(CONFIG, currentShift(CONFIG, at(16)), at(16))).toEqual({
      startMs: at(5, 30),
      endMs: SHIFT_B_START,
    });
    expect(counterReadWindow(CONFIG, currentShift(CONFIG, at(8)), at(8))).toBeUndefined();
  });
});

const row = (ts: number, total?: number): HistoryPoint => ({ ts, rpm: null, total });

function setup(answers: ((options: { tier?: string }) => Promise<HistoryPoint[]>)[]) {
  const read = vi.fn<CounterHistoryReader>((_g, _n, _p, options) => answers.shift()!(options));
  const base: ShiftCounterHistoryInput = {
    gatewayUid: "g1",
    nodeId: "N1",
    cfg: CONFIG,
    active: currentShift(CONFIG, at(16)),
    enabled: true,
    lateDataMs: null,
    edits: "",
    lateDataCurrent: true,
    serverTimeSeenMs: at(15, 59),
    nowMs: at(16),
    accountKey: "u1",
  };
  const hook = renderHook(
    (input: ShiftCounterHistoryInput) => useShiftCounterHistory(input, read),
    {
      initialProps: base,
    },
  );
  return { read, base, ...hook };
}

describe("reading the earlier shifts' history", () => {
  it("reads once, and is final when the server processed well past the start", async () => {
    const { result, read, rerender, base } = setup([async () => [row(at(5, 59), 10)]]);
    await waitFor(() => expect(result.current.state).toBe("ready"));
    expect(result.current.rows).toEqual([row(at(5, 59), 10)]);
    expect(read.mock.calls[0].slice(0, 3)).toEqual([
      "g1",
      "N1",
      { startMs: at(5, 30), endMs: SHIFT_B_START },
    ]);
    rerender({ ...base, nowMs: at(18) });
    expect(read).toHaveBeenCalledTimes(1);
  });

  it("falls back to the hourly tier, keeping rows at least an hour old", async () => {
    const { result, read } = setup([
      async () => [row(at(7))],
      async () => [row(at(12), 50), row(at(13, 30), 60)],
    ]);
    await waitFor(() => expect(result.current.state).toBe("ready"));
    expect(read.mock.calls[1][3]).toMatchObject({ tier: "hourly" });
    expect(result.current.rows).toEqual([row(at(12), 50)]);
  });

  it("keeps the rows of a failed re-read, re-reads after 5 minutes and at once on retry", async () => {
    const { result, read, rerender, base } = setup([
      async () => [row(at(5, 59), 10)],
      async () => Promise.reject(new Error("offline")),
      async () => [row(at(5, 59), 11)],
    ]);
    const early = { ...base, serverTimeSeenMs: at(15) };
    rerender(early);
    await waitFor(() => expect(result.current.state).toBe("ready"));
    rerender({ ...early, nowMs: at(16, 4) });
    expect(read).toHaveBeenCalledTimes(1);
    rerender({ ...early, nowMs: at(16, 5) });
    await waitFor(() => expect(result.current.state).toBe("failed"));
    expect(result.current.rows).toEqual([row(at(5, 59), 10)]);
    act(() => result.current.retry());
    await waitFor(() => expect(result.current.rows).toEqual([row(at(5, 59), 11)]));
    expect(read).toHaveBeenCalledTimes(3);
  });

  it("drops a stale answer and is idle without a machine", async () => {
    let release: (rows: HistoryPoint[]) => void = () => {};
    const { result, rerender, base } = setup([
      () => new Promise((resolve) => (release = resolve)),
      async () => [row(at(5, 59), 20)],
    ]);
    rerender({ ...base, nodeId: "N2" });
    await waitFor(() => expect(result.current.rows).toEqual([row(at(5, 59), 20)]));
    await act(async () => release([row(at(5, 59), 99)]));
    expect(result.current.rows).toEqual([row(at(5, 59), 20)]);
    rerender({ ...base, nodeId: undefined });
    expect(result.current).toMatchObject({ state: "idle", rows: [] });
  });
});
