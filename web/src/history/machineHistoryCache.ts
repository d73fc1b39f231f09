// What one page remembers of machine windows between hook instances, and the rules that decide
// how a live window is read again. Everything here belongs to one signed-in user: a change of
// user empties it and raises the epoch, so answers still in flight for the old user are void.
import type { HistoryPoint } from "../fleet/historyPoint";
import type { RollEvent } from "../production/rollEvents";
import type { FaultHistory } from "./faultHistory";
import { holdBackStart } from "./historyClient";
import { historyHours, mergeHistoryPoints } from "./historyMerge";
import type { StopBreakdown } from "./stopBreakdown";
import {
  answerMatchesRequest,
  calculationStamp,
  EMPTY_STAMP,
  isEmptyStamp,
  latchDecision,
  type CalculationStamp,
} from "./stopEvidence";

export const HISTORY_CACHE_LIMIT = 40;
export const SHARED_REQUEST_LIMIT = 160;
export const SWEEP_RETRY_MS = 300_000;
export const TAIL_OVERLAP_MS = 120_000;
export const LATE_DATA_HOLD_MS = 90 * 60_000;
export const LIVE_REVALIDATE_MS = 300_000;
export const FINISHED_REVALIDATE_MS = 600_000;

/** Where a live window's reading stood after its last whole or sweep read. */
export interface HistoryBasis {
  marks: string;
  serverSeenMs: number | null;
  toMs: number;
  triedAtMs: number;
  serial: number;
  refusedHours: number | null;
  refusedEdits: string | null;
  readThroughMs: number | null;
}

export interface CachedMachineHistory {
  history: HistoryPoint[] | null;
  breakdown: StopBreakdown | null;
  faults: FaultHistory | null;
  ledger: RollEvent[] | null;
  breakdownError: string | null;
  historyBasis: HistoryBasis | null;
}

export interface WindowIdentity {
  gatewayUid: string;
  nodeId: string;
  startMs: number;
  endMs: number;
  live: boolean;
  machineId?: string;
}

export function historyCacheKey(window: WindowIdentity): string {
  const parts = [
    window.gatewayUid,
    window.nodeId,
    String(window.startMs),
    window.live ? "live" : String(window.endMs),
  ];
  if (window.machineId) parts.push(window.machineId);
  return parts.join("|");
}

interface SharedRequest {
  promise: Promise<unknown>;
  token: number;
  readers: Set<object>;
  joinable: boolean;
}

const cache = new Map<string, CachedMachineHistory>();
const requests = new Map<string, SharedRequest>();
const timers = new Map<string, ReturnType<typeof setTimeout>>();
const scopeStates = new Map<string, unknown>();
const watchers = new Set<() => void>();

/** Every instance draws again when any window's held parts or bookkeeping change. */
export function watchHistoryCache(watcher: () => void): () => void {
  watchers.add(watcher);
  return () => watchers.delete(watcher);
}

export function historyCacheChanged(): void {
  for (const watcher of [...watchers]) watcher();
}
let epoch = 0;
let newestStamp: CalculationStamp = EMPTY_STAMP;
let latchToken = 0;
let requestTokens = 0;

export function cacheEpoch(): number {
  return epoch;
}

export function scopeKey(factoryId: string, cacheKey: string, isDspc: boolean): string {
  return JSON.stringify([epoch, factoryId, cacheKey, isDspc]);
}

export function readCachedHistory(key: string): CachedMachineHistory | undefined {
  return cache.get(key);
}

/** Writes move the entry to the newest place; the least recently written falls out past 40. */
export function writeCachedHistory(key: string, change: Partial<CachedMachineHistory>): void {
  const entry: CachedMachineHistory = {
    history: null,
    breakdown: null,
    faults: null,
    ledger: null,
    breakdownError: null,
    historyBasis: null,
    ...cache.get(key),
    ...change,
  };
  cache.delete(key);
  cache.set(key, entry);
  while (cache.size > HISTORY_CACHE_LIMIT) cache.delete(cache.keys().next().value as string);
  historyCacheChanged();
}

