// A floor's minute history over one shift window, read gateway by gateway, and each
// machine's rows turned into its run clock, roll tally and speed series.
import type { LateDataState } from "../fleet/gatewayProjection";
import { mergeHistoryPoints } from "./historyMerge";
import { composeMachineKey } from "../fleet/machineIdentity";
import { desiredRpmAt, type DesiredSpeed } from "../fleet/registry/desiredSpeeds";
import { buildRollTally, type RollTally } from "../production/rollTally";
import { integrateRunClock, type RunClock } from "../production/runClock";
import { withPeakRpm } from "../production/runClockCorrections";
import {
  fetchGatewayHistory,
  fetchMachineHistory,
  holdBackStart,
  type HistoryPiece,
} from "./historyClient";
import type { HistoryPoint } from "../fleet/historyPoint";

export const SHIFT_HISTORY_FAILED_TEXT = "Could not read this shift's history";
/** The current shift is read again each time its end crosses one of these steps. */
export const READ_STEP_MS = 600_000;
/** Data this much older than what the server had processed may still arrive late. */
export const LATE_DATA_HOLD_MS = 90 * 60_000;
/** Machines computed and published together, so that large floors fill in progressively. */
export const PUBLISH_GROUP_SIZE = 6;

export interface FloorMachineRef {
  gatewayUid: string;
  nodeId: string;
}

export interface SpeedSample {
  rpm: number;
}

export interface FleetShiftHistory {
  loading: boolean;
  byKey: ReadonlyMap<string, RunClock>;
  rollsByKey: ReadonlyMap<string, RollTally>;
  rpmByKey: ReadonlyMap<string, readonly SpeedSample[]>;
  rollsWindowStartMs: number | null;
  shiftRowsByKey: ReadonlyMap<string, readonly HistoryPoint[]>;
  shiftRowsWindowStartMs: number | null;
  error: string | null;
}

export type PeakSpeeds = Readonly<Record<string, DesiredSpeed>>;

/** A gateway's rows as last read for a live window, so a re-read can start late. */
export interface HeldGatewayHistory {
  startMs: number;
  bySlave: ReadonlyMap<string, readonly HistoryPoint[]>;
  toMs: number;
  lateDataMs?: number;
  edits?: string;
  serverSeenMs?: number;
}

export interface FleetHistoryClient {
  /** Rows per node for the whole gateway, or null when the server cannot split them per node. */
  gateway: (
    gatewayUid: string,
    piece: HistoryPiece,
  ) => Promise<ReadonlyMap<string, readonly HistoryPoint[]> | null>;
  machine: (
    gatewayUid: string,
    nodeId: string,
    piece: HistoryPiece,
  ) => Promise<readonly HistoryPoint[]>;
}

export const CLOUD_FLEET_HISTORY_CLIENT: FleetHistoryClient = {
  gateway: (gatewayUid, piece) => fetchGatewayHistory(gatewayUid, piece),
  machine: (gatewayUid, nodeId, piece) => fetchMachineHistory(gatewayUid, nodeId, piece),
};

const NO_MAP: ReadonlyMap<string, never> = new Map<string, never>();

export const EMPTY_FLEET_SHIFT_HISTORY: FleetShiftHistory = Object.freeze({
  loading: false,
  byKey: NO_MAP,
  rollsByKey: NO_MAP,
  rpmByKey: NO_MAP,
  rollsWindowStartMs: null,
  shiftRowsByKey: NO_MAP,
  shiftRowsWindowStartMs: null,
  error: null,
});

export interface ReadKeys {
  /** Machines, window start and the end's read step. */
  machines: string;
  /** The above with the configured-shift flag and the peak speeds. */
  full: string;
}

