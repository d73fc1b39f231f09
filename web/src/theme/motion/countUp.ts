// The one count-up of the app: a figure runs from a start value to its value with a cubic ease-out.
const easeOutCubic = (t: number) => 1 - (1 - t) ** 3;

/** The figure `elapsedMs` into a count-up from `from` to `to` that lasts `durationMs`. */
export function countUpAt(from: number, to: number, elapsedMs: number, durationMs: number): number {
  if (!(durationMs > 0) || elapsedMs >= durationMs) return to;
  const t = Math.max(0, elapsedMs) / durationMs;
  return from + (to - from) * easeOutCubic(t);
}
