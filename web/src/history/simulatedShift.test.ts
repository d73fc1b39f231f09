// Four hours of one simulated machine, recorded from the local cloud: minute history, the
// stop breakdown of the same window and the panel's roll notes must tell one story.
import { describe, expect, it } from "vitest";
import { toHistoryPoints } from "../fleet/historyPoint";
import { machineReasonCounts } from "./machineReasonCounts";
import { parseStopBreakdown } from "./stopBreakdown";
import recording from "./fixtures/simMachineShift.json";
import {
  deriveRollEvents,
  mergeRollEvents,
  rollRowsFromBreakdown,
  rollRowsFromEvents,
  type RollEvent,
} from "../production/rollEvents";
import { parseRecordedRoll } from "../production/rollReads";
import { buildRollTally } from "../production/rollTally";
import { integrateRunClock } from "../production/runClock";
import { applyExactStopTime } from "../production/runClockCorrections";

const { startMs, endMs } = recording.window;
const RUNNING = {
  operational_rule_version: 2,
  measurement_schema_version: 1,
  operational_state_eligible: true,
  sensor_observation_eligible: true,
  rpm_quality: "measured",
};

const points = toHistoryPoints(
  recording.rows.map(([minute, rpm, counter, set, state, faults, total, running]) => ({
    timestamp: new Date(recording.firstRowMs + minute * 60_000).toISOString(),
    rpm,
    result1: counter,
    preset1: set,
    machine_state: state,
    fault_flags: faults,
    total_count: total,
    speed_measurement: { ...RUNNING, operational_running: running === 1 },
  })),
);
const breakdown = parseStopBreakdown(recording.breakdown);
const recordedRolls = recording.rollEvents.map((doc) => parseRecordedRoll(doc, startMs, endMs));

describe("a recorded simulated shift", () => {
  const clock = integrateRunClock(points, {
    windowStartMs: startMs,
    windowEndMs: endMs,
    panelOffline: breakdown.panelOffline,
  });

  it("accounts for every moment of the window", () => {
    expect(clock.pwrMs + clock.offlineMs).toBe(endMs - startMs);
    expect(clock.offlineMs).toBe(0);
    expect(clock.measurementComplete).toBe(true);
  });

  it("estimates the stopped time within a minute per stop of the recorder's exact total", () => {
    const exact = breakdown.exactStopMs as number;
    expect(Math.abs(clock.stopMs - exact)).toBeLessThan((breakdown.totalStops ?? 0) * 60_000);
    expect(clock.doffWaitMs).toBeGreaterThan(clock.faultStopMs);
    const fixed = applyExactStopTime(clock, exact);
    expect(fixed.stopMs).toBe(exact);
    expect(fixed.runMs + fixed.stopMs + fixed.unknownMs).toBe(clock.pwrMs);
  });

  it("finds each recorded roll at the minute whose row shows its counter drop", () => {
    const derived = deriveRollEvents(points);
    expect(derived).toHaveLength(recordedRolls.length);
    derived.forEach((event, i) => {
      const noted = recordedRolls[i]!;
      expect(event).toMatchObject({
        status: "completed",
        counterBefore: noted.counterBefore,
        target: noted.target,
      });
      expect(event.tsMs).toBe(noted.tsMs);
    });
  });

  it("lists each doff once when the recorded rolls join the derived ones", () => {
    const merged = mergeRollEvents(
      deriveRollEvents(points),
      recordedRolls.filter((event): event is RollEvent => event !== null),
    );
    const doffs = breakdown.rolls.filter((roll) => roll.status === "completed");
    expect(merged).toHaveLength(doffs.length);
    const rows = rollRowsFromEvents(merged);
    rows.forEach((row, i) => {
      const doff = doffs[i]!.clearedMs as number;
      expect(row.endedMs - doff).toBeGreaterThanOrEqual(0);
      expect(row.endedMs - doff).toBeLessThan(60_000);
      expect(row).toMatchObject({ complete: true, counter: 1100, set: 1100 });
    });
    expect(rows.slice(1).map((row) => row.startedMs)).toEqual(
      rows.slice(0, -1).map((row) => row.endedMs),
    );
  });

  it("tallies the rolls and agrees with the lifetime counter", () => {
    const tally = buildRollTally(points);
    expect(tally).toMatchObject({
      completed: recordedRolls.length,
      incomplete: 0,
      running: 1,
      crossCheck: "agrees",
    });
    expect(rollRowsFromBreakdown(breakdown.rolls).filter((row) => row.complete)).toHaveLength(
      tally.completed,
    );
  });

  it("counts the breakdown's stops per reason", () => {
    const counts = machineReasonCounts(breakdown, {}, false, {
      breakdownLoaded: true,
      faultEdgesLoaded: true,
    });
    expect(counts).toMatchObject({ roll_complete: 5, needle: 1, no_reason: 0 });
  });
});
