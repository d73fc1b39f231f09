// Operator presence from the live record and the cloud's recorded "No Worker" episodes.
import { isRecord } from "../runtime/records";
import { alignDurationToShownSeconds } from "./faultIntervals";
import type { LiveMachine } from "./liveMachine";

export type OperatorPresence = "present" | "absent" | "unknown";

function isOperatorId(value: unknown): value is number {
  return typeof value === "number" && Number.isInteger(value) && value >= 0 && value <= 9999;
}

export function operatorPresence(
  machine: Pick<LiveMachine, "operatorId" | "liveOperatorIdKnown">,
  connected: boolean,
): OperatorPresence {
  if (!connected || machine.liveOperatorIdKnown !== true || !isOperatorId(machine.operatorId))
    return "unknown";
  return machine.operatorId === 0 ? "absent" : "present";
}

/** An id the panel vouches for; a bare 0 is only trusted with a known flag of exactly true. */
export function liveOperatorIdOf(
  id: unknown,
  known: unknown,
): { operatorId: number; liveOperatorIdKnown: true } | null {
  if (!isOperatorId(id) || known === false || (id === 0 && known !== true)) return null;
  return { operatorId: id, liveOperatorIdKnown: true };
}

export const ABSENCE_BOUNDARY_KINDS = [
  "worker_signed_out",
  "worker_signed_in",
  "machine_disconnected",
  "observed_absent",
  "found_present_on_reconnect",
  "window_boundary",
  "open",
] as const;
export type AbsenceBoundaryKind = (typeof ABSENCE_BOUNDARY_KINDS)[number];

export interface AbsenceRange {
  episodeId: string;
  segmentId: string;
  machineId: string;
  chapterId: string;
  originalStartMs: number;
  startMs: number;
  endMs: number;
  originalEndMs: number | null;
  startBoundaryKind: AbsenceBoundaryKind;
  endBoundaryKind: AbsenceBoundaryKind;
  startLabel: string;
  endLabel: string;
  outgoingWorkerId: number | null;
  incomingWorkerId: number | null;
  outgoingWorkerName?: string;
  incomingWorkerName?: string;
  open: boolean;
  carriedIn: boolean;
  continuation: boolean;
  unknownStart: boolean;
  disconnectDurationUnknown: boolean;
  durationEvidence: Record<string, unknown>;
}

export interface WorkerAbsence {
  version: 1;
  state: OperatorPresence;
  coverage: { status: "complete" | "partial" | "unavailable"; reasonCodes: string[] };
  countEvidence: Record<string, unknown>;
  durationEvidence: Record<string, unknown>;
  windowStartMs: number;
  windowEndMs: number;
  asOfMs: number;
  carriedInCount: number;
  unknownStartCount: number;
  ranges: AbsenceRange[];
}

function whole(value: unknown, min: number): number | undefined {
  return typeof value === "number" && Number.isSafeInteger(value) && value >= min
    ? value
    : undefined;
}

function text(value: unknown): string | undefined {
  return typeof value === "string" && value !== "" ? value : undefined;
}

function boundary(value: unknown): AbsenceBoundaryKind | undefined {
  return ABSENCE_BOUNDARY_KINDS.find((kind) => kind === value);
}

function nullableWorker(value: unknown): number | null | undefined {
  return value === null ? null : isOperatorId(value) ? value : undefined;
}

