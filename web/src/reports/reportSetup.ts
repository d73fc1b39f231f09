// The report set-up dialog's decisions and labels, apart from the dialog so each is checked alone:
// defaults, readiness, what a saved set-up stores and how it runs again.
import { lastFinishedShift, previousDateKey } from "../production/shiftCalendar";
import { formatShiftWindow } from "../production/shiftClock";
import type { FactoryShiftConfig } from "../production/shiftConfig";
import type { DayKey } from "../runtime/time";
import {
  DAYS_BACK_MAX,
  REPORT_CATALOGUE,
  dateKeyDaysBefore,
  daysBetweenDateKeys,
  type ReportCatalogueEntry,
  type ReportMode,
  type ReportSetup,
  type ReportSetupWindow,
} from "./reportCatalogue";

export const NO_SHIFTS_NOTICE =
  "Set up your factory shifts in Settings before generating this report.";
export const RANGE_SETUP_NOTICE =
  "This saved setup used a custom time range. Its machines are kept. Choose a date and shift, or Previous shift, before generating.";
export const SETUP_NAME_MAX = 40;

/** The dates and shifts the dialog holds. */
export interface ReportSetupDates {
  date: DayKey;
  shiftIndex: number;
  dateA: DayKey;
  shiftIndexA: number;
  dateB: DayKey;
  shiftIndexB: number;
}

export const reportsHeadline = (entryCount: number) => `${entryCount} reports, one sheet`;

export function reportMachinesLabel(pickedCount: number): string {
  if (pickedCount === 0) return "All machines";
  return `${pickedCount} ${pickedCount === 1 ? "machine selected" : "machines selected"}`;
}

const shiftOf = (config: FactoryShiftConfig | null, index: number) => config?.shifts[index];

/** The main shift field: the shift with its hours, while its lookup runs a wait text. */
export function mainShiftLabel(
  config: FactoryShiftConfig | null,
  shiftIndex: number,
  loading: boolean,
): string {
  if (loading) return "Loading shifts…";
  const shift = shiftOf(config, shiftIndex);
  if (!shift) return "No shift configured";
  return `${shift.label} (${formatShiftWindow(shift.start, shift.end)})`;
}

/** One side of a comparison. */
export function comparisonSideLabel(
  config: FactoryShiftConfig | null,
  date: DayKey,
  shiftIndex: number,
): string {
  const shift = shiftOf(config, shiftIndex);
  return shift ? `${date} · ${shift.label}` : `${date} · shift ${shiftIndex + 1}`;
}

/**
 * On opening: the last finished shift, and for a comparison that shift against the same shift a
 * day earlier; with none finished, today everywhere.
 */
export function reportSetupDefaults(
  config: FactoryShiftConfig | null,
  nowMs: number,
  today: DayKey,
): Partial<ReportSetupDates> & Pick<ReportSetupDates, "date" | "dateA" | "dateB"> {
  const last = config ? lastFinishedShift(config, nowMs) : undefined;
  if (!last) return { date: today, dateA: today, dateB: today };
  return {
    date: last.date,
    shiftIndex: last.shiftIndex,
    dateB: last.date,
    shiftIndexB: last.shiftIndex,
    dateA: previousDateKey(last.date),
    shiftIndexA: last.shiftIndex,
  };
}

/**
 * What the defaults are worked out from: the timetable and its zone. The settings document is
 * rebuilt on every change of the factory's settings, so its identity says nothing.
 */
export function shiftTimetableKey(config: FactoryShiftConfig | null): string {
  if (!config) return "";
  const shifts = config.shifts.map(({ name, label, start, end }) => [name, label, start, end]);
  return JSON.stringify([config.timezone, shifts]);
}

export interface ReportSetupReadiness {
  ready: boolean;
  windowMessage: string;
}

export function reportSetupReadiness(
  mode: ReportMode,
  requiresShiftSelection: boolean,
  hasShifts: boolean,
): ReportSetupReadiness {
  if (mode === "live") return { ready: true, windowMessage: "" };
  if (!hasShifts) return { ready: false, windowMessage: NO_SHIFTS_NOTICE };
  if (requiresShiftSelection) return { ready: false, windowMessage: RANGE_SETUP_NOTICE };
  return { ready: true, windowMessage: "" };
}

/** The dates a set-up of this mode would store. */
function storedDates(mode: ReportMode, dates: ReportSetupDates): DayKey[] {
  return mode === "shift_vs_shift" ? [dates.dateA, dates.dateB] : [dates.date];
}

/**
 * Offered for a dated report ready to run, and only while its dates lie within the days a stored
 * set-up is read back: an older one would vanish on the next load.
 */
export function saveSetupOffered(
  mode: ReportMode,
  readiness: ReportSetupReadiness,
  dates: ReportSetupDates,
  today: DayKey,
): boolean {
  if (mode === "live" || !readiness.ready) return false;
  return storedDates(mode, dates).every(
    (date) => daysBetweenDateKeys(date, today) <= DAYS_BACK_MAX,
  );
}

/** The name a set-up is saved under: trimmed and cut to 40 characters; empty saves nothing. */
export function setupName(answer: string): string {
  return Array.from(answer.trim()).slice(0, SETUP_NAME_MAX).join("").trim();
}

export function setupWindowOf(
  mode: ReportMode,
  dates: ReportSetupDates,
  today: DayKey,
): ReportSetupWindow {
  if (mode === "shift_vs_shift")
    return {
      kind: "vs",
      shiftIndex: dates.shiftIndexA,
      daysBack: daysBetweenDateKeys(dates.dateA, today),
      shiftIndexB: dates.shiftIndexB,
      daysBackB: daysBetweenDateKeys(dates.dateB, today),
    };
  return {
    kind: "shift",
    shiftIndex: dates.shiftIndex,
    daysBack: daysBetweenDateKeys(dates.date, today),
  };
}

/** What a click on a saved set-up does. */
export type SavedSetupRun =
  | { kind: "remove" }
  | { kind: "open"; entry: ReportCatalogueEntry; requiresShiftSelection: boolean }
  | { kind: "generate"; entry: ReportCatalogueEntry; dates: ReportSetupDates };

export function savedSetupRun(
  setup: ReportSetup,
  hasShifts: boolean,
  today: DayKey,
): SavedSetupRun {
  const entry = REPORT_CATALOGUE.find((candidate) => candidate.reportType === setup.reportType);
  if (!entry) return { kind: "remove" };
  const window = setup.window;
  if (window.kind === "range") return { kind: "open", entry, requiresShiftSelection: true };
  if (entry.mode !== "live" && !hasShifts)
    return { kind: "open", entry, requiresShiftSelection: false };
  if (entry.mode === "shift_vs_shift" && window.kind !== "vs") return { kind: "remove" };
  const date = dateKeyDaysBefore(today, window.daysBack);
  const dateB = window.kind === "vs" ? dateKeyDaysBefore(today, window.daysBackB) : date;
  const shiftIndexB = window.kind === "vs" ? window.shiftIndexB : window.shiftIndex;
  return {
    kind: "generate",
    entry,
    dates: {
      date,
      shiftIndex: window.shiftIndex,
      dateA: date,
      shiftIndexA: window.shiftIndex,
      dateB,
      shiftIndexB,
    },
  };
}
