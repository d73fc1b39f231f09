// The zoomed machine's record: the live tails the wall keeps, the shift's stop spans and their top
// reasons, and every text of the panel.
import { cleanFaultEdges } from "../../fleet/faultEdges";
import { buildFaultIntervals, durationText } from "../../fleet/faultIntervals";
import type { HistoryPoint } from "../../fleet/historyPoint";
import type { LiveMachine } from "../../fleet/liveMachine";
import type { MachineFaultEdges } from "../../history/floorStopCounts";
import { formatHoursMinutes, formatMinutes } from "../../production/durationTexts";
import { orderBadgeText, type OrderAssignment } from "../../production/orderAssignments";
import { rollFinishCaveat, rollFinishEstimate } from "../../production/rollFinish";
import type { RollTally } from "../../production/rollTally";
import type { RunClock } from "../../production/runClock";
import { faultKeyLabel, productLabel, workerLabel } from "../../workspace/shared/machineWords";
import { formatNumberOrDash, MISSING } from "../../workspace/shared/viewText";
import {
  buildShiftSpeedChart,
  type ChartSample,
  type ShiftSpeedChartModel,
  type StopSpanInput,
} from "./shiftSpeedChartModel";
import type { TvTile } from "./tvTiles";

export const LIVE_TAIL_LIMIT = 360;

export type LiveTails = ReadonlyMap<string, readonly ChartSample[]>;

const newestTs = (rows: readonly HistoryPoint[] | undefined) =>
  rows && rows.length > 0 ? Math.max(...rows.map((row) => row.ts)) : -Infinity;

/**
 * Each heard machine's latest reading added to its tail when it is newer than its stored rows and
 * than the tail's last; entries the stored rows have caught up with are dropped.
 */
export function appendLiveTail(
  tails: LiveTails,
  machines: readonly LiveMachine[],
  tiles: ReadonlyMap<string, TvTile>,
  rowsByKey: ReadonlyMap<string, readonly HistoryPoint[]>,
): LiveTails {
  let changed = false;
  const next = new Map(tails);
  for (const machine of machines) {
    const tile = tiles.get(`${machine.gatewayUid}_${machine.nodeId}`);
    if (!tile) continue;
    const stored = newestTs(rowsByKey.get(tile.key));
    const before = tails.get(tile.key) ?? [];
    let tail = before.filter((entry) => entry.ts > stored);
    const ts = machine.lastUpdate;
    const last = tail[tail.length - 1];
    if (!tile.linkDown && ts > 0 && ts > stored && ts !== last?.ts) {
      tail = [
        ...tail,
        {
          ts,
          rpm: tile.rpm === MISSING ? null : machine.rpm,
          speedMeasurement: machine.speedMeasurement,
          counter: machine.count1,
          state: machine.state,
          faults: machine.faults,
        },
      ].slice(-LIVE_TAIL_LIMIT);
    }
    if (tail.length !== before.length || tail.some((entry, i) => entry !== before[i])) {
      changed = true;
      next.set(tile.key, tail);
    }
  }
  return changed ? next : tails;
}

export interface TvStopSpan extends StopSpanInput {
  durationMs: number;
}

/** The machine's fault intervals of the shift, each with its length up to now while open. */
export function tvStopSpans(
  edgesByKey: Readonly<MachineFaultEdges> | undefined,
  latched: readonly string[],
  shiftStartMs: number,
  nowMs: number,
  isDspc: boolean,
): TvStopSpan[] {
  const live = new Set(latched);
  const cleaned: MachineFaultEdges = {};
  for (const [key, edges] of Object.entries(edgesByKey ?? {}))
    cleaned[key] = cleanFaultEdges(key, edges, live.has(key), nowMs);
  const spans: TvStopSpan[] = [];
  for (const [key, edges] of Object.entries(cleaned)) {
    const intervals = buildFaultIntervals(edges, {
      rangeStartMs: shiftStartMs,
      rangeEndMs: nowMs,
      faultKey: key,
      nowMs,
      allEvents: cleaned,
      liveActiveKeys: live,
    });
    for (const interval of intervals) {
      const startMs = interval.onsetMs;
      if (startMs === null || startMs < shiftStartMs || interval.blip) continue;
      const open = interval.endKind === "open" || interval.resolveMs === null;
      const endMs = open ? null : (interval.resolveMs as number);
      spans.push({
        key,
        label: faultKeyLabel(key, isDspc),
        startMs,
        endMs,
        durationMs: Math.max(0, (endMs ?? nowMs) - startMs),
      });
    }
  }
  return spans.sort((a, b) => a.startMs - b.startMs);
}

