// Production days: a night shift belongs to the day it started on, so time is counted by the
// day of the shift that holds it, or by the factory's calendar day where no shift does.
import {
  addDays,
  BoundedMemo,
  dayKeyFromDate,
  DEFAULT_TIME_ZONE,
  factoryTimeZone,
  isValidTimestamp,
  QUARTER_HOUR_MS,
  zonedPartsOf,
  zonedTimeToUtc,
  type DayKey,
} from "../runtime/time";
import { formatDate } from "../runtime/format";
import { parseDayKey, shiftWindowOnDate } from "./shiftCalendar";
import type { FactoryShiftConfig } from "./shiftConfig";
import { mergeSpans } from "./timeSpans";

export interface DayPiece {
  dayKey: DayKey;
  fromMs: number;
  toMs: number;
}

export interface ShiftOccurrence {
  startMs: number;
  endMs: number;
  dayKey: DayKey;
}

/** The caller's memory of each day's shift occurrences, kept across calls. */
export type OccurrenceCache = Map<DayKey, ShiftOccurrence[]>;

export const MAX_DAY_PIECES = 2000;

const zoneOf = (config: FactoryShiftConfig) => config.timezone || DEFAULT_TIME_ZONE;

// Zone offsets and clock changes fall on quarter hours, so a quarter hour lies within one day;
// reading the zone's wall clock is the slow part of splitting a month of sign-ins.
const quarterDays = new Map<string, BoundedMemo<number, DayKey>>();
const movedDays = new BoundedMemo<string, DayKey>(4096);

function dayKeyIn(timeOrKey: number | DayKey, zone: string): DayKey | undefined {
  if (typeof timeOrKey === "string") return parseDayKey(timeOrKey) ? timeOrKey : undefined;
  if (!isValidTimestamp(timeOrKey)) return undefined;
  let memo = quarterDays.get(zone);
  if (!memo) {
    memo = new BoundedMemo(8192);
    quarterDays.set(zone, memo);
  }
  const quarter = Math.floor(timeOrKey / QUARTER_HOUR_MS) * QUARTER_HOUR_MS;
  return memo.get(quarter, () => dayKeyFromDate(zonedPartsOf(quarter, zone)));
}

function midnightOf(key: DayKey, zone: string): number {
  const date = parseDayKey(key);
  return date ? zonedTimeToUtc(zone, date.year, date.month, date.day, 0) : Number.NaN;
}

/** 00:00 of the day in the zone; a value that names no day comes back unchanged. */
export function dayStartMs<T extends number | DayKey>(
  timeOrKey: T,
  zone = factoryTimeZone(),
): number | T {
  const key = dayKeyIn(timeOrKey, zone);
  return key === undefined ? timeOrKey : midnightOf(key, zone);
}

/** The factory date of a day ("5 Feb 2026"); a key that names no day is shown as it is. */
export function factoryDateOfDay(key: DayKey): string {
  const midnight = dayStartMs(key);
  return typeof midnight === "number" ? formatDate(midnight) : key;
}

/** 24:00 of the day in the zone: the next midnight, 23 or 25 hours on when the clocks change. */
export function dayEndMs<T extends number | DayKey>(
  timeOrKey: T,
  zone = factoryTimeZone(),
): number | T {
  const key = dayKeyIn(timeOrKey, zone);
  return key === undefined ? timeOrKey : midnightOf(dayKeyPlus(key, 1, zone), zone);
}

export function factoryDayBounds(
  key: DayKey,
  zone = factoryTimeZone(),
): { dayStartMs: number; dayEndMs: number } | undefined {
  if (!parseDayKey(key)) return undefined;
  return {
    dayStartMs: midnightOf(key, zone),
    dayEndMs: midnightOf(dayKeyPlus(key, 1, zone), zone),
  };
}

export function dayKeyPlus(timeOrKey: number | DayKey, days: number, zone = factoryTimeZone()) {
  const key = dayKeyIn(timeOrKey, zone);
  if (key === undefined) return "";
  if (days === 0) return key;
  return movedDays.get(`${key}|${days}`, () => {
    const date = parseDayKey(key);
    return date ? dayKeyFromDate(addDays(date, days)) : "";
  });
}

/** The n day keys ending with the given day, newest first. */
export function recentDayKeys(
  timeOrKey: number | DayKey,
  count: number,
  zone = factoryTimeZone(),
): DayKey[] {
  const keys: DayKey[] = [];
  for (let back = 0; back < count; back += 1) {
    const key = dayKeyPlus(timeOrKey, -back, zone);
    if (key) keys.push(key);
  }
  return keys;
}

export function mergeRanges(pairs: readonly (readonly [unknown, unknown])[]): [number, number][] {
  const spans = pairs.flatMap(([startMs, endMs]) =>
    typeof startMs === "number" && typeof endMs === "number" && Number.isFinite(startMs + endMs)
      ? [{ startMs, endMs }]
      : [],
  );
  return mergeSpans(spans).map((span) => [span.startMs, span.endMs]);
}

