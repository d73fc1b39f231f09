// The gateways' hourly summary documents as fleet hours, and the weekly normal: the median
// production of the same wall-clock window in the four weeks before.
import type { Fields } from "../runtime/documents";
import {
  addDays,
  HOUR_MS,
  isKnownTimeZone,
  zonedHourStart,
  zonedPartsOf,
  zonedTimeToUtc,
} from "../runtime/time";

const WEEK_DAYS = 7;

export interface FleetHour {
  key: string;
  startMs: number;
  hourOfDay: number;
  production: number;
  faults: number;
  fleetEfficiencyPct: number | null;
  activeSlaves: number | null;
}

export type HourlyDocument = Fields & { id: string };

export interface TimeWindow {
  fromMs: number;
  toMs: number;
}

/** The older key form of an instant: its UTC date and hour. */
export const hourKeyOf = (instantMs: number): string =>
  new Date(instantMs).toISOString().slice(0, 13);

const NEWER_KEY = /^(\d{4})-(\d{2})-(\d{2})T(\d{2})(\d{2})Z$/;
const OLDER_KEY = /^(\d{4})-(\d{2})-(\d{2})T(\d{2})$/;

export function parseHourKey(key: string): { startMs: number; newer: boolean } | undefined {
  const match = NEWER_KEY.exec(key) ?? OLDER_KEY.exec(key);
  if (!match) return undefined;
  const [, year, month, day, hour, minute] = match;
  const startMs = Date.UTC(+year, +month - 1, +day, +hour, minute === undefined ? 0 : +minute);
  return Number.isFinite(startMs) ? { startMs, newer: minute !== undefined } : undefined;
}

const finiteOrNull = (value: unknown) =>
  typeof value === "number" && Number.isFinite(value) ? value : null;

function hourOfDayOf(newer: boolean, field: unknown, startMs: number, zone: string): number {
  if (newer && typeof field === "number" && Number.isInteger(field) && field >= 0 && field <= 23)
    return field;
  return zonedPartsOf(startMs, isKnownTimeZone(zone) ? zone : "UTC").hour;
}

interface HourSum {
  hour: FleetHour;
  newer: boolean;
  weightedEfficiency: number;
  efficiencyWeight: number;
}

const overlaps = (a: HourSum, b: HourSum) => Math.abs(a.hour.startMs - b.hour.startMs) < HOUR_MS;

/** Hours summed across gateways by key; an older-key hour beside a newer-key one is dropped. */
export function fleetHoursOf(documents: readonly HourlyDocument[], zone: string): FleetHour[] {
  const sums = new Map<string, HourSum>();
  for (const document of documents) {
    let sum = sums.get(document.id);
    if (!sum) {
      const parsed = parseHourKey(document.id);
      if (!parsed) continue;
      sum = {
        hour: {
          key: document.id,
          startMs: parsed.startMs,
          hourOfDay: hourOfDayOf(parsed.newer, document.hour, parsed.startMs, zone),
          production: 0,
          faults: 0,
          fleetEfficiencyPct: null,
          activeSlaves: null,
        },
        newer: parsed.newer,
        weightedEfficiency: 0,
        efficiencyWeight: 0,
      };
      sums.set(document.id, sum);
    }
    const { hour } = sum;
    hour.production += finiteOrNull(document.fleet_production) ?? 0;
    hour.faults += finiteOrNull(document.total_faults) ?? 0;
    const active = finiteOrNull(document.active_slaves);
    if (active !== null) hour.activeSlaves = (hour.activeSlaves ?? 0) + active;
    const efficiency = finiteOrNull(document.fleet_efficiency);
    if (efficiency !== null) {
      const weight = active !== null && active > 0 ? active : 1;
      sum.weightedEfficiency += efficiency * weight;
      sum.efficiencyWeight += weight;
      hour.fleetEfficiencyPct = sum.weightedEfficiency / sum.efficiencyWeight;
    }
  }
  const all = [...sums.values()];
  const newer = all.filter((sum) => sum.newer);
  return all
    .filter((sum) => sum.newer || !newer.some((other) => overlaps(sum, other)))
    .map((sum) => sum.hour)
    .sort((a, b) => a.startMs - b.startMs);
}

/**
 * Whole factory-local hours from the shift's start to now; none when nothing whole lies between.
 * The gateways cut their hours on the factory's clock, so in a half-hour zone whole UTC hours
 * would hold none of them until the shift's third hour.
 */
export function weeklyWindow(
  shiftStartMs: number,
  nowMs: number,
  zone: string,
): TimeWindow | undefined {
  if (!Number.isFinite(shiftStartMs) || !Number.isFinite(nowMs)) return undefined;
  const startHour = zonedHourStart(shiftStartMs, zone);
  const fromMs = startHour === shiftStartMs ? startHour : startHour + HOUR_MS;
  const toMs = zonedHourStart(nowMs, zone);
  return fromMs < toMs ? { fromMs, toMs } : undefined;
}

/** The same wall-clock window whole weeks earlier: the same local time, not the same hours back. */
export function sameWindowWeeksAgo(window: TimeWindow, weeks: number, zone: string): TimeWindow {
  const parts = zonedPartsOf(window.fromMs, zone);
  const wallMinutes = parts.hour * 60 + parts.minute;
  const date = addDays(parts, -WEEK_DAYS * weeks);
  const withinMinute = window.fromMs - Math.floor(window.fromMs / 60_000) * 60_000;
  const fromMs = zonedTimeToUtc(zone, date.year, date.month, date.day, wallMinutes) + withinMinute;
  return { fromMs, toMs: fromMs + window.toMs - window.fromMs };
}

/** What a comparison of weeks reads of an hour. */
export type CountedHour = Pick<FleetHour, "startMs" | "production">;

/**
 * The hours that lie wholly inside the window. A half-hour zone's hour running now is only half
 * written, so it never counts against whole past hours.
 */
export function wholeHoursIn<H extends CountedHour>(hours: readonly H[], window: TimeWindow): H[] {
  return hours.filter(
    (hour) => hour.startMs >= window.fromMs && hour.startMs + HOUR_MS <= window.toMs,
  );
}

export const productionOf = (hours: readonly CountedHour[]): number =>
  hours.reduce((sum, hour) => sum + hour.production, 0);

export function median(values: readonly number[]): number | null {
  const sorted = values.filter((value) => Number.isFinite(value)).sort((a, b) => a - b);
  if (sorted.length === 0) return null;
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

/**
 * The past weeks' totals over a window of the current side, newest week first, and their median:
 * weeks that made nothing are left out, and one week alone is no normal.
 */
export function weeklyTotalsOver(
  pastWeeks: readonly (readonly CountedHour[])[],
  window: TimeWindow,
): { normal: number | null; weeks: number[] } {
  const weeks = pastWeeks
    .map((hours) => productionOf(wholeHoursIn(hours, window)))
    .filter((production) => production > 0);
  return { normal: weeks.length >= 2 ? median(weeks) : null, weeks };
}