/** One range, or null when any field breaks its rule. */
export function parseAbsenceRange(raw: unknown): AbsenceRange | null {
  if (!isRecord(raw)) return null;
  const episodeId = text(raw.episode_id);
  const segmentId = text(raw.segment_id);
  const machineId = text(raw.machine_id);
  const chapterId = text(raw.chapter_id);
  const originalStartMs = whole(raw.original_start_ms, 1);
  const startMs = whole(raw.start_ms, 1);
  const endMs = whole(raw.end_ms, 0);
  const originalEndMs = raw.original_end_ms === null ? null : whole(raw.original_end_ms, 0);
  const startBoundaryKind = boundary(raw.start_boundary_kind);
  const endBoundaryKind = boundary(raw.end_boundary_kind);
  const startLabel = text(raw.start_label);
  const endLabel = text(raw.end_label);
  const outgoingWorkerId = nullableWorker(raw.outgoing_worker_id);
  const incomingWorkerId = nullableWorker(raw.incoming_worker_id);
  const names = [raw.outgoing_worker_name, raw.incoming_worker_name];
  if (
    episodeId === undefined ||
    segmentId === undefined ||
    machineId === undefined ||
    chapterId === undefined ||
    originalStartMs === undefined ||
    startMs === undefined ||
    endMs === undefined ||
    endMs < startMs ||
    originalEndMs === undefined ||
    startBoundaryKind === undefined ||
    endBoundaryKind === undefined ||
    startLabel === undefined ||
    endLabel === undefined ||
    outgoingWorkerId === undefined ||
    incomingWorkerId === undefined ||
    names.some((name) => name !== undefined && text(name) === undefined) ||
    (raw.duration_evidence !== undefined && !isRecord(raw.duration_evidence))
  ) {
    return null;
  }
  return {
    episodeId,
    segmentId,
    machineId,
    chapterId,
    originalStartMs,
    startMs,
    endMs,
    originalEndMs,
    startBoundaryKind,
    endBoundaryKind,
    startLabel,
    endLabel,
    outgoingWorkerId,
    incomingWorkerId,
    ...(text(raw.outgoing_worker_name)
      ? { outgoingWorkerName: raw.outgoing_worker_name as string }
      : {}),
    ...(text(raw.incoming_worker_name)
      ? { incomingWorkerName: raw.incoming_worker_name as string }
      : {}),
    open: raw.open === true,
    carriedIn: raw.carried_in === true,
    continuation: raw.continuation === true,
    unknownStart: raw.unknown_start === true,
    disconnectDurationUnknown: raw.disconnect_duration_unknown === true,
    durationEvidence: isRecord(raw.duration_evidence) ? raw.duration_evidence : {},
  };
}

const PRESENCE_STATES: readonly OperatorPresence[] = ["present", "absent", "unknown"];
const COVERAGE_STATUSES = ["complete", "partial", "unavailable"] as const;

/** The version 1 block, or null when any part of it, one range included, is malformed. */
export function parseWorkerAbsence(raw: unknown): WorkerAbsence | null {
  if (!isRecord(raw) || raw.version !== 1) return null;
  const state = PRESENCE_STATES.find((value) => value === raw.state);
  const coverage = raw.coverage;
  const status = isRecord(coverage)
    ? COVERAGE_STATUSES.find((value) => value === coverage.status)
    : undefined;
  const reasonCodes = isRecord(coverage) ? coverage.reason_codes : undefined;
  const windowStartMs = whole(raw.window_start_ms, 1);
  const windowEndMs = whole(raw.window_end_ms, 1);
  const asOfMs = whole(raw.as_of_ms, 1);
  const carriedInCount = whole(raw.carried_in_count, 0);
  const unknownStartCount = whole(raw.unknown_start_count, 0);
  if (
    state === undefined ||
    status === undefined ||
    !Array.isArray(reasonCodes) ||
    !reasonCodes.every((code) => typeof code === "string") ||
    !isRecord(raw.count_evidence) ||
    !isRecord(raw.duration_evidence) ||
    windowStartMs === undefined ||
    windowEndMs === undefined ||
    windowEndMs < windowStartMs ||
    asOfMs === undefined ||
    carriedInCount === undefined ||
    unknownStartCount === undefined ||
    !Array.isArray(raw.ranges)
  ) {
    return null;
  }
  const ranges = raw.ranges.map(parseAbsenceRange);
  if (ranges.some((range) => range === null)) return null;
  return {
    version: 1,
    state,
    coverage: { status, reasonCodes: reasonCodes as string[] },
    countEvidence: raw.count_evidence,
    durationEvidence: raw.duration_evidence,
    windowStartMs,
    windowEndMs,
    asOfMs,
    carriedInCount,
    unknownStartCount,
    ranges: ranges as AbsenceRange[],
  };
}

export function absenceCountEvidence(absence: WorkerAbsence | null): number | null {
  return absence ? (whole(absence.countEvidence.value, 0) ?? null) : null;
}

export function absenceEpisodeCount(absence: WorkerAbsence | null): number | null {
  if (!absence) return null;
  if (absence.ranges.length > 0)
    return new Set(absence.ranges.map((range) => range.episodeId)).size;
  return absenceCountEvidence(absence);
}

export interface AbsenceSummary {
  count: number | null;
  countIsLowerBound: boolean;
  state: OperatorPresence;
  pendingOccurrence: boolean;
  pendingClosureSegmentId: string | null;
}

const PRESENT_END_KINDS: ReadonlySet<AbsenceBoundaryKind> = new Set([
  "worker_signed_in",
  "found_present_on_reconnect",
]);