function occurrencesOn(key: DayKey, config: FactoryShiftConfig, cache?: OccurrenceCache) {
  const cached = cache?.get(key);
  if (cached) return cached;
  const found: ShiftOccurrence[] = [];
  for (let position = 0; position < config.shifts.length; position += 1) {
    const window = shiftWindowOnDate(config, position, key);
    if (window && window.endMs > window.startMs) found.push({ ...window, dayKey: key });
  }
  found.sort((a, b) => a.startMs - b.startMs);
  cache?.set(key, found);
  return found;
}

function occurrenceAt(
  instantMs: number,
  config: FactoryShiftConfig,
  cache?: OccurrenceCache,
): ShiftOccurrence | undefined {
  const key = dayKeyIn(instantMs, zoneOf(config));
  if (!key) return undefined;
  let latest: ShiftOccurrence | undefined;
  for (const day of [dayKeyPlus(key, -1, zoneOf(config)), key])
    for (const occurrence of occurrencesOn(day, config, cache))
      if (occurrence.startMs <= instantMs && instantMs < occurrence.endMs)
        if (!latest || occurrence.startMs > latest.startMs) latest = occurrence;
  return latest;
}

function nextShiftStartAfter(
  instantMs: number,
  config: FactoryShiftConfig,
  cache?: OccurrenceCache,
): number {
  const key = dayKeyIn(instantMs, zoneOf(config));
  if (!key) return Number.POSITIVE_INFINITY;
  let next = Number.POSITIVE_INFINITY;
  for (const day of [key, dayKeyPlus(key, 1, zoneOf(config))])
    for (const occurrence of occurrencesOn(day, config, cache))
      if (occurrence.startMs > instantMs) next = Math.min(next, occurrence.startMs);
  return next;
}

export function productionDayOf(
  instantMs: number,
  config: FactoryShiftConfig,
  cache?: OccurrenceCache,
): DayKey {
  return occurrenceAt(instantMs, config, cache)?.dayKey ?? dayKeyPlus(instantMs, 0, zoneOf(config));
}

export function splitByProductionDay(
  fromMs: number,
  toMs: number,
  config: FactoryShiftConfig,
  cache?: OccurrenceCache,
): DayPiece[] {
  const pieces: DayPiece[] = [];
  if (!(toMs > fromMs)) return pieces;
  const zone = zoneOf(config);
  let at = fromMs;
  while (at < toMs && pieces.length < MAX_DAY_PIECES) {
    const inside = occurrenceAt(at, config, cache);
    let end: number;
    let dayKey: DayKey;
    if (inside) {
      end = Math.min(toMs, inside.endMs);
      dayKey = inside.dayKey;
    } else {
      dayKey = dayKeyPlus(at, 0, zone);
      end = Math.min(toMs, midnightOf(dayKeyPlus(dayKey, 1, zone), zone));
      if (config.shifts.length > 0) end = Math.min(end, nextShiftStartAfter(at, config, cache));
    }
    if (!(end > at)) break;
    const last = pieces[pieces.length - 1];
    if (last && last.dayKey === dayKey && last.toMs === at) last.toMs = end;
    else pieces.push({ dayKey, fromMs: at, toMs: end });
    at = end;
  }
  return pieces;
}

export function msPerProductionDay(
  fromMs: number,
  toMs: number,
  config: FactoryShiftConfig,
  cache?: OccurrenceCache,
): Map<DayKey, number> {
  const totals = new Map<DayKey, number>();
  for (const piece of splitByProductionDay(fromMs, toMs, config, cache))
    totals.set(piece.dayKey, (totals.get(piece.dayKey) ?? 0) + piece.toMs - piece.fromMs);
  return totals;
}

/** The calendar day widened to the earliest start and latest end of its shift occurrences. */
export function dayOuterWindow(
  key: DayKey,
  config: FactoryShiftConfig,
  cache?: OccurrenceCache,
): { fromMs: number; toMs: number } | undefined {
  const bounds = factoryDayBounds(key, zoneOf(config));
  if (!bounds) return undefined;
  let fromMs = bounds.dayStartMs;
  let toMs = bounds.dayEndMs;
  for (const occurrence of occurrencesOn(key, config, cache)) {
    fromMs = Math.min(fromMs, occurrence.startMs);
    toMs = Math.max(toMs, occurrence.endMs);
  }
  return { fromMs, toMs };
}

export function productionDayWindow(
  key: DayKey,
  config: FactoryShiftConfig,
  cache?: OccurrenceCache,
): { startMs: number; endMs: number } | undefined {
  const outer = dayOuterWindow(key, config, cache);
  if (!outer) return undefined;
  const own = splitByProductionDay(outer.fromMs, outer.toMs, config, cache).filter(
    (piece) => piece.dayKey === key,
  );
  if (own.length === 0) {
    const bounds = factoryDayBounds(key, zoneOf(config));
    return bounds && { startMs: bounds.dayStartMs, endMs: bounds.dayEndMs };
  }
  return { startMs: own[0].fromMs, endMs: own[own.length - 1].toMs };
}
