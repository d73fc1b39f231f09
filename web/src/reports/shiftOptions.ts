// The shift occurrences of a date for report set-up, cached for a minute and shared while
// in flight, because several set-up cards ask for the same date at once.
import { endpointUrl } from "../runtime/cloudConfig";
import { postJson, readApiReply, ApiReplyError } from "../runtime/httpClient";
import { registerPerUserCache } from "../runtime/perUserCaches";
import type { DayKey } from "../runtime/time";
import { ReportError } from "./reportTypes";

export const SHIFT_OPTIONS_FRESH_MS = 60_000;
export const SHIFT_OPTIONS_CACHE_MAX = 64;

/** One shift occurrence of a date. */
export interface ReportShiftOption {
  index: number;
  label: string;
  startMs: number;
  endMs: number;
}

export interface ReportShiftOptions {
  shifts: ReportShiftOption[];
}

interface CacheEntry {
  storedAt: number;
  options: ReportShiftOptions;
}

const cache = new Map<string, CacheEntry>();
const inFlight = new Map<string, Promise<ReportShiftOptions>>();
// Raised at sign-out, so an answer asked for by the previous user is not cached for the next.
let epoch = 0;

const cacheKey = (gatewayUid: string, factoryId: string | undefined, date: DayKey) =>
  `${gatewayUid}|${factoryId ?? ""}|${date}`;

const isFresh = (entry: CacheEntry | undefined, nowMs: number): entry is CacheEntry =>
  entry !== undefined && nowMs - entry.storedAt < SHIFT_OPTIONS_FRESH_MS;

const text = (value: unknown) => (typeof value === "string" ? value : "");

function optionOf(raw: unknown): ReportShiftOption | undefined {
  if (typeof raw !== "object" || raw === null) return undefined;
  const entry = raw as Record<string, unknown>;
  const { start_ms: startMs, end_ms: endMs, shift_index: index } = entry;
  if (typeof startMs !== "number" || !Number.isFinite(startMs)) return undefined;
  if (typeof endMs !== "number" || !Number.isFinite(endMs) || endMs <= startMs) return undefined;
  if (typeof index !== "number" || !Number.isFinite(index)) return undefined;
  const label = text(entry.timing_label) || text(entry.shift_name) || `Shift ${index + 1}`;
  return { index, label, startMs, endMs };
}

function optionsOf(occurrences: unknown): ReportShiftOptions {
  const list = Array.isArray(occurrences) ? occurrences : [];
  return { shifts: list.flatMap((raw) => optionOf(raw) ?? []) };
}

async function requestShiftOptions(
  gatewayUid: string,
  factoryId: string | undefined,
  date: DayKey,
): Promise<ReportShiftOptions> {
  const response = await postJson(endpointUrl("reportShiftOptions"), {
    gateway_uid: gatewayUid,
    factory_id: factoryId,
    date,
  });
  try {
    return optionsOf((await readApiReply(response, "Could not read shifts")).occurrences);
  } catch (error) {
    if (!(error instanceof ApiReplyError)) throw error;
    throw new ReportError(error.message, text(error.body.code) || "UNKNOWN");
  }
}

/** Old entries go first, in the order they were stored; then the oldest of the rest. */
function trimCache(keep: string, nowMs: number): void {
  for (const [key, entry] of cache) {
    if (cache.size <= SHIFT_OPTIONS_CACHE_MAX) return;
    if (key !== keep && !isFresh(entry, nowMs)) cache.delete(key);
  }
  for (const key of cache.keys()) {
    if (cache.size <= SHIFT_OPTIONS_CACHE_MAX) return;
    if (key !== keep) cache.delete(key);
  }
}

function sharedRequest(key: string, ask: () => Promise<ReportShiftOptions>) {
  const running = inFlight.get(key);
  if (running) return running;
  const askedIn = epoch;
  const request = ask().then(
    (options) => {
      if (askedIn !== epoch) return options;
      inFlight.delete(key);
      const nowMs = Date.now();
      cache.set(key, { storedAt: nowMs, options });
      trimCache(key, nowMs);
      return options;
    },
    (error: unknown) => {
      if (askedIn === epoch) inFlight.delete(key);
      throw error;
    },
  );
  inFlight.set(key, request);
  return request;
}

function abortError(): DOMException {
  return new DOMException("The operation was aborted.", "AbortError");
}

/** The caller's abort ends only the caller's wait; the shared request still fills the cache. */
function waitUnlessAborted<T>(request: Promise<T>, signal: AbortSignal | undefined): Promise<T> {
  if (!signal) return request;
  if (signal.aborted) return Promise.reject(abortError());
  return new Promise((resolve, reject) => {
    const abort = () => reject(abortError());
    signal.addEventListener("abort", abort, { once: true });
    request.then(resolve, reject).finally(() => signal.removeEventListener("abort", abort));
  });
}

export function loadReportShiftOptions(
  gatewayUid: string,
  factoryId: string | undefined,
  date: DayKey,
  signal?: AbortSignal,
): Promise<ReportShiftOptions> {
  const key = cacheKey(gatewayUid, factoryId, date);
  const cached = cache.get(key);
  if (isFresh(cached, Date.now())) return Promise.resolve(cached.options);
  const request = sharedRequest(key, () => requestShiftOptions(gatewayUid, factoryId, date));
  return waitUnlessAborted(request, signal);
}

export function prefetchReportShiftOptions(
  gatewayUid: string,
  factoryId: string | undefined,
  date: DayKey,
): void {
  const key = cacheKey(gatewayUid, factoryId, date);
  if (isFresh(cache.get(key), Date.now()) || inFlight.has(key)) return;
  loadReportShiftOptions(gatewayUid, factoryId, date).catch(() => {
    // a warm-up only: the set-up asks again and shows its own failure
  });
}

export function clearReportShiftOptionsCache(): void {
  epoch += 1;
  cache.clear();
  inFlight.clear();
}

registerPerUserCache("report-shift-options", clearReportShiftOptionsCache);
