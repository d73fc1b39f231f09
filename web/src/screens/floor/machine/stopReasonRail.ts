// "Why it stopped": one row per stop reason of the machine's panel with its count for the window
// and whether it is happening now, and the offline row beneath.
import { countFaultOccurrences, durationText } from "../../../fleet/faultIntervals";
import { stopReasonsFor, type FaultEdgesByKey } from "../../../fleet/faults";
import type { LinkState } from "../../../fleet/linkState";
import type { LiveMachine } from "../../../fleet/liveMachine";
import { machineKey } from "../../../fleet/machineIdentity";
import { isConnectedStatus, matchesStopReason } from "../../../fleet/status";
import { operatorPresence, workerAbsenceSummary } from "../../../fleet/workerAbsence";
import type { OfflineGap } from "../../../production/runClock";
import { mergedEpisodes } from "../../../history/machineReasonCounts";
import type { StopBreakdown } from "../../../history/stopBreakdown";
import type { StopEpisode } from "../../../history/stopEpisodes";
import { isVersionedSchema } from "../../../history/stopEvidence";
import {
  isLatestEpisodeOpen,
  mergeLiveStopObservations,
  reopenBoundaryEpisode,
  type LiveStopObservation,
} from "../../../history/stopObservations";
import type { ReasonCounts } from "../../../history/stopReasons";
import { formatTime, MISSING } from "../../../runtime/format";
import type { MachineStatus } from "../../../fleet/liveMachine";

export const LOADING_STOP_HISTORY = "Loading stop history";
export const REASONS_FAILED_TEXT = "Could not load records for this shift";
export const PENDING_SIGN_OUT_TIP =
  "The live panel reports no worker. The recorded sign-out time is pending.";

const LIVE_FILL = "linear-gradient(90deg,var(--off),var(--flt))";
const NONE_FILL = "rgba(130,145,165,.2)";
const TOP_FILL = "linear-gradient(90deg,var(--off),var(--stop))";
const NEXT_FILL = "linear-gradient(90deg,var(--stop),var(--flt))";
const REST_FILL = "rgba(0,212,255,.4)";

export interface StopReasonRow {
  key: string;
  label: string;
  /** The count shown, "—" when none is. */
  count: string;
  width: string;
  fill: string;
  live: boolean;
  /** "NOW", "PENDING" or "". */
  tag: string;
  tip: string;
  open: () => void;
}

export interface StopReasonRail {
  rows: StopReasonRow[];
  /** The rows' shown counts added up, null when no row shows one. */
  shownSum: number | null;
  /** Any row's count is a lower bound. */
  anyLowerBound: boolean;
}

export interface StopReasonRailInput {
  machine: LiveMachine;
  status: MachineStatus;
  nowMs: number;
  /** The window is still running. */
  live: boolean;
  /** The running shift's start, when a shift runs. */
  shiftStartMs: number | null;
  counts: ReasonCounts;
  eventsByKey: Readonly<Record<string, readonly StopEpisode[]>>;
  rawEventsByKey: FaultEdgesByKey;
  breakdown: StopBreakdown;
  breakdownReady: boolean;
  reasonsFailed: boolean;
  observations: readonly LiveStopObservation[];
  openReason: (key: string, label: string) => void;
}

/** The breakdown's stop count says only "at least". */
export function stopCountIsLowerBound(breakdown: StopBreakdown): boolean {
  const { kind } = breakdown.evidence.stops;
  return (
    kind === "at_least" ||
    (kind === "unavailable" && isVersionedSchema(breakdown.evidence.evidenceSchema))
  );
}

const occurrences = (episodes: readonly StopEpisode[]) => countFaultOccurrences(episodes).occurred;

interface RawRow {
  key: string;
  label: string;
  order: number;
  live: boolean;
  pending: boolean;
  count: number | null;
  lowerBound: boolean;
}

function noReasonRow(input: StopReasonRailInput, reachable: boolean) {
  const { breakdown, machine, nowMs } = input;
  const isDspc = machine.isDspc === true;
  const recorded = mergedEpisodes(
    input.eventsByKey.no_reason ?? [],
    breakdown,
    "no_reason",
    isDspc,
  );
  const unknownPresence = (input.eventsByKey.worker_presence_unknown ?? []).find(
    (episode) => episode.endKind === "open" && episode.onsetMs !== null,
  );
  const episodes = unknownPresence
    ? reopenBoundaryEpisode(recorded, unknownPresence.onsetMs as number)
    : recorded;
  const showsNow = matchesStopReason(
    "no_reason",
    "No Reason",
    machine,
    nowMs,
    input.rawEventsByKey,
  );
  const live = input.live && reachable && isLatestEpisodeOpen(episodes, showsNow, nowMs);
  const counted = input.counts.no_reason ?? null;
  const withObservations =
    input.live && input.shiftStartMs !== null && recorded.some((episode) => !episode.blip)
      ? occurrences(
          mergeLiveStopObservations(
            recorded,
            input.observations,
            machineKey(machine),
            input.shiftStartMs,
            nowMs,
          ),
        )
      : counted;
  return { live, count: withObservations };
}

