// The window of the history pop-up ("rolls" and "reason"): its own choice of current,
// previous or a picked shift, independent of the machine page's window.
import { finishedShiftsOn } from "../../production/shiftCalendar";
import type { FactoryShiftConfig } from "../../production/shiftConfig";
import type { ShiftInstance, ShiftWindow } from "../../production/shiftCalendar";
import { DAY_MS, dayKeyOf, type DayKey } from "../../runtime/time";

const JUST_ENDED_MS = 5 * 60_000;
const EDGE_MS = 5 * 60_000;

export type PopupPreset = "current" | "date" | "previous";

export interface PopupWindow {
  preset: PopupPreset;
  /** The chosen shift; none for the current shift. */
  shift: (ShiftWindow & { date: DayKey }) | null;
}

export const CURRENT_POPUP_WINDOW: PopupWindow = Object.freeze({ preset: "current", shift: null });

/** A gateway's finished shifts of one factory day, as the cloud lists them. */
export type ShiftsOnDate = (gatewayUid: string, date: DayKey) => Promise<ShiftWindow[]>;

/** The factory days of the three shifts before the anchor, without repeats. */
export function previousShiftDays(anchorMs: number): DayKey[] {
  const days = [anchorMs - 1, anchorMs - DAY_MS - 1, anchorMs - 2 * DAY_MS - 1].map(dayKeyOf);
  return days.filter((day, i) => days.indexOf(day) === i);
}

export interface PreviousShiftInput {
  anchorMs: number;
  nowMs: number;
  config: FactoryShiftConfig;
  days: readonly DayKey[];
  /** The cloud's lists, one per day of `days`. */
  cloud: ReadonlyArray<readonly ShiftWindow[]>;
}

/**
 * The cloud's latest shift that ended by the anchor, unless the timetable knows a shift that
 * ended within the last five minutes and that the cloud has not listed yet.
 */
export function choosePreviousShift(input: PreviousShiftInput): PopupWindow["shift"] {
  const ended = (w: ShiftWindow) => w.endMs <= input.anchorMs;
  const cloud = input.days
    .flatMap((date, i) => (input.cloud[i] ?? []).filter(ended).map((w) => ({ ...w, date })))
    .sort((a, b) => b.endMs - a.endMs);
  let local: (ShiftWindow & { date: DayKey }) | null = null;
  for (const date of input.days) {
    for (const w of finishedShiftsOn(input.config, date, input.anchorMs)) {
      if (ended(w) && (!local || w.endMs > local.endMs)) local = { ...w, date };
    }
  }
  const localWins =
    local !== null &&
    !cloud.some((w) => w.endMs > local.startMs) &&
    input.nowMs - local.endMs <= JUST_ENDED_MS;
  if (localWins) return local;
  return cloud[0] ?? null;
}

/** Shift lists are fetched ahead except in the first and last five minutes of the shift. */
export function shouldWarmShiftLists(shift: ShiftInstance | undefined, nowMs: number): boolean {
  return shift !== undefined && nowMs - shift.startMs >= EDGE_MS && shift.endMs - nowMs >= EDGE_MS;
}

export const PREVIOUS_SHIFT_FAILED_TOAST = {
  kind: "error",
  title: "Could not load that shift",
  body: "Your current records are still shown. Check your connection and try again.",
} as const;
