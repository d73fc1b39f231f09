// Time rules of the live feed: the server clock limit and its warning, the
// per-gateway feed lag with its stored memory, the times given to readings, and
// whether an offline machine is confirmed by the cloud's own revisions.
import { isRecord } from "../runtime/records";
import { readStoredJson, writeStoredJson } from "../runtime/storage";
import { toEpochMs } from "../runtime/time";
import type { LiveMachine } from "./liveMachine";
import { lastHeardMs, STATUS_THRESHOLDS } from "./status";

export const SERVER_CLOCK_LIMIT_MS = 600_000;
export const MAX_FEED_LAG_MS = 45_000;
export const GATEWAY_LAG_STORE_KEY = "zuvo-app-gateway-lag:v1";
const LAG_MAX_AGE_MS = 604_800_000;
const LAG_MAX_GATEWAYS = 200;

export interface ServerClock {
  offsetMs: number;
  known: boolean;
  wrongByMs: number | null;
  measurement: { offsetMs: number; clientMs: number; monotonicMs: number } | null;
}

export const INITIAL_SERVER_CLOCK: ServerClock = {
  offsetMs: 0,
  known: false,
  wrongByMs: null,
  measurement: null,
};

export function isTrustedOffset(value: unknown): value is number {
  return (
    typeof value === "number" && Number.isFinite(value) && Math.abs(value) <= SERVER_CLOCK_LIMIT_MS
  );
}

/** The next clock state for one value of the server offset. */
export function nextServerClock(
  previous: ServerClock,
  previousValue: unknown,
  seenBefore: boolean,
  value: unknown,
  clientMs: number,
  monotonicMs: number,
): ServerClock {
  const changed = seenBefore && !Object.is(previousValue, value);
  const trusted = isTrustedOffset(value);
  const finite = typeof value === "number" && Number.isFinite(value);
  let measurement = previous.measurement;
  if (changed || !trusted)
    measurement = changed && trusted ? { offsetMs: value, clientMs, monotonicMs } : null;
  return {
    offsetMs: trusted ? value : 0,
    known: trusted || !finite,
    wrongByMs: finite && !trusted ? value : null,
    measurement,
  };
}

export function formatDurationCompact(ms: number): string {
  if (ms === 0) return "0m";
  const minutes = Math.max(1, Math.round(Math.abs(ms) / 60_000));
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  if (hours === 0) return `${rest}m`;
  return rest === 0 ? `${hours}h` : `${hours}h ${rest}m`;
}

export function clockWarningText(wrongByMs: number | null | undefined): string | null {
  if (typeof wrongByMs !== "number" || !Number.isFinite(wrongByMs)) return null;
  const direction = wrongByMs < 0 ? "ahead of the real time" : "behind the real time";
  return (
    `This computer's clock is about ${formatDurationCompact(wrongByMs)} ${direction} — times and machine states ` +
    "on this screen may be wrong. Fix the date and time in this computer's own settings."
  );
}

const clampLag = (ms: number) => Math.min(MAX_FEED_LAG_MS, Math.max(0, ms));

/** One per gateway feed listener; the estimate only ever shrinks towards the true lag. */
export function createLagEstimator(
  initialMs: number,
  store?: (estimateMs: number) => void,
): (feedTimeMs: number, serverNowMs: number) => number {
  let estimate = initialMs > 0 ? clampLag(initialMs) : 0;
  let set = initialMs > 0;
  let lastStored = estimate;
  let firstCall = true;
  let previousFeedTime = 0;
  return (feedTimeMs, serverNowMs) => {
    // The very first value may be a cached old one and would overstate the lag.
    const sample =
      !firstCall && feedTimeMs > 0 && feedTimeMs !== previousFeedTime && !Number.isNaN(serverNowMs);
    firstCall = false;
    if (sample) {
      const measured = clampLag(serverNowMs - feedTimeMs);
      estimate = set ? Math.min(estimate, measured) : measured;
      set = true;
    }
    if (feedTimeMs > 0) previousFeedTime = feedTimeMs;
    if (estimate !== lastStored) {
      lastStored = estimate;
      store?.(estimate);
    }
    return estimate;
  };
}

interface StoredLag {
  ms: number;
  at: number;
}

function readLagStore(): Record<string, unknown> {
  return readStoredJson<Record<string, unknown>>(GATEWAY_LAG_STORE_KEY, {}, { accept: isRecord });
}

