// The "No Worker" dialog of a machine window: each stretch the machine ran without a signed-in
// worker, from the stop breakdown's worker absence and the panel's live sign-in.
import {
  absenceCountEvidence,
  absenceEpisodeCount,
  operatorPresence,
  workerAbsenceRows,
  workerAbsenceSummary,
  type AbsenceRow,
  type OperatorPresence,
  type WorkerAbsence,
} from "../../fleet/workerAbsence";
import { isConnectedStatus, machineStatus } from "../../fleet/status";
import { formatDurationHms } from "../../production/durationTexts";
import { formatTimeSeconds, MISSING } from "../../runtime/format";
import {
  dialogFrame,
  ofTheShift,
  RECORDS_FAILED_TEXT,
  shiftWord,
  type HistoryDialogContext,
} from "./historyDialogContext";
import { noRecordsLine, type ReasonDialogModel, type RecordRow } from "./reasonDialogParts";

export interface NoWorkerSource {
  /** The breakdown's worker absence of the window; null when it has none. */
  absence: WorkerAbsence | null;
  loading: boolean;
  failed: boolean;
}

const STATUS: Record<OperatorPresence, [string, string]> = {
  absent: ["No worker", "var(--off)"],
  present: ["Worker present", "var(--run)"],
  unknown: ["Unknown", "var(--ink3)"],
};

const numberOf = (value: unknown) =>
  typeof value === "number" && Number.isFinite(value) && value >= 0 ? value : null;

const PRESENT_AGAIN = new Set(["worker_signed_in", "found_present_on_reconnect"]);

function resolveWordOf(row: AbsenceRow): string {
  if (row.carriedOut || row.endBoundaryKind === "window_boundary") return "SHIFT ENDED";
  if (row.open) return "STILL ABSENT";
  if (row.endBoundaryKind === "machine_disconnected") return "WENT OFFLINE";
  return PRESENT_AGAIN.has(row.endBoundaryKind) ? "SIGNED IN / OBSERVED" : "STATUS UNKNOWN";
}

function sourceTitleOf(row: AbsenceRow): string {
  if (row.unknownStart) return "No worker observed";
  if (row.carriedIn && row.startBoundaryKind === "window_boundary" && !row.startShown)
    return "Carried over from previous shift";
  return "Recorded worker transition";
}

function absenceRow(row: AbsenceRow, n: string, closingPending: boolean): RecordRow {
  const shiftChangedAtStart = row.startBoundaryKind === "window_boundary" && row.startShown;
  const record: RecordRow = {
    n,
    recordKey: `absence:${row.segmentId}`,
    at: row.startShown ? formatTimeSeconds(row.startMs) : MISSING,
    date: shiftChangedAtStart ? "Shift changed" : row.startLabel,
    onsetWord: row.continuation ? "ABSENCE CONTINUED" : "SIGNED OUT / ABSENCE BEGAN",
    res: row.open && !row.carriedOut ? MISSING : formatTimeSeconds(row.endMs),
    resDate: row.carriedOut ? "Shift changed" : row.endLabel,
    resolveWord: resolveWordOf(row),
    resolveInk: row.open || row.unknownDuration ? "var(--ink3)" : "var(--run)",
    durLabel: row.duration,
    sourceMark: "",
    sourceTitle: sourceTitleOf(row),
  };
  if (!closingPending) return record;
  return {
    ...record,
    resolveWord: "SIGN-IN OBSERVED",
    res: MISSING,
    resDate: "Sign-in observed / time still arriving",
    resolveInk: "var(--ink3)",
  };
}

/** The absence the panel shows now but the cloud has not recorded yet. */
const PENDING_ROW: RecordRow = {
  n: "·",
  recordKey: "absence:pending",
  at: MISSING,
  date: "Time still arriving",
  onsetWord: "SIGNED OUT / ABSENCE BEGAN",
  res: MISSING,
  resDate: "Waiting for the recorded time",
  resolveWord: "STILL ABSENT",
  resolveInk: "var(--ink3)",
  durLabel: "Open",
  sourceMark: "",
  sourceTitle: "No worker observed",
};

function numbered(rows: readonly AbsenceRow[], closingSegment: string | null): RecordRow[] {
  const numbers = new Map<string, number>();
  return rows.map((row) => {
    // Newest first, an episode's later pieces come before the piece that opened it.
    const piece = row.continuation || numbers.has(row.episodeId);
    if (!piece) numbers.set(row.episodeId, numbers.size + 1);
    const n = piece ? "↳" : String(numbers.get(row.episodeId));
    return absenceRow(row, n, row.segmentId === closingSegment);
  });
}

export function noWorkerDialogModel(
  context: HistoryDialogContext,
  source: NoWorkerSource,
): ReasonDialogModel {
  const { absence } = source;
  const machine = context.machine;
  const reachable =
    machine !== null && isConnectedStatus(machineStatus(machine, { nowMs: context.nowMs }));
  const livePresence = machine ? operatorPresence(machine, reachable) : "unknown";
  const summary = workerAbsenceSummary(absence, livePresence, absence?.asOfMs ?? null);
  const state: OperatorPresence = context.live
    ? reachable
      ? summary.state
      : "unknown"
    : (absence?.state ?? "unknown");

  const absenceRows = source.loading
    ? []
    : [...workerAbsenceRows(absence)].sort((a, b) => b.startMs - a.startMs);
  const closing = context.live ? summary.pendingClosureSegmentId : null;
  const rows = [
    ...(context.live && summary.pendingOccurrence && !source.loading ? [PENDING_ROW] : []),
    ...numbered(absenceRows, closing),
  ];

  const count = absenceEpisodeCount(absence);
  const countKnown = count !== null && !(summary.countIsLowerBound && count === 0);
  const ready = !source.loading && !source.failed;
  const evidence = absenceCountEvidence(absence);
  const complete = absence?.coverage.status === "complete";
  const totalMs = absence
    ? (numberOf(absence.durationEvidence.total_ms) ??
      numberOf(absence.durationEvidence.recorded_ms))
    : null;
  const [statusWord, statusInk] = STATUS[state];
  const shift = ofTheShift(context.tab);

  return {
    ...dialogFrame(context, "no_worker", "NO WORKER", "No Worker"),
    kind: "reason",
    isReason: true,
    isStandardReason: false,
    isWorkerPresence: true,
    statusWord,
    statusInk,
    ledger: [
      {
        label: `ABSENCES · ${shiftWord(context.tab).toUpperCase()}`,
        value: ready && countKnown ? String(count) : MISSING,
        sub: "",
        ink: "var(--ink)",
      },
      {
        label: "TIME WITHOUT A WORKER",
        value: ready && totalMs !== null ? formatDurationHms(totalMs) : MISSING,
        sub: "",
        ink: "var(--stop)",
      },
    ],
    dayHeader:
      !absence || !countKnown
        ? "RECORDED ABSENCES"
        : `${count} RECORDED ABSENCE${count === 1 ? "" : "S"}`,
    countLine: source.loading
      ? "Loading…"
      : source.failed
        ? RECORDS_FAILED_TEXT
        : !complete || rows.length === 0 || !countKnown
          ? ""
          : `${count} recorded absence${count === 1 ? "" : "s"}` +
            (evidence === null ? "" : ` · ${evidence} began in ${shift}`),
    emptyLine: rows.length > 0 || source.loading || source.failed ? "" : noRecordsLine(context),
    rows,
  };
}
