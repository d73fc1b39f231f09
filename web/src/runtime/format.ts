// Shown dates, times, relative texts and grouped numbers, all in the factory zone.
import {
  BoundedMemo,
  cachedDateTimeFormat,
  dayKeyOf,
  dayNumberOf,
  factoryTimeZone,
  isValidTimestamp,
  todayKey,
  zonedPartsOf,
} from "./time";

export const MISSING = "—";

export const SOUTH_ASIAN_ZONES: readonly string[] = [
  "Asia/Kolkata",
  "Asia/Calcutta",
  "Asia/Dhaka",
  "Asia/Kathmandu",
  "Asia/Karachi",
  "Asia/Colombo",
];

export const MONTH_ABBREVIATIONS: readonly string[] = [
  "Jan",
  "Feb",
  "Mar",
  "Apr",
  "May",
  "Jun",
  "Jul",
  "Aug",
  "Sep",
  "Oct",
  "Nov",
  "Dec",
];

const LOCALE = "en-IN";

// Engines differ in the space before the day period (plain, no-break or narrow
// no-break); one plain space keeps every text the same in the shell, browsers and tests.
function tidy(text: string): string {
  return text
    .replace(/[\u202f\u00a0]/g, " ")
    .replace(/\b(am|pm)\b/gi, (word) => word.toUpperCase());
}

// A machine that went quiet keeps its last-heard time, so its texts repeat on every tick.
const shownTexts = new WeakMap<Intl.DateTimeFormatOptions, BoundedMemo<string, string>>();

export function formatInFactoryZone(
  instantMs: number,
  options: Intl.DateTimeFormatOptions,
): string {
  if (!isValidTimestamp(instantMs)) return MISSING;
  let memo = shownTexts.get(options);
  if (!memo) {
    memo = new BoundedMemo(2048);
    shownTexts.set(options, memo);
  }
  return memo.get(`${factoryTimeZone()}|${instantMs}`, () => formatUncached(instantMs, options));
}

function formatUncached(instantMs: number, options: Intl.DateTimeFormatOptions): string {
  try {
    return tidy(cachedDateTimeFormat(LOCALE, factoryTimeZone(), options).format(instantMs));
  } catch {
    return tidy(cachedDateTimeFormat(LOCALE, "UTC", options).format(instantMs)) + " (UTC)";
  }
}

const DATE: Intl.DateTimeFormatOptions = { day: "numeric", month: "short", year: "numeric" };
const TIME: Intl.DateTimeFormatOptions = { hour: "numeric", minute: "2-digit", hour12: true };
const TIME_SECONDS: Intl.DateTimeFormatOptions = {
  hour: "numeric",
  minute: "2-digit",
  second: "2-digit",
  hour12: true,
};
const LONG_DATE: Intl.DateTimeFormatOptions = {
  weekday: "long",
  day: "numeric",
  month: "long",
  year: "numeric",
};
const WEEKDAY_DATE: Intl.DateTimeFormatOptions = {
  weekday: "short",
  day: "numeric",
  month: "short",
};

export const formatDate = (instantMs: number) => formatInFactoryZone(instantMs, DATE);
export const formatTime = (instantMs: number) => formatInFactoryZone(instantMs, TIME);
export const formatTimeSeconds = (instantMs: number) =>
  formatInFactoryZone(instantMs, TIME_SECONDS);
export const formatLongDate = (instantMs: number) => formatInFactoryZone(instantMs, LONG_DATE);
export const formatWeekdayDate = (instantMs: number) =>
  formatInFactoryZone(instantMs, WEEKDAY_DATE);

function daysBefore(instantMs: number, nowMs: number): number {
  return dayNumberOf(nowMs) - dayNumberOf(instantMs);
}

export function relativeDayText(instantMs: number, nowMs: number = Date.now()): string {
  const key = dayKeyOf(instantMs);
  if (key && key === todayKey(nowMs)) return "Today";
  if (daysBefore(instantMs, nowMs) === 1) return "Yesterday";
  return formatDate(instantMs);
}

export function relativeTimeText(instantMs: number, nowMs: number = Date.now()): string {
  if (!isValidTimestamp(instantMs)) return MISSING;
  const time = formatTime(instantMs);
  const days = daysBefore(instantMs, nowMs);
  if (!(days > 0)) return time;
  if (days === 1) return `${time} yesterday`;
  const zone = factoryTimeZone();
  const then = zonedPartsOf(instantMs, zone);
  const year = then.year !== zonedPartsOf(nowMs, zone).year ? ` ${then.year}` : "";
  return `${then.day} ${MONTH_ABBREVIATIONS[then.month - 1]}${year}, ${time}`;
}

export function relativeDayOfTime(instantMs: number, nowMs: number = Date.now()): string {
  const text = relativeTimeText(instantMs, nowMs);
  if (text.endsWith(" yesterday")) return "Yesterday";
  const cut = text.lastIndexOf(", ");
  return cut >= 0 ? text.slice(0, cut) : text;
}

const plural = (count: number, unit: string) => `${count} ${unit}${count === 1 ? "" : "s"} ago`;

export function timeAgoText(instantMs: number, nowMs: number = Date.now()): string {
  if (!isValidTimestamp(instantMs)) return MISSING;
  const elapsed = nowMs - instantMs;
  if (!(elapsed >= 60_000)) return "a moment ago";
  const minutes = Math.floor(elapsed / 60_000);
  if (minutes === 1) return "a minute ago";
  if (minutes < 60) return plural(minutes, "minute");
  const hours = Math.floor(minutes / 60);
  if (hours === 1) return "an hour ago";
  if (hours < 24) return plural(hours, "hour");
  const days = Math.floor(hours / 24);
  if (days === 1) return "yesterday";
  if (days < 30) return plural(days, "day");
  const months = Math.round(days / 30);
  return months <= 1 ? "a month ago" : plural(months, "month");
}

const numberFormats = new Map<string, Intl.NumberFormat>();

/** Digit-grouped in the factory's locale; `decimals` fixes the fraction digits. */
export function formatGroupedNumber(value: number, decimals?: number): string {
  if (!Number.isFinite(value)) return MISSING;
  const locale = SOUTH_ASIAN_ZONES.includes(factoryTimeZone()) ? "en-IN" : "en-GB";
  const key = `${locale}|${decimals ?? ""}`;
  try {
    let format = numberFormats.get(key);
    if (!format) {
      format = new Intl.NumberFormat(
        locale,
        decimals === undefined
          ? undefined
          : { minimumFractionDigits: decimals, maximumFractionDigits: decimals },
      );
      numberFormats.set(key, format);
    }
    return format.format(value);
  } catch {
    return decimals === undefined ? String(value) : value.toFixed(decimals);
  }
}
