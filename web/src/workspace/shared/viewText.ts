// Number, percentage, bar and ring texts every page draws with.
import {
  formatDate,
  formatGroupedNumber,
  formatTime,
  formatTimeSeconds,
  MISSING,
} from "../../runtime/format";

export { MISSING };
export { NO_DATA_TEXT as NO_DATA_THIS_SHIFT } from "../../production/runGrades";
export const COULD_NOT_LOAD_SHIFT = "Could not load records for this shift";

export const factoryDate = formatDate;
export const clockTimeWithSeconds = formatTimeSeconds;
export const clockTime = formatTime;

const isNumber = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value);

export function formatNumberOrDash(
  value: number | null | undefined,
  fallback: string = MISSING,
): string {
  return isNumber(value) ? formatGroupedNumber(value) : fallback;
}

export function formatPercentOrDash(
  value: number | null | undefined,
  fallback: string = MISSING,
): string {
  return isNumber(value) ? `${Math.round(value)}%` : fallback;
}

const clampPercent = (value: number) => Math.min(100, Math.max(0, value));

export function formatPercentOneDecimal(value: number | null | undefined): string {
  return isNumber(value) ? `${clampPercent(value).toFixed(1)}%` : "0%";
}

/** A CSS width; with `minimum` a tiny value keeps a visible 2 %. */
export function barWidthPercent(value: number | null | undefined, minimum = false): string {
  if (!isNumber(value)) return "0%";
  const width = clampPercent(value);
  return `${(minimum ? Math.max(2, width) : width).toFixed(1)}%`;
}

export interface RingDash {
  dashArray: string;
  lineCap: "round" | "butt";
}

export const RING_MARK_NONE = "0 100000";

const oneDecimal = (value: number) => Number(value.toFixed(1));

export function ringDashArray(
  percent: number,
  radius: number,
  share = 1,
  strokeWidth = 0,
): RingDash {
  const circumference = 2 * Math.PI * radius;
  const filled = ((isNumber(percent) ? clampPercent(percent) : 0) / 100) * circumference * share;
  return {
    dashArray: `${oneDecimal(filled)} ${oneDecimal(circumference)}`,
    lineCap: filled > 0 && filled >= 3 * strokeWidth ? "round" : "butt",
  };
}

/** A short tick at value/max of the ring's share. */
export function ringMarkerDash(
  value: number,
  radius: number,
  share = 1,
  max = 100,
  markLength = 3,
): string {
  if (!isNumber(value) || !(max > 0)) return RING_MARK_NONE;
  const circumference = 2 * Math.PI * radius;
  const at = (Math.min(max, Math.max(0, value)) / max) * circumference * share;
  const start = Math.max(0, oneDecimal(at - markLength / 2));
  return `0 ${start} ${markLength} ${oneDecimal(circumference)}`;
}

/** Every n-th point, plus the last, so a long series draws at the limit's cost. */
export function thinPoints<T>(points: readonly T[], limit = 2400): readonly T[] {
  if (points.length <= limit) return points;
  const step = Math.ceil(points.length / limit);
  const out: T[] = [];
  for (let i = 0; i < points.length; i += step) out.push(points[i]);
  if ((points.length - 1) % step !== 0) out.push(points[points.length - 1]);
  return out;
}
