// Small floors for the performance pages' tests and benchmark.
import { liveMachine, NOW } from "../../fleet/fixtures";
import type { LiveMachine, MachineStatus } from "../../fleet/liveMachine";
import { machineKey } from "../../fleet/machineIdentity";
import {
  EMPTY_FLEET_SHIFT_HISTORY,
  type FleetShiftHistory,
  type SpeedSample,
} from "../../history/fleetShiftHistory";
import { NO_STOP_REASON_COUNTS } from "../../history/useStopReasonCounts";
import { emptyRunClock, settleClock, type RunClock } from "../../production/runClock";
import { DEFAULT_SHIFTS } from "../../production/shiftConfig";
import type { HealthPageInputs } from "./machineHealthInputs";
import type { ShiftBoardInputs } from "./shiftBoardView";

export { NOW };
export const HOUR = 3_600_000;

/** A settled clock with the given parts; no anchor, so it is not extended. */
export function clock(parts: Partial<RunClock> = {}): RunClock {
  return settleClock({ ...emptyRunClock(), hasSamples: true, ...parts });
}

export interface FloorMachine {
  machine: LiveMachine;
  status: MachineStatus;
  clock?: RunClock;
  rpmSeries?: readonly SpeedSample[];
  stops?: number;
}

export function healthInputs(
  floor: readonly FloorMachine[],
  overrides: Partial<HealthPageInputs> = {},
): HealthPageInputs {
  const byKey = new Map<string, RunClock>();
  const rpmByKey = new Map<string, readonly SpeedSample[]>();
  const stops = new Map<string, number>();
  const statusByKey = new Map<string, MachineStatus>();
  for (const item of floor) {
    const key = machineKey(item.machine);
    statusByKey.set(key, item.status);
    if (item.clock) byKey.set(key, item.clock);
    if (item.rpmSeries) rpmByKey.set(key, item.rpmSeries);
    if (item.stops !== undefined) stops.set(key, item.stops);
  }
  const shiftClocks: FleetShiftHistory = { ...EMPTY_FLEET_SHIFT_HISTORY, byKey, rpmByKey };
  return {
    machines: floor.map((item) => item.machine),
    statusByKey,
    nowMs: NOW,
    shiftClocks,
    windowStops: { byKey: stops, loading: false, windowMs: 4 * HOUR },
    stopCounts: NO_STOP_REASON_COUNTS,
    reminders: [],
    remindersLoading: false,
    remindersError: null,
    shiftRunning: true,
    openMachine: () => {},
    ...overrides,
  };
}

/** A machine running at `rpm` against a best speed of `peak`, four hours into the shift. */
export function runner(nodeId: string, rpm: number, peak: number, runShare = 0.9): FloorMachine {
  return {
    machine: liveMachine({ nodeId, machineName: `M-${nodeId}`, rpm, state: 1 }),
    status: "running",
    clock: clock({
      runMs: 4 * HOUR * runShare,
      stopMs: 4 * HOUR * (1 - runShare),
      peakRpmUsed: peak,
      speedRunMs: 4 * HOUR * runShare,
      speedRevolutions: rpm * 240 * runShare,
      lastRpm: rpm,
    }),
    rpmSeries: [{ rpm }, { rpm }],
    stops: 0,
  };
}

/** A 06:00, 14:00 and 22:00 timetable. */
export const THREE_SHIFTS = [...DEFAULT_SHIFTS];

/** A Shift Board with no machines, sign-ins or counts, and no shift running. */
export function shiftBoardFixture(over: Partial<ShiftBoardInputs> = {}): ShiftBoardInputs {
  return {
    shiftConfig: {
      shifts: THREE_SHIFTS,
      timezone: "UTC",
      timezoneRequired: false,
      noShiftPeriods: [],
    },
    activeShift: undefined,
    machines: [],
    statusByKey: new Map(),
    sessions: [],
    sessionsLoading: false,
    sessionsError: null,
    stopCounts: NO_STOP_REASON_COUNTS,
    runningWalks: new Map(),
    hourly: [],
    nowMs: NOW,
    onOpenMachine: () => {},
    feedMode: "recent",
    toggleFeed: () => {},
    ...over,
  };
}
