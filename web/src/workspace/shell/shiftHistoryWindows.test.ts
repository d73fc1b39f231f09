// @vitest-environment node
import { describe, expect, it } from "vitest";
import { liveMachine } from "../../fleet/fixtures";
import { EMPTY_FLEET_SHIFT_HISTORY, type FleetShiftHistory } from "../../history/fleetShiftHistory";
import { HOUR, MIN, T0 } from "../../history/fleetShiftFixtures";
import type { HistoryPoint } from "../../fleet/historyPoint";
import { buildRollTally } from "../../production/rollTally";
import type { ShiftInstance } from "../../production/shiftCalendar";
import {
  currentHistoryWindow,
  currentShiftTallies,
  heldCardKeys,
  keepWhenSame,
  previousShiftRolls,
} from "./shiftHistoryWindows";

const SHIFT = { startMs: T0, endMs: T0 + 8 * HOUR } as ShiftInstance;
const KEY = "G1_N1";

/** A first reading of a full roll (1,000 of 1,000), then the doff and a new roll. */
const fullAtStart = (startMs: number): HistoryPoint[] => [
  { ts: startMs, rpm: 0, counter: 1000, set: 1000 },
  { ts: startMs + MIN, rpm: 20, counter: 2, set: 1000 },
  { ts: startMs + 30 * MIN, rpm: 20, counter: 400, set: 1000 },
];

function history(
  windowStartMs: number,
  rows: HistoryPoint[],
  rowsWindowStartMs = windowStartMs,
): FleetShiftHistory {
  return {
    ...EMPTY_FLEET_SHIFT_HISTORY,
    rollsByKey: new Map([[KEY, buildRollTally(rows)]]),
    rollsWindowStartMs: windowStartMs,
    shiftRowsByKey: new Map([[KEY, rows]]),
    shiftRowsWindowStartMs: rowsWindowStartMs,
  };
}

describe("the windows the shell reads", () => {
  it.each([
    [
      "a running shift: from its start to now",
      SHIFT,
      T0 + 2 * HOUR,
      "Asia/Kolkata",
      { startMs: T0, endMs: T0 + 2 * HOUR, configuredShift: true },
    ],
    [
      "past the shift's end: to its end",
      SHIFT,
      T0 + 9 * HOUR,
      "Asia/Kolkata",
      { startMs: T0, endMs: T0 + 8 * HOUR, configuredShift: true },
    ],
    // 10:20 UTC is 15:50 in Kolkata: its factory hour began at 15:00, which is 09:30 UTC.
    [
      "no shift: the last 8 factory hours",
      undefined,
      Date.UTC(2026, 1, 5, 10, 20),
      "Asia/Kolkata",
      {
        startMs: Date.UTC(2026, 1, 5, 1, 30),
        endMs: Date.UTC(2026, 1, 5, 10, 20),
        configuredShift: false,
      },
    ],
    [
      "no shift in a whole-hour zone",
      undefined,
      Date.UTC(2026, 1, 5, 10, 20, 15),
      "Europe/Istanbul",
      {
        startMs: Date.UTC(2026, 1, 5, 2, 0),
        endMs: Date.UTC(2026, 1, 5, 10, 20, 15),
        configuredShift: false,
      },
    ],
  ])("%s", (_name, shift, nowMs, zone, expected) =>
    expect(currentHistoryWindow(shift, nowMs, zone)).toEqual(expected),
  );

  it("lists the machines with held cards by key, sorted", () => {
    const machines = [
      liveMachine({ gatewayUid: "G2", nodeId: "N1", heldCard: true }),
      liveMachine({ gatewayUid: "G1", nodeId: "N4" }),
      liveMachine({ gatewayUid: "G1", nodeId: "N3", heldCard: true }),
    ];
    expect(heldCardKeys(machines)).toBe("G1_N3,G2_N1");
    expect(heldCardKeys([])).toBe("");
  });
});

describe("finishing the answers", () => {
  it("marks a carried-in first roll only when the rows start at the current shift's start", () => {
    expect(currentShiftTallies(history(T0, fullAtStart(T0)), T0).get(KEY)).toMatchObject({
      rolls: 0,
      running: 1,
    });
    // Unmarked, the full roll that only waited for its doff counts as taken off this shift.
    expect(currentShiftTallies(history(T0, fullAtStart(T0)), T0 + 8 * HOUR).get(KEY)).toMatchObject(
      { rolls: 1 },
    );
    expect(currentShiftTallies(history(T0, fullAtStart(T0), T0 - HOUR), T0).get(KEY)).toMatchObject(
      { rolls: 1 },
    );
  });

  describe("the previous shift", () => {
    const previous = {
      index: 0,
      label: "Shift A (06:00 – 14:00)",
      startMs: T0 - 8 * HOUR,
      endMs: T0,
    };
    // The previous shift ends with a roll at 990 of 1,000; the current one begins after its doff.
    const prevRows: HistoryPoint[] = [
      { ts: T0 - 8 * HOUR, rpm: 20, counter: 0, set: 1000 },
      { ts: T0 - MIN, rpm: 20, counter: 990, set: 1000 },
    ];
    const currentRows: HistoryPoint[] = [{ ts: T0, rpm: 20, counter: 3, set: 1000 }];

    it.each([
      ["handing over straight to the current shift: its last roll is closed", T0, T0, 1],
      ["with a gap before the current shift: its last roll stays running", T0 + HOUR, T0 + HOUR, 0],
      ["before the current shift's rows are read for it: still running", T0, T0 - 8 * HOUR, 0],
    ])("%s", (_name, currentStartMs, currentRowsStartMs, rolls) => {
      const settled = previousShiftRolls(
        previous,
        history(previous.startMs, prevRows),
        currentStartMs,
        history(currentRowsStartMs, currentRows),
      );
      expect(settled?.label).toBe(previous.label);
      expect(settled?.rollsByKey.get(KEY)?.rolls).toBe(rolls);
    });

    it("is absent until its tallies were read for it, and kept as read when its rows start elsewhere", () => {
      expect(
        previousShiftRolls(
          undefined,
          history(previous.startMs, prevRows),
          T0,
          history(T0, currentRows),
        ),
      ).toBeNull();
      expect(
        previousShiftRolls(previous, history(T0, currentRows), T0, history(T0, currentRows)),
      ).toBeNull();
      const unsettled = history(previous.startMs, prevRows, previous.startMs - HOUR);
      expect(
        previousShiftRolls(previous, unsettled, T0, history(T0, currentRows))?.rollsByKey,
      ).toBe(unsettled.rollsByKey);
    });
  });

  it("keeps the earlier map while the entries are the same objects", () => {
    const a = {};
    const before = new Map([["k", a]]);
    expect(keepWhenSame(before, new Map([["k", a]]))).toBe(before);
    const changed = new Map([["k", {}]]);
    expect(keepWhenSame(before, changed)).toBe(changed);
    const grown = new Map([
      ["k", a],
      ["j", a],
    ]);
    expect(keepWhenSame(before, grown)).toBe(grown);
    expect(keepWhenSame(null, before)).toBe(before);
  });
});
