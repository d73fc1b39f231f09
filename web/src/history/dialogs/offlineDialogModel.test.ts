import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { DEFAULT_LINK_STATE, type LinkState } from "../../fleet/linkState";
import type { OfflineGap } from "../../production/runClock";
import { setFactoryTimeZone } from "../../runtime/time";
import { dialogContext, END, MINUTE, NOW, START } from "./dialogFixtures";
import type { HistoryDialogContext } from "./historyDialogContext";
import { offlineDialogModel, type OfflineSource } from "./offlineDialogModel";

const context = dialogContext;

const gap = (from: number, to: number, windowEnd = NOW): OfflineGap => ({
  startMs: START + from * MINUTE,
  endMs: START + to * MINUTE,
  fromWindowStart: from === 0,
  toWindowEnd: START + to * MINUTE === windowEnd,
});

const down: LinkState = {
  ...DEFAULT_LINK_STATE,
  state: "offline",
  hop: "gateway",
  isDown: true,
  headline: "Gateway offline",
  detail: " Its gateway stopped reporting. ",
  darkSinceMs: START + 190 * MINUTE,
  silentMs: 10 * MINUTE,
};

const source = (fields: Partial<OfflineSource> = {}): OfflineSource => ({
  periods: [gap(0, 5), gap(60, 70)],
  historyReady: true,
  historyFailed: false,
  loading: false,
  error: null,
  link: DEFAULT_LINK_STATE,
  ...fields,
});

beforeEach(() => setFactoryTimeZone("Asia/Kolkata"));
afterEach(() => setFactoryTimeZone(null));

describe("offlineDialogModel's figures", () => {
  it("counts, sums and finds the longest period", () => {
    const model = offlineDialogModel(context(), source());
    expect(model).toMatchObject({
      sub: "OFFLINE",
      title: "A-07 / Offline",
      statusWord: "Online",
      statusInk: "var(--run)",
      dayHeader: "2 OFFLINE PERIODS",
      countLine: "",
      emptyLine: "",
      isStandardReason: true,
      recordScope: `GW1_A07:${START}:current:offline`,
    });
    expect(model.ledger).toEqual([
      { label: "OFFLINE PERIODS", value: "2", sub: "in this shift", ink: "var(--ink)" },
      { label: "OFFLINE TIME", value: "00:15:00", sub: "sum of this shift", ink: "var(--ink)" },
      { label: "LONGEST", value: "00:10:00", sub: "one period", ink: "var(--ink2)" },
    ]);
  });

  it.each<[string, Partial<HistoryDialogContext>, Partial<OfflineSource>, object, number]>([
    [
      "while the history loads",
      {},
      { periods: null, historyReady: false, loading: true },
      { dayHeader: "LOADING…", countLine: "Loading…", emptyLine: "" },
      3,
    ],
    [
      "after the history failed",
      {},
      { periods: null, historyReady: false, historyFailed: true },
      {
        dayHeader: "COULD NOT LOAD",
        countLine: "Could not load records for this shift",
        emptyLine: "",
      },
      3,
    ],
    [
      "when loading ended with an error",
      {},
      { periods: null, historyReady: false, error: "Timed out" },
      { dayHeader: "COULD NOT LOAD" },
      3,
    ],
    [
      "without data on a live window with the link down",
      {},
      { periods: null, link: down },
      {
        dayHeader: "OFFLINE PERIODS",
        emptyLine: "Offline since 11:10 AM · 00:10:00",
        statusWord: "Gateway offline",
        statusInk: "var(--off)",
      },
      3,
    ],
    [
      "without data on the previous shift",
      { tab: "previous", live: false },
      { periods: null },
      { emptyLine: "No records for this shift" },
      3,
    ],
    [
      "with no offline time",
      {},
      { periods: [] },
      { dayHeader: "0 OFFLINE PERIODS", emptyLine: "No offline time in this shift" },
      2,
    ],
    [
      "without a link",
      { tab: "date", live: false },
      { periods: [], link: null },
      {
        statusWord: "—",
        statusInk: "var(--ink3)",
        emptyLine: "No offline time in the selected shift",
      },
      2,
    ],
    [
      "with a link down that is not offline",
      {},
      { link: { ...down, state: "patchy", hop: "panel", headline: "Reporting late" } },
      { statusWord: "Reporting late", statusInk: "var(--ink2)" },
      3,
    ],
  ])("%s", (_name, ctx, src, expected, tiles) => {
    const model = offlineDialogModel(context(ctx), source(src));
    expect(model).toMatchObject(expected);
    expect(model.ledger).toHaveLength(tiles);
    if (src.periods === null)
      expect(model.ledger.map((tile) => tile.value)).toEqual(["—", "—", "—"]);
  });
});

describe("offlineDialogModel's rows", () => {
  it("lists newest first, the first period already offline at the shift change", () => {
    const [later, first] = offlineDialogModel(context(), source()).rows;
    expect(later).toEqual({
      n: "1",
      recordKey: `offline:${START + 60 * MINUTE}`,
      at: "9:00:00 AM",
      date: "5 Feb 2026",
      onsetWord: "WENT OFFLINE",
      res: "9:10:00 AM",
      resDate: "5 Feb 2026",
      resolveWord: "BACK ONLINE",
      resolveInk: "var(--run)",
      durLabel: "10 min",
      sourceMark: "",
      sourceTitle: "Machine or gateway offline.",
      keepSourceNote: true,
    });
    expect(first).toMatchObject({ n: "2", onsetWord: "ALREADY OFFLINE", date: "Shift changed" });
  });

  it.each<[string, Partial<HistoryDialogContext>, LinkState, OfflineGap, object, string]>([
    [
      "still offline at the end of a live window",
      {},
      down,
      gap(190, 200),
      {
        resolveWord: "STILL OFFLINE",
        res: "Now",
        resDate: "",
        resolveInk: "var(--off)",
        sourceTitle: "Gateway offline. Its gateway stopped reporting.",
      },
      "1 OFFLINE PERIOD · STILL OFFLINE",
    ],
    [
      "back at the end of a live window",
      {},
      DEFAULT_LINK_STATE,
      gap(190, 200),
      { resolveWord: "BACK ONLINE", res: "Now", resDate: "Online again", resolveInk: "var(--run)" },
      "1 OFFLINE PERIOD",
    ],
    [
      "reaching the end of a finished window",
      { live: false, tab: "previous", windowEndMs: END },
      down,
      gap(470, 480, END),
      {
        resolveWord: "SHIFT ENDED",
        res: "4:00:00 PM",
        resDate: "Shift changed",
        resolveInk: "var(--stop)",
        sourceTitle: "Machine or gateway offline.",
      },
      "1 OFFLINE PERIOD",
    ],
  ])("a period %s", (_name, ctx, link, period, row, dayHeader) => {
    const model = offlineDialogModel(context(ctx), source({ periods: [period], link }));
    expect(model.rows[0]).toMatchObject(row);
    expect(model.dayHeader).toBe(dayHeader);
  });
});