function rawRows(input: StopReasonRailInput): RawRow[] {
  const { machine, nowMs } = input;
  const reachable = isConnectedStatus(input.status);
  const lowerBound = stopCountIsLowerBound(input.breakdown);
  return stopReasonsFor(machine.isDspc).map(({ key, label }, order) => {
    if (key === "no_worker") {
      const summary = workerAbsenceSummary(
        input.breakdown.workerAbsence,
        operatorPresence(machine, reachable),
        nowMs,
      );
      const live = reachable && summary.state === "absent";
      return {
        key,
        label,
        order,
        live: input.live ? live : summary.state === "absent",
        pending: live && summary.pendingOccurrence,
        count: summary.count,
        lowerBound: summary.countIsLowerBound,
      };
    }
    if (key === "no_reason")
      return { key, label, order, pending: false, lowerBound, ...noReasonRow(input, reachable) };
    const live =
      reachable &&
      matchesStopReason(key, label, machine, nowMs, input.live ? input.rawEventsByKey : undefined);
    const count = key in input.counts ? input.counts[key] : 0;
    return { key, label, order, live, pending: false, count, lowerBound };
  });
}

function rowTip(row: RawRow, shown: number | null, input: StopReasonRailInput): string {
  const ready = input.breakdownReady && !input.reasonsFailed;
  if (row.live && row.pending) return PENDING_SIGN_OUT_TIP;
  if (row.live) {
    const state = input.reasonsFailed
      ? "Could not read this shift."
      : !input.breakdownReady
        ? "Counting this shift…"
        : shown !== null
          ? `${shown} so far this shift.`
          : "";
    return ["Occurring on the machine right now.", state, "Click for the timeline."]
      .filter((part) => part !== "")
      .join(" ");
  }
  if (!ready)
    return input.reasonsFailed
      ? "Could not read this shift."
      : "Still reading this shift's history.";
  if (shown === null) return "Click for the timeline.";
  if (shown === 0) return "Has not happened in this shift.";
  return `${shown} time${shown > 1 ? "s" : ""} this shift. Click for the timeline.`;
}

export function buildStopReasonRail(input: StopReasonRailInput): StopReasonRail {
  const ready = input.breakdownReady && !input.reasonsFailed;
  const shownOf = (row: RawRow) =>
    !ready || row.count === null || (row.lowerBound && row.count === 0) ? null : row.count;
  const rows = rawRows(input);
  const ordered = [
    ...rows.filter((row) => row.live),
    ...rows
      .filter((row) => !row.live && shownOf(row) !== null)
      .sort((a, b) => (shownOf(b) as number) - (shownOf(a) as number) || a.order - b.order),
    ...rows.filter((row) => !row.live && shownOf(row) === null),
  ];
  const shownCounts = ordered.map(shownOf);
  const largest = Math.max(1, ...shownCounts.map((count) => count ?? 0));
  const present = shownCounts.filter((count): count is number => count !== null);
  return {
    rows: ordered.map((row, index) => {
      const shown = shownCounts[index];
      const width =
        shown === null
          ? "0%"
          : row.live && shown === 0
            ? "100%"
            : `${Math.max(2, (shown / largest) * 100).toFixed(1)}%`;
      const fill = row.live
        ? LIVE_FILL
        : shown === null || shown === 0
          ? NONE_FILL
          : index === 0
            ? TOP_FILL
            : index <= 3
              ? NEXT_FILL
              : REST_FILL;
      return {
        key: row.key,
        label: row.label,
        count: shown === null ? MISSING : String(shown),
        width,
        fill,
        live: row.live,
        tag: row.live ? (row.pending ? "PENDING" : "NOW") : "",
        tip: rowTip(row, shown, input),
        open: () => input.openReason(row.key, row.label),
      };
    }),
    shownSum: present.length > 0 ? present.reduce((sum, count) => sum + count, 0) : null,
    anyLowerBound: rows.some((row) => row.lowerBound),
  };
}

export interface OfflineRow {
  sub: string;
  count: string;
  live: boolean;
  tip: string;
  open: () => void;
}

export interface OfflineRowInput {
  periods: readonly OfflineGap[] | null;
  live: boolean;
  /** A shift (rather than a bare window) is shown. */
  isShift: boolean;
  /** The window's parts are still being read. */
  reading: boolean;
  link: LinkState;
  openReason: (key: string, label: string) => void;
}

export function offlineRowModel(input: OfflineRowInput): OfflineRow {
  const { periods, link } = input;
  const scope = input.isShift ? "this shift" : "in this window";
  const linkDown = input.live && link.isDown;
  const newest = periods && periods.length > 0 ? periods[periods.length - 1] : null;
  const bound = input.isShift ? "shift" : "window";
  const sub =
    linkDown && link.headline !== ""
      ? link.headline
      : periods === null
        ? ""
        : newest === null
          ? `No offline time ${scope}`
          : `Last: ${newest.fromWindowStart ? `${bound} start` : formatTime(newest.startMs)} to ${
              newest.toWindowEnd ? (input.live ? "now" : `${bound} end`) : formatTime(newest.endMs)
            } · ${durationText(newest.endMs - newest.startMs)}`;
  const many = (periods?.length ?? 0) > 1;
  const tip = linkDown
    ? `${link.detail} Click for every offline period.`.trim()
    : input.reading && periods === null
      ? `Still reading ${input.isShift ? "this shift's" : "this window's"} history.`
      : periods === null
        ? "Click for when, and for how long."
        : periods.length > 0
          ? `${periods.length} time${many ? "s" : ""} the machine or its gateway was offline ${scope}. Click for when, and for how long.`
          : `The machine and its gateway stayed online ${scope}. Click to look at other shifts.`;
  return {
    sub,
    count: periods === null ? MISSING : String(periods.length),
    live: input.live && (link.state === "offline" || link.state === "disconnected"),
    tip,
    open: () => input.openReason("offline", "Offline"),
  };
}
