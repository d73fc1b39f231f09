// A machine's health index from five measured parts of the current shift, and its grade.
import type { LiveMachine, MachineStatus } from "../../fleet/liveMachine";
import type { SpeedSample } from "../../history/fleetShiftHistory";
import { expectedSpeedOf } from "../../production/productionFigures";
import type { RunClock } from "../../production/runClock";
import { efficiencyPct } from "../../production/runGrades";

export type HealthGrade = "Excellent" | "Good" | "Watch" | "Critical" | "No data";

export interface HealthScore {
  score: number | null;
  grade: HealthGrade;
  availability: number | null;
  speed: number | null;
  steadiness: number | null;
  faultFree: number | null;
  link: number | null;
}

type HealthPart = Exclude<keyof HealthScore, "score" | "grade">;

export const HEALTH_WEIGHTS: Readonly<Record<HealthPart, number>> = {
  availability: 34,
  speed: 22,
  steadiness: 14,
  faultFree: 18,
  link: 12,
};
export const MIN_KNOWN_WEIGHT = 50;
/** Twelve stops a day is a machine with no fault-free share left. */
export const STOP_ALLOWANCE_PER_DAY = 12;
export const MIN_FAULT_WINDOW_MS = 120 * 60_000;
const DAY_MS = 86_400_000;

/** A floor machine with its shift clock rolled to now, as the health and insight pages read it. */
export interface MachineWithClock {
  machine: LiveMachine;
  key: string;
  status: MachineStatus;
  /** The clock extended to now; none without a clock. */
  clock: RunClock | null;
  expectedSpeedRpm: number | null;
  runMs: number;
  pwrMs: number;
  stopMs: number;
  doffWaitMs: number;
}

export interface HealthScoreInput {
  machine: MachineWithClock;
  history: readonly SpeedSample[] | undefined;
  stops: { count: number | null | undefined; windowMs: number };
  nowMs: number;
}

const isNumber = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value);
const clamp01 = (value: number) => Math.min(1, Math.max(0, value));

export const isOffLine = (status: MachineStatus) =>
  status === "offline" || status === "disconnected";

function availabilityOf(clock: RunClock | null): number | null {
  if (!clock) return null;
  const pct = efficiencyPct(clock.runMs, clock.pwrMs, null, clock.unknownMs);
  return pct === null ? null : pct / 100;
}

function speedOf(entry: MachineWithClock): number | null {
  const expected = expectedSpeedOf(entry);
  const rpm = entry.machine.rpm;
  if (expected === null || isOffLine(entry.status) || !isNumber(rpm)) return null;
  return clamp01(rpm / expected);
}

// A series is replaced, never changed, when the history is read again: its steadiness is kept.
const steadinessBySeries = new WeakMap<readonly SpeedSample[], number | null>();

/** 1 - 4 × the population deviation over the mean of the moving samples. */
export function steadinessOf(samples: readonly SpeedSample[] | undefined): number | null {
  if (!samples) return null;
  const known = steadinessBySeries.get(samples);
  if (known !== undefined) return known;
  const value = seriesSteadiness(samples);
  steadinessBySeries.set(samples, value);
  return value;
}

function seriesSteadiness(samples: readonly SpeedSample[]): number | null {
  const values = samples.map((sample) => sample.rpm).filter((rpm) => isNumber(rpm) && rpm > 0);
  if (values.length < 2) return null;
  const mean = values.reduce((sum, value) => sum + value, 0) / values.length;
  const variance = values.reduce((sum, value) => sum + (value - mean) ** 2, 0) / values.length;
  return clamp01(1 - 4 * (Math.sqrt(variance) / mean));
}

export function faultFreeOf(count: number | null | undefined, windowMs: number): number | null {
  if (!isNumber(count) || !isNumber(windowMs) || windowMs < MIN_FAULT_WINDOW_MS) return null;
  const allowance = (STOP_ALLOWANCE_PER_DAY * windowMs) / DAY_MS;
  return clamp01(1 - count / allowance);
}

function signalFactor(rssi: unknown): number | null {
  if (!isNumber(rssi) || rssi >= 0) return null;
  if (rssi > -70) return 1;
  return rssi > -80 ? 0.85 : 0.65;
}

export function linkOf(machine: Pick<LiveMachine, "misses" | "rssi">): number | null {
  const misses = isNumber(machine.misses) ? Math.max(0, 1 - machine.misses / 5) : null;
  const signal = signalFactor(machine.rssi);
  if (misses === null && signal === null) return null;
  return clamp01((misses ?? 1) * (signal ?? 1));
}

export function healthGrade(score: number | null): HealthGrade {
  if (!isNumber(score)) return "No data";
  if (score >= 85) return "Excellent";
  if (score >= 70) return "Good";
  if (score >= 55) return "Watch";
  return "Critical";
}

const GRADE_INKS: Readonly<Record<HealthGrade, string>> = {
  Excellent: "var(--run)",
  Good: "var(--cy)",
  Watch: "var(--stop)",
  Critical: "var(--off)",
  "No data": "var(--ink3)",
};

export function gradeStyle(grade: HealthGrade): { label: HealthGrade; ink: string } {
  return { label: grade, ink: GRADE_INKS[grade] };
}

export function machineHealthScore(input: HealthScoreInput): HealthScore {
  const { machine: entry } = input;
  const parts: Record<HealthPart, number | null> = {
    availability: availabilityOf(entry.clock),
    speed: speedOf(entry),
    steadiness: steadinessOf(input.history),
    faultFree: faultFreeOf(input.stops.count, input.stops.windowMs),
    link: linkOf(entry.machine),
  };
  let weighted = 0;
  let known = 0;
  for (const part of Object.keys(HEALTH_WEIGHTS) as HealthPart[]) {
    const value = parts[part];
    if (value === null) continue;
    weighted += value * HEALTH_WEIGHTS[part];
    known += HEALTH_WEIGHTS[part];
  }
  const switchedOff = entry.machine.disabled === true;
  let score: number | null = null;
  if (!switchedOff && known >= MIN_KNOWN_WEIGHT) score = Math.round((weighted / known) * 100);
  else if (!switchedOff && isOffLine(entry.status)) score = 0;
  return { score, grade: healthGrade(score), ...parts };
}
