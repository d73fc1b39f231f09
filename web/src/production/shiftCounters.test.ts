// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { HistoryPoint } from "../fleet/historyPoint";
import { currentShift } from "./shiftCalendar";
import { DEFAULT_SHIFTS, type FactoryShiftConfig } from "./shiftConfig";
import {
  hadCounterReset,
  lacksTotalCounter,
  shiftCounterDelta,
  shiftCounterValue,
  shiftCounterValues,
  shiftSlotsOfDay,
  totalNear,
} from "./shiftCounters";

const at = (hour: number, minute = 0, day = 10) => Date.UTC(2025, 0, day, hour, minute);
const row = (ts: number, total: unknown): HistoryPoint =>
  ({ ts, rpm: null, total }) as unknown as HistoryPoint;
const START = at(6);
const END = at(14);
const FINISHED = { nowMs: at(15), isCurrent: false };
const CURRENT = { nowMs: at(11), isCurrent: true };

describe("the counter walk over one shift", () => {
  it.each([
    {
      name: "readings before, inside and at the end",
      rows: [row(at(5, 59), 1000), row(at(10), 1300), row(at(13, 59), 1600)],
      options: FINISHED,
      walk: { startTotal: 1000, endTotal: 1600, delta: 600, partial: false, reset: false },
      value: 600,
    },
    {
      name: "only 05:58 and 14:01: the end reading is 05:58 again",
      rows: [row(at(5, 58), 1000), row(at(14, 1), 1500)],
      options: FINISHED,
      walk: { startTotal: 1000, endTotal: 1000, delta: 0 },
      value: 0,
    },
    {
      name: "a finished shift first heard at 06:20 is not partial",
      rows: [row(at(6, 20), 200), row(at(13, 50), 700)],
      options: FINISHED,
      walk: { startTotal: 200, startTotalAtMs: at(6, 20), delta: 500, partial: false },
      value: 500,
    },
    {
      name: "the current shift first heard at 06:20 is counted from then",
      rows: [row(at(6, 20), 200), row(at(10, 50), 700)],
      options: CURRENT,
      walk: { startTotal: 200, startTotalAtMs: at(6, 20), delta: 500, partial: true },
      value: 500,
    },
    {
      name: "the current shift first heard after the search window",
      rows: [row(at(7, 10), 200), row(at(10, 50), 700)],
      options: CURRENT,
      walk: { startTotal: 200, startTotalAtMs: at(7, 10), delta: 500, partial: true },
      value: 500,
    },
    {
      name: "a drop two minutes after the last reading: counting goes on from it",
      rows: [row(at(5, 59), 4000), row(at(9), 5000), row(at(9, 2), 10), row(at(13, 59), 110)],
      options: FINISHED,
      walk: { delta: 1100, reset: true, resetAtMs: at(9, 2), resetUnmeasured: false },
      value: 1100,
    },
    {
      name: "the same drop after 40 minutes without readings",
      rows: [row(at(5, 59), 4000), row(at(9), 5000), row(at(9, 40), 10), row(at(13, 59), 110)],
      options: FINISHED,
      walk: { reset: true, resetAtMs: at(9, 40), resetUnmeasured: true },
      value: null,
    },
    {
      name: "the live lifetime counter ends the current shift",
      rows: [row(at(5, 59), 1000), row(at(10), 1300)],
      options: { ...CURRENT, liveTotalCount: 1450 },
      walk: { endTotal: 1450, delta: 450 },
      value: 450,
    },
    {
      name: "a higher chained start total wins over the shift's own start reading",
      rows: [row(at(5, 59), 1000), row(at(13, 59), 1600)],
      options: { ...FINISHED, forcedStartTotal: 1200 },
      walk: { startTotal: 1200, startTotalAtMs: null, delta: 400 },
      value: 400,
    },
    {
      name: "a lower chained start total is not used",
      rows: [row(at(5, 59), 1000), row(at(13, 59), 1600)],
      options: { ...FINISHED, forcedStartTotal: 900 },
      walk: { startTotal: 1000, startTotalAtMs: at(5, 59), delta: 600 },
      value: 600,
    },
    {
      name: "no readings at all",
      rows: [row(at(9), Number.NaN), row(at(10), "12")],
      options: FINISHED,
      walk: { startTotal: null, endTotal: null, delta: 0, reset: false },
      value: null,
    },
  ])("$name", ({ rows, options, walk, value }) => {
    const result = shiftCounterDelta(rows, START, END, options);
    expect(result).toMatchObject(walk);
    expect(shiftCounterValue(result, null)).toBe(value);
    expect(hadCounterReset(result)).toBe(result.reset);
  });

  it("a count above a lifetime counter of 800 without a reset is impossible", () => {
    const walk = shiftCounterDelta(
      [row(at(5, 59), 100), row(at(13, 59), 1000)],
      START,
      END,
      FINISHED,
    );
    expect(walk.delta).toBe(900);
    expect(shiftCounterValue(walk, 800)).toBeNull();
    expect(shiftCounterValue(walk, 1000)).toBe(900);
  });

  it("finds the reading near an instant within the search window only", () => {
    const rows = [row(at(7), 5), row(at(8), 9)];
    expect(totalNear(rows, at(8, 30))).toEqual({ value: 9, ts: at(8) });
    expect(totalNear(rows, at(6, 31))).toEqual({ value: 5, ts: at(7) });
    expect(totalNear(rows, at(6, 29))).toBeUndefined();
  });
});

