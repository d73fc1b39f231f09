// Weights of an order: reading what the user typed, writing grams in the order's unit, and the
// checks on the weighed roll that every kilogram of the order is worked out from.
import { isFiniteNumber } from "../../fleet/liveValues";
import { formatGroupedNumber, MISSING } from "../../runtime/format";
import type { Calibration, OrderProgress, OrderRoll, OrderUnit } from "./orderRecords";

export const MIN_GRAMS_PER_REV = 0.5;
export const MAX_GRAMS_PER_REV = 500;
export const MAX_SAMPLE_REV = 1_000_000;
export const MAX_ORDER_GRAMS = 1_000_000_000;

export type BoxUnit = OrderUnit | null;

export interface WeightInput {
  value: number | null;
  problem: string | null;
}

export const UNREADABLE_WEIGHT =
  "That is not a weight I can read — type it as a number, like 502.4.";
export const NOUGHT_WEIGHT = "A weight has to be more than nought.";

export function formatOrderWeight(grams: unknown, unit: OrderUnit): string {
  if (!isFiniteNumber(grams) || grams < 0) return MISSING;
  return unit === "ton"
    ? `${formatGroupedNumber(grams / 1_000_000, 2)} t`
    : `${formatGroupedNumber(grams / 1000, 1)} kg`;
}

export function weightToGrams(amount: number | null, unit: OrderUnit): number | null {
  if (amount === null || !Number.isFinite(amount)) return null;
  const grams = Math.round(amount * (unit === "ton" ? 1_000_000 : 1000));
  return grams > 0 && grams <= MAX_ORDER_GRAMS ? grams : null;
}

const UNIT_TAIL = /\s*(kgs?|tons?|t)$/i;

function unitProblem(box: BoxUnit): string {
  if (box === "kg") return "This box is in kilograms — type just the number.";
  if (box === "ton") return "This box is in tonnes — type just the number.";
  return "Type just the number, without a unit.";
}

/**
 * A plain number: blanks and underscores dropped, commas only as digit grouping (1,234,567)
 * and then dropped. `decimals` allows one decimal point. Null when unreadable.
 */
export function readNumberText(raw: string, decimals: boolean): number | null {
  const compact = raw.replace(/[\s_]/g, "");
  if (compact === "") return null;
  const [whole, fraction, ...more] = compact.split(".");
  if (more.length > 0 || (!decimals && fraction !== undefined)) return null;
  if (whole.includes(",") && !/^\d{1,3}(,\d{3})+$/.test(whole)) return null;
  const digits = whole.replace(/,/g, "");
  if (!/^\d*$/.test(digits) || (fraction !== undefined && !/^\d*$/.test(fraction))) return null;
  if (digits === "" && (fraction ?? "") === "") return null;
  return Number(`${digits || "0"}.${fraction || "0"}`);
}

export function parseWeightInput(raw: string, box: BoxUnit): WeightInput {
  let rest = raw.trim();
  if (rest === "") return { value: null, problem: null };
  const tail = UNIT_TAIL.exec(rest);
  if (tail) {
    const typed: OrderUnit = tail[1].toLowerCase().startsWith("t") ? "ton" : "kg";
    if (typed !== box) return { value: null, problem: unitProblem(box) };
    rest = rest.slice(0, tail.index);
  }
  const value = readNumberText(rest, true);
  if (value === null) return { value: null, problem: UNREADABLE_WEIGHT };
  if (!(value > 0)) return { value: null, problem: NOUGHT_WEIGHT };
  return { value, problem: null };
}

const isPositive = (value: unknown): value is number => isFiniteNumber(value) && value > 0;

/** A calibration both of whose figures are above nought. */
export function validCalibration(cal: Calibration | null | undefined): cal is Calibration {
  return !!cal && isPositive(cal.sample_g) && isPositive(cal.sample_rev);
}

export function gramsOfRevolutions(revolutions: number, cal: Calibration | null): number {
  return isPositive(revolutions) && validCalibration(cal)
    ? (revolutions * cal.sample_g) / cal.sample_rev
    : 0;
}

export function gramsPerRevolution(cal: Calibration | null): number | null {
  return validCalibration(cal) ? cal.sample_g / cal.sample_rev : null;
}

export function rollsNeeded(target: number | null, sampleGrams: number | null): number {
  return isPositive(target) && isPositive(sampleGrams) ? Math.ceil(target / sampleGrams) : 0;
}

export function orderPercent(target: number | null, made: number | null): number | null {
  if (!isPositive(target)) return null;
  const grams = isPositive(made) ? made : 0;
  const pct = Math.round((grams / target) * 1000) / 10;
  return grams < target && pct >= 100 ? 99.9 : pct;
}

/** The checks of a weighed roll, in grams and revolutions as typed. */
export function sampleProblems(cal: { sample_g: number; sample_rev: number }): string[] {
  const problems: string[] = [];
  if (!isPositive(cal.sample_g)) problems.push("The sample roll needs a weight above zero.");
  if (!Number.isInteger(cal.sample_rev) || cal.sample_rev < 1)
    problems.push("The sample roll needs a whole number of revolutions, at least 1.");
  else if (cal.sample_rev > MAX_SAMPLE_REV)
    problems.push(`Revolutions cannot be above ${MAX_SAMPLE_REV}.`);
  if (problems.length > 0) return problems;
  const perRev = cal.sample_g / cal.sample_rev;
  if (perRev < MIN_GRAMS_PER_REV)
    return [
      `That works out at ${perRev.toFixed(3)} g per revolution, which is too light to be a real roll. Was the weight typed in grams instead of kg?`,
    ];
  if (perRev > MAX_GRAMS_PER_REV)
    return [
      `That works out at ${Math.round(perRev)} g per revolution, which is too heavy to be a real roll. Check the weight and the revolutions.`,
    ];
  return [];
}

/** The weight shown for one roll of the order; null when nothing gives one. */
export function rollWeight(
  figures: OrderProgress | null,
  nodeId: string,
  roll: OrderRoll,
): number | null {
  if (isPositive(roll.weighed_g)) return roll.weighed_g;
  const estimate = isPositive(roll.est_g) ? roll.est_g : null;
  const orderCal = figures?.calibration ?? null;
  const ownCal = figures?.machines[nodeId]?.calibration ?? null;
  const machineCal = validCalibration(ownCal) ? ownCal : orderCal;
  const rev = roll.rev;
  const split = roll.split_rev;
  if (roll.cal_source === "split" && isPositive(rev) && isPositive(split) && split < rev) {
    if (!validCalibration(orderCal) || !validCalibration(machineCal)) return estimate;
    return Math.round(
      gramsOfRevolutions(split, orderCal) + gramsOfRevolutions(rev - split, machineCal),
    );
  }
  const cal = roll.cal_source === "order" ? orderCal : machineCal;
  if (validCalibration(cal) && isPositive(rev)) return Math.round(gramsOfRevolutions(rev, cal));
  return estimate;
}
