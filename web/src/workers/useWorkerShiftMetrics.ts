// Saved figures per sign-in: a checked copy kept for a day, refreshed at a pace that suits the
// sign-in (open ones every 15 minutes, finished ones hourly, unsettled ones sooner).
import { useEffect, useMemo, useRef, useState } from "react";
import { MINUTE_MS } from "../runtime/time";
import {
  loadWorkerServiceCache,
  saveWorkerServiceCache,
  WORKER_SERVICE_CACHE_LIMIT,
  type WorkerServiceCacheHandle,
  type WorkerServiceFigures,
} from "../runtime/workerServiceCache";
import type { FetchFigures } from "./workerFigures";
import {
  countsAsWorked,
  isCompletedSession,
  matchSessionMetrics,
  sessionFingerprint,
  type WorkerSession,
  type WorkerSessionMetrics,
} from "./workerSession";

export const MAX_FIGURE_REQUESTS = 4;
export const REFRESH_FAILED = "Could not refresh the saved worker figures.";

export const REFRESH_AFTER_ERROR_MS = MINUTE_MS;
export const REFRESH_PARTIAL_MS = 5 * MINUTE_MS;
export const REFRESH_COMPLETE_MS = 60 * MINUTE_MS;
export const REFRESH_OPEN_MS = 15 * MINUTE_MS;

export interface FiguresAnswer {
  metrics: WorkerSessionMetrics | null;
  loading: boolean;
  error: string | null;
}

interface Entry {
  at: number;
  metrics: WorkerSessionMetrics | null;
  error: string | null;
  /** The cloud answered that it keeps no figures for the sign-in. */
  withheld: boolean;
}

interface ScopeState {
  scope: string;
  stored: WorkerServiceCacheHandle;
  cache: Map<string, Entry>;
  inFlight: Map<string, AbortController>;
}

/** The cached entry brought up to date with the stored copy and the document's own figures. */
function currentEntry(
  session: WorkerSession,
  fingerprint: string,
  state: ScopeState,
): Entry | undefined {
  const cached = state.cache.get(fingerprint);
  if (cached?.withheld) return cached;
  let entry = cached;
  for (const candidate of [state.stored.entries.get(fingerprint), session.service_metrics]) {
    const metrics = matchSessionMetrics(session, candidate);
    if (!metrics) continue;
    if (!entry?.metrics || metrics.computed_at_ms > entry.metrics.computed_at_ms)
      entry = { at: metrics.computed_at_ms, metrics, error: entry?.error ?? null, withheld: false };
  }
  return entry;
}

function refreshAgeMs(session: WorkerSession, entry: Entry): number {
  if (entry.error !== null) return REFRESH_AFTER_ERROR_MS;
  if (!isCompletedSession(session)) return REFRESH_OPEN_MS;
  return entry.metrics?.partial === true ? REFRESH_PARTIAL_MS : REFRESH_COMPLETE_MS;
}

function trim(cache: Map<string, Entry>, current: ReadonlySet<string>): void {
  const most = Math.max(WORKER_SERVICE_CACHE_LIMIT, current.size);
  for (const key of cache.keys()) {
    if (cache.size <= most) return;
    if (!current.has(key)) cache.delete(key);
  }
}

/** New figures win when they are at least as new and lose no records. */
function keepsBetter(cached: WorkerSessionMetrics | null, next: WorkerSessionMetrics): boolean {
  if (!cached) return true;
  return next.computed_at_ms >= cached.computed_at_ms && (!cached.has_records || next.has_records);
}

const asStored = (metrics: WorkerSessionMetrics) => metrics as unknown as WorkerServiceFigures;

// Figures without records, and a withheld answer, take the sign-in out of the stored copy.
const NO_RECORDS: WorkerServiceFigures = { computed_at_ms: 0, has_records: false };

function saveStored(state: ScopeState, nowMs: number): void {
  const updates: [string, WorkerServiceFigures][] = [];
  for (const [key, entry] of state.cache)
    if (entry.metrics || entry.withheld)
      updates.push([key, entry.metrics ? asStored(entry.metrics) : NO_RECORDS]);
  saveWorkerServiceCache(state.stored, updates, nowMs);
}

