// How much each worker worked, counted by factory day from their sign-ins alone: a night shift
// counts on the day it started, and overlapping sign-ins on two machines count once per day.
import { normalizeUid } from "../fleet/machineIdentity";
import type { RosterWorker } from "../fleet/roster";
import {
  dayKeyPlus,
  dayStartMs,
  mergeRanges,
  productionDayOf,
  recentDayKeys,
  splitByProductionDay,
  type OccurrenceCache,
} from "../production/productionDays";
import type { FactoryShiftConfig } from "../production/shiftConfig";
import { HOUR_MS, MINUTE_MS, type DayKey } from "../runtime/time";
import { countsAsWorked, sessionMachineRef, type WorkerSession } from "./workerSession";

export interface AttendanceMachine {
  nodeId: string;
  gatewayUid?: string;
  ms: number;
  sessions: number;
}

export interface WorkerAttendance {
  daysWorked7: number;
  daysWorked30: number;
  hours7: number;
  hours30: number;
  avgSessionMs: number | null;
  longestSessionMs: number | null;
  sessions30: number;
  currentStreak: number;
  lastSeenMs: number | null;
  openSessionMs: number;
  openSinceMs: number | null;
  msByDay: ReadonlyMap<DayKey, number>;
  machines: readonly AttendanceMachine[];
}

const LOOK_BACK_DAYS = 34;
const STREAK_DAYS = 30;

const sumOf = (values: readonly number[]) => values.reduce((total, value) => total + value, 0);

/** The time a sign-in lasted by now: to its end when it has one, else to now. */
function durationBy(session: WorkerSession, nowMs: number): number {
  const until = session.end_time === null ? nowMs : Math.min(session.end_time, nowMs);
  return Math.max(0, until - session.start_time);
}

function machineOf(
  session: WorkerSession,
): { key: string; nodeId: string; gatewayUid?: string } | null {
  const ref = sessionMachineRef(session);
  if (ref) return { key: ref.key, nodeId: ref.nodeId, gatewayUid: ref.gatewayUid };
  const nodeId = normalizeUid(session.slave_uid);
  return nodeId ? { key: JSON.stringify(["", nodeId]), nodeId } : null;
}

/** The calendar the figures count over at one minute: shared by every worker of a pass. */
export interface AttendanceDays {
  nowMs: number;
  today: DayKey;
  last30: ReadonlySet<DayKey>;
  last7: ReadonlySet<DayKey>;
  /** Today and the days before it, newest first, as far as a streak may reach. */
  streakDays: readonly DayKey[];
  lookBackMs: number;
}

function attendanceDays(clockMs: number, zone: string): AttendanceDays {
  const nowMs = Math.floor(clockMs / MINUTE_MS) * MINUTE_MS;
  const today = dayKeyPlus(nowMs, 0, zone);
  const start = dayStartMs(dayKeyPlus(today, -LOOK_BACK_DAYS, zone), zone);
  return {
    nowMs,
    today,
    last30: new Set(recentDayKeys(today, 30, zone)),
    last7: new Set(recentDayKeys(today, 7, zone)),
    streakDays: recentDayKeys(today, STREAK_DAYS, zone),
    lookBackMs: typeof start === "number" ? start : nowMs,
  };
}

