import { describe, expect, it } from "vitest";
import type { HistoryPoint } from "../fleet/historyPoint";
import type { BreakdownRoll, RollEvent } from "../production/rollEvents";
import { MINUTE_MS } from "../runtime/time";
import {
  attributedStops,
  machineWindowFigures,
  type MachineWindowParts,
} from "./machineHistoryFigures";
import { emptyStopBreakdown, type StopBreakdown } from "./stopBreakdown";

const START = Date.UTC(2026, 11, 16, 6);
const END = START + 60 * MINUTE_MS;

/** A minute row per listed minute; the counter climbs 100 a minute from `counterAt0`. */
const rows = (mins: number[], rpm = 20, counterAt = (m: number) => m * 100): HistoryPoint[] =>
  mins.map((m) => ({ ts: START + m * MINUTE_MS, rpm, counter: counterAt(m), set: 1000 }));
const minutes = (from: number, to: number) =>
  Array.from({ length: to - from + 1 }, (_, i) => from + i);

const breakdown = (change: Partial<StopBreakdown> = {}): StopBreakdown => ({
  ...emptyStopBreakdown(),
  requestedStartMs: START,
  requestedEndMs: END,
  ...change,
});

function parts(change: Partial<MachineWindowParts> = {}): MachineWindowParts {
  return {
    startMs: START,
    endMs: END,
    live: false,
    heardNow: true,
    nowMs: END + 30 * MINUTE_MS,
    isDspc: false,
    recorder: false,
    history: rows(minutes(0, 60)),
    breakdown: breakdown(),
    faults: { byKey: {}, countByKey: {} },
    ledger: [],
    refusal: null,
    liveFaultKeys: [],
    presetTarget: 1000,
    peakRpm: undefined,
    ...change,
  };
}

const roll = (completedMin: number, change: Partial<BreakdownRoll> = {}): BreakdownRoll => ({
  startMs: START + (completedMin - 20) * MINUTE_MS,
  completedMs: START + completedMin * MINUTE_MS,
  clearedMs: null,
  setValue: 1000,
  counterBefore: 1000,
  pct: 100,
  durationMs: 20 * MINUTE_MS,
  status: "completed",
  ...change,
});

const recordedRoll = (min: number): RollEvent => ({
  tsMs: START + min * MINUTE_MS,
  startMs: START + (min - 30) * MINUTE_MS,
  durationMs: 30 * MINUTE_MS,
  counterBefore: 990,
  target: 1000,
  pct: 99,
  status: "completed",
  source: "device_note",
});

// The counter reaches 1000 and restarts at minute 10 and minute 40.
const resetting = rows(minutes(0, 60), 20, (m) => (((m % 30) - 10 + 30) % 30) * 33 + 10);

describe("machineWindowFigures: rolls", () => {
  it.each<[string, Partial<MachineWindowParts>, number[], boolean, boolean]>([
    [
      "none while a recorder refusal stands",
      { refusal: "missing", history: resetting },
      [],
      true,
      false,
    ],
    [
      "the breakdown's own rolls when their detail is usable",
      { breakdown: breakdown({ rolls: [roll(50), roll(25)], rollsFromPanelRecords: true }) },
      [25, 50],
      true,
      true,
    ],
    [
      "counter resets of the history without usable detail",
      { history: resetting, breakdown: breakdown({ rollDetailComplete: false }) },
      [10, 40],
      true,
      false,
    ],
    [
      "recorded roll events joined with the counter's, those outside the window left out",
      {
        history: resetting,
        breakdown: breakdown({ rollDetailComplete: false }),
        ledger: [recordedRoll(55), recordedRoll(90)],
      },
      [10, 40, 55],
      true,
      false,
    ],
    [
      "not ready before the history when the breakdown has no roll detail",
      { history: null, breakdown: breakdown({ rollDetailComplete: false }) },
      [],
      false,
      false,
    ],
    ["not ready before the breakdown", { breakdown: null }, [], false, false],
  ])("%s", (_name, change, endedMins, ready, fromPanel) => {
    const figures = machineWindowFigures(parts(change));
    expect(figures.rolls.map((row) => (row.endedMs - START) / MINUTE_MS)).toEqual(endedMins);
    expect(figures.rolls.map((row) => row.n)).toEqual(endedMins.map((_, i) => i + 1));
    expect(figures.rollsReady).toBe(ready);
    expect(figures.rollsFromPanelRecords).toBe(fromPanel);
  });
});

