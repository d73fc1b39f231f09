// How the stories write times, dates, durations and shift names: always in the story's own
// zone, in English or Hindi.
import { cachedDateTimeFormat, isKnownTimeZone, zonedPartsOf } from "../../runtime/time";
import { MONTHS as MONTHS_EN } from "../../workspace/pickers/dayText";

export type StoryLanguage = "en" | "hi";

const WEEKDAYS = {
  en: ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"],
  hi: ["रविवार", "सोमवार", "मंगलवार", "बुधवार", "गुरुवार", "शुक्रवार", "शनिवार"],
};
const SHORT_WEEKDAYS_HI = ["रवि", "सोम", "मंगल", "बुध", "गुरु", "शुक्र", "शनि"];
const MONTHS = {
  en: MONTHS_EN,
  hi: [
    "जनवरी",
    "फ़रवरी",
    "मार्च",
    "अप्रैल",
    "मई",
    "जून",
    "जुलाई",
    "अगस्त",
    "सितंबर",
    "अक्टूबर",
    "नवंबर",
    "दिसंबर",
  ],
};

const CLOCK: Intl.DateTimeFormatOptions = { hour: "numeric", minute: "2-digit", hour12: true };

export function storyLanguage(browserLanguage: string | undefined): StoryLanguage {
  return (browserLanguage ?? "").toLowerCase().startsWith("hi") ? "hi" : "en";
}

/** "6 AM", "2:30 PM"; empty when the zone cannot be used. */
export function storyClock(instantMs: number, zone: string): string {
  if (!isKnownTimeZone(zone) || !Number.isFinite(instantMs)) return "";
  return cachedDateTimeFormat("en-US", zone, CLOCK)
    .format(instantMs)
    .replace(":00", "")
    .replace(/\u202f/g, " ");
}

interface DateParts {
  weekday: number;
  day: number;
  month: number;
}

function partsOfLocalDate(localDate: string): DateParts | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(localDate);
  if (!match) return null;
  const at = new Date(Date.UTC(Number(match[1]), Number(match[2]) - 1, Number(match[3])));
  if (Number.isNaN(at.getTime())) return null;
  return { weekday: at.getUTCDay(), day: at.getUTCDate(), month: at.getUTCMonth() };
}

function shortWeekdayName(weekday: number, language: StoryLanguage): string {
  return language === "hi" ? SHORT_WEEKDAYS_HI[weekday] : WEEKDAYS.en[weekday].slice(0, 3);
}

/** "Sunday 14 December"; "रविवार, 14 दिसंबर". */
export function storyLongDate(localDate: string, language: StoryLanguage): string {
  const p = partsOfLocalDate(localDate);
  if (!p) return localDate;
  const weekday = WEEKDAYS[language][p.weekday];
  const rest = `${p.day} ${MONTHS[language][p.month]}`;
  return language === "hi" ? `${weekday}, ${rest}` : `${weekday} ${rest}`;
}

/** "Sun 14 Dec"; "रवि 14 दिसंबर". */
export function storyShortDate(localDate: string, language: StoryLanguage): string {
  const p = partsOfLocalDate(localDate);
  if (!p) return localDate;
  const month = MONTHS[language][p.month];
  return `${shortWeekdayName(p.weekday, language)} ${p.day} ${language === "hi" ? month : month.slice(0, 3)}`;
}

/** The short weekday of an instant in the zone; empty when the zone cannot be used. */
export function storyShortWeekday(
  instantMs: number,
  zone: string,
  language: StoryLanguage,
): string {
  if (!isKnownTimeZone(zone) || !Number.isFinite(instantMs)) return "";
  const p = zonedPartsOf(instantMs, zone);
  const weekday = new Date(Date.UTC(p.year, p.month - 1, p.day)).getUTCDay();
  return shortWeekdayName(weekday, language);
}

/** "<1m", "45m", "2h 5m". */
export function storyMinutes(ms: number): string {
  if (!(ms >= 60_000)) return "<1m";
  const minutes = Math.floor(ms / 60_000);
  if (minutes < 60) return `${minutes}m`;
  return `${Math.floor(minutes / 60)}h ${minutes % 60}m`;
}

/** "42s", "3m 05s", and from an hour on as minutes. */
export function storySeconds(ms: number): string {
  const seconds = Math.round(Math.max(0, ms) / 1000);
  if (seconds < 60) return `${seconds}s`;
  if (seconds < 3600)
    return `${Math.floor(seconds / 60)}m ${String(seconds % 60).padStart(2, "0")}s`;
  return storyMinutes(ms);
}

export function storyPercent(value: number): string {
  return `${Math.round(value)}%`;
}

/** A stored shift name as the stories say it: "A shift", "Morning", "Shift". */
export function storyShiftLabel(name: string, language: StoryLanguage): string {
  const trimmed = name.trim();
  const word = language === "hi" ? "शिफ्ट" : "shift";
  if (!trimmed) return language === "hi" ? "शिफ्ट" : "Shift";
  return trimmed.length > 2 ? trimmed : `${trimmed} ${word}`;
}
