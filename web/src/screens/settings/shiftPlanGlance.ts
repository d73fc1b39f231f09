// The shift plan at a glance: the 24-hour dial's bands, the shift chips, what runs now and
// whether the plan covers the day.
import { chipBackground } from "./notifications/notificationSettingsModel";
import { currentShift, inNoShiftPeriod, zonedMinuteOfDay } from "../../production/shiftCalendar";
import {
  formatClockMinutes,
  MINUTES_PER_DAY,
  minuteInWindow,
  parseClockMinutes,
  windowLengthMinutes,
} from "../../production/shiftClock";
import {
  runsWhere,
  shiftGapRanges,
  shiftOverlapRanges,
  type MinuteRange,
} from "../../production/shiftChecks";
import type { FactoryShiftConfig } from "../../production/shiftConfig";
import { NO_SHIFT_INK } from "../../production/shiftPlan";
import type { ShiftPlanState } from "../../production/useFactorySettings";
import { MISSING } from "../../runtime/format";
import { DEFAULT_TIME_ZONE } from "../../runtime/time";

/** The dial's radius in the SVG's units. */
const DIAL_RADIUS = 52;
export const DIAL_CIRCUMFERENCE = 2 * Math.PI * DIAL_RADIUS;
export const NOW_MARK = 2.6;
export const MUTED = "var(--ink3)";
export const FIXED = (value: number) => value.toFixed(2);

export interface DialBand {
  key: string;
  name: string;
  times: string;
  color: string;
  dash: string;
  offset: string;
  width: string;
  hours: string;
  tag: string;
  opacity: number;
}

export interface ShiftChip {
  key: string;
  label: string;
  short: string;
  icon: string | null;
  times: string;
  color: string;
  chip: string;
  tag: string;
  pressed: boolean;
  muted: boolean;
  edit: () => void;
}

export interface InkedLine {
  text: string;
  icon: string;
  ink: string;
}

const rangesText = (ranges: readonly MinuteRange[]) =>
  ranges.map(([from, to]) => `${formatClockMinutes(from)} to ${formatClockMinutes(to)}`).join(", ");

interface PlanWindow {
  key: string;
  start: number;
  end: number;
  length: number;
}

function windowOf(key: string, startText: string, endText: string): PlanWindow | null {
  const start = parseClockMinutes(startText);
  const end = parseClockMinutes(endText);
  if (start === undefined || end === undefined) return null;
  return { key, start, end, length: windowLengthMinutes(start, end) };
}

const timesOf = (w: PlanWindow) => `${formatClockMinutes(w.start)} → ${formatClockMinutes(w.end)}`;

const inside = (w: PlanWindow, minute: number) => minuteInWindow(minute, w.start, w.end);

export function coverageLine(config: FactoryShiftConfig, state: ShiftPlanState): InkedLine {
  if (state === "loading") return { text: "Loading the shift plan…", icon: "schedule", ink: MUTED };
  if (state === "unavailable")
    return {
      text: "The shift plan could not be read just now, so nothing is shown here rather than a guess. It appears as soon as it can be read. Nothing has been changed.",
      icon: "cloud_off",
      ink: MUTED,
    };
  const warn = (text: string): InkedLine => ({ text, icon: "warning", ink: "var(--stop)" });
  if (config.shifts.length === 0)
    return warn(
      "No shifts configured yet — set them up on the web dashboard so reports and shift cards can be cut correctly.",
    );
  const overlaps = shiftOverlapRanges({ ...config, noShiftPeriods: [] });
  if (overlaps.length > 0)
    return warn(
      `Two of your shifts claim the same hours — ${rangesText(overlaps)}. Those hours are counted in both shifts' figures and reports. Open Edit shift plan and give each shift its own hours.`,
    );
  const shiftWindows = config.shifts
    .map((shift, i) => windowOf(String(i), shift.start, shift.end))
    .filter((w): w is PlanWindow => w !== null);
  const closedInShift = runsWhere(
    (minute) => shiftWindows.some((w) => inside(w, minute)) && inNoShiftPeriod(config, minute),
  );
  if (closedInShift.length > 0)
    return warn(
      `Some No-Shift hours are also inside a shift — ${rangesText(closedInShift)}. Open Edit shift plan and take those hours out of one of them.`,
    );
  const gaps = shiftGapRanges(config);
  if (gaps.length > 0)
    return warn(
      `Your shifts do not cover all 24 hours yet — ${rangesText(gaps)} is uncovered. If the factory does not run then, add a No-Shift block for those hours in Edit shift plan; it keeps reports and shift cards correct and never shows up as a shift anywhere.`,
    );
  const full = (text: string): InkedLine => ({ text, icon: "check_circle", ink: "var(--run)" });
  return config.noShiftPeriods.length > 0
    ? full(
        "Your shifts and No-Shift hours cover all 24 hours. Hours marked No-Shift never show up as a shift anywhere — not in a report, not on a card.",
      )
    : full(
        "Your shifts cover all 24 hours. If the factory does not run at night, add a No-Shift block for those hours in Edit shift plan — it keeps reports and shift cards correct, and never shows up as a shift anywhere.",
      );
}

