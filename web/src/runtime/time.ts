// The one factory time zone of the page and calendar arithmetic in a zone.
// Every shown time is factory-local whatever the computer's own zone.

export const DEFAULT_TIME_ZONE = "Asia/Kolkata";

/** "YYYY-MM-DD" in the factory zone; the empty text means "no day". */
export type DayKey = string;

export interface ZonedParts {
  year: number;
  month: number;
  day: number;
  hour: number;
  minute: number;
  second: number;
}

export interface CalendarDate {
  year: number;
  month: number;
  day: number;
}

export const SECOND_MS = 1_000;
export const MINUTE_MS = 60_000;
/** Zone offsets and clock changes fall on quarter hours of UTC. */
export const QUARTER_HOUR_MS = 900_000;
export const HOUR_MS = 3_600_000;
export const DAY_MS = 86_400_000;

const MAX_PLATFORM_INSTANT = 8.64e15;
const HALF_DAY_MS = 43_200_000;

export function isValidTimestamp(value: unknown): value is number {
  return (
    typeof value === "number" && Number.isFinite(value) && Math.abs(value) <= MAX_PLATFORM_INSTANT
  );
}

/** Cloud times below 10^12 are seconds; inside the program every time is milliseconds. */
export function toEpochMs(value: number): number {
  return value < 1e12 ? value * 1000 : value;
}

// Formatters are expensive to build and run for every card on every tick, so one
// instance per locale, zone and option set is kept for the life of the page. Option
// sets are module constants, so they key the cache by identity.
const dateTimeFormats = new WeakMap<Intl.DateTimeFormatOptions, Map<string, Intl.DateTimeFormat>>();

/** A cached formatter; throws like the constructor when the zone is refused. */
export function cachedDateTimeFormat(
  locale: string,
  timeZone: string,
  options: Intl.DateTimeFormatOptions,
): Intl.DateTimeFormat {
  let byZone = dateTimeFormats.get(options);
  if (!byZone) {
    byZone = new Map();
    dateTimeFormats.set(options, byZone);
  }
  const key = `${locale}|${timeZone}`;
  let format = byZone.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(locale, { ...options, timeZone });
    byZone.set(key, format);
  }
  return format;
}

/** A map that forgets everything once it grows past its limit; enough for per-tick memos. */
export class BoundedMemo<K, V> {
  private readonly entries = new Map<K, V>();

  constructor(private readonly limit: number) {}

  get(key: K, compute: () => V): V {
    const known = this.entries.get(key);
    if (known !== undefined) return known;
    const value = compute();
    if (this.entries.size >= this.limit) this.entries.clear();
    this.entries.set(key, value);
    return value;
  }
}

const knownZones = new Map<string, boolean>();

export function isKnownTimeZone(text: string | null | undefined): boolean {
  const zone = (text ?? "").trim();
  if (!zone) return false;
  let known = knownZones.get(zone);
  if (known === undefined) {
    try {
      new Intl.DateTimeFormat("en-US", { timeZone: zone });
      known = true;
    } catch {
      known = false;
    }
    knownZones.set(zone, known);
  }
  return known;
}

const FIXED_OFFSET_ZONE = /^etc\/gmt[+-]0*(\d+)$/i;
const AREA_LOCATION_ZONE = /^[A-Za-z][A-Za-z0-9_+-]*\/[A-Za-z0-9_+/-]+$/;

/** For zones a user chooses or saves: fixed-offset Etc zones other than 0 are refused. */
export function isAcceptableFactoryZone(text: string | null | undefined): boolean {
  const zone = (text ?? "").trim();
  if (!zone) return false;
  const fixed = FIXED_OFFSET_ZONE.exec(zone);
  if (fixed && Number(fixed[1]) !== 0) return false;
  if (zone !== "UTC" && !AREA_LOCATION_ZONE.test(zone)) return false;
  return isKnownTimeZone(zone);
}

let currentZone = DEFAULT_TIME_ZONE;

export function factoryTimeZone(): string {
  return currentZone;
}

export function setFactoryTimeZone(text: string | null | undefined): void {
  const zone = (text ?? "").trim();
  currentZone = isKnownTimeZone(zone) ? zone : DEFAULT_TIME_ZONE;
}

export function deviceTimeZone(): string {
  try {
    const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;
    return zone || DEFAULT_TIME_ZONE;
  } catch {
    return DEFAULT_TIME_ZONE;
  }
}

export function deviceZoneDiffers(nowMs: number = Date.now()): boolean {
  try {
    const device = Intl.DateTimeFormat().resolvedOptions().timeZone;
    if (device === currentZone) return false;
    const a = zonedPartsOf(nowMs, device);
    const b = zonedPartsOf(nowMs, currentZone);
    return (
      a.year !== b.year ||
      a.month !== b.month ||
      a.day !== b.day ||
      a.hour !== b.hour ||
      a.minute !== b.minute
    );
  } catch {
    return true;
  }
}

const PARTS_OPTIONS: Intl.DateTimeFormatOptions = {
  hourCycle: "h23",
  year: "numeric",
  month: "2-digit",
  day: "2-digit",
  hour: "2-digit",
  minute: "2-digit",
  second: "2-digit",
};
const partsFormats = new Map<string, Intl.DateTimeFormat>();

