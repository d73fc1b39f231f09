// How a history read joins what is held: the answer is the truth for its own range.
import type { HistoryPoint } from "../fleet/historyPoint";
import { HOUR_MS } from "../runtime/time";

/** Whole hours a read from start to end asks for; none for an empty or inverted span. */
export function historyHours(startMs: number, endMs: number): number {
  return Math.max(0, Math.ceil((endMs - startMs) / HOUR_MS));
}

/** The held points before `fromMs`, then the answer's from `fromMs` on; one point per time. */
export function mergeHistoryPoints(
  cached: readonly HistoryPoint[],
  answer: readonly HistoryPoint[],
  fromMs: number,
): HistoryPoint[] {
  const byTime = new Map<number, HistoryPoint>();
  for (const point of cached) if (point.ts < fromMs) byTime.set(point.ts, point);
  for (const point of answer) if (point.ts >= fromMs) byTime.set(point.ts, point);
  return [...byTime.values()].sort((a, b) => a.ts - b.ts);
}