export interface TvStopReason {
  key: string;
  label: string;
  count: number;
  totalMs: number;
  /** The count as a share of the largest count. */
  share: number;
  latched: boolean;
}

export const TOP_REASONS = 5;

/** The most frequent reasons, then the longest in total, then by name. */
export function tvStopReasons(
  spans: readonly TvStopSpan[],
  latched: ReadonlySet<string>,
): TvStopReason[] {
  const byKey = new Map<string, TvStopReason>();
  for (const span of spans) {
    const reason = byKey.get(span.key) ?? {
      key: span.key,
      label: span.label,
      count: 0,
      totalMs: 0,
      share: 0,
      latched: latched.has(span.key),
    };
    reason.count += 1;
    reason.totalMs += span.durationMs;
    byKey.set(span.key, reason);
  }
  const sorted = [...byKey.values()]
    .sort((a, b) => b.count - a.count || b.totalMs - a.totalMs || a.label.localeCompare(b.label))
    .slice(0, TOP_REASONS);
  const most = sorted[0]?.count ?? 1;
  return sorted.map((reason) => ({ ...reason, share: reason.count / most }));
}

export interface TvDetailInput {
  machine: LiveMachine;
  tile: TvTile;
  clock: RunClock | null;
  rows: readonly HistoryPoint[] | undefined;
  /** Stored rows were read for this shift, for some machine. */
  rowsForShift: boolean;
  tail: readonly ChartSample[];
  tally: RollTally | undefined;
  shift: { startMs: number; endMs: number } | null;
  stopEdges: Readonly<MachineFaultEdges> | undefined;
  latched: readonly string[];
  stopsKnown: boolean;
  order: OrderAssignment | undefined;
  nowMs: number;
}

export interface TvDetail {
  meta: string[];
  alert: string;
  speed: {
    text: string;
    sub: string;
    ofDesired: number | null;
    ofDesiredText: string;
    fastest: string;
  };
  eff: { knitting: string; stopped: string; notHeard: string; note: string };
  roll: { counter: string; set: string; finish: string; finishTitle: string };
  chartNote: string;
  chart: ShiftSpeedChartModel | null;
  stops: {
    known: boolean;
    onNow: string[];
    reasons: TvStopReason[];
    count: number;
    longest: string;
    total: string;
    summary: string;
  };
  stats: { label: string; value: string }[];
}

const hoursMinutes = (ms: number | undefined) =>
  typeof ms === "number" ? formatHoursMinutes(ms) : MISSING;

function chartNoteOf(input: TvDetailInput): string {
  if (!input.shift) return "No shift is running.";
  if (input.rowsForShift && !input.rows) return "This shift's speed could not be read.";
  if (input.rows) return "No speed readings yet this shift.";
  return "Reading this shift's speed…";
}

function finishOf(input: TvDetailInput, desired: number | null) {
  const { machine, tile } = input;
  if (tile.linkDown) return { finish: "Not heard", finishTitle: "" };
  if (tile.rollPct === null) return { finish: MISSING, finishTitle: "" };
  if (tile.bucket !== "running") return { finish: "Paused while stopped", finishTitle: "" };
  const estimate = rollFinishEstimate({
    counter: machine.count1,
    set: machine.target1,
    nowMs: input.nowMs,
    rpm: machine.rpm ?? desired,
  });
  const caveat = rollFinishCaveat(estimate);
  if (estimate.minutes === null) return { finish: MISSING, finishTitle: caveat };
  if (estimate.minutes <= 0) return { finish: "Ready now", finishTitle: caveat };
  const time = formatMinutes(estimate.minutes);
  return {
    finish: estimate.basis === "speed" ? `About ${time} at this speed` : `Done in about ${time}`,
    finishTitle: caveat,
  };
}

