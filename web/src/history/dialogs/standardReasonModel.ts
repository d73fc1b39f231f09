// The standard stop-reason dialog: a fault key, "roll_complete" or `no_reason`, with its status
// now, the ledger of the window and one row per stop episode.
import {
  countFaultOccurrences,
  faultIntervalDurationMs,
  type FaultInterval,
} from "../../fleet/faultIntervals";
import { machineKey } from "../../fleet/machineIdentity";
import {
  isConnectedStatus,
  isMachineRunning,
  machineStatus,
  matchesStopReason,
} from "../../fleet/status";
import type { OperatorPresence } from "../../fleet/workerAbsence";
import { formatDurationHms } from "../../production/durationTexts";
import { MISSING } from "../../runtime/format";
import { MINUTE_MS } from "../../runtime/time";
import type { StopBreakdown } from "../stopBreakdown";
import {
  applyEpisodeDurations,
  joinDisconnectChains,
  mergeRecorderEpisodes,
  reasonEpisodes,
  type StopEpisode,
} from "../stopEpisodes";
import {
  isLatestEpisodeOpen,
  mergeLiveStopObservations,
  reopenBoundaryEpisode,
  type LiveStopObservation,
} from "../stopObservations";
import { stopReasonKey } from "../stopReasons";
import {
  dialogFrame,
  ofTheShift,
  RECORDS_FAILED_TEXT,
  shiftWord,
  type HistoryDialogContext,
} from "./historyDialogContext";
import { noRecordsLine, type ReasonDialogModel, type RecordRow } from "./reasonDialogParts";
import { recordKeyOf, recordRow } from "./recordRow";

export interface ReasonSource {
  key: string;
  label: string;
  breakdown: StopBreakdown;
  /** The window's local fault intervals of the key. */
  intervals: readonly FaultInterval[];
  observations: readonly LiveStopObservation[];
  /** Whether a worker is signed in now. */
  presence: OperatorPresence;
  reasonsLoading: boolean;
  reasonsFailed: boolean;
  historyReady: boolean;
  historyError: string | null;
}

const NO_REASON = "no_reason";
const PRESENCE_UNKNOWN_KEY = "worker_presence_unknown";

function episodesOf(source: ReasonSource, isDspc: boolean, live: boolean): StopEpisode[] {
  const { key, breakdown } = source;
  const buckets = breakdown.buckets;
  let episodes: StopEpisode[];
  if (breakdown.faultPolicyVersion === 2 || breakdown.faultPolicyMixed)
    episodes = reasonEpisodes(buckets, key, isDspc);
  else if (source.intervals.length > 0 || key !== NO_REASON) {
    const timed = applyEpisodeDurations(source.intervals, buckets, key, isDspc);
    const merged = mergeRecorderEpisodes(timed, buckets, key, isDspc);
    episodes = joinDisconnectChains(merged, buckets, key, isDspc);
  } else episodes = reasonEpisodes(buckets, key, isDspc);
  if (key === NO_REASON && live) {
    // A stop whose records ended where the worker's presence became unknown is still going.
    const unknown = reasonEpisodes(buckets, PRESENCE_UNKNOWN_KEY, isDspc).find(
      (episode) => episode.endKind === "open" && episode.onsetMs !== null,
    );
    if (unknown) episodes = reopenBoundaryEpisode(episodes, unknown.onsetMs as number);
  }
  return episodes.filter((episode) => !episode.blip);
}

const isMeasured = (episode: StopEpisode) => !episode.blip && episode.qualification !== "unknown";

function averageGap(measured: readonly StopEpisode[], unknownLength: boolean): string {
  if (unknownLength) return MISSING;
  const onsets = measured
    .filter((episode) => !episode.continuation && episode.onsetMs !== null)
    .map((episode) => episode.onsetMs as number)
    .sort((a, b) => a - b);
  if (onsets.length < 2) return MISSING;
  const mean = (onsets[onsets.length - 1] - onsets[0]) / (onsets.length - 1);
  return `${Math.round(mean / MINUTE_MS)}m`;
}

function lostTimeOf(
  source: ReasonSource,
  measured: readonly StopEpisode[],
  isDspc: boolean,
): { ms: number | null; overlap: boolean } {
  const buckets = source.breakdown.buckets.filter(
    (bucket) => stopReasonKey(bucket.reason, isDspc) === source.key,
  );
  const known = measured.map(faultIntervalDurationMs);
  const sum = known.reduce<number>((total, ms) => total + (ms ?? 0), 0);
  const bucketMs = (field: "totalMs" | "knownTotalMs") => {
    const values = buckets.map((bucket) => bucket[field]);
    return values.length > 0 && values.every((ms) => typeof ms === "number" && ms >= 0)
      ? (values as number[]).reduce((a, b) => a + b, 0)
      : null;
  };
  const bucketTotal =
    source.key === NO_REASON
      ? (bucketMs("totalMs") ?? bucketMs("knownTotalMs"))
      : bucketMs("totalMs");
  if (bucketTotal !== null) return { ms: bucketTotal, overlap: bucketTotal < sum };
  const anyKnown = known.some((ms) => ms !== null);
  return known.every((ms) => ms !== null) && anyKnown
    ? { ms: sum, overlap: false }
    : { ms: null, overlap: false };
}

const isCounted = (episode: StopEpisode) =>
  !episode.continuation &&
  !episode.blip &&
  episode.qualification !== "unknown" &&
  episode.qualification !== "flicker";

