// The factory's shift timetable as read from its settings documents.
import { isRecord } from "../runtime/records";
import { DEFAULT_TIME_ZONE, isAcceptableFactoryZone } from "../runtime/time";
import { normalizeClockText } from "./shiftClock";

export interface ShiftDefinition {
  name: string;
  label: string;
  start: string;
  end: string;
  color: string;
}

export interface NoShiftPeriod {
  start_time: string;
  end_time: string;
}

export interface FactoryShiftConfig {
  shifts: ShiftDefinition[];
  timezone: string;
  timezoneRequired: boolean;
  noShiftPeriods: NoShiftPeriod[];
  updatedAt?: number;
}

/**
 * How a shift is named on screen and in reports: a name ("B") or a label that already says
 * "Shift" ("B Shift") both read "B Shift"; without a name, "Shift " and its number (or "Shift").
 */
export function shiftDisplayName(name: string | undefined, index?: number): string {
  const text = (name ?? "").trim();
  if (text === "") return index === undefined ? "Shift" : `Shift ${index + 1}`;
  return /\bshift$/i.test(text) ? text : `${text} Shift`;
}

/** The display name of the plan's shift at an index. */
export function planShiftName(
  config: FactoryShiftConfig | null | undefined,
  index: number,
): string {
  const shift = config?.shifts[index];
  return shiftDisplayName(shift ? shift.label || shift.name : undefined, index);
}

const SHIFT_NAMES = ["A", "B", "C"] as const;
const PARSED_PALETTE = ["#10b981", "#00d4ff", "#818cf8"] as const;
const MAX_SHIFTS = 3;

const definition = (name: string, start: string, end: string, color: string): ShiftDefinition => ({
  name,
  label: `${name} Shift`,
  start,
  end,
  color,
});

export const DEFAULT_SHIFTS: readonly ShiftDefinition[] = [
  definition("A", "06:00", "14:00", "#00b4d8"),
  definition("B", "14:00", "22:00", "#f59e0b"),
  definition("C", "22:00", "06:00", "#8b5cf6"),
];

type Fields = Record<string, unknown>;

/** A list as it is, or the values of a map in order; anything else is empty. */
function entriesOf(value: unknown): unknown[] {
  if (Array.isArray(value)) return value;
  if (isRecord(value)) return Object.values(value);
  return [];
}

function slotOf(position: unknown): number {
  if (typeof position !== "number" || !Number.isFinite(position) || position < 0) return 0;
  return Math.min(2, Math.floor(position));
}

function firstText(entry: Fields, names: string[]): unknown {
  for (const name of names)
    if (entry[name] !== undefined && entry[name] !== null) return entry[name];
  return undefined;
}

export function parseShiftDef(raw: unknown, position: number): ShiftDefinition {
  const entry = isRecord(raw) ? raw : {};
  const slot = slotOf(position);
  const start =
    normalizeClockText(firstText(entry, ["start", "start_time", "startTime"])) || "06:00";
  const end = normalizeClockText(firstText(entry, ["end", "end_time", "endTime"])) || "14:00";
  const color =
    typeof entry.color === "string" && entry.color.trim()
      ? entry.color.trim()
      : PARSED_PALETTE[slot];
  return definition(SHIFT_NAMES[slot], start, end, color);
}

export function parseNoShiftPeriods(raw: unknown): NoShiftPeriod[] {
  const periods: NoShiftPeriod[] = [];
  for (const entry of entriesOf(raw)) {
    if (!isRecord(entry)) continue;
    const start = normalizeClockText(entry.start_time ?? entry.start);
    const end = normalizeClockText(entry.end_time ?? entry.end);
    if (start && end) periods.push({ start_time: start, end_time: end });
  }
  return periods;
}

export function resolveFactoryZone(
  timetable: unknown,
  factory: unknown,
): { timezone: string; required: boolean } {
  const zoneOf = (doc: unknown) =>
    isRecord(doc) && typeof doc.timezone === "string" ? doc.timezone.trim() : "";
  const zone = zoneOf(timetable) || zoneOf(factory);
  return isAcceptableFactoryZone(zone)
    ? { timezone: zone, required: false }
    : { timezone: DEFAULT_TIME_ZONE, required: true };
}

function shiftsFrom(doc: Fields): ShiftDefinition[] {
  const entries = entriesOf(doc.shifts);
  const count =
    typeof doc.shift_count === "number" && doc.shift_count > 0
      ? Math.floor(doc.shift_count)
      : entries.length;
  return entries
    .slice(0, Math.min(MAX_SHIFTS, count, entries.length))
    .map((entry, i) => parseShiftDef(entry, i));
}

export interface ShiftConfigSources {
  /** The timetable document's data ("shift_config/current"). */
  sub?: unknown;
  /** Whether that document exists; undefined when not known yet. */
  subExists?: boolean;
  /** The factory document, whose older fields stand in for a missing timetable. */
  parent?: unknown;
}

export function parseShiftConfig({
  sub,
  subExists,
  parent,
}: ShiftConfigSources): FactoryShiftConfig {
  const timetable = isRecord(sub) ? sub : {};
  const factory = isRecord(parent) ? parent : {};
  const zone = resolveFactoryZone(timetable, factory);
  const config: FactoryShiftConfig = {
    shifts: [],
    timezone: zone.timezone,
    timezoneRequired: zone.required,
    noShiftPeriods: [],
  };
  if (
    typeof timetable.updated_at === "number" &&
    Number.isFinite(timetable.updated_at) &&
    timetable.updated_at !== 0
  ) {
    config.updatedAt = timetable.updated_at;
  }
  if (entriesOf(timetable.shifts).length > 0) {
    config.shifts = shiftsFrom(timetable);
    config.noShiftPeriods = parseNoShiftPeriods(timetable.no_shift_periods);
  } else if (entriesOf(factory.shifts).length > 0) {
    config.shifts = shiftsFrom(factory);
    config.noShiftPeriods = parseNoShiftPeriods(factory.no_shift_periods);
  } else if (subExists !== false) {
    config.noShiftPeriods = parseNoShiftPeriods(timetable.no_shift_periods);
  } else {
    config.shifts = DEFAULT_SHIFTS.map((shift) => ({ ...shift }));
  }
  return config;
}

export const toFactoryShiftConfig = parseShiftConfig;

export function shiftCountField(position: number): "shiftA" | "shiftB" | "shiftC" | undefined {
  return (["shiftA", "shiftB", "shiftC"] as const)[position];
}