export function buildTvDetail(input: TvDetailInput): TvDetail {
  const { machine, tile, clock, shift, nowMs } = input;
  const heard = !tile.linkDown;
  const desired = clock?.peakRpmUsed && clock.peakRpmUsed > 0 ? clock.peakRpmUsed : null;
  const spans = shift
    ? tvStopSpans(input.stopEdges, input.latched, shift.startMs, nowMs, machine.isDspc === true)
    : [];
  const openSpan = (label: string) =>
    spans.find((span) => span.endMs === null && span.label === label);
  const onNow = tile.faults.map((text) => {
    const open = openSpan(text);
    return open ? `${text} · on for ${durationText(open.durationMs)}` : text;
  });
  const liveRpm = heard && typeof machine.rpm === "number" ? machine.rpm : null;
  const rpms = [
    ...(input.rows ?? []).filter((r) => shift && r.ts >= shift.startMs).map((r) => r.rpm),
    ...input.tail.map((r) => r.rpm),
    liveRpm,
  ].filter((rpm): rpm is number => typeof rpm === "number" && Number.isFinite(rpm));
  const fastest = Math.max(0, ...rpms);
  const ofDesired =
    heard && desired && liveRpm !== null ? Math.min(100, (liveRpm / desired) * 100) : null;
  let sub = desired ? `Desired ${desired} RPM` : "No Desired RPM set";
  if (tile.linkDown) sub = tile.word;
  else if (tile.faults.length > 0) sub = `Stopped by ${tile.faults.join(" and ")}`;

  const faultSpans = spans.filter((span) => span.key !== "roll_complete");
  const longestMs = Math.max(0, ...faultSpans.map((span) => span.durationMs));
  const totalMs = faultSpans.reduce((sum, span) => sum + span.durationMs, 0);
  const total = totalMs > 0 ? durationText(totalMs) : "No stops";
  const count = faultSpans.length;
  const worker = workerLabel(machine.operatorId, machine.operatorName);
  const meta = [
    productLabel(machine),
    machine.heldCard === true ? "" : worker || "No worker signed in",
    orderBadgeText(input.order) ?? "",
  ].filter(Boolean);
  const progressKnown = tile.rollPct !== null;
  return {
    meta,
    alert: tile.linkDown ? tile.note : onNow.join("   "),
    speed: {
      text: tile.rpm,
      sub,
      ofDesired,
      ofDesiredText: ofDesired === null ? MISSING : `${Math.round(ofDesired)}%`,
      fastest: rpms.length === 0 ? MISSING : fastest > 0 ? fastest.toFixed(1) : "0",
    },
    eff: {
      knitting: hoursMinutes(clock?.runMs),
      stopped: hoursMinutes(clock?.stopMs),
      notHeard: clock ? formatHoursMinutes(clock.offlineMs + clock.unknownMs) : MISSING,
      note: tile.linkDown
        ? "The last figure before the machine went quiet."
        : desired
          ? `Speed is measured against Desired RPM (${desired}).`
          : "",
    },
    roll: {
      counter: progressKnown ? formatNumberOrDash(machine.count1) : MISSING,
      set: machine.target1 > 0 ? formatNumberOrDash(machine.target1) : MISSING,
      ...finishOf(input, desired),
    },
    chartNote: chartNoteOf(input),
    chart: buildShiftSpeedChart({
      shift,
      rows: input.rows ?? [],
      tail: input.tail,
      nowMs,
      heard,
      liveRpm: tile.rpm === MISSING ? null : liveRpm,
      desiredRpm: desired,
      stops: spans,
      isDspc: machine.isDspc === true,
    }),
    stops: {
      known: input.stopsKnown,
      onNow,
      reasons: tvStopReasons(spans, new Set(input.latched)),
      count,
      longest: count > 0 ? durationText(longestMs) : "None",
      total,
      summary:
        count === 0 ? "No fault stops" : `${count} fault stop${count === 1 ? "" : "s"} · ${total}`,
    },
    stats: [
      {
        label: "ROLLS THIS SHIFT",
        value: input.tally ? String(Math.round(input.tally.rolls)) : MISSING,
      },
      { label: "FAULT STOPS", value: input.stopsKnown ? String(count) : MISSING },
      {
        label: "LONGEST STOP",
        value: input.stopsKnown ? (count > 0 ? durationText(longestMs) : "None") : MISSING,
      },
      { label: "POWER-ON TIME", value: hoursMinutes(clock?.pwrMs) },
    ],
  };
}
