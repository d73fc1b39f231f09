// Half-open time spans in ms (offline windows): read, merged, clipped, subtracted, overlapped.
import { isRecord } from "../runtime/records";

export interface TimeSpan {
  startMs: number;
  endMs: number;
}

/** A recorded `{ start_ms, end_ms }`; null unless both are finite and the end follows the start. */
export function parseSpan(raw: unknown): TimeSpan | null {
  if (!isRecord(raw)) return null;
  const { start_ms: start, end_ms: end } = raw;
  if (
    typeof start !== "number" ||
    typeof end !== "number" ||
    !Number.isFinite(start) ||
    !Number.isFinite(end) ||
    end <= start
  )
    return null;
  return { startMs: start, endMs: end };
}

/** Sorted, with overlapping or touching spans joined; empty spans dropped. */
export function mergeSpans(spans: readonly TimeSpan[]): TimeSpan[] {
  const sorted = spans
    .filter((span) => span.endMs > span.startMs)
    .sort((a, b) => a.startMs - b.startMs || a.endMs - b.endMs);
  const merged: TimeSpan[] = [];
  for (const span of sorted) {
    const last = merged[merged.length - 1];
    if (last && span.startMs <= last.endMs) last.endMs = Math.max(last.endMs, span.endMs);
    else merged.push({ startMs: span.startMs, endMs: span.endMs });
  }
  return merged;
}

export function clipSpans(spans: readonly TimeSpan[], startMs: number, endMs: number): TimeSpan[] {
  return spans
    .map((span) => ({
      startMs: Math.max(startMs, span.startMs),
      endMs: Math.min(endMs, span.endMs),
    }))
    .filter((span) => span.endMs > span.startMs);
}

/** The parts of `spans` that no span of `cover` (merged) holds. */
export function subtractSpans(spans: readonly TimeSpan[], cover: readonly TimeSpan[]): TimeSpan[] {
  const holes = mergeSpans(cover);
  const left: TimeSpan[] = [];
  for (const span of spans) {
    let from = span.startMs;
    for (const hole of holes) {
      if (hole.endMs <= from || hole.startMs >= span.endMs) continue;
      if (hole.startMs > from) left.push({ startMs: from, endMs: hole.startMs });
      from = Math.max(from, hole.endMs);
    }
    if (span.endMs > from) left.push({ startMs: from, endMs: span.endMs });
  }
  return left;
}

export function overlapMs(startMs: number, endMs: number, spans: readonly TimeSpan[]): number {
  let total = 0;
  for (const span of spans)
    total += Math.max(0, Math.min(endMs, span.endMs) - Math.max(startMs, span.startMs));
  return total;
}

export function totalSpanMs(spans: readonly TimeSpan[]): number {
  return spans.reduce((sum, span) => sum + (span.endMs - span.startMs), 0);
}
