// The recorder's account of one machine window: stops by reason, rolls, offline periods, absence.
import { parseWorkerAbsence, type WorkerAbsence } from "../fleet/workerAbsence";
import { parsePanelOffline, type PanelOfflineReport } from "../production/panelOffline";
import type { BreakdownRoll } from "../production/rollEvents";
import { parseSpan } from "../production/timeSpans";
import { endpointUrl } from "../runtime/cloudConfig";
import { authorizedFetch } from "../runtime/httpClient";
import { isRecord } from "../runtime/records";
import {
  finiteAtLeastZero,
  parseStopEvidence,
  reasonCodesOf,
  safeCount,
  textOf,
  type StopEvidence,
} from "./stopEvidence";

export interface StopRange {
  startMs: number;
  endMs: number;
  open: boolean;
  startKind?: string;
  endKind?: string;
  continuation?: true;
  qualification?: "real" | "flicker" | "unknown";
  blip?: true;
  durationUnknown?: true;
  durationMs?: number;
  startAtReconnect?: true;
  endAtDisconnect?: true;
}

export interface StopBucket {
  reason: string;
  count: number | null;
  totalMs: number | null;
  knownTotalMs: number | null;
  ranges: StopRange[];
}

export interface OfflinePeriod {
  startMs: number;
  endMs: number;
  startIsApproximate: boolean;
  endAtWindowBoundary: boolean;
}

export interface StopBreakdown {
  exact: boolean;
  faultPolicyVersion?: 1 | 2;
  faultPolicyMixed: boolean;
  calculationVersion: string;
  sourceRevision: string;
  totalStops: number | null;
  totalStopMs: number | null;
  exactStopMs: number | null;
  buckets: StopBucket[];
  rolls: BreakdownRoll[];
  rollDetailComplete: boolean | null;
  rollsFromPanelRecords: boolean;
  interruptions: string[];
  offlinePeriods: OfflinePeriod[];
  offlinePeriodsTruncated: boolean;
  panelOffline: PanelOfflineReport | null;
  stopFiguresUnavailable: string | null;
  evidence: StopEvidence;
  requestedStartMs: number | null;
  requestedEndMs: number | null;
  measuredThroughMs: number | null;
  workerAbsence: WorkerAbsence | null;
}

export const RECORDER_HISTORY_INCOMPLETE = "RECORDER_HISTORY_INCOMPLETE";
export const RECORDER_HISTORY_INCOMPLETE_TEXT =
  "Detailed machine records are missing for this period.";

export class StopBreakdownError extends Error {
  constructor(
    message: string,
    readonly code?: string,
  ) {
    super(message);
    this.name = "StopBreakdownError";
  }
}

const RANGE_START_KINDS = ["observed", "carried", "disappeared"];
const RANGE_END_KINDS = ["resolved", "open", "disconnected", "coverage_boundary", "carried"];
const QUALIFICATIONS = ["real", "flicker", "unknown"] as const;