function usableLag(entry: unknown, nowMs: number): entry is StoredLag {
  if (!isRecord(entry)) return false;
  const { ms, at } = entry;
  return (
    typeof ms === "number" &&
    ms > 0 &&
    typeof at === "number" &&
    at > 0 &&
    nowMs - at <= LAG_MAX_AGE_MS
  );
}

export function readStoredLag(gatewayUid: string | undefined, nowMs: number): number {
  if (!gatewayUid) return 0;
  const entry = readLagStore()[gatewayUid];
  return usableLag(entry, nowMs) ? entry.ms : 0;
}

export function storeLag(gatewayUid: string | undefined, valueMs: number, nowMs: number): void {
  if (!gatewayUid || !(valueMs > 0)) return;
  const entries = Object.entries({
    ...readLagStore(),
    [gatewayUid]: { ms: Math.round(valueMs), at: nowMs },
  })
    .filter((pair): pair is [string, StoredLag] => {
      const at = isRecord(pair[1]) ? pair[1].at : undefined;
      return typeof at === "number" && at > 0 && nowMs - at <= LAG_MAX_AGE_MS;
    })
    .sort((a, b) => b[1].at - a[1].at)
    .slice(0, LAG_MAX_GATEWAYS);
  writeStoredJson(GATEWAY_LAG_STORE_KEY, Object.fromEntries(entries));
}

export function feedLag(lagField: unknown, estimateMs: number): number {
  if (typeof lagField === "number" && lagField >= 0) return Math.min(lagField, MAX_FEED_LAG_MS);
  return estimateMs > 0 ? estimateMs : 0;
}

export function feedEntryTime(feedTimeMs: number, lagMs: number, serverNowMs: number): number {
  if (!(feedTimeMs > 0)) return 0;
  const entry = feedTimeMs + Math.max(0, lagMs);
  return Number.isNaN(serverNowMs) ? entry : Math.min(entry, serverNowMs);
}

export function processedTimeCap(gatewayTs: unknown, processedAt: unknown): number {
  const gateway =
    typeof gatewayTs === "number" && Number.isFinite(gatewayTs) && gatewayTs > 0
      ? toEpochMs(gatewayTs)
      : 0;
  let processed = 0;
  if (typeof processedAt === "number" && Number.isFinite(processedAt) && processedAt > 0)
    processed = toEpochMs(processedAt);
  else if (typeof processedAt === "string") processed = Date.parse(processedAt) || 0;
  if (!gateway || !(processed > 0)) return 0;
  return Math.min(processed, gateway + MAX_FEED_LAG_MS);
}

export function recordSeenTime(
  dataTimeMs: number,
  gatewayTsMs: number,
  capMs: number,
  online: boolean,
): number {
  const usable =
    online && capMs > 0 && dataTimeMs > 0 && gatewayTsMs - dataTimeMs <= MAX_FEED_LAG_MS;
  return usable ? capMs : dataTimeMs;
}

export interface IngestAnswer {
  askedAtMs: number;
  cloudRevision: number | null;
  cloudRecordRevision: number | null;
}

/** The gateway whose feed shows the machine: the relaying one while shown from a relay. */
export function reportingGatewayOf(machine: LiveMachine): string {
  return machine.carriedLive === true && machine.carried
    ? machine.carried.helperUid
    : machine.gatewayUid;
}

const offlineSinceMs = (machine: LiveMachine) =>
  lastHeardMs(machine) + STATUS_THRESHOLDS.OFFLINE_SECS * 1000;

function offlineByOwnReport(machine: LiveMachine): boolean {
  return machine.disabled === true || machine.online !== true || lastHeardMs(machine) === 0;
}

export function needsIngestCheck(machine: LiveMachine, answer: IngestAnswer | undefined): boolean {
  return !answer || answer.askedAtMs < offlineSinceMs(machine);
}

export function isOfflineConfirmed(
  machine: LiveMachine,
  answer: IngestAnswer | undefined,
): boolean {
  const revision = machine.ingestRevision;
  if (offlineByOwnReport(machine) || typeof revision !== "number") return true;
  if (!answer || needsIngestCheck(machine, answer)) return false;
  if (answer.cloudRevision === null) return true;
  const target =
    machine.ingestRevisionFromRecord === true && answer.cloudRecordRevision !== null
      ? Math.max(answer.cloudRevision, answer.cloudRecordRevision)
      : answer.cloudRevision;
  return revision >= target;
}
