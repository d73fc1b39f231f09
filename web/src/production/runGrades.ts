// Efficiency, how much of a window the figures rest on, and the run-time grade words.
import { formatHoursMinutes } from "./durationTexts";
import { NOTE_THRESHOLD_MS, type RunClock } from "./runClock";

export const RUN_GRADE_LABELS = {
  high: "High run time",
  medium: "Medium run time",
  low: "Low run time",
  veryLow: "Very low run time",
} as const;

export const NO_DATA_TEXT = "No data this shift";
export const LOADING_SHIFT_TEXT = "Loading shift data…";
export const NOT_GRADEABLE_TEXT = "Not enough of the shift measured to grade this";

export const GRADEABLE_FRACTION = 0.5;

const isNumber = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value);
const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** Run ÷ measured powered time × share, as an unrounded percent; null without measured time. */
export function efficiencyPct(
  runMs: unknown,
  powerMs: number,
  share?: number | null,
  unknownMs?: number | null,
): number | null {
  const base = powerMs - Math.max(0, unknownMs ?? 0);
  if (!(base > 0) || !isNumber(runMs)) return null;
  return clamp((runMs / base) * clamp(share ?? 1, 0, 1) * 100, 0, 100);
}

type MeasuredParts = Pick<RunClock, "pwrMs" | "unknownMs" | "offlineMs">;

function seenAndMissed(clock: MeasuredParts): { seen: number; missed: number } {
  const unknown = Math.min(Math.max(0, clock.unknownMs), Math.max(0, clock.pwrMs));
  return {
    seen: Math.max(0, clock.pwrMs) - unknown,
    missed: Math.max(0, clock.offlineMs) + unknown,
  };
}

/** Share of the window whose run state is known; null when nothing was seen or missed. */
export function measuredFraction(clock: MeasuredParts): number | null {
  const { seen, missed } = seenAndMissed(clock);
  return seen + missed > 0 ? clamp(seen / (seen + missed), 0, 1) : null;
}

export function isGradeable(clock: MeasuredParts): boolean {
  const fraction = measuredFraction(clock);
  return fraction !== null && fraction >= GRADEABLE_FRACTION;
}

export function measuredBasisNote(clock: MeasuredParts): string {
  const { seen, missed } = seenAndMissed(clock);
  if (measuredFraction(clock) === null || missed < NOTE_THRESHOLD_MS) return "";
  return `based on ${formatHoursMinutes(seen)} of ${formatHoursMinutes(seen + missed)}`;
}

export function speedMeasuredNote(
  clock: Pick<RunClock, "runMs" | "speedUnmeasuredRunMs">,
  desiredRpm: number | null | undefined,
): string {
  if (!isNumber(desiredRpm) || desiredRpm <= 0 || clock.speedUnmeasuredRunMs < NOTE_THRESHOLD_MS)
    return "";
  return `speed measured for ${formatHoursMinutes(clock.runMs - clock.speedUnmeasuredRunMs)} of ${formatHoursMinutes(clock.runMs)} running`;
}

export function runTimeGradeLabel(pct: number): string {
  const rounded = Math.round(pct);
  if (rounded >= 80) return RUN_GRADE_LABELS.high;
  if (rounded >= 50) return RUN_GRADE_LABELS.medium;
  if (rounded >= 25) return RUN_GRADE_LABELS.low;
  return RUN_GRADE_LABELS.veryLow;
}
