// The month-against-month summary for the rest of the signed-in session: one read at a time,
// retried once, dropped when the month, the zone or the user changed while it ran.
import { useCallback, useEffect, useRef, useState } from "react";
import { cloudHandles } from "../../runtime/cloud";
import { monthGuard, type ClockMeasurement, type MonthGuard } from "./monthGuard";
import { getFactoryPerformanceOverview } from "./performanceClient";
import { readPerformanceOverview, type PerformanceOverview } from "./performanceOverview";

export const SLOW_BUILD_TEXT =
  "Loading took too long. The first build of a month summary can be slow — try again in a moment.";
export const CONTEXT_CHANGED_TEXT =
  "Performance context changed. Refresh to load the current overview.";

export interface PerformanceOverviewState {
  loading: boolean;
  overview: PerformanceOverview | null;
  error: string | null;
  reload: () => void;
}

export interface OverviewContext {
  /** Screen now, corrected by the server clock. */
  now: number;
  measurement: ClockMeasurement | null;
  timezone: string | null;
  /** The monotonic clock; performance.now by default. */
  monotonicNow?: () => number;
  /** The live fleet's display name of a machine the answer does not name. */
  machineName?: (slaveUid: string) => string | null;
  read?: (factoryId: string) => Promise<unknown>;
}

interface SignedIn {
  user: object | null;
  refreshToken: unknown;
  verified: unknown;
}

interface RunningRead {
  factoryId: string;
  key: string | null;
  zone: string | null;
  who: SignedIn;
  shareable: boolean;
  cancelled: boolean;
}

function signedIn(): SignedIn {
  const user = cloudHandles.auth.currentUser as
    (object & { refreshToken?: unknown; emailVerified?: unknown }) | null;
  return { user, refreshToken: user?.refreshToken, verified: user?.emailVerified };
}

const sameCredentials = (a: SignedIn, b: SignedIn) =>
  a.user === b.user && a.refreshToken === b.refreshToken && a.verified === b.verified;

const isAbort = (error: unknown) =>
  (error instanceof Error && (error.name === "AbortError" || /abort/i.test(error.message))) ||
  /abort/i.test(String(error));

const failureText = (error: unknown) =>
  isAbort(error) ? SLOW_BUILD_TEXT : error instanceof Error ? error.message : String(error);

export function usePerformanceOverview(
  factoryId: string | null,
  context: OverviewContext,
): PerformanceOverviewState {
  const { now, measurement, timezone } = context;
  const monotonicNow = context.monotonicNow ?? (() => performance.now());
  const guard = monthGuard(measurement, timezone, now, monotonicNow());
  const [state, setState] = useState<Omit<PerformanceOverviewState, "reload">>({
    loading: false,
    overview: null,
    error: null,
  });
  const latest = useRef({ guard, timezone, context });
  latest.current = { guard, timezone, context };
  const running = useRef<RunningRead | null>(null);

  const wanted = (read: RunningRead) =>
    !read.cancelled &&
    signedIn().user === read.who.user &&
    latest.current.timezone === read.zone &&
    latest.current.guard.key === read.key;

  const start = useCallback((id: string) => {
    if (running.current) running.current.cancelled = true;
    const now: MonthGuard = latest.current.guard;
    const read: RunningRead = {
      factoryId: id,
      key: now.key,
      zone: latest.current.timezone,
      who: signedIn(),
      shareable: now.shareable,
      cancelled: false,
    };
    running.current = read;
    setState((s) => ({ ...s, loading: true }));
    const fetchOnce = latest.current.context.read ?? getFactoryPerformanceOverview;
    const attempt = async () => {
      try {
        return await fetchOnce(id);
      } catch (error) {
        if (isAbort(error) || !wanted(read)) throw error;
        return fetchOnce(id);
      }
    };
    void attempt().then(
      (body) => {
        if (read.cancelled) return;
        running.current = null;
        if (!wanted(read)) {
          setState((s) => ({ ...s, loading: false, error: CONTEXT_CHANGED_TEXT }));
          return;
        }
        const overview = readPerformanceOverview(
          body,
          latest.current.context.machineName ?? (() => null),
        );
        setState({ loading: false, overview, error: null });
      },
      (error: unknown) => {
        if (read.cancelled) return;
        running.current = null;
        const text = wanted(read) ? failureText(error) : CONTEXT_CHANGED_TEXT;
        setState((s) => ({ ...s, loading: false, error: text }));
      },
    );
  }, []);

  const uid = (cloudHandles.auth.currentUser as { uid?: string } | null)?.uid ?? null;
  useEffect(() => {
    if (!factoryId) {
      if (running.current) running.current.cancelled = true;
      running.current = null;
      setState({ loading: false, overview: null, error: null });
      return;
    }
    start(factoryId);
  }, [factoryId, uid, start]);
  useEffect(
    () => () => {
      if (running.current) running.current.cancelled = true;
    },
    [],
  );

  const reload = useCallback(() => {
    if (!factoryId) return;
    const read = running.current;
    const { guard: current } = latest.current;
    if (
      read &&
      read.factoryId === factoryId &&
      read.shareable &&
      current.shareable &&
      wanted(read) &&
      sameCredentials(read.who, signedIn())
    )
      return;
    start(factoryId);
  }, [factoryId, start]);

  return { ...state, reload };
}