export function workerAbsenceSummary(
  absence: WorkerAbsence | null,
  livePresence: OperatorPresence,
  asOfMs: number | null = null,
): AbsenceSummary {
  const ranges = absence?.ranges ?? [];
  const openEpisode = ranges
    .filter((range) => range.open)
    .reduce<AbsenceRange | null>(
      (latest, range) => (!latest || range.startMs > latest.startMs ? range : latest),
      null,
    );
  const cloudSawPresent =
    asOfMs !== null &&
    ranges.some(
      (range) =>
        !range.open && range.endMs >= asOfMs && PRESENT_END_KINDS.has(range.endBoundaryKind),
    );
  const presence = cloudSawPresent ? "present" : livePresence;
  return {
    count: absenceEpisodeCount(absence),
    countIsLowerBound: absence !== null && absence.coverage.status !== "complete",
    state: openEpisode ? "absent" : presence,
    pendingOccurrence: presence === "absent" && !openEpisode,
    pendingClosureSegmentId:
      openEpisode && livePresence === "present" ? openEpisode.segmentId : null,
  };
}

export interface AbsenceRow {
  episodeId: string;
  segmentId: string;
  startLabel: string;
  endLabel: string;
  startMs: number;
  endMs: number;
  duration: string;
  compactDuration: string;
  startBoundaryKind: AbsenceBoundaryKind;
  endBoundaryKind: AbsenceBoundaryKind;
  continuation: boolean;
  carriedIn: boolean;
  carriedOut: boolean;
  unknownStart: boolean;
  /** Some of the absence was not measured: its full length is not known. */
  unknownDuration: boolean;
  open: boolean;
  startShown: boolean;
}

const WINDOW_OVER_AFTER_MS = 300_000;

/** "45 sec", "20 min", "3 min 5 sec", "2 hr 10 min". */
export function absenceDurationText(ms: number): string {
  const seconds = Math.round(ms / 1_000);
  if (seconds < 60) return `${seconds} sec`;
  const minutes = Math.floor(seconds / 60);
  const restSeconds = seconds % 60;
  if (minutes < 60)
    return restSeconds === 0 ? `${minutes} min` : `${minutes} min ${restSeconds} sec`;
  const hours = Math.floor(minutes / 60);
  const restMinutes = minutes % 60;
  return restMinutes === 0 ? `${hours} hr` : `${hours} hr ${restMinutes} min`;
}

export function workerAbsenceRows(absence: WorkerAbsence | null): AbsenceRow[] {
  if (!absence) return [];
  const windowOver = absence.asOfMs >= absence.windowEndMs + WINDOW_OVER_AFTER_MS;
  return absence.ranges.map((range) => {
    const total = whole(range.durationEvidence.total_ms, 0) ?? null;
    const recorded = whole(range.durationEvidence.recorded_ms, 0) ?? null;
    const unknown =
      range.disconnectDurationUnknown ||
      range.unknownStart ||
      range.durationEvidence.has_unknown_portion === true ||
      total === null;
    const carriedOut =
      windowOver &&
      range.endMs >= absence.windowEndMs &&
      (range.open || (range.originalEndMs !== null && range.originalEndMs > range.endMs));
    const startShown =
      range.startBoundaryKind === "window_boundary"
        ? range.startMs <= absence.windowStartMs
        : range.startBoundaryKind === "machine_disconnected"
          ? range.startLabel === "Machine reconnected"
          : true;
    const shownMs =
      !unknown && startShown && (!range.open || carriedOut)
        ? alignDurationToShownSeconds(range.startMs, range.endMs, total)
        : total;
    const shownText = shownMs === null ? "" : absenceDurationText(shownMs);
    const recordedText = recorded !== null && recorded > 0 ? absenceDurationText(recorded) : null;
    const duration = unknown
      ? recordedText
        ? `${recordedText} recorded; full duration unknown`
        : "Unknown duration"
      : range.open && !carriedOut
        ? `${absenceDurationText(total as number)} observed · Open`
        : shownText;
    return {
      episodeId: range.episodeId,
      segmentId: range.segmentId,
      startLabel: range.startLabel,
      endLabel: range.endLabel,
      startMs: range.startMs,
      endMs: range.endMs,
      duration,
      compactDuration: unknown ? (recordedText ?? "Unknown") : shownText,
      startBoundaryKind: range.startBoundaryKind,
      endBoundaryKind: range.endBoundaryKind,
      continuation: range.continuation,
      carriedIn: range.carriedIn,
      carriedOut,
      unknownStart: range.unknownStart,
      unknownDuration: unknown,
      open: range.open,
      startShown,
    };
  });
}