export function readKeys(
  machines: readonly FloorMachineRef[],
  startMs: number,
  endMs: number,
  configuredShift: boolean,
  peakByNode: PeakSpeeds,
): ReadKeys {
  const list = machines.map((m) => `${m.gatewayUid}/${m.nodeId}`).sort();
  const first = `${list.join(",")}|${startMs}|${Math.floor(endMs / READ_STEP_MS)}`;
  const peaks = Object.keys(peakByNode)
    .sort()
    .map((node) => [node, peakByNode[node]]);
  return { machines: first, full: `${first}|${configuredShift}|${JSON.stringify(peaks)}` };
}

export function peakRpmAt(
  peakByNode: PeakSpeeds,
  nodeId: string,
  windowStartMs: number,
  configuredShift: boolean,
): number | undefined {
  return configuredShift ? desiredRpmAt(peakByNode[nodeId], windowStartMs) : undefined;
}

/**
 * Where a late-data gateway's re-read starts: shortly before what the server had processed at
 * the last read, when nothing about its late data changed since; else the window start.
 */
export function gatewayReadStart(
  held: HeldGatewayHistory | undefined,
  late: LateDataState | undefined,
  windowStartMs: number,
  windowEndMs: number,
): number {
  const usable =
    held !== undefined &&
    held.startMs === windowStartMs &&
    held.lateDataMs !== undefined &&
    held.edits !== undefined &&
    held.serverSeenMs !== undefined &&
    late !== undefined &&
    late.current &&
    late.atMs === held.lateDataMs &&
    late.edits === held.edits;
  if (!usable) return windowStartMs;
  const heldStart = Math.min(held.serverSeenMs as number, held.toMs) - LATE_DATA_HOLD_MS;
  return holdBackStart(heldStart, windowEndMs, windowStartMs);
}

/** The held rows before the read start with the answer's rows from it on. */
export function mergeHeldRows(
  held: HeldGatewayHistory | undefined,
  readStartMs: number,
  answer: ReadonlyMap<string, readonly HistoryPoint[]>,
): Map<string, readonly HistoryPoint[]> {
  const merged = new Map<string, readonly HistoryPoint[]>();
  const nodes = new Set([...(held?.bySlave.keys() ?? []), ...answer.keys()]);
  for (const node of nodes) {
    merged.set(
      node,
      mergeHistoryPoints(held?.bySlave.get(node) ?? [], answer.get(node) ?? [], readStartMs),
    );
  }
  return merged;
}

export interface MachineShiftFigures {
  clock: RunClock;
  tally: RollTally;
  rpm: SpeedSample[];
  rows: readonly HistoryPoint[];
}

/** One machine's figures from its rows of the window; null without rows. */
export function machineShiftFigures(
  rows: readonly HistoryPoint[],
  windowStartMs: number,
  readEndMs: number,
  peakRpm: number | undefined,
): MachineShiftFigures | null {
  const inside = rows.filter((point) => point.ts >= windowStartMs && point.ts <= readEndMs);
  if (inside.length === 0) return null;
  const clock = integrateRunClock(inside, { windowStartMs, windowEndMs: readEndMs, peakRpm });
  return {
    clock: { ...clock, peakRpmUsed: peakRpm, hasSamples: true, anchorMs: readEndMs },
    tally: buildRollTally(inside),
    rpm: inside.map((point) => ({ rpm: point.rpm ?? 0 })),
    rows: inside,
  };
}

/** The clocks graded for the peak speeds in force at the window start; unchanged ones keep their identity. */
export function regradeClocks(
  byKey: ReadonlyMap<string, RunClock>,
  nodeByKey: ReadonlyMap<string, string>,
  peakByNode: PeakSpeeds,
  windowStartMs: number | null,
  configuredShift: boolean,
): ReadonlyMap<string, RunClock> {
  if (windowStartMs === null) return byKey;
  let changed: Map<string, RunClock> | null = null;
  for (const [key, clock] of byKey) {
    const node = nodeByKey.get(key);
    const peak =
      node === undefined ? undefined : peakRpmAt(peakByNode, node, windowStartMs, configuredShift);
    if (clock.peakRpmUsed === peak) continue;
    changed ??= new Map(byKey);
    changed.set(key, withPeakRpm(clock, peak));
  }
  return changed ?? byKey;
}