const CONFIG: FactoryShiftConfig = {
  shifts: [...DEFAULT_SHIFTS],
  timezone: "UTC",
  timezoneRequired: false,
  noShiftPeriods: [],
};

describe("the day's shift counts", () => {
  it("walks the slots of the day chained, the current one with the live counter", () => {
    const nowMs = at(16);
    const current = currentShift(CONFIG, nowMs);
    const slots = shiftSlotsOfDay(CONFIG, current, nowMs);
    expect(slots).toEqual([
      { index: 0, started: true, isCurrent: false, startMs: at(6), endMs: at(14) },
      { index: 1, started: true, isCurrent: true, startMs: at(14), endMs: at(16) },
      { index: 2, started: false, isCurrent: false, startMs: 0, endMs: 0 },
    ]);
    // B starts from A's end total of 1,600; the drop to 1,550 is a restart, then 350 more
    const rows = [row(at(5, 59), 1000), row(at(13, 59), 1600), row(at(14, 5), 1550)];
    const counts = shiftCounterValues(slots, rows, { liveTotalCount: 1900, nowMs });
    expect(counts.map((count) => count.value)).toEqual([600, 350, null]);
  });

  it("gives no slots without a current shift", () => {
    expect(shiftSlotsOfDay(CONFIG, undefined, at(16))).toEqual([]);
  });

  it("keeps the unmeasured flag on a row without a value", () => {
    const slots = [{ index: 0, started: true, isCurrent: false, startMs: START, endMs: END }];
    const rows = [row(at(5, 59), 4000), row(at(9), 5000), row(at(9, 40), 10)];
    expect(shiftCounterValues(slots, rows, { nowMs: at(15) })).toEqual([
      { value: null, partial: false, countedFromMs: null, reset: false, resetUnmeasured: true },
    ]);
  });
});

describe("a panel without a lifetime counter", () => {
  it.each([
    [{ liveCounter: 120 }, true],
    [{ liveCompletedRolls: 3, historyTotals: [0, null] }, true],
    [{ liveCounter: 120, liveTotalCount: 5000 }, false],
    [{ liveCounter: 120, historyTotals: [0, 44] }, false],
    [{}, false],
  ])("%o → %s", (facts, lacks) => {
    expect(lacksTotalCounter(facts)).toBe(lacks);
  });
});
