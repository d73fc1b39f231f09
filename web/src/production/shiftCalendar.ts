// Occurrences of the timetable's shifts: the current, previous and last finished
// shift and a shift's window on a date, all in the factory's zone.
import {
  addDays,
  dayKeyFromDate,
  DEFAULT_TIME_ZONE,
  zonedPartsOf,
  zonedTimeToUtc,
  type CalendarDate,
  type DayKey,
} from "../runtime/time";
import type { FactoryShiftConfig, ShiftDefinition } from "./shiftConfig";
import { formatShiftWindow, minuteInWindow, parseClockMinutes } from "./shiftClock";

export interface ShiftInstance {
  index: number;
  name: string;
  label: string;
  start: string;
  end: string;
  color: string;
  startMs: number;
  endMs: number;
  window: string;
  wrapsMidnight: boolean;
}

export interface ShiftWindow {
  index: number;
  label: string;
  startMs: number;
  endMs: number;
}

const zoneOf = (config: FactoryShiftConfig) => config.timezone || DEFAULT_TIME_ZONE;

export function zonedMinuteOfDay(instantMs: number, zone: string): number {
  const parts = zonedPartsOf(instantMs, zone);
  return parts.hour * 60 + parts.minute;
}

function zonedDate(instantMs: number, zone: string): CalendarDate {
  const { year, month, day } = zonedPartsOf(instantMs, zone);
  return { year, month, day };
}

export function parseDayKey(key: DayKey): CalendarDate | undefined {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(key);
  if (!match) return undefined;
  return { year: Number(match[1]), month: Number(match[2]), day: Number(match[3]) };
}

export function previousDateKey(key: DayKey): DayKey {
  const date = parseDayKey(key);
  return date ? dayKeyFromDate(addDays(date, -1)) : key;
}

/** An end at or before the start falls on the next date, so equal times last one whole wall-clock day. */
export function shiftEndMs(
  zone: string,
  date: CalendarDate,
  startMinutes: number,
  endMinutes: number,
): number {
  const endDate = endMinutes > startMinutes ? date : addDays(date, 1);
  return zonedTimeToUtc(zone, endDate.year, endDate.month, endDate.day, endMinutes);
}

export function shiftInstanceOn(
  position: number,
  shift: ShiftDefinition,
  startMinutes: number,
  endMinutes: number,
  zone: string,
  date: CalendarDate,
): ShiftInstance {
  return {
    index: position,
    name: shift.name,
    label: shift.label || `${shift.name} Shift`,
    start: shift.start,
    end: shift.end,
    color: shift.color,
    startMs: zonedTimeToUtc(zone, date.year, date.month, date.day, startMinutes),
    endMs: shiftEndMs(zone, date, startMinutes, endMinutes),
    window: formatShiftWindow(shift.start, shift.end),
    wrapsMidnight: endMinutes <= startMinutes,
  };
}

function minutesOf(shift: ShiftDefinition | undefined): [number, number] | undefined {
  if (!shift) return undefined;
  const start = parseClockMinutes(shift.start);
  const end = parseClockMinutes(shift.end);
  return start === undefined || end === undefined ? undefined : [start, end];
}

function occurrence(
  shifts: readonly ShiftDefinition[],
  position: number,
  zone: string,
  date: CalendarDate,
) {
  const minutes = minutesOf(shifts[position]);
  return minutes
    ? shiftInstanceOn(position, shifts[position], minutes[0], minutes[1], zone, date)
    : undefined;
}

const holds = (instance: ShiftInstance, nowMs: number) =>
  instance.startMs <= nowMs && nowMs < instance.endMs;

/** Every shift's occurrences of today and yesterday, for the one that holds the instant. */
export function findShiftContaining(
  shifts: readonly ShiftDefinition[],
  zone: string,
  nowMs: number,
): ShiftInstance | undefined {
  const today = zonedDate(nowMs, zone);
  for (const date of [today, addDays(today, -1)]) {
    for (let position = 0; position < shifts.length; position += 1) {
      const instance = occurrence(shifts, position, zone, date);
      if (instance && holds(instance, nowMs)) return instance;
    }
  }
  return undefined;
}

export function inNoShiftPeriod(config: FactoryShiftConfig, minute: number): boolean {
  return config.noShiftPeriods.some((period) => {
    const start = parseClockMinutes(period.start_time);
    const end = parseClockMinutes(period.end_time);
    return (
      start !== undefined &&
      end !== undefined &&
      start !== end &&
      minuteInWindow(minute, start, end)
    );
  });
}