/** The result without the machines listed (comma-separated keys). */
export function omitMachineKeys<T extends FleetShiftHistory>(result: T, keys: string): T {
  const omitted = new Set(keys.split(",").filter((key) => key !== ""));
  if (omitted.size === 0) return result;
  const without = <V>(map: ReadonlyMap<string, V>): ReadonlyMap<string, V> => {
    if (![...omitted].some((key) => map.has(key))) return map;
    return new Map([...map].filter(([key]) => !omitted.has(key)));
  };
  return {
    ...result,
    byKey: without(result.byKey),
    rollsByKey: without(result.rollsByKey),
    rpmByKey: without(result.rpmByKey),
    shiftRowsByKey: without(result.shiftRowsByKey),
  };
}

/** One group of machines as a read hands it over. */
export interface ComputedMachines {
  windowStartMs: number;
  byKey: Map<string, RunClock>;
  nodeByKey: Map<string, string>;
  rollsByKey: Map<string, RollTally>;
  rpmByKey: Map<string, readonly SpeedSample[]>;
  shiftRowsByKey: Map<string, readonly HistoryPoint[]>;
}

/** What the hook keeps: the result as read, before the peak speeds in force are applied. */
export interface PublishedHistory extends FleetShiftHistory {
  nodeByKey: ReadonlyMap<string, string>;
}

export const EMPTY_PUBLISHED_HISTORY: PublishedHistory = Object.freeze({
  ...EMPTY_FLEET_SHIFT_HISTORY,
  nodeByKey: NO_MAP,
});

/** A group replaces what is shown when it is of another window, else it is merged over it. */
export function mergePublication(
  shown: PublishedHistory,
  group: ComputedMachines,
): PublishedHistory {
  const sameWindow = shown.shiftRowsWindowStartMs === group.windowStartMs;
  const over = <V>(
    before: ReadonlyMap<string, V>,
    added: Map<string, V>,
  ): ReadonlyMap<string, V> => (sameWindow ? new Map([...before, ...added]) : added);
  return {
    ...shown,
    byKey: over(shown.byKey, group.byKey),
    nodeByKey: over(shown.nodeByKey, group.nodeByKey),
    rollsByKey: over(shown.rollsByKey, group.rollsByKey),
    rpmByKey: over(shown.rpmByKey, group.rpmByKey),
    shiftRowsByKey: over(shown.shiftRowsByKey, group.shiftRowsByKey),
    rollsWindowStartMs: group.windowStartMs,
    shiftRowsWindowStartMs: group.windowStartMs,
  };
}

export interface FleetReadRequest {
  machines: readonly FloorMachineRef[];
  startMs: number;
  /** The latest window end when the read starts. */
  endMs: number;
  peakByNode: PeakSpeeds;
  configuredShift: boolean;
  /** Only for a live window. */
  lateDataByGateway?: Readonly<Record<string, LateDataState>>;
  serverTimeSeenMs?: number | null;
}

export interface FleetReadContext {
  client: FleetHistoryClient;
  /** Per gateway, kept by the caller between reads; updated in place. */
  held: Map<string, HeldGatewayHistory>;
  /** False once a newer read started: this one stops at its next step. */
  isCurrent: () => boolean;
  publish: (computed: ComputedMachines) => void;
  /** Lets the page draw between groups. */
  pause?: () => Promise<void>;
}

export type FleetReadOutcome =
  { kind: "empty" } | { kind: "stopped" } | { kind: "done"; loaded: number; failed: number };

function byGateway(machines: readonly FloorMachineRef[]): Map<string, FloorMachineRef[]> {
  const groups = new Map<string, FloorMachineRef[]>();
  for (const machine of machines)
    groups.set(machine.gatewayUid, [...(groups.get(machine.gatewayUid) ?? []), machine]);
  return groups;
}