describe("machineWindowFigures: clocks and offline periods", () => {
  it("has neither before the history arrives", () => {
    const figures = machineWindowFigures(parts({ history: null }));
    expect(figures.clocks).toBeNull();
    expect(figures.offlinePeriods).toBeNull();
  });

  it("counts a silence as offline and names it from the window start", () => {
    const figures = machineWindowFigures(parts({ history: rows(minutes(20, 60)) }));
    expect(figures.offlinePeriods).toEqual([
      { startMs: START, endMs: START + 20 * MINUTE_MS, fromWindowStart: true, toWindowEnd: false },
    ]);
    expect(figures.clocks?.runMs).toBe(40 * MINUTE_MS);
  });

  it("ends a live window heard now at its newest row, so the minutes not yet sent are no gap", () => {
    const live = parts({
      live: true,
      endMs: START + 44 * MINUTE_MS,
      history: rows(minutes(0, 42)),
    });
    expect(machineWindowFigures(live).offlinePeriods).toEqual([]);
    expect(machineWindowFigures(live).clocks?.runMs).toBe(42 * MINUTE_MS);
    // not heard: the window runs to its end and the silence shows
    const silent = machineWindowFigures({
      ...live,
      heardNow: false,
      endMs: START + 50 * MINUTE_MS,
    });
    expect(silent.offlinePeriods).toEqual([
      {
        startMs: START + 42 * MINUTE_MS,
        endMs: START + 50 * MINUTE_MS,
        fromWindowStart: false,
        toWindowEnd: true,
      },
    ]);
  });

  it("grades against the desired speed and takes an exact breakdown's stop time", () => {
    const graded = machineWindowFigures(parts({ peakRpm: 40 })).clocks;
    expect(graded?.peakRpmUsed).toBe(40);
    expect(graded?.effPct).toBe(50);
    const exact = machineWindowFigures(
      parts({ breakdown: breakdown({ exact: true, exactStopMs: 15 * MINUTE_MS }) }),
    ).clocks;
    expect(exact?.stopMs).toBe(15 * MINUTE_MS);
    expect(exact?.runMs).toBe(45 * MINUTE_MS);
  });
});

describe("machineWindowFigures: fault intervals and counts", () => {
  const edge = (min: number, onset: boolean, fault?: string) => ({
    timestamp: new Date(START + min * MINUTE_MS).toISOString(),
    onset,
    ...(fault ? { fault } : {}),
  });

  it("pairs each key's edges into intervals inside the window", () => {
    const figures = machineWindowFigures(
      parts({
        faults: {
          byKey: { gate: [edge(5, true), edge(8, false), edge(-20, true), edge(-15, false)] },
          countByKey: {},
        },
      }),
    );
    expect(figures.eventsByKey.gate.map((i) => [i.onsetMs, i.resolveMs])).toEqual([
      [START + 5 * MINUTE_MS, START + 8 * MINUTE_MS],
    ]);
    expect(figures.reasonCounts.gate).toBe(1);
  });

  it("files a recorder's counter edges under roll completion", () => {
    const faults = { byKey: { counter: [edge(5, true), edge(6, false)] }, countByKey: {} };
    expect(
      Object.keys(machineWindowFigures(parts({ faults, recorder: true })).eventsByKey),
    ).toEqual(["roll_complete"]);
    expect(Object.keys(machineWindowFigures(parts({ faults })).eventsByKey)).toEqual(["counter"]);
  });

  it("keeps a trailing onset open only while the key is live", () => {
    const faults = { byKey: { gate: [edge(50, true)] }, countByKey: {} };
    const stale = machineWindowFigures(parts({ faults }));
    expect(stale.eventsByKey.gate).toEqual([]);
    const live = machineWindowFigures(
      parts({ faults, live: true, liveFaultKeys: ["gate"], nowMs: START + 55 * MINUTE_MS }),
    );
    expect(live.eventsByKey.gate.map((i) => i.endKind)).toEqual(["open"]);
  });

  it.each<[string, Record<string, number | null>, number | null]>([
    ["sums the attributed reasons", { gate: 2, break: 1, no_reason: 4, no_worker: 3 }, 3],
    ["is unknown while any attributed reason is", { gate: 2, break: null }, null],
    ["ignores unknown unattributed reasons", { gate: 2, no_worker: null }, 2],
  ])("stops in the window %s", (_name, counts, expected) => {
    expect(attributedStops(counts)).toBe(expected);
  });

  it("has no stop total until breakdown and fault edges have both arrived", () => {
    expect(machineWindowFigures(parts({ faults: null })).stops24h).toBeNull();
    expect(machineWindowFigures(parts()).stops24h).toBe(0);
  });
});
