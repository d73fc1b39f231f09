// The factory's worker sign-ins, kept live: the recent ones of the look-back and every open one.
// Either query running over its limit pauses every worker figure, since partial attendance
// would read as people missing.
import { useEffect, useMemo, useState } from "react";
import { logError } from "../runtime/errorLog";
import {
  isPermissionError,
  openWithRecovery,
  subscribeWithRecovery,
  type RecoveryHandle,
  type Unsubscribe,
} from "../runtime/recovery";
import {
  isOpenSession,
  parseWorkerSession,
  sessionMachineRef,
  type WorkerSession,
} from "./workerSession";

export const WORKER_SESSIONS_MAX = 4000;
export const OPEN_SESSIONS_MAX = 500;

export const TOO_MANY_SESSIONS =
  "This period has more worker records than can be checked together. Attendance and worker figures are paused. Contact support.";
export const TOO_MANY_OPEN_SESSIONS =
  "There are too many open worker sign-ins to verify who is on shift.";
export const SESSIONS_DENIED = "This account may not read the factory's worker sign-ins.";
export const SESSIONS_UNREADABLE =
  "Worker sign-ins could not be read just now. They load again when the connection returns.";

export interface SessionDoc {
  id: string;
  data: Record<string, unknown>;
}

export interface SessionDelivery {
  docs: readonly SessionDoc[];
  fromCache: boolean;
}

type Listen = (next: (d: SessionDelivery) => void, fail: (e: unknown) => void) => Unsubscribe;

/** The two live queries on the factory's sign-ins; tests hand in their own. */
export interface WorkerSessionSources {
  /** `start_time` ≥ `fromMs` (no bound when undefined), newest first, at most `limit`. */
  listenRecent(factoryId: string, fromMs: number | undefined, limit: number): Listen;
  /** `status` == "active", at most `limit`. */
  listenOpen(factoryId: string, limit: number): Listen;
}

export interface WorkerSessionsFeed {
  loading: boolean;
  sessions: readonly WorkerSession[];
  /** The latest open sign-in per machine reference key. */
  activeByNode: ReadonlyMap<string, WorkerSession>;
  error: string | null;
}

interface QueryState {
  rows: readonly WorkerSession[];
  error: string | null;
  arrived: boolean;
}

interface FeedState {
  key: string;
  attached: boolean;
  recent: QueryState;
  open: QueryState;
}

const NOTHING: QueryState = { rows: [], error: null, arrived: false };

const freshState = (key: string): FeedState => ({
  key,
  attached: false,
  recent: NOTHING,
  open: NOTHING,
});

function listenerErrorText(error: Error): string {
  return isPermissionError(error) ? SESSIONS_DENIED : SESSIONS_UNREADABLE;
}

const byNewestStart = (a: WorkerSession, b: WorkerSession) => b.start_time - a.start_time;

/** A's rows, then those of B that A does not hold; re-sorted only when B added any. */
export function mergeSessionQueries(
  recent: readonly WorkerSession[],
  open: readonly WorkerSession[],
): readonly WorkerSession[] {
  const held = new Set(recent.map((s) => s.id));
  const extra = open.filter((s) => !held.has(s.id));
  return extra.length === 0 ? recent : [...recent, ...extra].sort(byNewestStart);
}

function activeSessionsByMachine(sessions: readonly WorkerSession[]): Map<string, WorkerSession> {
  const out = new Map<string, WorkerSession>();
  for (const session of sessions) {
    if (!isOpenSession(session)) continue;
    const key = sessionMachineRef(session)?.key;
    if (key === undefined) continue;
    const held = out.get(key);
    if (!held || session.start_time > held.start_time) out.set(key, session);
  }
  return out;
}

export function useWorkerSessions(
  factoryId: string,
  fromMs: number | undefined,
  enabled: boolean,
  sources: WorkerSessionSources,
): WorkerSessionsFeed {
  const key = JSON.stringify([factoryId, fromMs ?? null, enabled]);
  const [state, setState] = useState<FeedState>(() => freshState(key));
  const view = state.key === key ? state : freshState(key);

  useEffect(() => {
    setState({ ...freshState(key), attached: true });
    if (!factoryId || !enabled) return;
    const open = (
      isActive: () => boolean,
      which: "recent" | "open",
      listen: Listen,
      most: number,
      overflow: string,
    ): RecoveryHandle => {
      const put = (query: QueryState) =>
        setState((s) => (s.key === key ? { ...s, [which]: query } : s));
      return subscribeWithRecovery<SessionDelivery>(
        listen,
        (delivery) => {
          put(
            delivery.docs.length > most
              ? { rows: [], error: overflow, arrived: true }
              : {
                  rows: delivery.docs.map((d) => parseWorkerSession(d.id, d.data)),
                  error: null,
                  arrived: true,
                },
          );
          return !delivery.fromCache;
        },
        (error) => {
          logError("Worker sign-ins", error);
          put({ rows: [], error: listenerErrorText(error), arrived: true });
        },
        isActive,
      );
    };
    const listeners = openWithRecovery((isActive) => [
      open(
        isActive,
        "recent",
        sources.listenRecent(factoryId, fromMs, WORKER_SESSIONS_MAX + 1),
        WORKER_SESSIONS_MAX,
        TOO_MANY_SESSIONS,
      ),
      open(
        isActive,
        "open",
        sources.listenOpen(factoryId, OPEN_SESSIONS_MAX + 1),
        OPEN_SESSIONS_MAX,
        TOO_MANY_OPEN_SESSIONS,
      ),
    ]);
    return listeners.stop;
    // `key` holds the arguments.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, sources]);

  const error = view.recent.error ?? view.open.error;
  const sessions = useMemo(
    () => (error !== null ? [] : mergeSessionQueries(view.recent.rows, view.open.rows)),
    [error, view.recent.rows, view.open.rows],
  );
  const activeByNode = useMemo(() => activeSessionsByMachine(sessions), [sessions]);
  const loading =
    factoryId !== "" &&
    enabled &&
    (!view.attached || (error === null && (!view.recent.arrived || !view.open.arrived)));
  return useMemo(
    () => ({ loading, sessions, activeByNode, error }),
    [loading, sessions, activeByNode, error],
  );
}