/** One worker's figures from their own sign-ins at `clockMs` (floored to the minute). */
export function workerAttendance(
  sessions: readonly WorkerSession[],
  clockMs: number,
  config: FactoryShiftConfig,
  cache: OccurrenceCache = new Map(),
  days: AttendanceDays = attendanceDays(clockMs, config.timezone),
): WorkerAttendance {
  const { nowMs, today, last30, last7, lookBackMs } = days;
  const piecesByDay = new Map<DayKey, [number, number][]>();
  const closed: number[] = [];
  const machines = new Map<string, AttendanceMachine>();
  let lastSeenMs: number | null = null;
  let openSessionMs = 0;
  let openSinceMs: number | null = null;
  let sessions30 = 0;
  for (const session of sessions) {
    if (!countsAsWorked(session) || !(session.start_time > 0)) continue;
    const duration = durationBy(session, nowMs);
    const endMs = session.start_time + duration;
    if (session.start_time <= nowMs) lastSeenMs = Math.max(lastSeenMs ?? endMs, endMs);
    if (session.end_time === null) {
      if (openSinceMs === null || duration > openSessionMs) {
        openSessionMs = duration;
        openSinceMs = session.start_time;
      }
    } else closed.push(duration);
    if (last30.has(productionDayOf(session.start_time, config, cache))) sessions30 += 1;
    // One split per sign-in serves both its machine's time and the day totals.
    const pieces = splitByProductionDay(
      Math.max(session.start_time, lookBackMs),
      endMs,
      config,
      cache,
    );
    for (const piece of pieces) {
      const list = piecesByDay.get(piece.dayKey);
      if (list) list.push([piece.fromMs, piece.toMs]);
      else piecesByDay.set(piece.dayKey, [[piece.fromMs, piece.toMs]]);
    }
    const machine = machineOf(session);
    if (!machine) continue;
    const ms = sumOf(pieces.filter((p) => last30.has(p.dayKey)).map((p) => p.toMs - p.fromMs));
    if (!(ms > 0)) continue;
    const held = machines.get(machine.key) ?? {
      nodeId: machine.nodeId,
      ...(machine.gatewayUid !== undefined ? { gatewayUid: machine.gatewayUid } : {}),
      ms: 0,
      sessions: 0,
    };
    held.ms += ms;
    held.sessions += 1;
    machines.set(machine.key, held);
  }

  // Overlapping sign-ins count once: the day's pieces are merged before they are summed.
  const msByDay = new Map<DayKey, number>();
  for (const [day, pieces] of piecesByDay)
    msByDay.set(day, sumOf(mergeRanges(pieces).map(([fromMs, toMs]) => toMs - fromMs)));

  const worked = (days: ReadonlySet<DayKey>) =>
    [...days].map((day) => msByDay.get(day) ?? 0).filter((ms) => ms > 0);
  const worked7 = worked(last7);
  const worked30 = worked(last30);

  let streak = 0;
  for (let back = (msByDay.get(today) ?? 0) > 0 ? 0 : 1; back < days.streakDays.length; back += 1) {
    if (!((msByDay.get(days.streakDays[back]) ?? 0) > 0)) break;
    streak += 1;
  }

  return {
    daysWorked7: worked7.length,
    daysWorked30: worked30.length,
    hours7: sumOf(worked7) / HOUR_MS,
    hours30: sumOf(worked30) / HOUR_MS,
    avgSessionMs: closed.length > 0 ? sumOf(closed) / closed.length : null,
    longestSessionMs: closed.length > 0 ? Math.max(...closed) : null,
    sessions30,
    currentStreak: streak,
    lastSeenMs,
    openSessionMs,
    openSinceMs,
    msByDay,
    machines: [...machines.values()].sort(
      (a, b) => b.ms - a.ms || (a.nodeId < b.nodeId ? -1 : a.nodeId > b.nodeId ? 1 : 0),
    ),
  };
}

export interface AttendanceMemo {
  figures(
    roster: readonly RosterWorker[],
    sessions: readonly WorkerSession[],
    nowMs: number,
    config: FactoryShiftConfig,
  ): ReadonlyMap<number, WorkerAttendance>;
  /** Lets go of the sign-ins and figures it holds, for a screen that is gone. */
  release(): void;
}

/**
 * Attendance for every roster worker, recomputed only when the sign-ins, the timetable or the
 * minute change: it runs on every render but its answer moves once a minute.
 */
export function createAttendanceMemo(): AttendanceMemo {
  let last: {
    roster: readonly RosterWorker[];
    sessions: readonly WorkerSession[];
    minute: number;
    config: FactoryShiftConfig;
    value: ReadonlyMap<number, WorkerAttendance>;
  } | null = null;
  const cache: OccurrenceCache = new Map();
  let cacheConfig: FactoryShiftConfig | null = null;
  const release = () => {
    last = null;
    cache.clear();
    cacheConfig = null;
  };
  const figures: AttendanceMemo["figures"] = (roster, sessions, nowMs, config) => {
    const minute = Math.floor(nowMs / MINUTE_MS);
    if (
      last &&
      last.roster === roster &&
      last.sessions === sessions &&
      last.minute === minute &&
      last.config === config
    )
      return last.value;
    if (cacheConfig !== config) {
      cache.clear();
      cacheConfig = config;
    }
    const byWorker = new Map<number, WorkerSession[]>();
    for (const session of sessions) {
      const list = byWorker.get(session.worker_id) ?? [];
      list.push(session);
      byWorker.set(session.worker_id, list);
    }
    const days = attendanceDays(nowMs, config.timezone);
    const value = new Map(
      roster.map((worker) => [
        worker.worker_id,
        workerAttendance(byWorker.get(worker.worker_id) ?? [], nowMs, config, cache, days),
      ]),
    );
    last = { roster, sessions, minute, config, value };
    return value;
  };
  return { figures, release };
}
