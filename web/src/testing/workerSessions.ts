// Sign-ins and their figures for tests of the worker figures.
import type { WorkerSession } from "../workers/workerSession";

export const T = 1_760_000_000_000;

export function signIn(over: Partial<WorkerSession> = {}): WorkerSession {
  return {
    id: "s1",
    slave_uid: "N1",
    worker_id: 12,
    worker_name: "Asha",
    shift_name: "A",
    start_time: T,
    end_time: null,
    source: "panel_code",
    gateway_uid: "GW1",
    status: "active",
    ...over,
  };
}

export function figuresFor(session: WorkerSession, over: Record<string, unknown> = {}) {
  return {
    version: 1,
    session_id: session.id,
    worker_id: session.worker_id,
    gateway_uid: session.gateway_uid,
    slave_uid: session.slave_uid,
    start_ms: session.start_time,
    end_ms: session.status === "completed" ? session.end_time : null,
    through_ms: session.start_time + 60_000,
    computed_at_ms: session.start_time + 60_000,
    has_records: true,
    partial: false,
    source_revision: "sim-1",
    unavailable_reason: null,
    fault: { count: 1, excluded_count: 0, total_ms: 90_000 },
    roll_cut: { count: 0, excluded_count: 1, total_ms: 0 },
    no_reason_ms: 0,
    ...over,
  };
}
