// Worker sign-ins as the cloud stores them, and the saved figures of one sign-in. Figures are
// trusted only when every identity field names this very sign-in, wherever they come from.
import { machineRef, type MachineRef } from "../fleet/machineIdentity";
import { isRecord } from "../runtime/records";
import { toEpochMs } from "../runtime/time";

/** "scheduled" and "cancelled" sign-ins are shown but never count as worked time. */
export type WorkerSessionStatus = "active" | "completed" | "scheduled" | "cancelled";

const STATUSES: readonly WorkerSessionStatus[] = ["active", "completed", "scheduled", "cancelled"];

export interface FigureCount {
  count: number;
  excluded_count: number;
  total_ms: number;
}

export interface WorkerSessionMetrics {
  version: 1;
  session_id: string;
  worker_id: number;
  gateway_uid: string;
  slave_uid: string;
  start_ms: number;
  end_ms: number | null;
  through_ms: number;
  computed_at_ms: number;
  has_records: boolean;
  partial: boolean;
  source_revision: string;
  unavailable_reason: string | null;
  fault: FigureCount;
  roll_cut: FigureCount;
  no_reason_ms: number | null;
}

export interface WorkerSession {
  id: string;
  slave_uid: string;
  worker_id: number;
  worker_name: string;
  shift_name: string;
  /** Epoch ms; 0 when the stored start is missing or not positive. */
  start_time: number;
  end_time: number | null;
  source: string;
  gateway_uid: string;
  duration_ms?: number;
  status: WorkerSessionStatus;
  service_metrics?: WorkerSessionMetrics;
}

const text = (value: unknown): string =>
  typeof value === "string" ? value : typeof value === "number" ? String(value) : "";

const finite = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value);

function storedTime(value: unknown): number | null {
  return finite(value) && value > 0 ? toEpochMs(value) : null;
}

export function parseWorkerSession(id: string, data: Record<string, unknown>): WorkerSession {
  const session: WorkerSession = {
    id,
    slave_uid: text(data.slave_uid),
    worker_id: finite(data.worker_id) ? data.worker_id : 0,
    worker_name: text(data.worker_name),
    shift_name: text(data.shift_name),
    start_time: storedTime(data.start_time) ?? 0,
    end_time: storedTime(data.end_time),
    source: typeof data.source === "string" && data.source !== "" ? data.source : "panel_code",
    gateway_uid: text(data.gateway_uid),
    status: STATUSES.find((status) => status === data.status) ?? "completed",
  };
  if (finite(data.duration_ms) && data.duration_ms !== 0) session.duration_ms = data.duration_ms;
  const metrics = matchSessionMetrics(session, data.service_metrics);
  if (metrics) session.service_metrics = metrics;
  return session;
}

export function isCompletedSession(session: WorkerSession): boolean {
  return session.status === "completed";
}

/** Only these sign-ins are time someone worked. */
export function countsAsWorked(session: WorkerSession): boolean {
  return session.status === "active" || session.status === "completed";
}

export function isOpenSession(session: WorkerSession): boolean {
  return session.status === "active" && session.end_time === null;
}

/** The machine of a sign-in, or null when its gateway or node is missing. */
export function sessionMachineRef(session: WorkerSession): MachineRef | null {
  return machineRef(session.gateway_uid, session.slave_uid);
}

const isCount = (value: unknown): value is number =>
  Number.isSafeInteger(value) && (value as number) >= 0;
const isSpan = (value: unknown): value is number => finite(value) && value >= 0;

function isFigureCount(value: unknown): value is FigureCount {
  if (!isRecord(value)) return false;
  const { count, excluded_count: excluded, total_ms: total } = value;
  return isCount(count) && isCount(excluded) && isSpan(total) && (count > 0 || total === 0);
}

/** The figures when they are version 1 and belong to exactly this sign-in; undefined otherwise. */
export function matchSessionMetrics(
  session: WorkerSession,
  value: unknown,
): WorkerSessionMetrics | undefined {
  if (!isRecord(value)) return undefined;
  const m = value;
  const endMs = isCompletedSession(session) ? session.end_time : null;
  const reason = m.unavailable_reason ?? null;
  const ok =
    m.version === 1 &&
    m.session_id === session.id &&
    m.worker_id === session.worker_id &&
    m.gateway_uid === session.gateway_uid &&
    m.slave_uid === session.slave_uid &&
    m.start_ms === session.start_time &&
    m.end_ms === endMs &&
    isSpan(m.through_ms) &&
    m.through_ms >= session.start_time &&
    (endMs === null || m.through_ms <= endMs) &&
    isSpan(m.computed_at_ms) &&
    typeof m.has_records === "boolean" &&
    typeof m.partial === "boolean" &&
    typeof m.source_revision === "string" &&
    (reason === null || typeof reason === "string") &&
    isFigureCount(m.fault) &&
    isFigureCount(m.roll_cut) &&
    (m.no_reason_ms === null || isSpan(m.no_reason_ms));
  return ok ? ({ ...m, unavailable_reason: reason } as unknown as WorkerSessionMetrics) : undefined;
}

/** Keys the figures: a sign-in that closes or is corrected is a new one. */
export function sessionFingerprint(session: WorkerSession): string {
  return JSON.stringify([
    session.id,
    session.worker_id,
    session.gateway_uid,
    session.slave_uid,
    session.start_time,
    isCompletedSession(session) ? session.end_time : null,
  ]);
}

/**
 * Every worker's open sign-ins that are still the latest on their machine: a later sign-in of
 * anyone on that machine means the panel was handed over. One pass for the whole list.
 */
function openSessionsByWorker(
  sessions: readonly WorkerSession[],
): ReadonlyMap<number, WorkerSession[]> {
  const worked = sessions
    .filter((s) => countsAsWorked(s) && s.start_time > 0)
    .map((s) => ({ s, key: sessionMachineRef(s)?.key }));
  const latestByMachine = new Map<string, number>();
  for (const { s, key } of worked) {
    if (key !== undefined)
      latestByMachine.set(key, Math.max(latestByMachine.get(key) ?? 0, s.start_time));
  }
  const out = new Map<number, WorkerSession[]>();
  for (const { s, key } of worked) {
    if (!isOpenSession(s)) continue;
    if (key !== undefined && (latestByMachine.get(key) ?? 0) > s.start_time) continue;
    const list = out.get(s.worker_id);
    if (list) list.push(s);
    else out.set(s.worker_id, [s]);
  }
  return out;
}

// A screen asks for many workers of one list, so each list is sorted out once.
const openByWorkerOf = new WeakMap<
  readonly WorkerSession[],
  ReadonlyMap<number, readonly WorkerSession[]>
>();
const NO_SESSIONS: readonly WorkerSession[] = [];

/** One worker's open sign-ins, as `openSessionsByWorker` sorts them out. */
export function openSessionsOfWorker(
  sessions: readonly WorkerSession[],
  workerId: number,
): readonly WorkerSession[] {
  let byWorker = openByWorkerOf.get(sessions);
  if (!byWorker) {
    byWorker = openSessionsByWorker(sessions);
    openByWorkerOf.set(sessions, byWorker);
  }
  return byWorker.get(workerId) ?? NO_SESSIONS;
}
