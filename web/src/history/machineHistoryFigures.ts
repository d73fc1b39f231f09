// What one machine window's parts add up to: its fault intervals, reason counts, rolls, run clock
// and offline periods. Pure, so the hook and the minute-refresh benchmark share it.
import { buildFaultIntervals, intervalInRange, type FaultInterval } from "../fleet/faultIntervals";
import { cleanFaultEdges } from "../fleet/faultEdges";
import type { FaultEdge } from "../fleet/faultEdgeOrder";
import type { HistoryPoint } from "../fleet/historyPoint";
import {
  deriveRollEvents,
  mergeRollEvents,
  rollRowsFromBreakdown,
  rollRowsFromEvents,
  type RollEvent,
  type RollRow,
} from "../production/rollEvents";
import {
  integrateRunClock,
  offlineGapsInWindow,
  type OfflineGap,
  type RunClock,
} from "../production/runClock";
import {
  applyExactStopTime,
  clockUntil,
  liveWindowEnd,
  withPeakRpm,
} from "../production/runClockCorrections";
import type { FaultHistory } from "./faultHistory";
import { machineReasonCounts } from "./machineReasonCounts";
import { rollDetailUsable, type StopBreakdown } from "./stopBreakdown";
import { UNATTRIBUTED_KEYS, type ReasonCounts } from "./stopReasons";

export interface MachineWindowParts {
  startMs: number;
  endMs: number;
  live: boolean;
  /** The machine is heard now (not silent). */
  heardNow: boolean;
  nowMs: number;
  isDspc: boolean;
  /** The panel records its own events. */
  recorder: boolean;
  history: readonly HistoryPoint[] | null;
  breakdown: StopBreakdown | null;
  faults: FaultHistory | null;
  /** The panel's recorded roll events, newest first. */
  ledger: readonly RollEvent[] | null;
  /** A recorder-history refusal stands for this window. */
  refusal: string | null;
  liveFaultKeys: readonly string[];
  /** The live set value, for rolls read from counter resets. */
  presetTarget: number | null | undefined;
  /** The desired speed in force at the window start. */
  peakRpm: number | undefined;
}

export interface MachineWindowFigures {
  eventsByKey: Record<string, FaultInterval[]>;
  reasonCounts: ReasonCounts;
  rolls: RollRow[];
  rollsReady: boolean;
  rollsFromPanelRecords: boolean;
  clocks: RunClock | null;
  offlinePeriods: OfflineGap[] | null;
  stops24h: number | null;
}

/**
 * The panel restarted in the running shift, so its rolls cannot be counted: the shift's counter
 * walk saw a reset, and the rolls are not the panel's own records, which a restart leaves whole.
 */
export function panelRestartedThisShift(
  walkSawReset: boolean,
  figures: Pick<MachineWindowFigures, "rollsFromPanelRecords">,
): boolean {
  return walkSawReset && !figures.rollsFromPanelRecords;
}

/** A recorder's counter edges are its roll completions. */
function edgesByCountedKey(
  byKey: FaultHistory["byKey"],
  recorder: boolean,
): Record<string, FaultEdge[]> {
  if (!recorder || !byKey.counter) return byKey;
  const { counter, ...rest } = byKey;
  return { ...rest, roll_complete: [...(rest.roll_complete ?? []), ...counter] };
}

export function windowFaultIntervals(
  faults: FaultHistory,
  parts: Pick<
    MachineWindowParts,
    "startMs" | "endMs" | "nowMs" | "recorder" | "liveFaultKeys" | "history"
  >,
): Record<string, FaultInterval[]> {
  const live = new Set(parts.liveFaultKeys);
  const cleaned: Record<string, FaultEdge[]> = {};
  for (const [key, edges] of Object.entries(edgesByCountedKey(faults.byKey, parts.recorder)))
    cleaned[key] = cleanFaultEdges(key, edges, live.has(key), parts.nowMs);
  const sampleMs = (parts.history ?? []).map((point) => point.ts);
  const result: Record<string, FaultInterval[]> = {};
  for (const [key, edges] of Object.entries(cleaned)) {
    result[key] = buildFaultIntervals(edges, {
      sampleMs,
      rangeStartMs: parts.startMs,
      rangeEndMs: parts.endMs,
      faultKey: key,
      nowMs: parts.nowMs,
      allEvents: cleaned,
      liveActiveKeys: live,
    }).filter((interval) => intervalInRange(interval, parts.startMs, parts.endMs));
  }
  return result;
}

