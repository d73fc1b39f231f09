// Whether a summary read still belongs to the month it was asked in: the factory-local month by
// the server's clock, and whether that measurement is fresh and steady enough to share a read.
import { isKnownTimeZone, zonedPartsOf } from "../../runtime/time";

export interface ClockMeasurement {
  offsetMs: number;
  clientMs: number;
  monotonicMs: number;
}

export interface MonthGuard {
  key: string | null;
  shareable: boolean;
}

const NO_GUARD: MonthGuard = Object.freeze({ key: null, shareable: false });
const MAX_AGE_MS = 5 * 60_000;
const AGREEMENT_MS = 1000;
const MONTH_EDGE_MS = 10 * 60_000;

function monthKey(instantMs: number, zone: string): string | null {
  if (!Number.isFinite(instantMs)) return null;
  const parts = zonedPartsOf(instantMs, zone);
  if (!Number.isFinite(parts.year) || !Number.isFinite(parts.month)) return null;
  return `${parts.year}-${String(parts.month).padStart(2, "0")}`;
}

/** `monotonicNowMs` is the monotonic clock (performance.now) at `nowMs`. */
export function monthGuard(
  measurement: ClockMeasurement | null,
  zone: string | null,
  nowMs: number,
  monotonicNowMs: number,
): MonthGuard {
  if (!measurement || !zone || !isKnownTimeZone(zone)) return NO_GUARD;
  const { offsetMs, clientMs, monotonicMs } = measurement;
  if (![offsetMs, clientMs, monotonicMs, monotonicNowMs].every(Number.isFinite)) return NO_GUARD;
  const month = monthKey(nowMs, zone);
  const before = monthKey(nowMs - MONTH_EDGE_MS, zone);
  const after = monthKey(nowMs + MONTH_EDGE_MS, zone);
  if (month === null || before === null || after === null) return NO_GUARD;
  const ageMs = monotonicNowMs - monotonicMs;
  const estimateMs = clientMs + offsetMs + ageMs;
  return {
    key: `${zone}:${offsetMs}:${month}`,
    shareable:
      ageMs >= 0 &&
      ageMs <= MAX_AGE_MS &&
      Math.abs(nowMs - estimateMs) <= AGREEMENT_MS &&
      before === month &&
      after === month,
  };
}
