// Wall-clock texts and minute arithmetic of the shift timetable.

export const MINUTES_PER_DAY = 1440;

const CLOCK_TEXT = /^(\d{1,2}):(\d{2})(?::\d{2})?(.*)$/s;
const DAY_PERIOD = /^(a|p)\.?\s*m\b\.?/i;

/**
 * "HH:MM" or the empty text. A 12-hour suffix is honoured ("6:30 PM" is 18:30,
 * "12:00 AM" is 00:00); out-of-range parts are clamped (25:10 reads 23:10).
 */
export function normalizeClockText(text: unknown): string {
  if (typeof text !== "string") return "";
  const match = CLOCK_TEXT.exec(text.trim());
  if (!match) return "";
  let hour = Number(match[1]);
  const minute = Math.min(59, Number(match[2]));
  const period = DAY_PERIOD.exec(match[3].trim());
  if (period && hour >= 1 && hour <= 12) {
    const pm = period[1].toLowerCase() === "p";
    hour = (hour % 12) + (pm ? 12 : 0);
  }
  hour = Math.min(23, hour);
  return `${String(hour).padStart(2, "0")}:${String(minute).padStart(2, "0")}`;
}

/** Minutes after midnight for exactly "H:MM" or "HH:MM"; none otherwise. */
export function parseClockMinutes(text: unknown): number | undefined {
  if (typeof text !== "string") return undefined;
  const match = /^(\d{1,2}):(\d{2})$/.exec(text);
  if (!match) return undefined;
  const hour = Number(match[1]);
  const minute = Number(match[2]);
  return hour <= 23 && minute <= 59 ? hour * 60 + minute : undefined;
}

export function formatClockMinutes(minutes: number): string {
  const wrapped = ((Math.round(minutes) % MINUTES_PER_DAY) + MINUTES_PER_DAY) % MINUTES_PER_DAY;
  const hour = Math.floor(wrapped / 60);
  const minute = wrapped % 60;
  return `${hour % 12 === 0 ? 12 : hour % 12}:${String(minute).padStart(2, "0")} ${hour < 12 ? "AM" : "PM"}`;
}

export function formatShiftWindow(start: string, end: string): string {
  const from = parseClockMinutes(start);
  const to = parseClockMinutes(end);
  if (from === undefined || to === undefined) return "";
  return `${formatClockMinutes(from)}–${formatClockMinutes(to)}`;
}

/** Equal start and end hold the whole day; an end before the start crosses midnight. */
export function minuteInWindow(minute: number, start: number, end: number): boolean {
  if (end > start) return minute >= start && minute < end;
  if (end === start) return true;
  return minute >= start || minute < end;
}

export function windowLengthMinutes(start: number, end: number): number {
  if (end === start) return MINUTES_PER_DAY;
  return end > start ? end - start : MINUTES_PER_DAY - start + end;
}