function partsFormatFor(zone: string): Intl.DateTimeFormat {
  let format = partsFormats.get(zone);
  if (!format) {
    try {
      format = new Intl.DateTimeFormat("en-GB", { ...PARTS_OPTIONS, timeZone: zone });
    } catch {
      // Cached under the refused name so a bad zone costs one failed build, not one per call.
      format = new Intl.DateTimeFormat("en-GB", { ...PARTS_OPTIONS, timeZone: "UTC" });
    }
    partsFormats.set(zone, format);
  }
  return format;
}

function readParts(instantMs: number, zone: string): ZonedParts {
  const parts: ZonedParts = { year: 0, month: 0, day: 0, hour: 0, minute: 0, second: 0 };
  for (const part of partsFormatFor(zone).formatToParts(instantMs)) {
    if (part.type in parts) parts[part.type as keyof ZonedParts] = Number(part.value);
  }
  if (parts.hour === 24) parts.hour = 0;
  return parts;
}

// Zone offsets have been whole minutes since the early 1970s, so the wall clock of
// any instant since then follows from that of its minute; reading parts is slow.
const WHOLE_MINUTE_OFFSETS_SINCE_MS = Date.UTC(1973, 0, 1);
const minuteParts = new Map<string, BoundedMemo<number, ZonedParts>>();

export function zonedPartsOf(instantMs: number, zone: string): ZonedParts {
  if (!(instantMs >= WHOLE_MINUTE_OFFSETS_SINCE_MS) || !isValidTimestamp(instantMs))
    return readParts(instantMs, zone);
  let memo = minuteParts.get(zone);
  if (!memo) {
    memo = new BoundedMemo(4096);
    minuteParts.set(zone, memo);
  }
  const minuteStart = Math.floor(instantMs / 60_000) * 60_000;
  const parts = memo.get(minuteStart, () => readParts(minuteStart, zone));
  return { ...parts, second: Math.floor((instantMs - minuteStart) / 1000) };
}

/** The start of the zone's wall-clock hour an instant falls in (in Asia/Kolkata, half past a UTC hour). */
export function zonedHourStart(instantMs: number, zone: string): number {
  const parts = zonedPartsOf(instantMs, zone);
  return instantMs - ((parts.minute * 60 + parts.second) * 1000 + (instantMs % 1000));
}

function wallAsUtc(parts: ZonedParts): number {
  return Date.UTC(parts.year, parts.month - 1, parts.day, parts.hour, parts.minute, parts.second);
}

function zoneOffsetAt(instantMs: number, zone: string): number {
  const whole = Math.floor(instantMs / 1000) * 1000;
  return wallAsUtc(zonedPartsOf(whole, zone)) - whole;
}

/**
 * The instant at which the zone's clocks show the date and time. A repeated wall
 * time gives the earlier instant; a skipped one gives the later candidate.
 */
export function zonedTimeToUtc(
  zone: string,
  year: number,
  month: number,
  day: number,
  minutes: number,
): number {
  const wall = Date.UTC(year, month - 1, day, 0, minutes);
  const guess = wall - zoneOffsetAt(wall, zone);
  const a = wall - zoneOffsetAt(guess - HALF_DAY_MS, zone);
  const b = wall - zoneOffsetAt(guess + HALF_DAY_MS, zone);
  const earlier = Math.min(a, b);
  const later = Math.max(a, b);
  return wallAsUtc(zonedPartsOf(earlier, zone)) === wall ? earlier : later;
}

export function addDays(date: CalendarDate, days: number): CalendarDate {
  const moved = new Date(Date.UTC(date.year, date.month - 1, date.day + days));
  return { year: moved.getUTCFullYear(), month: moved.getUTCMonth() + 1, day: moved.getUTCDate() };
}

const pad = (value: number, width: number) => String(value).padStart(width, "0");

export function dayKeyFromDate(date: CalendarDate): DayKey {
  return `${pad(date.year, 4)}-${pad(date.month, 2)}-${pad(date.day, 2)}`;
}

export function dayKeyOf(instantMs: number): DayKey {
  if (!isValidTimestamp(instantMs)) return "";
  return dayKeyFromDate(zonedPartsOf(instantMs, currentZone));
}

/** Whole days from 1970-01-01 of the instant's factory day; NaN for an invalid instant. */
export function dayNumberOf(instantMs: number): number {
  if (!isValidTimestamp(instantMs)) return Number.NaN;
  const parts = zonedPartsOf(instantMs, currentZone);
  return Math.floor(Date.UTC(parts.year, parts.month - 1, parts.day) / DAY_MS);
}

export function todayKey(nowMs: number = Date.now()): DayKey {
  return dayKeyOf(nowMs);
}

/** Whole days from 1970-01-01; NaN when the key is not three numeric parts. */
export function dayNumberOfKey(key: DayKey): number {
  const parts = key.split("-");
  if (parts.length !== 3 || !parts.every((part) => /^\d+$/.test(part))) return Number.NaN;
  const [year, month, day] = parts.map(Number);
  return Math.floor(Date.UTC(year, month - 1, day) / DAY_MS);
}

export function hourOfDay(instantMs: number): number | null {
  if (!isValidTimestamp(instantMs)) return null;
  return zonedPartsOf(instantMs, currentZone).hour;
}