function windowRolls(parts: MachineWindowParts, inside: readonly HistoryPoint[]): RollRow[] {
  const { breakdown } = parts;
  if (parts.refusal !== null) return [];
  if (breakdown && rollDetailUsable(breakdown)) return rollRowsFromBreakdown(breakdown.rolls);
  const derived =
    inside.length > 1 ? deriveRollEvents(inside, parts.presetTarget ?? 0) : ([] as RollEvent[]);
  const recorded = (parts.ledger ?? []).filter(
    (event) => event.tsMs >= parts.startMs && event.tsMs <= parts.endMs,
  );
  return rollRowsFromEvents(
    mergeRollEvents(derived, recorded).filter(
      (event) => event.tsMs >= parts.startMs && event.tsMs <= parts.endMs,
    ),
  );
}

function windowClock(
  parts: MachineWindowParts,
  inside: readonly HistoryPoint[],
  endMs: number,
): RunClock | null {
  if (inside.length === 0) return null;
  const options = {
    windowStartMs: parts.startMs,
    windowEndMs: endMs,
    panelOffline: parts.breakdown?.panelOffline ?? null,
    isDspc: parts.isDspc,
    peakRpm: parts.peakRpm,
  };
  const used = inside.filter((point) => point.ts <= endMs);
  const clock = withPeakRpm(integrateRunClock(used, options), parts.peakRpm);
  const breakdown = parts.breakdown;
  if (!breakdown?.exact || breakdown.exactStopMs === null) return clock;
  const reference =
    breakdown.measuredThroughMs !== null && breakdown.measuredThroughMs < endMs
      ? clockUntil(used, breakdown.measuredThroughMs, options)
      : null;
  return applyExactStopTime(clock, breakdown.exactStopMs, reference);
}

/** Stops somebody attributed; unknown when any reason's count is. */
export function attributedStops(counts: ReasonCounts): number | null {
  let sum = 0;
  for (const [key, count] of Object.entries(counts)) {
    if (UNATTRIBUTED_KEYS.has(key)) continue;
    if (count === null) return null;
    sum += count;
  }
  return sum;
}

export function machineWindowFigures(parts: MachineWindowParts): MachineWindowFigures {
  const history = parts.history;
  const inside = (history ?? []).filter(
    (point) => point.ts >= parts.startMs && point.ts <= parts.endMs,
  );
  const eventsByKey = parts.faults ? windowFaultIntervals(parts.faults, parts) : {};
  const ready = parts.breakdown !== null && parts.faults !== null;
  const reasonCounts = machineReasonCounts(parts.breakdown, eventsByKey, parts.isDspc, {
    breakdownLoaded: parts.breakdown !== null,
    faultEdgesLoaded: parts.faults !== null,
  });
  const clockEndMs = liveWindowEnd(
    inside,
    parts.startMs,
    parts.endMs,
    parts.live && parts.heardNow,
  );
  const breakdown = parts.breakdown;
  return {
    eventsByKey,
    reasonCounts,
    rolls: windowRolls(parts, inside),
    rollsReady: breakdown !== null && (rollDetailUsable(breakdown) || history !== null),
    rollsFromPanelRecords:
      breakdown !== null && rollDetailUsable(breakdown) && breakdown.rollsFromPanelRecords,
    clocks: history === null ? null : windowClock(parts, inside, clockEndMs),
    offlinePeriods:
      history === null
        ? null
        : offlineGapsInWindow(inside, parts.startMs, clockEndMs, breakdown?.panelOffline),
    stops24h: ready ? attributedStops(reasonCounts) : null,
  };
}