/**
 * One read per key for every reader that may join it; a reader never joins its own read twice
 * (it asked again because it wants a fresh answer).
 */
export function sharedRequest<T>(
  key: string,
  reader: object,
  read: () => Promise<T>,
  mayJoin: (token: number) => boolean = () => true,
): { promise: Promise<T>; token: number } {
  const fullKey = `${epoch}|${key}`;
  const held = requests.get(fullKey);
  if (held && held.joinable && !held.readers.has(reader) && mayJoin(held.token)) {
    held.readers.add(reader);
    return { promise: held.promise as Promise<T>, token: held.token };
  }
  const token = ++requestTokens;
  const promise = read();
  const entry: SharedRequest = { promise, token, readers: new Set([reader]), joinable: true };
  requests.delete(fullKey);
  requests.set(fullKey, entry);
  while (requests.size > SHARED_REQUEST_LIMIT)
    requests.delete(requests.keys().next().value as string);
  const settle = () => {
    entry.joinable = false;
    if (requests.get(fullKey) === entry) requests.delete(fullKey);
  };
  promise.then(settle, settle);
  return { promise, token };
}

/** One timer per scope and due second, however many instances plan it. */
export function sharedTimer(key: string, dueMs: number, run: () => void): void {
  const timerKey = `${key}|${Math.ceil(dueMs / 1000)}`;
  if (timers.has(timerKey)) return;
  timers.set(
    timerKey,
    setTimeout(
      () => {
        timers.delete(timerKey);
        run();
      },
      Math.max(0, dueMs - Date.now()),
    ),
  );
}

export function cancelSharedTimers(keyPrefix: string): void {
  for (const [key, timer] of timers) {
    if (!key.startsWith(`${keyPrefix}|`)) continue;
    clearTimeout(timer);
    timers.delete(key);
  }
}

/** Per-scope bookkeeping every instance of one window shares; as many as shared requests. */
export function sharedScopeState<T>(key: string, make: () => T): T {
  let state = scopeStates.get(key) as T | undefined;
  if (state === undefined) {
    state = make();
    scopeStates.set(key, state);
    while (scopeStates.size > SHARED_REQUEST_LIMIT)
      scopeStates.delete(scopeStates.keys().next().value as string);
  }
  return state;
}

export function clearHistoryCaches(): void {
  cache.clear();
  scopeStates.clear();
  requests.clear();
  for (const timer of timers.values()) clearTimeout(timer);
  timers.clear();
  epoch += 1;
  newestStamp = EMPTY_STAMP;
  latchToken = 0;
  historyCacheChanged();
}

export function newestCalculationStamp(): CalculationStamp {
  return newestStamp;
}

export type BreakdownVerdict = "failed" | "shown";

/**
 * Whether a breakdown answer may be shown: it must echo the window asked for and not carry a
 * calculation older than the one adopted. Adopting a new calculation empties every window held,
 * since their figures were made by the old one.
 */
export function acceptBreakdown(
  answer: StopBreakdown,
  asked: { startMs: number; endMs: number; token: number },
): BreakdownVerdict {
  const matches = answerMatchesRequest({
    requestedStartMs: asked.startMs,
    requestedEndMs: asked.endMs,
    answerRequestedStartMs: answer.requestedStartMs,
    answerRequestedEndMs: answer.requestedEndMs,
  });
  if (!matches) return "failed";
  const response = calculationStamp(answer);
  const decision = latchDecision({
    requestToken: asked.token,
    latchToken,
    response,
    active: newestStamp,
  });
  if (decision === "reject") return "failed";
  if (decision === "adopt") {
    cache.clear();
    newestStamp = response;
    latchToken = asked.token;
  }
  return "shown";
}