export function currentShift(config: FactoryShiftConfig, nowMs: number): ShiftInstance | undefined {
  if (config.shifts.length === 0) return undefined;
  const zone = zoneOf(config);
  const minute = zonedMinuteOfDay(nowMs, zone);
  if (inNoShiftPeriod(config, minute)) return undefined;
  const position = config.shifts.findIndex((shift) => {
    const minutes = minutesOf(shift);
    return minutes !== undefined && minuteInWindow(minute, minutes[0], minutes[1]);
  });
  if (position < 0) return undefined;
  const [start, end] = minutesOf(config.shifts[position])!;
  const today = zonedDate(nowMs, zone);
  const date = end <= start && minute < start ? addDays(today, -1) : today;
  const instance = shiftInstanceOn(position, config.shifts[position], start, end, zone, date);
  if (holds(instance, nowMs)) return instance;
  // Around a clock change the wall-clock guess can miss; the instants decide.
  return findShiftContaining(config.shifts, zone, nowMs) ?? instance;
}

function windowOf(instance: ShiftInstance): ShiftWindow {
  return {
    index: instance.index,
    label: `${instance.label} (${instance.window})`,
    startMs: instance.startMs,
    endMs: instance.endMs,
  };
}

export function shiftWindowOnDate(
  config: FactoryShiftConfig,
  position: number,
  key: DayKey,
): { startMs: number; endMs: number } | undefined {
  const date = parseDayKey(key);
  const instance = date ? occurrence(config.shifts, position, zoneOf(config), date) : undefined;
  return instance ? { startMs: instance.startMs, endMs: instance.endMs } : undefined;
}

export function lastShiftWindowBefore(
  config: FactoryShiftConfig,
  position: number,
  instantMs: number,
): ShiftWindow | undefined {
  const zone = zoneOf(config);
  const around = zonedDate(instantMs, zone);
  let best: ShiftInstance | undefined;
  for (let offset = -3; offset <= 1; offset += 1) {
    const instance = occurrence(config.shifts, position, zone, addDays(around, offset));
    if (instance && instance.endMs <= instantMs && (!best || instance.endMs > best.endMs))
      best = instance;
  }
  return best ? windowOf(best) : undefined;
}

export function previousShift(
  config: FactoryShiftConfig,
  current: ShiftInstance,
): ShiftWindow | undefined {
  const count = config.shifts.length;
  if (count === 0) return undefined;
  const position = (current.index - 1 + count) % count;
  return lastShiftWindowBefore(config, position, current.startMs);
}

export function finishedShiftsOn(
  config: FactoryShiftConfig,
  key: DayKey,
  nowMs: number,
): ShiftWindow[] {
  const date = parseDayKey(key);
  if (!date) return [];
  const zone = zoneOf(config);
  const finished: ShiftWindow[] = [];
  for (let position = 0; position < config.shifts.length; position += 1) {
    const instance = occurrence(config.shifts, position, zone, date);
    if (instance && instance.endMs <= nowMs) finished.push(windowOf(instance));
  }
  return finished;
}

/** The factory's date at an instant. */
export const factoryDayKey = (config: FactoryShiftConfig, instantMs: number): DayKey =>
  dayKeyFromDate(zonedDate(instantMs, zoneOf(config)));

/** The shift that held an instant, by the date it began on; none in a gap of the timetable. */
export function shiftHolding(
  config: FactoryShiftConfig,
  instantMs: number,
): { date: DayKey; shiftIndex: number } | undefined {
  const shift = currentShift(config, instantMs);
  return shift
    ? { date: factoryDayKey(config, shift.startMs), shiftIndex: shift.index }
    : undefined;
}

export function lastFinishedShift(
  config: FactoryShiftConfig,
  nowMs: number,
): { date: DayKey; shiftIndex: number } | undefined {
  if (config.shifts.length === 0) return undefined;
  const zone = zoneOf(config);
  const current = currentShift(config, nowMs);
  if (current) {
    const previous = previousShift(config, current);
    return previous
      ? { date: factoryDayKey(config, previous.startMs), shiftIndex: previous.index }
      : undefined;
  }
  const today = zonedDate(nowMs, zone);
  for (let back = 0; back <= 4; back += 1) {
    const key = dayKeyFromDate(addDays(today, -back));
    const finished = finishedShiftsOn(config, key, nowMs);
    if (finished.length === 0) continue;
    const last = finished.reduce((latest, window) =>
      window.endMs > latest.endMs ? window : latest,
    );
    return { date: key, shiftIndex: last.index };
  }
  return undefined;
}

export function shiftElapsedFraction(instance: ShiftInstance, instantMs: number): number {
  const length = instance.endMs - instance.startMs;
  if (!(length > 0)) return 0;
  return Math.min(1, Math.max(0, (instantMs - instance.startMs) / length));
}

export function formatShiftTimeLeft(instance: ShiftInstance, instantMs: number): string {
  const leftMs = instance.endMs - instantMs;
  if (!(leftMs > 0)) return "ending";
  const minutes = Math.ceil(leftMs / 60_000);
  if (minutes < 60) return `${minutes}m left`;
  return `${Math.floor(minutes / 60)}h ${String(minutes % 60).padStart(2, "0")}m left`;
}
