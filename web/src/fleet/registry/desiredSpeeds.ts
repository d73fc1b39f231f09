// The desired speed of a machine: its best RPM, with a dated history.
import { isRecord } from "../../runtime/records";

export interface DesiredSpeedSpan {
  rpm: number;
  fromMs: number;
  toMs: number | null;
}

export interface DesiredSpeed {
  rpm: number;
  effectiveFromMs: number;
  history?: DesiredSpeedSpan[];
  clearedFromMs?: number;
}

export const DESIRED_RPM_MIN = 1;
export const DESIRED_RPM_MAX = 99.9;

export function parseDesiredRpm(value: unknown): number | undefined {
  const number =
    typeof value === "string" ? (value.trim() === "" ? NaN : Number(value.trim())) : value;
  if (typeof number !== "number" || !Number.isFinite(number)) return undefined;
  const rounded = Math.round(number * 10) / 10;
  return rounded >= DESIRED_RPM_MIN && rounded <= DESIRED_RPM_MAX ? rounded : undefined;
}

function parseHistory(value: unknown): DesiredSpeedSpan[] | undefined {
  if (!Array.isArray(value) || value.length === 0) return undefined;
  const spans: DesiredSpeedSpan[] = [];
  for (const [i, raw] of value.entries()) {
    if (!isRecord(raw)) return undefined;
    const rpm = parseDesiredRpm(raw.rpm);
    const from = raw.from_ms;
    if (rpm === undefined || typeof from !== "number" || !Number.isFinite(from) || from <= 0)
      return undefined;
    const hasEnd = raw.to_ms !== undefined && raw.to_ms !== null;
    if (
      hasEnd &&
      !(typeof raw.to_ms === "number" && Number.isFinite(raw.to_ms) && raw.to_ms > from)
    )
      return undefined;
    if (!hasEnd && i !== value.length - 1) return undefined;
    const previous = spans.at(-1);
    if (previous && previous.toMs !== null && from < previous.toMs) return undefined;
    spans.push({ rpm, fromMs: from, toMs: hasEnd ? (raw.to_ms as number) : null });
  }
  return spans;
}

export function parseDesiredSpeeds(value: unknown): Record<string, DesiredSpeed> {
  const speeds: Record<string, DesiredSpeed> = {};
  if (!isRecord(value)) return speeds;
  for (const [rawKey, raw] of Object.entries(value)) {
    const key = rawKey.trim();
    if (!key) continue;
    if (!isRecord(raw)) {
      const rpm = typeof raw === "number" ? parseDesiredRpm(raw) : undefined;
      if (rpm !== undefined) speeds[key] = { rpm, effectiveFromMs: 0 };
      continue;
    }
    const rpm = parseDesiredRpm(raw.rpm);
    if (rpm === undefined) continue;
    const from = raw.effective_from_ms;
    const speed: DesiredSpeed = {
      rpm,
      effectiveFromMs: typeof from === "number" && Number.isFinite(from) && from > 0 ? from : 0,
    };
    const history = parseHistory(raw.history);
    if (history) {
      speed.history = history;
      const end = history.at(-1)!.toMs;
      if (end !== null) speed.clearedFromMs = end;
    }
    speeds[key] = speed;
  }
  return speeds;
}

export function desiredRpmAt(speed: DesiredSpeed | undefined, atMs: number): number | undefined {
  if (!speed) return undefined;
  if (speed.history && speed.history.length > 0) {
    for (const span of speed.history) {
      if (span.fromMs > atMs) return undefined;
      if (span.toMs === null || span.toMs > atMs) return span.rpm;
    }
    return undefined;
  }
  return atMs < speed.effectiveFromMs ? undefined : speed.rpm;
}
