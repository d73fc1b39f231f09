// One worker's five weeks: the hours of each factory day and the newest sign-ins with their
// figures. Only worked sign-ins appear; scheduled and cancelled ones never were time on a machine.
import { durationText } from "../../fleet/faultIntervals";
import type { LiveMachine } from "../../fleet/liveMachine";
import { machineDisplayName } from "../../fleet/machineIdentity";
import { dayStartMs, recentDayKeys } from "../../production/productionDays";
import { parseDayKey } from "../../production/shiftCalendar";
import { formatDate, formatTime, MISSING } from "../../runtime/format";
import { HOUR_MS, type DayKey } from "../../runtime/time";
import type { FiguresAnswer } from "../../workers/useWorkerShiftMetrics";
import { machinesByRef } from "../../workers/machineHolders";
import type { WorkerAttendance } from "../../workers/workerAttendance";
import {
  countsAsWorked,
  isOpenSession,
  sessionMachineRef,
  type WorkerSession,
} from "../../workers/workerSession";
import { sessionFigureTiles, type FigureTile } from "./sessionFigureTiles";

const CALENDAR_DAYS = 35;
const RECENT_SIGN_INS = 60;

export interface CalendarCell {
  dayKey: DayKey;
  dayOfMonth: number;
  /** "7.5h", or "—" without hours. */
  hours: string;
  bg: string;
  tip: string;
  /** Opens the worker's day; null for a day without hours. */
  open: (() => void) | null;
}

export interface RecentSignIn {
  id: string;
  dateLine: string;
  timeLine: string;
  machineLine: string;
  tiles: FigureTile[];
  selected: boolean;
  choose: () => void;
}

export interface WorkerHistoryView {
  title: string;
  note: string;
  /** The count of older sign-ins left out, as its own line; empty when none are. */
  hiddenNote: string;
  calendarTitle: string;
  calendar: CalendarCell[];
  recent: RecentSignIn[];
}

export interface WorkerHistoryInputs {
  workerId: number;
  name: string;
  code: string;
  isDemo: boolean;
  /** This worker's sign-ins, in any order. */
  sessions: readonly WorkerSession[];
  attendance: WorkerAttendance | undefined;
  figures: ReadonlyMap<string, FiguresAnswer>;
  machines: readonly LiveMachine[];
  nowMs: number;
  zone: string;
  /** The sign-in error notice, or empty. */
  errorNotice: string;
  historySessionId: string | null;
  chooseSession: (id: string) => void;
  openDay: (dayKey: DayKey) => void;
}

function cellBg(ms: number): string {
  if (!(ms > 0)) return "rgba(130,145,165,.10)";
  if (ms > 8 * HOUR_MS) return "rgba(16,185,129,.5)";
  if (ms > 7 * HOUR_MS) return "rgba(16,185,129,.32)";
  return "rgba(0,212,255,.2)";
}

function calendarOf(x: WorkerHistoryInputs): CalendarCell[] {
  // Empty on a sign-in error: hours read from a partial list would understate the days.
  const byDay = x.errorNotice ? undefined : x.attendance?.msByDay;
  return recentDayKeys(x.nowMs, CALENDAR_DAYS, x.zone)
    .reverse()
    .map((dayKey) => {
      const ms = byDay?.get(dayKey) ?? 0;
      const midnight = dayStartMs(dayKey, x.zone);
      const date = typeof midnight === "number" ? formatDate(midnight) : dayKey;
      const hours = ms > 0 ? `${(ms / HOUR_MS).toFixed(1)}h` : MISSING;
      return {
        dayKey,
        dayOfMonth: parseDayKey(dayKey)?.day ?? 0,
        hours,
        bg: cellBg(ms),
        tip:
          ms > 0
            ? `${date} · ${hours} signed in — click to see which machines and how each ran`
            : `${date} · no sign-in recorded`,
        open: ms > 0 ? () => x.openDay(dayKey) : null,
      };
    });
}

function recentRow(
  s: WorkerSession,
  x: WorkerHistoryInputs,
  fleet: ReadonlyMap<string, LiveMachine>,
): RecentSignIn {
  const open = isOpenSession(s);
  const endMs = s.end_time ?? (s.duration_ms !== undefined ? s.start_time + s.duration_ms : null);
  const ref = sessionMachineRef(s);
  const live = ref ? fleet.get(ref.key) : undefined;
  const machine = live ? machineDisplayName(live) : s.slave_uid || MISSING;
  const lasted = open
    ? " · on the machine now"
    : endMs !== null
      ? ` · ${durationText(Math.max(0, endMs - s.start_time))}`
      : "";
  return {
    id: s.id,
    dateLine: `${formatDate(s.start_time)} · ${s.shift_name ? `${s.shift_name} Shift` : "Shift"}`,
    timeLine: `${formatTime(s.start_time)} → ${open ? "running" : endMs !== null ? formatTime(endMs) : MISSING}`,
    machineLine: machine + lasted,
    tiles: sessionFigureTiles([s], x.figures).tiles,
    selected: s.id === x.historySessionId,
    choose: () => x.chooseSession(s.id),
  };
}

export function buildWorkerHistory(x: WorkerHistoryInputs): WorkerHistoryView {
  const worked = x.sessions
    .filter((s) => countsAsWorked(s) && s.start_time > 0)
    .sort((a, b) => b.start_time - a.start_time || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  const shown = x.errorNotice ? [] : worked.slice(0, RECENT_SIGN_INS);
  const hidden = x.errorNotice ? 0 : worked.length - shown.length;
  const fleet = machinesByRef(x.machines);
  return {
    title: `${x.name} · ${x.code}`,
    note:
      x.errorNotice ||
      (x.isDemo
        ? "Built-in demo card — panel code 999, cloud-protected"
        : `Panel code ${x.workerId} entered on the machine keypad`),
    hiddenNote:
      hidden > 0
        ? `Showing the ${shown.length} most recent shifts · ${hidden} older not shown.`
        : "",
    calendarTitle: "LAST 5 WEEKS · HOURS ON MACHINE",
    calendar: calendarOf(x),
    recent: shown.map((s) => recentRow(s, x, fleet)),
  };
}