/** Rows are shown newest first; the running number counts from the oldest. */
function rowNumbers(rows: readonly StopEpisode[]): string[] {
  let counted = rows.filter(isCounted).length;
  return rows.map((episode) => {
    if (episode.continuation) return "↳";
    return isCounted(episode) ? String(counted--) : "·";
  });
}

const LIVE_OBSERVATION_WORDS = (open: boolean): Partial<RecordRow> => ({
  onsetWord: "FIRST OBSERVED",
  date: "Occurrence time still arriving",
  resolveWord: open ? "SEEN STOPPED" : "CLEAR OBSERVED",
  resDate: open ? "Time still arriving" : "Clear time still arriving",
  durLabel: "Duration still arriving",
});

export function standardReasonModel(
  context: HistoryDialogContext,
  source: ReasonSource,
): ReasonDialogModel {
  const { key, label } = source;
  const machine = context.machine;
  const isDspc = machine?.isDspc === true;
  const live = context.live;
  const episodes = episodesOf(source, isDspc, live);
  const reachable =
    machine !== null && isConnectedStatus(machineStatus(machine, { nowMs: context.nowMs }));
  const statusUnknown =
    key === NO_REASON &&
    live &&
    (!reachable ||
      (machine !== null && !isMachineRunning(machine) && source.presence === "unknown"));
  const showsNow =
    machine !== null &&
    matchesStopReason(key, label, machine, context.nowMs, undefined, source.presence);
  const active =
    live &&
    (key === NO_REASON
      ? reachable && isLatestEpisodeOpen(episodes, showsNow, context.nowMs)
      : showsNow);

  const rows = source.reasonsLoading
    ? []
    : key === NO_REASON && live && machine
      ? mergeLiveStopObservations(
          episodes,
          source.observations,
          machineKey(machine),
          context.windowStartMs,
          context.nowMs,
        )
      : episodes;
  const observationRows = rows.filter((episode) => episode.liveObservation).length;
  const measured = rows.filter(isMeasured);
  const localUnknown = source.intervals.some(
    (interval) => !interval.blip && faultIntervalDurationMs(interval) === null,
  );
  const unknownLength =
    measured.some((episode) => faultIntervalDurationMs(episode) === null) || localUnknown;
  const lost = lostTimeOf(source, measured, isDspc);
  const { occurred, resolved } = countFaultOccurrences(rows);
  const countKind = source.breakdown.evidence.stops.kind;
  const partial = countKind === "at_least" || countKind === "unavailable";
  const recordedOnly = key === NO_REASON && partial && rows.length === 0;
  const failed = source.reasonsFailed || source.historyError !== null;
  const ready = source.historyReady && !failed;
  const countText = (value: number) =>
    !ready || recordedOnly || (partial && value === 0) ? MISSING : String(value);
  const shift = ofTheShift(context.tab);

  const [statusWord, statusInk] = active
    ? ["Active", "var(--off)"]
    : statusUnknown
      ? ["Unknown", "var(--ink3)"]
      : ["Clear", "var(--run)"];
  const dayHeader = !ready
    ? failed
      ? "COULD NOT LOAD"
      : "LOADING…"
    : recordedOnly
      ? "RECORDED STOPS"
      : `${countText(occurred)} ${partial || observationRows > 0 ? "RECORDED" : "OCCURRED"} · ${countText(resolved)} RESOLVED`;
  const unconfirmed = rows.filter(
    (episode) =>
      !episode.liveObservation && (episode.continuation || episode.qualification === "unknown"),
  ).length;
  const plural = (count: number, word: string) => `${count} ${word}${count === 1 ? "" : "s"}`;
  const countParts = [
    partial ? "" : `${occurred} recorded · ${resolved} resolved`,
    observationRows > 0
      ? `${plural(observationRows, "live observation")} with time still arriving`
      : "",
    unconfirmed > 0
      ? `${plural(unconfirmed, "continuation or unconfirmed row")} shown separately`
      : "",
  ];

  const recorder = key === NO_REASON ? null : machine?.recorder === true;
  const numbers = rowNumbers(rows);
  const recordRows = rows.map((episode, index) => {
    const row: RecordRow = {
      ...recordRow(episode, numbers[index], recorder, context.windowStartMs, context.windowEndMs),
      recordKey: recordKeyOf(episode, index),
    };
    return episode.liveObservation
      ? { ...row, ...LIVE_OBSERVATION_WORDS(episode.resolveMs === null) }
      : row;
  });

  return {
    ...dialogFrame(context, key, "STOP REASON", label),
    kind: "reason",
    isReason: true,
    isStandardReason: true,
    isWorkerPresence: false,
    statusWord,
    statusInk,
    ledger: [
      {
        label: shiftWord(context.tab).toUpperCase(),
        value: countText(occurred),
        sub: "occurrences",
        ink: "var(--ink)",
      },
      {
        label: "RESOLVED",
        value: countText(resolved),
        sub: "of those, cleared",
        ink: "var(--ink2)",
      },
      {
        label: "AVG GAP",
        value: averageGap(measured, unknownLength),
        sub: "between onsets",
        ink: "var(--ink2)",
      },
      {
        label: "LOST TIME",
        value: lost.ms === null ? MISSING : formatDurationHms(lost.ms),
        sub: lost.overlap ? "overlap counted under another fault" : `sum of ${shift}`,
        ink: "var(--stop)",
      },
    ],
    dayHeader,
    countLine: source.reasonsLoading
      ? "Loading…"
      : failed
        ? RECORDS_FAILED_TEXT
        : rows.length > 0
          ? countParts.filter(Boolean).join(" · ")
          : "",
    emptyLine: rows.length > 0 || source.reasonsLoading || failed ? "" : noRecordsLine(context),
    rows: recordRows,
  };
}
