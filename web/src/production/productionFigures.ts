// Counter steps, roll progress, expected speed and what slow running cost.
import type { MachineStatus } from "../fleet/liveMachine";
import type { RunClock } from "./runClock";

export const SLOW_RUNNING_SHARE = 0.88;

const isNumber = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value);

export interface CounterStep {
  delta: number;
  reset: boolean;
}

/** Counts made between two readings; a drop is a reset, a value that cannot be a reading counts nothing. */
export function counterDelta(
  before: unknown,
  after: unknown,
  options: { zeroIsAReading?: boolean } = {},
): CounterStep {
  if (!isNumber(before) || !isNumber(after)) return { delta: 0, reset: false };
  const notAReading = (value: number) => (options.zeroIsAReading ? value < 0 : value <= 0);
  if (notAReading(before) || notAReading(after)) return { delta: 0, reset: false };
  if (after < before) return { delta: 0, reset: true };
  return { delta: after - before, reset: false };
}

export interface RollProgress {
  pct: number | null;
  counter: number | null;
  set: number;
  remaining: number | null;
}

export function rollProgress(counter: unknown, set: unknown): RollProgress {
  const positiveSet = isNumber(set) && set > 0 ? set : 0;
  if (!isNumber(counter)) return { pct: null, counter: null, set: positiveSet, remaining: null };
  if (positiveSet === 0) return { pct: null, counter, set: 0, remaining: null };
  return {
    pct: Math.min(100, Math.max(0, (counter / positiveSet) * 100)),
    counter,
    set: positiveSet,
    remaining: Math.max(0, positiveSet - counter),
  };
}

export function expectedSpeedOf(
  item: { expectedSpeedRpm?: number | null } | null | undefined,
): number | null {
  const expected = item?.expectedSpeedRpm;
  return isNumber(expected) && expected > 0 ? expected : null;
}

export function isRunningSlow(
  machine: { rpm: number | null; expectedSpeedRpm?: number | null },
  status: MachineStatus,
): boolean {
  const expected = expectedSpeedOf(machine);
  const rpm = machine.rpm;
  return (
    status === "running" &&
    expected !== null &&
    isNumber(rpm) &&
    rpm > 0 &&
    rpm / expected < SLOW_RUNNING_SHARE
  );
}

export function isAbsoluteMode(mode: unknown): boolean {
  return typeof mode === "string" && mode.toLowerCase().startsWith("absolute");
}

/** The total counter at which a reminder fires; none for a threshold that cannot be one. */
export function alertTargetTotal(
  mode: unknown,
  currentTotal: unknown,
  threshold: unknown,
): number | null {
  const limit =
    typeof threshold === "string" && threshold.trim() !== "" ? Number(threshold) : threshold;
  if (!isNumber(limit) || limit < 0) return null;
  if (isAbsoluteMode(mode)) return limit;
  return (isNumber(currentTotal) ? currentTotal : 0) + limit;
}

export interface CountsUntilDue {
  countsLeft: number;
  hours: number | null;
  due: boolean;
}

export function countsUntilDue(target: unknown, current: unknown, rpm: unknown): CountsUntilDue {
  if (!isNumber(target) || !isNumber(current)) return { countsLeft: 0, hours: null, due: false };
  const left = target - current;
  if (left <= 0) return { countsLeft: 0, hours: 0, due: true };
  return {
    countsLeft: left,
    hours: isNumber(rpm) && rpm > 0 ? left / (rpm * 60) : null,
    due: false,
  };
}

const IN_GROUPS = new Intl.NumberFormat("en-IN");

export function lostProductionText(
  clock: Pick<RunClock, "speedRunMs" | "speedRevolutions"> & {
    peakRpm?: number | null;
    rollTarget?: number | null;
  },
): string {
  const desired = clock.peakRpm;
  if (!isNumber(desired) || desired <= 0 || !(clock.speedRunMs > 0)) return "";
  const lost = Math.max(0, desired * (clock.speedRunMs / 60_000) - clock.speedRevolutions);
  if (lost < 1) return "";
  const parts: string[] = [];
  if (isNumber(clock.rollTarget) && clock.rollTarget > 0)
    parts.push(`≈ ${(lost / clock.rollTarget).toFixed(1)} rolls`);
  parts.push(`≈ ${Math.round(lost / desired)} min at best speed`);
  return `Running below the best speed (${desired} RPM) cost ≈ ${IN_GROUPS.format(Math.round(lost))} revolutions this shift (${parts.join(", ")}).`;
}
