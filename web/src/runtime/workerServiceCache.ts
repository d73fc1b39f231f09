// Per-user memory of worker figures so the workers page does not ask the cloud
// again for every worker after a restart. The figures' meaning belongs to the workers subsystem.
import { isRecord } from "./records";
import { readStoredJson, removeStored, writeStoredJson } from "./storage";

export const WORKER_SERVICE_CACHE_KEY = "zuvo.worker-service.v1";
export const WORKER_SERVICE_CACHE_LIMIT = 160;
const MAX_AGE_MS = 86_400_000;

export interface WorkerServiceFigures {
  computed_at_ms: number;
  has_records: boolean;
  [field: string]: unknown;
}

export interface WorkerServiceCacheHandle {
  scope: string;
  generation: number;
  entries: Map<string, WorkerServiceFigures>;
}

// Raised by every clear, so a save prepared before the user changed writes nothing.
let generation = 0;

function isFresh(figures: unknown, nowMs: number): figures is WorkerServiceFigures {
  if (!isRecord(figures)) return false;
  const at = figures.computed_at_ms;
  return typeof at === "number" && Number.isFinite(at) && at <= nowMs && nowMs - at < MAX_AGE_MS;
}

export function loadWorkerServiceCache(
  userId: string,
  factoryId: string,
  nowMs: number,
): WorkerServiceCacheHandle {
  const scope = userId && factoryId ? JSON.stringify([userId, factoryId]) : "";
  const handle: WorkerServiceCacheHandle = { scope, generation, entries: new Map() };
  if (!scope) return handle;
  const stored = readStoredJson<Record<string, unknown> | null>(WORKER_SERVICE_CACHE_KEY, null, {
    accept: isRecord,
  });
  if (!stored || stored.scope !== scope || !Array.isArray(stored.entries)) return handle;
  for (const pair of stored.entries.slice(-WORKER_SERVICE_CACHE_LIMIT)) {
    if (!Array.isArray(pair) || typeof pair[0] !== "string" || !isFresh(pair[1], nowMs)) continue;
    handle.entries.set(pair[0], pair[1]);
  }
  return handle;
}

export function saveWorkerServiceCache(
  handle: WorkerServiceCacheHandle,
  updates: ReadonlyArray<readonly [string, WorkerServiceFigures]>,
  nowMs: number,
): void {
  if (!handle.scope || handle.generation !== generation) return;
  const merged = new Map(handle.entries);
  for (const [key, figures] of updates) {
    merged.delete(key);
    if (figures.has_records === true) merged.set(key, figures);
  }
  const kept = [...merged].filter(
    ([, figures]) => figures.has_records === true && isFresh(figures, nowMs),
  );
  handle.entries = new Map(kept.slice(-WORKER_SERVICE_CACHE_LIMIT));
  writeStoredJson(WORKER_SERVICE_CACHE_KEY, { scope: handle.scope, entries: [...handle.entries] });
}

export function clearWorkerServiceCache(): void {
  generation += 1;
  removeStored(WORKER_SERVICE_CACHE_KEY);
}
