// The shift plan as the owner edits it: templates, the time-zone choices, the check that the day
// is covered exactly once, the day's bars and the save.
import { callFactoryEndpoint } from "../account/factoryAdmin";
import { isAcceptableFactoryZone } from "../runtime/time";
import type { FactoryShiftConfig } from "./shiftConfig";
import { runsWhere } from "./shiftChecks";
import {
  formatClockMinutes,
  MINUTES_PER_DAY,
  parseClockMinutes,
  windowLengthMinutes,
} from "./shiftClock";

export interface ShiftRow {
  start: string;
  end: string;
}

export interface ShiftDraft {
  count: 1 | 2 | 3 | null;
  rows: ShiftRow[];
  noShift: ShiftRow[];
  timezone: string;
}

const MAX_SHIFT_ROWS = 3;
export const MAX_NO_SHIFT_BLOCKS = 3;
export const NEW_NO_SHIFT_BLOCK: Readonly<ShiftRow> = Object.freeze({
  start: "22:00",
  end: "06:00",
});

const TEMPLATES: readonly (readonly ShiftRow[])[] = [
  [{ start: "08:00", end: "20:00" }],
  [
    { start: "08:00", end: "20:00" },
    { start: "20:00", end: "08:00" },
  ],
  [
    { start: "06:00", end: "14:00" },
    { start: "14:00", end: "22:00" },
    { start: "22:00", end: "06:00" },
  ],
];

const clampCount = (count: number) =>
  Math.min(MAX_SHIFT_ROWS, Math.max(1, Number.isFinite(count) ? Math.floor(count) : 1));

export function shiftTemplate(count: number): ShiftRow[] {
  return TEMPLATES[clampCount(count) - 1].map((row) => ({ ...row }));
}

/** The name of the plan's shift at a position: A, B, then C Shift for every later one. */
export function shiftLabelAt(position: number): string {
  const slot = Math.min(2, Math.max(0, Math.floor(position) || 0));
  return `${"ABC"[slot]} Shift`;
}

export interface ZoneChoice {
  id: string;
  label: string;
}

export const FACTORY_TIME_ZONES: readonly ZoneChoice[] = [
  ["India", "Asia/Kolkata", "IST"],
  ["Bangladesh", "Asia/Dhaka", "BST"],
  ["Pakistan", "Asia/Karachi", "PKT"],
  ["Sri Lanka", "Asia/Colombo", "SLST"],
  ["Nepal", "Asia/Kathmandu", "NPT"],
  ["China", "Asia/Shanghai", "CST"],
  ["Hong Kong", "Asia/Hong_Kong", "HKT"],
  ["Taiwan", "Asia/Taipei", "CST"],
  ["Vietnam", "Asia/Ho_Chi_Minh", "ICT"],
  ["Cambodia", "Asia/Phnom_Penh", "ICT"],
  ["Thailand", "Asia/Bangkok", "ICT"],
  ["Myanmar", "Asia/Yangon", "MMT"],
  ["Indonesia", "Asia/Jakarta", "WIB"],
  ["Malaysia", "Asia/Kuala_Lumpur", "MYT"],
  ["South Korea", "Asia/Seoul", "KST"],
  ["Japan", "Asia/Tokyo", "JST"],
  ["Uzbekistan", "Asia/Tashkent", "UZT"],
  ["Turkey", "Europe/Istanbul", "TRT"],
  ["Egypt", "Africa/Cairo", "EET"],
  ["Morocco", "Africa/Casablanca", ""],
  ["Tunisia", "Africa/Tunis", "CET"],
  ["Ethiopia", "Africa/Addis_Ababa", "EAT"],
  ["Italy", "Europe/Rome", "CET"],
  ["Portugal", "Europe/Lisbon", "WET"],
  ["Spain", "Europe/Madrid", "CET"],
  ["Romania", "Europe/Bucharest", "EET"],
  ["United Kingdom", "Europe/London", "GMT"],
  ["United States", "America/New_York", "ET"],
  ["Mexico", "America/Mexico_City", "CST"],
  ["Brazil", "America/Sao_Paulo", "BRT"],
].map(([country, id, short]) => ({
  id,
  label: `${country} — ${id}${short ? ` (${short})` : ""}`,
}));

/** The choices, with the factory's own zone on top when the list lacks it. */
export function zoneChoicesWith(stored: string): readonly ZoneChoice[] {
  if (!stored || FACTORY_TIME_ZONES.some((choice) => choice.id === stored))
    return FACTORY_TIME_ZONES;
  return [{ id: stored, label: stored }, ...FACTORY_TIME_ZONES];
}

export function shiftDraftFromConfig(config: FactoryShiftConfig): ShiftDraft {
  const shifts = config.shifts.slice(0, MAX_SHIFT_ROWS);
  const count = shifts.length === 0 ? null : (shifts.length as 1 | 2 | 3);
  return {
    count,
    rows:
      shifts.length === 0
        ? shiftTemplate(1)
        : shifts.map((shift) => ({ start: shift.start, end: shift.end })),
    noShift: config.noShiftPeriods.map((p) => ({ start: p.start_time, end: p.end_time })),
    timezone:
      !config.timezoneRequired && isAcceptableFactoryZone(config.timezone) ? config.timezone : "",
  };
}