const settle = <T>(promise: Promise<T>): Promise<T | undefined> => promise.catch(() => undefined);

async function readGateway(
  request: FleetReadRequest,
  context: FleetReadContext,
  gatewayUid: string,
  machines: readonly FloorMachineRef[],
): Promise<Map<string, readonly HistoryPoint[]>> {
  const { startMs, endMs, lateDataByGateway } = request;
  const late = lateDataByGateway?.[gatewayUid];
  const held = context.held.get(gatewayUid);
  const readStart = lateDataByGateway ? gatewayReadStart(held, late, startMs, endMs) : startMs;
  let answer: ReadonlyMap<string, readonly HistoryPoint[]> | null;
  try {
    answer = await context.client.gateway(gatewayUid, { startMs: readStart, endMs });
  } catch {
    return new Map();
  }
  if (answer === null) {
    context.held.delete(gatewayUid);
    const rows = await Promise.all(
      machines.map((m) => settle(context.client.machine(gatewayUid, m.nodeId, { startMs, endMs }))),
    );
    return new Map(machines.map((m, i) => [m.nodeId, rows[i] ?? []]));
  }
  if (!lateDataByGateway) return new Map(answer);
  const bySlave = mergeHeldRows(held?.startMs === startMs ? held : undefined, readStart, answer);
  const serverSeen = request.serverTimeSeenMs;
  context.held.set(gatewayUid, {
    startMs,
    bySlave,
    toMs: endMs,
    lateDataMs: late?.atMs,
    edits: late?.edits,
    serverSeenMs: typeof serverSeen === "number" && serverSeen > 0 ? serverSeen : undefined,
  });
  return bySlave;
}

/** One read of the whole floor; it publishes after every group of machines. */
export async function readFleetShiftHistory(
  request: FleetReadRequest,
  context: FleetReadContext,
): Promise<FleetReadOutcome> {
  const { machines, startMs, endMs } = request;
  const gateways = byGateway(machines);
  for (const [gatewayUid, entry] of context.held) {
    if (!gateways.has(gatewayUid) || entry.startMs !== startMs) context.held.delete(gatewayUid);
  }
  if (machines.length === 0 || !(endMs > startMs)) return { kind: "empty" };

  const gatewayList = [...gateways];
  const answers = await Promise.all(
    gatewayList.map(([uid, list]) => readGateway(request, context, uid, list)),
  );
  if (!context.isCurrent()) return { kind: "stopped" };
  const rowsOf = new Map(gatewayList.map(([uid], i) => [uid, answers[i]]));

  let loaded = 0;
  for (let from = 0; from < machines.length; from += PUBLISH_GROUP_SIZE) {
    if (from > 0) await context.pause?.();
    if (!context.isCurrent()) return { kind: "stopped" };
    const group: ComputedMachines = {
      windowStartMs: startMs,
      byKey: new Map(),
      nodeByKey: new Map(),
      rollsByKey: new Map(),
      rpmByKey: new Map(),
      shiftRowsByKey: new Map(),
    };
    for (const machine of machines.slice(from, from + PUBLISH_GROUP_SIZE)) {
      const rows = rowsOf.get(machine.gatewayUid)?.get(machine.nodeId) ?? [];
      const peak = peakRpmAt(request.peakByNode, machine.nodeId, startMs, request.configuredShift);
      const figures = machineShiftFigures(rows, startMs, endMs, peak);
      if (!figures) continue;
      const key = composeMachineKey(machine.gatewayUid, machine.nodeId);
      group.byKey.set(key, figures.clock);
      group.nodeByKey.set(key, machine.nodeId);
      group.rollsByKey.set(key, figures.tally);
      group.rpmByKey.set(key, figures.rpm);
      group.shiftRowsByKey.set(key, figures.rows);
      loaded += 1;
    }
    context.publish(group);
  }
  return { kind: "done", loaded, failed: machines.length - loaded };
}
