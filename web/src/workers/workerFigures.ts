// One sign-in's saved figures from the cloud, checked against the sign-in they were asked for.
import { readReplyBody, replyFailed } from "../runtime/httpClient";
import {
  matchSessionMetrics,
  type WorkerSession,
  type WorkerSessionMetrics,
} from "./workerSession";

export const FIGURES_TIMEOUT_MS = 60_000;
export const FIGURES_UNREADABLE = "Could not read worker figures";
export const FIGURES_MISMATCH = "Worker figures did not match the selected sign-in";

export type FiguresPost = (body: unknown, signal: AbortSignal) => Promise<Response>;

/** What the figures hook asks with; tests hand in their own. */
export type FetchFigures = (
  factoryId: string,
  session: WorkerSession,
  signal: AbortSignal,
) => Promise<WorkerSessionMetrics | null>;

/** Null when the cloud keeps no figures for the sign-in (a panel without a recorder). */
export async function fetchWorkerShiftMetrics(
  post: FiguresPost,
  factoryId: string,
  session: WorkerSession,
  signal: AbortSignal,
): Promise<WorkerSessionMetrics | null> {
  const controller = new AbortController();
  const abort = () => controller.abort();
  const timer = setTimeout(abort, FIGURES_TIMEOUT_MS);
  if (signal.aborted) abort();
  signal.addEventListener("abort", abort);
  try {
    const response = await post(
      { factory_id: factoryId, session_id: session.id },
      controller.signal,
    );
    const body = await readReplyBody(response);
    if (replyFailed(response, body)) throw new Error(FIGURES_UNREADABLE);
    if (body.metrics === null || body.metrics === undefined) return null;
    const metrics = matchSessionMetrics(session, body.metrics);
    if (!metrics) throw new Error(FIGURES_MISMATCH);
    return metrics;
  } finally {
    clearTimeout(timer);
    signal.removeEventListener("abort", abort);
  }
}