function numberOrZero(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

function parseRange(raw: Record<string, unknown>): StopRange {
  const range: StopRange = {
    startMs: numberOrZero(raw.start_ms),
    endMs: numberOrZero(raw.end_ms),
    open: raw.open === true,
  };
  if (typeof raw.start_kind === "string" && RANGE_START_KINDS.includes(raw.start_kind))
    range.startKind = raw.start_kind;
  if (typeof raw.end_kind === "string" && RANGE_END_KINDS.includes(raw.end_kind))
    range.endKind = raw.end_kind;
  if (raw.continuation === true) range.continuation = true;
  const qualification = QUALIFICATIONS.find((value) => value === raw.qualification);
  if (qualification) range.qualification = qualification;
  if (raw.blip === true) range.blip = true;
  if (raw.duration_unknown === true) range.durationUnknown = true;
  const duration = finiteAtLeastZero(raw.duration_ms);
  if (duration !== null) range.durationMs = duration;
  if (raw.start_at_reconnect === true) range.startAtReconnect = true;
  if (raw.end_at_disconnect === true) range.endAtDisconnect = true;
  return range;
}

function parseBucket(raw: Record<string, unknown>): StopBucket {
  const totalMs = raw.duration_unknown === true ? null : finiteAtLeastZero(raw.total_ms);
  return {
    reason: textOf(raw.reason),
    count: safeCount(raw.count),
    totalMs,
    knownTotalMs: finiteAtLeastZero(raw.known_total_ms) ?? totalMs,
    ranges: (Array.isArray(raw.ranges) ? raw.ranges : []).filter(isRecord).map(parseRange),
  };
}

function parseRoll(
  raw: Record<string, unknown>,
  rollEvidence: Record<string, unknown>,
): BreakdownRoll {
  const status =
    raw.status === "in_progress" || raw.status === "incomplete" ? raw.status : "completed";
  const durationUnknown = raw.duration_unknown === true;
  const roll: BreakdownRoll = {
    startMs: finiteAtLeastZero(raw.start_ms),
    completedMs: raw.completed_ms as number,
    clearedMs: finiteAtLeastZero(raw.cleared_ms),
    setValue: finiteAtLeastZero(raw.set_value),
    counterBefore: finiteAtLeastZero(raw.counter_before),
    pct: finiteAtLeastZero(raw.pct),
    durationMs: durationUnknown ? null : finiteAtLeastZero(raw.duration_ms),
    status,
  };
  if (durationUnknown) roll.durationUnknown = true;
  if (status === "in_progress") {
    roll.inProgressKnown =
      rollEvidence.in_progress_known === true ||
      (rollEvidence.from_panel_records === true &&
        rollEvidence.in_progress_known_from_panel_records === true);
  }
  if (raw.start_kind === "carried") roll.carriedIn = true;
  if (raw.end_kind === "carried" && rollEvidence.in_progress_known === true) roll.carriedOut = true;
  return roll;
}

function parseOfflinePeriod(raw: Record<string, unknown>): OfflinePeriod | null {
  const span = parseSpan(raw);
  if (!span) return null;
  return {
    ...span,
    startIsApproximate: raw.start_is_approximate === true,
    endAtWindowBoundary: raw.end_at_window_boundary === true,
  };
}

const UNAVAILABLE_SENTENCES: [string, string][] = [
  [
    "contradicted",
    "The machine's records and minute readings disagree for this period. Full stopped time is unavailable; other figures remain available.",
  ],
  [
    "recorder_query_incomplete",
    "Some machine records could not be checked for this period. Available stops are shown; full stopped time is unknown.",
  ],
  [
    "uncovered_gap",
    "Some machine records are missing for this period. Available stops are shown; full stopped time is unknown.",
  ],
  [
    "source_expired",
    "Some machine records for this period are no longer available. Full stopped time is unknown.",
  ],
  [
    "recorder_pending",
    "Some machine records are still arriving. Available stops are shown; full stopped time is not ready yet.",
  ],
  [
    "recorder_missing",
    "Some machine records are missing for this period. Available stops are shown; full stopped time is unknown.",
  ],
];
const UNAVAILABLE_FALLBACK =
  "Full stopped time is unavailable for this period. Available stop records are shown where possible.";

/** Null when full stopped time can be shown, else the sentence shown in its place. */
export function stopFiguresUnavailableText(answer: unknown): string | null {
  const evidence = isRecord(answer) && isRecord(answer.evidence) ? answer.evidence : {};
  const figure = evidence.stop_ms;
  if (!isRecord(figure)) return null;
  const codes = reasonCodesOf(figure);
  const unavailable =
    figure.quality === "unavailable" ||
    (figure.total_ms === undefined && codes.includes("recorder_query_incomplete"));
  if (!unavailable) return null;
  return UNAVAILABLE_SENTENCES.find(([code]) => codes.includes(code))?.[1] ?? UNAVAILABLE_FALLBACK;
}

export function parseStopBreakdown(answer: unknown): StopBreakdown {
  const body = isRecord(answer) ? answer : {};
  const evidence = isRecord(body.evidence) ? body.evidence : {};
  const window = isRecord(evidence.window) ? evidence.window : {};
  const rollEvidence = isRecord(evidence.rolls) ? evidence.rolls : {};
  const exact = body.exact === true;
  const policy = body.fault_policy_version;
  const rollDetailComplete =
    typeof rollEvidence.detail_complete === "boolean"
      ? rollEvidence.detail_complete
      : typeof rollEvidence.in_progress_known === "boolean"
        ? rollEvidence.in_progress_known
        : exact
          ? true
          : null;
  const rolls = (Array.isArray(body.rolls) ? body.rolls : [])
    .filter(
      (roll): roll is Record<string, unknown> =>
        isRecord(roll) &&
        typeof roll.completed_ms === "number" &&
        Number.isFinite(roll.completed_ms) &&
        roll.completed_ms > 0,
    )
    .map((roll) => parseRoll(roll, rollEvidence))
    .sort((a, b) => a.completedMs - b.completedMs);
  return {
    exact,
    ...(policy === 1 || policy === 2 ? { faultPolicyVersion: policy } : {}),
    faultPolicyMixed: body.fault_policy_version_mixed === true,
    calculationVersion: textOf(body.calculation_version),
    sourceRevision: textOf(body.source_revision),
    totalStops: safeCount(body.total_stops),
    totalStopMs: body.duration_unknown === true ? null : finiteAtLeastZero(body.total_stop_ms),
    exactStopMs: finiteAtLeastZero(body.stop_ms),
    buckets: (Array.isArray(body.buckets) ? body.buckets : []).filter(isRecord).map(parseBucket),
    rolls,
    rollDetailComplete,
    rollsFromPanelRecords: rollEvidence.from_panel_records === true,
    interruptions: (Array.isArray(body.interruptions) ? body.interruptions : []).map((item) =>
      String(item),
    ),
    offlinePeriods: (Array.isArray(body.offline_periods) ? body.offline_periods : [])
      .filter(isRecord)
      .map(parseOfflinePeriod)
      .filter((period): period is OfflinePeriod => period !== null),
    offlinePeriodsTruncated: body.offline_periods_truncated === true,
    panelOffline: parsePanelOffline(body.panel_offline),
    stopFiguresUnavailable: stopFiguresUnavailableText(body),
    evidence: parseStopEvidence(body),
    requestedStartMs: finiteAtLeastZero(window.requested_start_ms),
    requestedEndMs: finiteAtLeastZero(window.requested_end_ms),
    measuredThroughMs: finiteAtLeastZero(window.effective_end_ms),
    workerAbsence: parseWorkerAbsence(body.worker_absence),
  };
}

/** Before the first answer and after a failure. */
export function emptyStopBreakdown(): StopBreakdown {
  return parseStopBreakdown({});
}

export function rollDetailUsable(breakdown: StopBreakdown): boolean {
  return (
    breakdown.rolls.length > 0 ||
    breakdown.rollDetailComplete === true ||
    (breakdown.rollDetailComplete === null && breakdown.exact)
  );
}

export interface StopBreakdownRequest {
  gatewayUid: string;
  nodeId: string;
  startMs: number;
  endMs: number;
  isDspc?: boolean;
  machineId?: string;
}

export async function fetchStopBreakdown(request: StopBreakdownRequest): Promise<StopBreakdown> {
  const params = new URLSearchParams([
    ["gateway_uid", request.gatewayUid],
    ["slave_uid", request.nodeId],
    ["start_ms", String(Math.floor(request.startMs))],
    ["end_ms", String(Math.floor(request.endMs))],
  ]);
  if (request.isDspc) params.set("is_dspc", "1");
  if (request.machineId) params.set("machine_id", request.machineId);
  const response = await authorizedFetch(
    `${endpointUrl("getMachineStopBreakdown")}?${params.toString()}`,
    { method: "GET" },
  );
  const text = await response.text();
  if (!response.ok) {
    let body: unknown = null;
    try {
      body = JSON.parse(text);
    } catch {
      body = null;
    }
    if (response.status === 409 && isRecord(body) && body.code === RECORDER_HISTORY_INCOMPLETE) {
      const message =
        typeof body.error === "string" && body.error !== ""
          ? body.error
          : RECORDER_HISTORY_INCOMPLETE_TEXT;
      throw new StopBreakdownError(message, RECORDER_HISTORY_INCOMPLETE);
    }
    throw new StopBreakdownError(`getMachineStopBreakdown failed (${response.status})`);
  }
  return parseStopBreakdown(JSON.parse(text) as unknown);
}
