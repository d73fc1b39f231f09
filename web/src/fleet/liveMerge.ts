// The record's machines overlaid with their fast-feed readings and decorated for the screens.
import { isRecord } from "../runtime/records";
import type { FeedEntry } from "./liveParsers";
import type { CarriedReading, LiveMachine } from "./liveMachine";
import {
  composeMachineKey,
  indexMachineRefs,
  type MachineRefIndex,
  normalizeUid,
  resolveMachineRef,
} from "./machineIdentity";
import {
  carriedLiveFields,
  carriedReplacesLive,
  heldPanelCards,
  newestCarriedReading,
} from "./relay";
import { isKpiReporting } from "./status";
import { isWorkerId } from "./liveValues";

/** What the live fleet reads of the factory settings document. */
export interface LiveFleetSettings {
  disabled_gateways?: unknown;
  renamed_nodes?: unknown;
  renamed_gateways?: unknown;
  disabled_nodes?: unknown;
  current_operators?: unknown;
}

export interface RosterName {
  worker_id: number;
  name: string;
}

export function mergeLiveEntry(record: LiveMachine, feed: FeedEntry | undefined): LiveMachine {
  if (!feed) return record;
  const recordHasSpeed =
    record.speedMeasurement !== undefined || record.speedMeasurementFenced === true;
  const recordRev = record.speedMeasurementIngestRevision;
  const feedRev = feed.speedMeasurementIngestRevision;
  if (recordHasSpeed && recordRev !== undefined && feedRev !== undefined && feedRev < recordRev)
    return record;
  const fenced =
    feed.speedMeasurementFenced === true ||
    (recordHasSpeed && feedRev !== undefined && feed.speedMeasurement === undefined) ||
    (feed.speedMeasurement === undefined && record.speedMeasurementFenced === true);
  const speed = fenced ? undefined : (feed.speedMeasurement ?? record.speedMeasurement);
  const merged: LiveMachine = {
    ...record,
    rpm: !fenced && (speed === undefined || speed.rpmQuality === "measured") ? feed.rpm : null,
    count1: feed.count1,
    state: feed.state,
    faults: feed.faults,
    online: feed.online,
    misses: feed.misses,
    starting: feed.starting,
  };
  if (feed.completedRolls !== undefined) merged.completedRolls = feed.completedRolls;
  if (feed.lastUpdate !== undefined) merged.lastUpdate = feed.lastUpdate;
  if (feed.lastSeenTs !== undefined) merged.lastSeenTs = feed.lastSeenTs;
  if (feed.pulseSeen !== undefined) merged.pulseSeen = feed.pulseSeen;
  if (feed.shiftStartEpochS !== undefined) merged.shiftStartEpochS = feed.shiftStartEpochS;
  if (feed.operatorId === null) {
    delete merged.operatorId;
    merged.liveOperatorIdKnown = false;
  } else if (feed.operatorId !== undefined) {
    merged.operatorId = feed.operatorId;
    merged.liveOperatorIdKnown = true;
  }
  if (feedRev !== undefined) merged.speedMeasurementIngestRevision = feedRev;
  if (feed.ingestRevision !== undefined) {
    merged.ingestRevision = feed.ingestRevision;
    delete merged.ingestRevisionFromRecord;
  }
  delete merged.speedMeasurement;
  delete merged.speedMeasurementFenced;
  if (speed) merged.speedMeasurement = speed;
  if (fenced) merged.speedMeasurementFenced = true;
  return merged;
}

/** Whether a feed that failed once still brings something newer than the record. */
export function feedIsNewer(record: LiveMachine, feed: FeedEntry, lastFeedTimeMs: number): boolean {
  const recordRev = record.speedMeasurementIngestRevision;
  const feedRev = feed.speedMeasurementIngestRevision;
  if (recordRev !== undefined && feedRev !== undefined) return feedRev > recordRev;
  return lastFeedTimeMs > (record.lastUpdate || record.lastSeenTs || 0);
}

const textMap = (value: unknown): Record<string, unknown> => (isRecord(value) ? value : {});
const textList = (value: unknown): ReadonlySet<string> =>
  new Set(
    Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : [],
  );
const nameIn = (names: Record<string, unknown>, key: string): string | undefined => {
  const value = names[key];
  return typeof value === "string" && value.trim() ? value.trim() : undefined;
};

function workerIdOf(value: unknown): number | undefined {
  const id = typeof value === "string" && value.trim() !== "" ? Number(value) : value;
  return isWorkerId(id) && id > 0 ? id : undefined;
}

/** The settings and roster as the decoration reads them, built once per settings change. */
export interface DecorationContext {
  renamedNodes: Record<string, unknown>;
  renamedGateways: Record<string, unknown>;
  disabledNodes: ReadonlySet<string>;
  currentOperators: Record<string, unknown>;
  rosterNames: ReadonlyMap<number, string>;
}

export function decorationContext(
  settings: LiveFleetSettings | null | undefined,
  roster: readonly RosterName[],
): DecorationContext {
  const rosterNames = new Map<number, string>();
  for (const worker of roster) {
    const name = typeof worker.name === "string" ? worker.name.trim() : "";
    if (name) rosterNames.set(worker.worker_id, name);
  }
  return {
    renamedNodes: textMap(settings?.renamed_nodes),
    renamedGateways: textMap(settings?.renamed_gateways),
    disabledNodes: textList(settings?.disabled_nodes),
    currentOperators: textMap(settings?.current_operators),
    rosterNames,
  };
}

export function gatewayNameOf(context: DecorationContext, gatewayUid: string): string {
  return nameIn(context.renamedGateways, gatewayUid) ?? gatewayUid;
}

