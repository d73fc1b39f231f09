// Run clocks and roll tallies of several machines (a worker's, a group's) as one figure with its coverage.
import type { RunClock } from "./runClock";
import type { RollTally } from "./rollTally";
import { GRADEABLE_FRACTION, measuredFraction } from "./runGrades";
import type { LiveMachine } from "../fleet/liveMachine";
import { machineKey } from "../fleet/machineIdentity";

export interface FleetClockTotals {
  achievedPct: number | null;
  windowShare: number | null;
  runMs: number;
  stopMs: number;
  pwrMs: number;
  offlineMs: number;
  unknownMs: number;
  coverage: number | null;
  gradable: boolean;
  doffWaitMs: number;
  idleStopMs: number;
  faultStopMs: number;
  machineCount: number;
  measuredCount: number;
}

export interface RollTotals {
  completed: number;
  incomplete: number;
  rolls: number;
  knitted: number;
  unknownSet: number;
  hasSamples: boolean;
}

const positive = (value: unknown): number =>
  typeof value === "number" && Number.isFinite(value) && value > 0 ? value : 0;
const clamp01 = (value: number) => Math.min(1, Math.max(0, value));

function measuredOf(pwrMs: number, unknownMs: number): number {
  return pwrMs - Math.min(pwrMs, unknownMs);
}

/** Measured share of the time the clock knows about; null when it knows none. */
export function clockCoverage(
  clock: Pick<RunClock, "pwrMs" | "offlineMs" | "unknownMs">,
): number | null {
  return measuredFraction({
    pwrMs: positive(clock.pwrMs),
    offlineMs: positive(clock.offlineMs),
    unknownMs: positive(clock.unknownMs),
  });
}

export function isClockGradable(
  clock: Pick<RunClock, "pwrMs" | "offlineMs" | "unknownMs">,
): boolean {
  const coverage = clockCoverage(clock);
  return coverage !== null && coverage >= GRADEABLE_FRACTION;
}

export type ClockFields =
  | "runMs"
  | "stopMs"
  | "pwrMs"
  | "offlineMs"
  | "unknownMs"
  | "doffWaitMs"
  | "idleStopMs"
  | "faultStopMs";
/** The clock fields that add up across machines. */
export const SUMMED_CLOCK_FIELDS: readonly ClockFields[] = [
  "runMs",
  "stopMs",
  "pwrMs",
  "offlineMs",
  "unknownMs",
  "doffWaitMs",
  "idleStopMs",
  "faultStopMs",
];

type KeyedMachine = Pick<LiveMachine, "gatewayUid" | "nodeId">;

export function aggregateFleetClocks(
  machines: readonly KeyedMachine[],
  clocksByKey: ReadonlyMap<string, RunClock>,
  window: { assignmentStartMs?: number | null; nowMs?: number | null },
): FleetClockTotals {
  const sums = Object.fromEntries(SUMMED_CLOCK_FIELDS.map((field) => [field, 0])) as Record<
    ClockFields,
    number
  >;
  let measuredCount = 0;
  let knownCount = 0;
  for (const machine of machines) {
    const clock = clocksByKey.get(machineKey(machine));
    if (!clock) continue;
    for (const field of SUMMED_CLOCK_FIELDS) sums[field] += positive(clock[field]);
    if (positive(clock.pwrMs) > 0) measuredCount += 1;
    if (positive(clock.pwrMs) + positive(clock.offlineMs) > 0) knownCount += 1;
  }
  const known = sums.pwrMs + sums.offlineMs;
  const measured = measuredOf(sums.pwrMs, sums.unknownMs);
  const coverage = measuredFraction(sums);
  let achievedPct = measured > 0 ? Math.min(100, Math.max(0, (sums.runMs / measured) * 100)) : null;
  const { assignmentStartMs: start, nowMs: now } = window;
  const windowShare =
    typeof start === "number" &&
    Number.isFinite(start) &&
    typeof now === "number" &&
    Number.isFinite(now) &&
    now > start &&
    known > 0
      ? clamp01(((now - start) * knownCount) / known)
      : null;
  if (windowShare !== null && windowShare < GRADEABLE_FRACTION) achievedPct = null;
  return {
    ...sums,
    achievedPct,
    windowShare,
    coverage,
    gradable: achievedPct !== null && coverage !== null && coverage >= GRADEABLE_FRACTION,
    machineCount: machines.length,
    measuredCount,
  };
}

/** Adds one tally into the totals. */
export function addRollTally(totals: RollTotals, tally: RollTally): void {
  totals.completed += tally.completed;
  totals.incomplete += tally.incomplete;
  totals.rolls += tally.rolls;
  totals.knitted += tally.knitted;
  totals.unknownSet += tally.unknownSet;
  if (tally.hasSamples) totals.hasSamples = true;
}

export function emptyRollTotals(): RollTotals {
  return { completed: 0, incomplete: 0, rolls: 0, knitted: 0, unknownSet: 0, hasSamples: false };
}

export function sumRollTallies(
  machines: readonly KeyedMachine[],
  talliesByKey: ReadonlyMap<string, RollTally>,
): RollTotals {
  const totals = emptyRollTotals();
  for (const machine of machines) {
    const tally = talliesByKey.get(machineKey(machine));
    if (tally) addRollTally(totals, tally);
  }
  return totals;
}
