// Short duration and age texts shown beside run clocks; "—" for a value that is not a number.
import { MISSING } from "../runtime/format";

const isNumber = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value);
const two = (value: number) => String(value).padStart(2, "0");

/** "HH:MM:SS" of the rounded seconds. */
export function formatDurationHms(ms: number): string {
  if (!isNumber(ms)) return MISSING;
  const seconds = Math.max(0, Math.round(ms / 1_000));
  return `${two(Math.floor(seconds / 3_600))}:${two(Math.floor(seconds / 60) % 60)}:${two(seconds % 60)}`;
}

/** "7h 05m" of the rounded minutes. */
export function formatHoursMinutes(ms: number): string {
  if (!isNumber(ms)) return MISSING;
  const minutes = Math.max(0, Math.round(ms / 60_000));
  return `${Math.floor(minutes / 60)}h ${two(minutes % 60)}m`;
}

/** "45m" under an hour, else "2h 05m". */
export function formatMinutes(minutes: number): string {
  if (!isNumber(minutes)) return MISSING;
  const whole = Math.max(0, Math.round(minutes));
  return whole < 60 ? `${whole}m` : `${Math.floor(whole / 60)}h ${two(whole % 60)}m`;
}

function elapsedSeconds(timeMs: number, nowMs: number): number {
  return Math.floor((nowMs - timeMs) / 1_000);
}

export function formatAgeShort(timeMs: number, nowMs: number): string {
  if (!isNumber(timeMs) || !isNumber(nowMs)) return MISSING;
  const seconds = elapsedSeconds(timeMs, nowMs);
  if (seconds <= 0) return "0s";
  if (seconds < 60) return `${seconds}s`;
  if (seconds < 3_600) return `${Math.floor(seconds / 60)}m`;
  if (seconds < 86_400) return `${Math.floor(seconds / 3_600)}h`;
  return `${Math.floor(seconds / 86_400)}d`;
}

export function formatAgeLong(timeMs: number, nowMs: number): string {
  if (!isNumber(timeMs) || !isNumber(nowMs)) return MISSING;
  const seconds = elapsedSeconds(timeMs, nowMs);
  if (seconds <= 0) return "0s";
  if (seconds < 60) return `${seconds}s`;
  if (seconds < 3_600) return `${Math.floor(seconds / 60)}m ${two(seconds % 60)}s`;
  if (seconds < 86_400)
    return `${Math.floor(seconds / 3_600)}h ${two(Math.floor(seconds / 60) % 60)}m`;
  return `${Math.floor(seconds / 86_400)}d ${two(Math.floor(seconds / 3_600) % 24)}h`;
}

export function formatAgo(timeMs: number | null | undefined, nowMs: number): string {
  if (!isNumber(timeMs) || timeMs <= 0 || !isNumber(nowMs)) return "";
  if (nowMs - timeMs < 5_000) return "just now";
  return `${formatAgeShort(timeMs, nowMs)} ago`;
}

function clockOfDuration(ms: number): string {
  if (!isNumber(ms)) return MISSING;
  const minutes = Math.max(0, Math.floor(ms / 60_000));
  return `${two(Math.floor(minutes / 60))}:${two(minutes % 60)}`;
}

/** "Run 01:30 / 08:00" for run and total times in ms. */
export function formatRunOfTotal(runMs: number, totalMs: number): string {
  return `Run ${clockOfDuration(runMs)} / ${clockOfDuration(totalMs)}`;
}
