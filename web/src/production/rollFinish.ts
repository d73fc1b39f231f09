// When the roll on the machine will come off: from its own pace once it has one, else from the speed.
export const OBSERVED_AFTER_MS = 180_000;
export const OBSERVED_AFTER_COUNTS = 40;
export const LONGEST_ESTIMATE_MINUTES = 1_440;
export const SPEED_BASIS_CAVEAT = "too new to judge — assumes it keeps this speed";

export type FinishBasis = "observed" | "speed";

export interface RollFinishEstimate {
  minutes: number | null;
  basis: FinishBasis;
}

export interface RollFinishInput {
  counter: number | null | undefined;
  set: number | null | undefined;
  rollStartMs?: number | null;
  rollStartCounter?: number | null;
  nowMs: number;
  rpm?: number | null;
}

const isNumber = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value);
const withinDay = (minutes: number) => (minutes > LONGEST_ESTIMATE_MINUTES ? null : minutes);

export function rollFinishEstimate(input: RollFinishInput): RollFinishEstimate {
  const { counter, set } = input;
  if (!isNumber(counter) || !isNumber(set) || set <= 0) return { minutes: null, basis: "speed" };
  const remaining = set - counter;
  if (remaining <= 0) return { minutes: 0, basis: "observed" };
  if (isNumber(input.rollStartMs) && input.rollStartMs > 0) {
    const elapsedMs = input.nowMs - input.rollStartMs;
    const made = counter - (input.rollStartCounter ?? 0);
    if (elapsedMs >= OBSERVED_AFTER_MS && made >= OBSERVED_AFTER_COUNTS) {
      return { minutes: withinDay(remaining / (made / (elapsedMs / 60_000))), basis: "observed" };
    }
  }
  if (isNumber(input.rpm) && input.rpm > 0)
    return { minutes: withinDay(remaining / input.rpm), basis: "speed" };
  return { minutes: null, basis: "speed" };
}

export function formatRollFinish(
  estimate: RollFinishEstimate,
  minuteText: (minutes: number) => string,
): string {
  if (estimate.minutes === null) return "—";
  if (estimate.minutes <= 0) return "now";
  return `${estimate.basis === "speed" ? "~" : ""}${minuteText(estimate.minutes)}`;
}

export function rollFinishCaveat(estimate: RollFinishEstimate): string {
  return estimate.basis === "speed" && estimate.minutes !== null && estimate.minutes > 0
    ? SPEED_BASIS_CAVEAT
    : "";
}