/**
 * Figures per sign-in id for the given sign-ins. `active` is true while the Workers screen or
 * the worker-history dialog is open and the window is visible and online. `serverNow` is the
 * server-corrected clock: the figures carry the cloud's times. It is read on every render,
 * which comes at least once a second while the figures are shown.
 */
export function useWorkerShiftMetrics(
  userId: string,
  factoryId: string,
  sessions: readonly WorkerSession[],
  serverNow: () => number,
  active: boolean,
  fetchFigures: FetchFigures,
): ReadonlyMap<string, FiguresAnswer> {
  const scope = JSON.stringify([userId, factoryId]);
  const clock = useRef(serverNow);
  clock.current = serverNow;
  const stateRef = useRef<ScopeState | null>(null);
  if (stateRef.current?.scope !== scope) {
    stateRef.current?.inFlight.forEach((controller) => controller.abort());
    stateRef.current = {
      scope,
      stored: loadWorkerServiceCache(userId, factoryId, serverNow()),
      cache: new Map(),
      inFlight: new Map(),
    };
  }
  const state = stateRef.current;
  const [finished, setFinished] = useState(0);
  const asked = useMemo(() => sessions.filter(countsAsWorked), [sessions]);
  const fingerprints = useMemo(() => asked.map(sessionFingerprint), [asked]);
  const fingerprintKey = JSON.stringify(fingerprints);
  const minute = Math.floor(serverNow() / MINUTE_MS);
  const askedRef = useRef(asked);
  askedRef.current = asked;

  useEffect(() => {
    if (!active) return;
    const list = askedRef.current;
    const keys = list.map(sessionFingerprint);
    const current = new Set(keys);
    list.forEach((session, i) => {
      const entry = currentEntry(session, keys[i], state);
      if (entry) state.cache.set(keys[i], entry);
    });
    trim(state.cache, current);
    const now = clock.current();
    list.forEach((session, i) => {
      const key = keys[i];
      if (state.inFlight.size >= MAX_FIGURE_REQUESTS || state.inFlight.has(key)) return;
      const entry = state.cache.get(key);
      if (entry && now - entry.at < refreshAgeMs(session, entry)) return;
      const controller = new AbortController();
      state.inFlight.set(key, controller);
      const settle = (change: (entry: Entry | undefined, at: number) => Entry) => {
        if (state.inFlight.get(key) !== controller) return;
        state.inFlight.delete(key);
        if (controller.signal.aborted || stateRef.current !== state) return;
        const at = clock.current();
        const next = change(state.cache.get(key), at);
        state.cache.delete(key);
        state.cache.set(key, next);
        trim(state.cache, new Set(askedRef.current.map(sessionFingerprint)));
        if (next.error === null) saveStored(state, at);
        setFinished((n) => n + 1);
      };
      fetchFigures(factoryId, session, controller.signal).then(
        (metrics) =>
          settle((held, at) =>
            metrics === null
              ? { at, metrics: null, error: null, withheld: true }
              : {
                  at,
                  metrics: keepsBetter(held?.metrics ?? null, metrics)
                    ? metrics
                    : (held?.metrics ?? null),
                  error: null,
                  withheld: false,
                },
          ),
        () =>
          settle((held, at) => ({
            at,
            metrics: held?.metrics ?? null,
            error: REFRESH_FAILED,
            withheld: held?.withheld ?? false,
          })),
      );
    });
  }, [active, state, fingerprintKey, minute, finished, factoryId, fetchFigures]);

  useEffect(() => {
    if (active) return;
    state.inFlight.forEach((controller) => controller.abort());
    state.inFlight.clear();
  }, [active, state]);
  useEffect(
    () => () => {
      stateRef.current?.inFlight.forEach((controller) => controller.abort());
    },
    [],
  );

  return useMemo(() => {
    const answers = new Map<string, FiguresAnswer>();
    asked.forEach((session, i) => {
      const entry = currentEntry(session, fingerprints[i], state);
      answers.set(
        session.id,
        entry
          ? { metrics: entry.metrics, loading: false, error: entry.error }
          : { metrics: null, loading: active, error: null },
      );
    });
    return answers;
    // `finished` marks a settled request, whose entry the cache now holds.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [asked, fingerprints, state, active, finished]);
}