export interface GatewayDecorationInput {
  gatewayUid: string;
  machines: ReadonlyMap<string, LiveMachine>;
  feed: ReadonlyMap<string, FeedEntry> | undefined;
  /** Set once the gateway's feed failed: the last feed time seen since. */
  failedFeedTimeMs: number | null;
  heldPanels: ReadonlySet<string>;
  carriedByGateway: ReadonlyMap<string, ReadonlyMap<string, CarriedReading>>;
  context: DecorationContext;
  workerFleet: MachineRefIndex;
  /** The machine's part in a firmware update of its gateway, when one runs. */
  updateRoleOf?: (nodeId: string) => string | undefined;
}

/** Settings list a machine by its node id or by its live key. */
function isDisabledNode(context: DecorationContext, gatewayUid: string, nodeId: string): boolean {
  return (
    context.disabledNodes.has(nodeId) ||
    context.disabledNodes.has(composeMachineKey(gatewayUid, nodeId))
  );
}

function decorateMachine(
  input: GatewayDecorationInput,
  held: ReadonlySet<string>,
  base: LiveMachine,
): LiveMachine {
  const { gatewayUid, context } = input;
  const key = composeMachineKey(gatewayUid, base.nodeId);
  let feed = input.feed?.get(key) ?? input.feed?.get(key.toLowerCase());
  if (feed && input.failedFeedTimeMs !== null && !feedIsNewer(base, feed, input.failedFeedTimeMs))
    feed = undefined;
  let machine = mergeLiveEntry(base, feed);
  if (machine === base) machine = { ...base };
  if (held.has(base.nodeId.trim().toUpperCase())) machine.dataHeld = true;
  if (isDisabledNode(context, gatewayUid, base.nodeId)) machine.disabled = true;
  const carried = newestCarriedReading(input.carriedByGateway, gatewayUid, base.nodeId);
  if (carried && carriedReplacesLive(carried, machine)) {
    Object.assign(machine, carriedLiveFields(carried));
    delete machine.speedMeasurement;
    delete machine.speedMeasurementFenced;
  }
  if (
    !machine.liveOperatorIdKnown &&
    !(machine.operatorId !== undefined && machine.operatorId > 0)
  ) {
    delete machine.operatorId;
    const fallback = workerIdOf(context.currentOperators[base.nodeId]);
    const ref =
      fallback === undefined
        ? null
        : resolveMachineRef(undefined, base.nodeId, input.workerFleet, { activeOnly: true });
    if (ref && ref.gatewayUid === normalizeUid(gatewayUid)) machine.operatorId = fallback;
  }
  const operatorName =
    machine.operatorId !== undefined ? context.rosterNames.get(machine.operatorId) : undefined;
  if (operatorName) machine.operatorName = operatorName;
  else delete machine.operatorName;
  const name = nameIn(context.renamedNodes, base.nodeId) ?? nameIn(context.renamedNodes, key);
  if (name) machine.machineName = name;
  machine.gatewayName = gatewayNameOf(context, gatewayUid);
  const role = input.updateRoleOf?.(base.nodeId);
  if (role) machine.updateRole = role;
  if (carried) {
    machine.carried = carried;
    machine.carriedVia = gatewayNameOf(context, carried.helperUid);
  }
  return machine;
}

/** Every machine of one gateway, with placeholder cards for held panels that have no entry. */
export function decorateGatewayMachines(input: GatewayDecorationInput): LiveMachine[] {
  const held = input.heldPanels;
  const out: LiveMachine[] = [];
  for (const base of input.machines.values()) out.push(decorateMachine(input, held, base));
  const names: Record<string, string | undefined> = {};
  for (const [node, value] of Object.entries(input.context.renamedNodes))
    if (typeof value === "string") names[node] = value;
  for (const card of heldPanelCards(input.gatewayUid, held, input.machines.keys(), names)) {
    card.gatewayName = gatewayNameOf(input.context, input.gatewayUid);
    if (isDisabledNode(input.context, input.gatewayUid, card.nodeId)) card.disabled = true;
    out.push(card);
  }
  return out;
}

export const liveOrderKey = (machine: LiveMachine) => ({
  name: machine.machineName,
  id: machine.nodeId,
});

/** The index of every (gateway, node) pair; nodes resolve alone only once every gateway is known. */
export function workerFleetIndex(
  machinesByGateway: ReadonlyMap<string, ReadonlyMap<string, LiveMachine>>,
  allGatewaysFresh: boolean,
): MachineRefIndex {
  const pairs: Array<{ gatewayUid: string; nodeId: string }> = [];
  for (const [gatewayUid, machines] of machinesByGateway)
    for (const nodeId of machines.keys()) pairs.push({ gatewayUid, nodeId });
  const index = indexMachineRefs(pairs);
  if (!allGatewaysFresh) index.gatewaysByNode.clear();
  return index;
}

export const GATEWAY_ONLINE_MS = 300_000;

/**
 * An upload under 300 s old, or a machine of the gateway reporting. `uploadClockMs` is the
 * instant the upload's age is counted from: the fleet's online count takes the current whole
 * minute, a gateway's own row the exact now.
 */
export function isGatewayOnline(
  lastSeenMs: number,
  machines: readonly LiveMachine[],
  nowMs: number,
  uploadClockMs = nowMs,
): boolean {
  if (lastSeenMs > 0 && uploadClockMs - lastSeenMs < GATEWAY_ONLINE_MS) return true;
  return machines.some((machine) => !machine.carriedLive && isKpiReporting(machine, nowMs));
}

/** The error whose key sorts first. */
export function firstError(errors: ReadonlyMap<string, string>): string | null {
  let firstKey: string | null = null;
  for (const key of errors.keys()) if (firstKey === null || key < firstKey) firstKey = key;
  return firstKey === null ? null : (errors.get(firstKey) ?? null);
}