/** A window's figures are due again when a newer calculation came in, or by age. */
export function revalidationDue(input: {
  live: boolean;
  stampAtMs: number | null;
  nowMs: number;
  lastAnswer: StopBreakdown | null;
}): boolean {
  if (input.lastAnswer) {
    const seen = calculationStamp(input.lastAnswer);
    const versionsDiffer =
      newestStamp.calculationVersion !== "" &&
      seen.calculationVersion !== "" &&
      newestStamp.calculationVersion !== seen.calculationVersion;
    const schemasDiffer =
      newestStamp.evidenceSchema !== null &&
      seen.evidenceSchema !== null &&
      newestStamp.evidenceSchema !== seen.evidenceSchema;
    if (!isEmptyStamp(newestStamp) && (versionsDiffer || schemasDiffer)) return true;
  }
  if (input.stampAtMs === null) return true;
  const ageMs = input.live ? LIVE_REVALIDATE_MS : FINISHED_REVALIDATE_MS;
  return input.nowMs - input.stampAtMs >= ageMs;
}

export type HistoryReadKind =
  | { kind: "whole"; fromMs: number }
  | { kind: "tail"; fromMs: number }
  | { kind: "sweep"; fromMs: number; hours: number };

export interface HistoryPlanFacts {
  startMs: number;
  endMs: number;
  live: boolean;
  nowMs: number;
  cached: readonly HistoryPoint[] | null;
  basis: HistoryBasis | null;
  /** Every gateway of the window reports its late data as current. */
  lateDataCurrent: boolean;
  marks: string;
  edits: string;
}

/**
 * A live window is read as a short tail while its held points are trusted, and swept back over
 * the hours where late data may still land once the server has caught up; anything it cannot
 * vouch for is read whole.
 */
export function planHistoryRead(facts: HistoryPlanFacts): HistoryReadKind {
  const whole = { kind: "whole", fromMs: facts.startMs } as const;
  const { basis, cached } = facts;
  if (!facts.live || !cached || cached.length === 0 || !basis) return whole;
  const heldThrough = Math.min(
    facts.endMs,
    Math.max(cached[cached.length - 1].ts, basis.readThroughMs ?? Number.NEGATIVE_INFINITY),
  );
  if (heldThrough <= facts.startMs) return whole;
  const tailFrom = Math.max(facts.startMs, heldThrough - TAIL_OVERLAP_MS);
  const settledMs = Math.min(basis.serverSeenMs ?? basis.toMs, basis.toMs) - LATE_DATA_HOLD_MS;
  const sweepFrom = holdBackStart(Math.min(settledMs, tailFrom), facts.endMs, facts.startMs);
  const hours = historyHours(sweepFrom, facts.endMs);
  const refusedAlike = basis.refusedHours === hours && basis.refusedEdits === facts.edits;
  if (facts.nowMs - basis.triedAtMs < SWEEP_RETRY_MS || refusedAlike)
    return { kind: "tail", fromMs: tailFrom };
  if (basis.serverSeenMs === null || !facts.lateDataCurrent || facts.marks !== basis.marks)
    return whole;
  return { kind: "sweep", fromMs: sweepFrom, hours };
}

/** What the held history becomes with an answer; an older serial never overwrites a newer. */
export function appliedHistory(
  cached: readonly HistoryPoint[] | null,
  heldSerial: number | null,
  read: HistoryReadKind,
  answerSerial: number,
  answer: readonly HistoryPoint[],
): HistoryPoint[] {
  if (read.kind === "tail") return mergeHistoryPoints(cached ?? [], answer, read.fromMs);
  if (heldSerial !== null && answerSerial < heldSerial && cached) return [...cached];
  if (read.kind === "sweep") return mergeHistoryPoints(cached ?? [], answer, read.fromMs);
  return [...answer];
}

/** The earliest clock the window's gateways have reached, or null while one has none. */
export function readThroughOf(
  gatewayClockMs: readonly (number | undefined)[],
  endMs: number,
): number | null {
  if (gatewayClockMs.length === 0) return null;
  if (gatewayClockMs.some((ms) => ms === undefined || !(ms > 0))) return null;
  return Math.min(endMs, ...(gatewayClockMs as number[]));
}
