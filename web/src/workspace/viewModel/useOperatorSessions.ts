// The workspace's sign-in feed: live sign-ins while a screen that shows them is up, and the
// saved figures of the sign-ins the Workers screen lists while it (or a worker's history) is.
import { useMemo } from "react";
import type { RosterWorker } from "../../fleet/roster";
import { dayKeyPlus, dayStartMs } from "../../production/productionDays";
import type { ScreenId } from "../screens";
import type { ModalRequest } from "../useWorkspaceUiState";
import type { FetchFigures } from "../../workers/workerFigures";
import { useWorkerShiftMetrics, type FiguresAnswer } from "../../workers/useWorkerShiftMetrics";
import {
  useWorkerSessions,
  type WorkerSessionSources,
  type WorkerSessionsFeed,
} from "../../workers/useWorkerSessions";
import { openSessionsOfWorker, type WorkerSession } from "../../workers/workerSession";
import { workersMatchingQuery } from "../../workers/workerSearch";

/** Five weeks back from the factory's midnight of today. */
export const SIGN_IN_LOOK_BACK_MS = 35 * 86_400_000;

export interface SignInSources {
  sessions: WorkerSessionSources;
  fetchFigures: FetchFigures;
}

export interface OperatorSessions extends WorkerSessionsFeed {
  /** Saved figures by sign-in id. */
  figures: ReadonlyMap<string, FiguresAnswer>;
}

export interface OperatorSessionsArgs {
  userId: string;
  factoryId: string;
  view: ScreenId;
  modal: ModalRequest | null;
  connection: { online: boolean; visible: boolean };
  nowMs: number;
  /** The server-corrected clock, read when the saved figures are judged. */
  serverNow: () => number;
  zone: string;
  roster: readonly RosterWorker[];
  workerQuery: string;
  /** The sign-in chosen in the worker-history dialog. */
  historySessionId?: string | null;
}

const NO_SOURCES: WorkerSessionSources = {
  listenRecent: () => () => () => {},
  listenOpen: () => () => () => {},
};
const NO_FIGURES: FetchFigures = () => new Promise(() => {});

/** The sign-ins whose figures the Workers screen shows. */
export function figureSessions(
  sessions: readonly WorkerSession[],
  roster: readonly RosterWorker[],
  workerQuery: string,
  historySessionId: string | null,
): WorkerSession[] {
  const listed = workersMatchingQuery(roster, workerQuery).flatMap((worker) =>
    openSessionsOfWorker(sessions, worker.worker_id),
  );
  const chosen = sessions.find((s) => s.id === historySessionId);
  return chosen && !listed.includes(chosen) ? [...listed, chosen] : listed;
}

/** Null without sources: nothing is read. */
export function useOperatorSessions(
  args: OperatorSessionsArgs,
  sources: SignInSources | undefined,
): OperatorSessions | null {
  const { view, connection, zone } = args;
  const today = dayKeyPlus(args.nowMs, 0, zone);
  const fromMs = useMemo(() => {
    const midnight = dayStartMs(today, zone);
    return typeof midnight === "number" ? midnight - SIGN_IN_LOOK_BACK_MS : undefined;
  }, [today, zone]);
  const listening = sources !== undefined && (view === "workers" || view === "shifts");
  const feed = useWorkerSessions(
    args.factoryId,
    fromMs,
    listening && connection.visible,
    sources?.sessions ?? NO_SOURCES,
  );
  const wanted = useMemo(
    () =>
      figureSessions(feed.sessions, args.roster, args.workerQuery, args.historySessionId ?? null),
    [feed.sessions, args.roster, args.workerQuery, args.historySessionId],
  );
  const figuresShown = view === "workers" || args.modal?.kind === "workerHistory";
  const figures = useWorkerShiftMetrics(
    args.userId,
    args.factoryId,
    wanted,
    args.serverNow,
    sources !== undefined && figuresShown && connection.visible && connection.online,
    sources?.fetchFigures ?? NO_FIGURES,
  );
  return useMemo(
    () => (sources === undefined ? null : { ...feed, figures }),
    [sources, feed, figures],
  );
}