export function shiftCountText(config: FactoryShiftConfig, state: ShiftPlanState): string {
  if (state === "loading") return "Shifts";
  if (state === "unavailable") return MISSING;
  const n = config.shifts.length;
  const m = config.noShiftPeriods.length;
  return `${n} ${n === 1 ? "Shift" : "Shifts"}${m > 0 ? ` · ${m} No-Shift` : ""}`;
}

export interface PlanNow {
  runningIndex: number | null;
  minute: number | null;
  text: string;
  ink: string;
}

export function planNow(config: FactoryShiftConfig, ready: boolean, nowMs: number): PlanNow {
  if (!ready) return { runningIndex: null, minute: null, text: "", ink: MUTED };
  const zone = config.timezone || DEFAULT_TIME_ZONE;
  const minute = Number.isFinite(nowMs) ? zonedMinuteOfDay(nowMs, zone) : NaN;
  const known = Number.isFinite(minute) ? minute : null;
  const running = currentShift(config, nowMs);
  if (running)
    return {
      runningIndex: running.index,
      minute: known,
      text: `${running.label} is on now`,
      ink: "var(--run)",
    };
  if (known !== null && inNoShiftPeriod(config, known))
    return {
      runningIndex: null,
      minute: known,
      text: "No-Shift period — the factory is closed right now",
      ink: MUTED,
    };
  const text = config.shifts.length > 0 ? "No shift running right now" : "";
  return { runningIndex: null, minute: known, text, ink: MUTED };
}

function dialBand(
  w: PlanWindow,
  name: string,
  color: string,
  tag: string,
  opacity: number,
): DialBand {
  const arc = (w.length / MINUTES_PER_DAY) * DIAL_CIRCUMFERENCE;
  return {
    key: w.key,
    name,
    times: timesOf(w),
    color,
    dash: `${FIXED(arc)} ${FIXED(DIAL_CIRCUMFERENCE)}`,
    offset: FIXED((-w.start / MINUTES_PER_DAY) * DIAL_CIRCUMFERENCE),
    width: `${FIXED((w.length / MINUTES_PER_DAY) * 100)}%`,
    hours: `${Math.round(w.length / 60)}h`,
    tag,
    opacity,
  };
}

interface PlanView {
  bands: DialBand[];
  shifts: ShiftChip[];
}

export function planView(config: FactoryShiftConfig, now: PlanNow, onEdit: () => void): PlanView {
  const bands: DialBand[] = [];
  const shifts: ShiftChip[] = [];
  const somethingRuns = now.runningIndex !== null;
  config.shifts.forEach((shift, i) => {
    const w = windowOf(`shift-${i}`, shift.start, shift.end);
    if (!w) return;
    const running = now.runningIndex === i;
    const tag = running ? "ON NOW" : "";
    bands.push(dialBand(w, shift.label, shift.color, tag, somethingRuns && !running ? 0.82 : 1));
    shifts.push({
      key: w.key,
      label: shift.label,
      short: (shift.name || shift.label).slice(0, 2),
      icon: null,
      times: timesOf(w),
      color: shift.color,
      chip: `color-mix(in srgb, ${shift.color} 16%, transparent)`,
      tag,
      pressed: running,
      muted: false,
      edit: onEdit,
    });
  });
  config.noShiftPeriods.forEach((period, i) => {
    const w = windowOf(`closed-${i}`, period.start_time, period.end_time);
    if (!w) return;
    const closed = now.minute !== null && inside(w, now.minute);
    const tag = closed ? "CLOSED NOW" : "";
    bands.push(dialBand(w, "No shift", NO_SHIFT_INK, tag, 1));
    shifts.push({
      key: w.key,
      label: "No shift",
      short: "",
      icon: "bedtime",
      times: timesOf(w),
      color: NO_SHIFT_INK,
      chip: chipBackground(MUTED),
      tag,
      pressed: false,
      muted: true,
      edit: onEdit,
    });
  });
  return { bands, shifts };
}

export function clockParts(time: string): { digits: string; meridiem: string } {
  const cut = time.lastIndexOf(" ");
  return cut < 0
    ? { digits: time, meridiem: "" }
    : { digits: time.slice(0, cut), meridiem: time.slice(cut + 1) };
}