/** The rows for n shifts: those typed so far, the missing positions from the n-shift template. */
export function rowsForCount(rows: readonly ShiftRow[], count: number): ShiftRow[] {
  const template = shiftTemplate(count);
  return template.map((fill, i) => rows[i] ?? fill).concat(rows.slice(template.length));
}

export interface ShiftCoverage {
  ok: boolean;
  hasOverlap: boolean;
  hasGap: boolean;
  summary: string;
  /** Row position → text; the no-shift blocks are numbered after the shifts. */
  rowMessages: Record<number, string>;
}

const MISSING_TIME = "Enter both a start and an end time.";
const MISSING_SUMMARY =
  "A window is missing a usable start or end time. Fill in the times before continuing.";
const OVERLAP_SUMMARY = "Shift times are overlapping each other. Fix the times before continuing.";

export function checkShiftCoverage(
  rows: readonly ShiftRow[],
  blocks: readonly ShiftRow[],
): ShiftCoverage {
  const taken = new Uint8Array(MINUTES_PER_DAY);
  const rowMessages: Record<number, string> = {};
  let missing = false;
  let overlap = false;
  const windows = [...rows, ...blocks];
  windows.forEach((window, position) => {
    const start = parseClockMinutes(window.start);
    const end = parseClockMinutes(window.end);
    if (start === undefined || end === undefined) {
      rowMessages[position] = MISSING_TIME;
      missing = true;
      return;
    }
    const label = position < rows.length ? shiftLabelAt(position) : "This No-Shift block";
    const length = windowLengthMinutes(start, end);
    for (let i = 0; i < length; i += 1) {
      const minute = (start + i) % MINUTES_PER_DAY;
      if (taken[minute]) {
        rowMessages[position] =
          `${label} overlaps another window at ${formatClockMinutes(minute)}.`;
        overlap = true;
        return;
      }
      taken[minute] = 1;
    }
  });
  const gaps =
    windows.length > 0 && !missing && !overlap ? runsWhere((minute) => taken[minute] === 0) : [];
  const hasGap = gaps.length > 0;
  let summary = "";
  if (missing) summary = MISSING_SUMMARY;
  else if (overlap) summary = OVERLAP_SUMMARY;
  else if (hasGap)
    summary = `Your shifts do not cover the full 24 hours — ${gaps
      .slice(0, 2)
      .map(([from, to]) => `${formatClockMinutes(from)} to ${formatClockMinutes(to)}`)
      .join(
        " and ",
      )} belongs to no shift. Stretch a shift, or add a No-Shift block for hours the factory does not run.`;
  return {
    ok: !missing && !overlap && !hasGap,
    hasOverlap: missing || overlap,
    hasGap,
    summary,
    rowMessages,
  };
}

export interface DayBar {
  left: string;
  width: string;
  ink: string;
  label: string;
}

export const SHIFT_INKS = ["var(--cy)", "var(--ind)", "var(--run)"] as const;
export const NO_SHIFT_INK = "rgba(130,145,165,.45)";

const percentOfDay = (minutes: number) => `${((minutes / MINUTES_PER_DAY) * 100).toFixed(3)}%`;

export function shiftDayBars(rows: readonly ShiftRow[], blocks: readonly ShiftRow[]): DayBar[] {
  const bars: DayBar[] = [];
  const add = (window: ShiftRow, ink: string, label: string) => {
    const start = parseClockMinutes(window.start);
    const end = parseClockMinutes(window.end);
    if (start === undefined || end === undefined) return;
    const length = windowLengthMinutes(start, end);
    const bar = (from: number, span: number) =>
      bars.push({ left: percentOfDay(from), width: percentOfDay(span), ink, label });
    if (start + length <= MINUTES_PER_DAY) {
      bar(start, length);
      return;
    }
    bar(start, MINUTES_PER_DAY - start);
    bar(0, start + length - MINUTES_PER_DAY);
  };
  rows.forEach((row, i) => add(row, SHIFT_INKS[Math.min(2, i)], shiftLabelAt(i)));
  blocks.forEach((block) => add(block, NO_SHIFT_INK, "No shift"));
  return bars;
}

export const ZONE_REQUIRED_TEXT = "Please choose your factory timezone before continuing.";

export interface ShiftPlanSave {
  factoryId: string;
  timezone: string;
  shifts: { label: string; start_time: string; end_time: string }[];
  noShiftPeriods: { start_time: string; end_time: string }[];
}

export type SaveShiftPlan = (plan: ShiftPlanSave) => Promise<unknown>;

export const saveShiftPlan: SaveShiftPlan = async (plan) => {
  if (!isAcceptableFactoryZone(plan.timezone)) throw new Error(ZONE_REQUIRED_TEXT);
  return callFactoryEndpoint("shiftConfig", {
    action: "save",
    shifts: plan.shifts,
    shift_count: plan.shifts.length,
    no_shift_periods: plan.noShiftPeriods,
    timezone: plan.timezone,
    factory_id: plan.factoryId,
  });
};
