// One worker's five weeks: the hours of each factory day and the newest sign-ins with their
// figures, as the history workspace draws them. Only worked sign-ins appear; scheduled and
// cancelled ones never were time on a machine.
import { durationText } from "../../fleet/faultIntervals";
import type { LiveMachine } from "../../fleet/liveMachine";
import { machineDisplayName } from "../../fleet/machineIdentity";
import type { WorkerHistoryRow } from "../../history/workspace/historyRows";
import type { CalendarDay } from "../../history/workspace/recordedDays";
import { dayStartMs, recentDayKeys } from "../../production/productionDays";
import { parseDayKey } from "../../production/shiftCalendar";
import { shiftDisplayName } from "../../production/shiftConfig";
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
import { sessionFigureTiles } from "./sessionFigureTiles";

const CALENDAR_DAYS = 35;
const RECENT_SIGN_INS = 60;

export interface WorkerHistoryView {
  title: string;
  /** Who the worker is, or the sign-in error; then the count of older sign-ins left out. */
  note: string;
  calendar: CalendarDay[];
  /** The newest sign-ins, newest first. */
  recent: WorkerHistoryRow[];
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
  openDay: (dayKey: DayKey) => void;
}

function cellBg(ms: number): string {
  if (!(ms > 0)) return "rgba(130,145,165,.10)";
  if (ms > 8 * HOUR_MS) return "rgba(16,185,129,.5)";
  if (ms > 7 * HOUR_MS) return "rgba(16,185,129,.32)";
  return "rgba(0,212,255,.2)";
}

function calendarOf(x: WorkerHistoryInputs): CalendarDay[] {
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
        ink: ms > 0 ? "var(--ink)" : "var(--ink3)",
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
): WorkerHistoryRow {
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
    recordKey: s.id,
    when: `${formatDate(s.start_time)} · ${shiftDisplayName(s.shift_name)}`,
    time: `${formatTime(s.start_time)} → ${open ? "running" : endMs !== null ? formatTime(endMs) : MISSING}`,
    where: machine + lasted,
    serviceFigures: sessionFigureTiles([s], x.figures).tiles,
  };
}

export function buildWorkerHistory(x: WorkerHistoryInputs): WorkerHistoryView {
  const worked = x.sessions
    .filter((s) => countsAsWorked(s) && s.start_time > 0)
    .sort((a, b) => b.start_time - a.start_time || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  const shown = x.errorNotice ? [] : worked.slice(0, RECENT_SIGN_INS);
  const hidden = x.errorNotice ? 0 : worked.length - shown.length;
  const fleet = machinesByRef(x.machines);
  const who =
    x.errorNotice ||
    (x.isDemo
      ? "Built-in demo card — panel code 999, cloud-protected"
      : `Panel code ${x.workerId} entered on the machine keypad`);
  return {
    title: `${x.name} · ${x.code}`,
    note:
      hidden > 0
        ? `${who}. Showing the ${shown.length} most recent shifts · ${hidden} older not shown.`
        : who,
    calendar: calendarOf(x),
    recent: shown.map((s) => recentRow(s, x, fleet)),
  };
}
