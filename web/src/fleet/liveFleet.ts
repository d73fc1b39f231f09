// Builds the one LiveFleet object from the gateways' stored state, rebuilding only what changed.
import type { GatewayLink, LateDataState, NoteMarks } from "./gatewayProjection";
import type { GatewayState } from "./liveFleetStore";
import {
  type DecorationContext,
  decorateGatewayMachines,
  firstError,
  isGatewayOnline,
  liveOrderKey,
  workerFleetIndex,
} from "./liveMerge";
import type { CarriedReading, LiveMachine } from "./liveMachine";
import { deepEqual } from "./liveValues";
import { naturalMachineOrder } from "./machineOrder";
import { machineKey, type MachineRefIndex } from "./machineIdentity";
import { isKpiReporting } from "./status";
import {
  isGatewaySilent,
  isUpdateStalled,
  machineUpdateRole,
  parseUpdateNotice,
  parseWifiUpdates,
  type UpdateNotice,
  type WifiUpdate,
} from "../updates/firmwareNotices";

export interface LiveFleet {
  loading: boolean;
  machines: LiveMachine[];
  workerFleet: MachineRefIndex;
  gatewayLastSeenMs: Record<string, number>;
  gatewayLinks: Record<string, GatewayLink>;
  gatewayLateData: Record<string, LateDataState>;
  serverTimeSeenMs: number | null;
  gatewayClockMs: Record<string, number>;
  gatewayNoteMarks: Record<string, NoteMarks>;
  gatewaysOnline: number;
  updateNotices: UpdateNotice[];
  updatePausedSinceMs: number | null;
  updateStalledGateways: string[];
  updateWifi: Array<WifiUpdate & { gatewayUid: string }>;
  updatePausedGateways: number;
  error: string | null;
}

export interface FleetInputs {
  enabledGateways: readonly string[];
  userGateways: readonly string[];
  gateways: ReadonlyMap<string, GatewayState>;
  errors: ReadonlyMap<string, string>;
  serverTimeSeenMs: number | null;
  context: DecorationContext;
  nowMs: number;
  /** The clock of the update notices, read at whole minutes. */
  updateNowMs: number;
}

interface GatewayUpdate {
  /** The stored fields it was read from; the store keeps them while they are equal. */
  noticeField: unknown;
  wifiField: unknown;
  minute: number;
  notice: UpdateNotice | undefined;
  wifi: WifiUpdate[];
}

/** What a gateway's running update tells its machines; null while none runs. */
interface UpdateRoles {
  notice: UpdateNotice | undefined;
  wifi: readonly WifiUpdate[];
  silent: boolean;
  stalled: boolean;
}

const sameRoles = (a: UpdateRoles | null, b: UpdateRoles | null) =>
  a === b ||
  (a !== null &&
    b !== null &&
    a.notice === b.notice &&
    a.wifi === b.wifi &&
    a.silent === b.silent &&
    a.stalled === b.stalled);

const sameList = (a: readonly string[], b: readonly string[]) =>
  a === b || (a.length === b.length && a.every((item, i) => item === b[i]));

interface GatewayCache {
  machines: GatewayState["machines"];
  feed: GatewayState["feed"];
  failedFeedTimeMs: number | null;
  heldPanels: ReadonlySet<string>;
  carried: ReadonlyMap<string, ReadonlyMap<string, CarriedReading>>;
  context: DecorationContext;
  workerFleet: MachineRefIndex;
  roles: UpdateRoles | null;
  result: LiveMachine[];
  /** The key and name of each machine of the result, which alone decide its place in the order. */
  orderPrint: readonly string[];
}

const orderPrintOf = (machines: readonly LiveMachine[]) =>
  machines.flatMap((machine) => [machineKey(machine), machine.machineName ?? ""]);

export interface LiveFleetAssembler {
  (inputs: FleetInputs): LiveFleet;
}

export function createLiveFleetAssembler(): LiveFleetAssembler {
  const perGateway = new Map<string, GatewayCache>();
  const updates = new Map<string, GatewayUpdate>();

  // Parsed at most once per minute of the update clock and per change of the two texts.
  const updateOf = (gatewayUid: string, state: GatewayState, minute: number): GatewayUpdate => {
    const known = updates.get(gatewayUid);
    if (
      known &&
      known.noticeField === state.updateNotice &&
      known.wifiField === state.updateWifi &&
      known.minute === minute
    )
      return known;
    const record = { update_notice: state.updateNotice, update_wifi: state.updateWifi };
    const notice = parseUpdateNotice(gatewayUid, record, minute);
    const wifi = parseWifiUpdates(record, minute);
    const next: GatewayUpdate = {
      noticeField: state.updateNotice,
      wifiField: state.updateWifi,
      minute,
      notice: known && deepEqual(known.notice, notice) ? known.notice : notice,
      wifi: known && deepEqual(known.wifi, wifi) ? known.wifi : wifi,
    };
    updates.set(gatewayUid, next);
    return next;
  };
  let fleetFresh = false;
  let fleetNodes = new Map<string, readonly string[]>();
  let fleet: MachineRefIndex = workerFleetIndex(new Map(), false);
  let carriedByGateway = new Map<string, ReadonlyMap<string, CarriedReading>>();
  let sorted: LiveMachine[] = [];
  let sortedFrom: LiveMachine[][] = [];
  let sortedPrints: (readonly string[])[] = [];
  /** Where each place of the sorted list comes from: list index and index within it. */
  let sortedSlots: Array<readonly [number, number]> = [];

  // Sorting 800 machines costs milliseconds; while no id or name changed the order is reused.
  const order = (lists: LiveMachine[][], prints: (readonly string[])[]) => {
    if (
      prints.length === sortedPrints.length &&
      prints.every((print, i) => sameList(print, sortedPrints[i]))
    ) {
      return sortedSlots.map(([list, item]) => lists[list][item]);
    }
    const slots = lists.flatMap((list, l) =>
      list.map((machine, i) => ({ machine, slot: [l, i] as const })),
    );
    slots.sort((a, b) => naturalMachineOrder(liveOrderKey(a.machine), liveOrderKey(b.machine)));
    sortedPrints = prints;
    sortedSlots = slots.map((entry) => entry.slot);
    return slots.map((entry) => entry.machine);
  };

  const nodeLists = new WeakMap<ReadonlyMap<string, LiveMachine>, readonly string[]>();
  const nodeListOf = (machines: ReadonlyMap<string, LiveMachine>) => {
    let list = nodeLists.get(machines);
    if (list === undefined) {
      list = [...machines.keys()];
      nodeLists.set(machines, list);
    }
    return list;
  };

  // The worker index reads only which nodes each gateway has and whether every gateway is fresh.
  const workerFleetOf = (inputs: FleetInputs) => {
    const allFresh = inputs.userGateways.every((id) => inputs.gateways.get(id)?.fresh === true);
    const machineMaps = new Map<string, ReadonlyMap<string, LiveMachine>>();
    const nodes = new Map<string, readonly string[]>();
    for (const [gatewayUid, state] of inputs.gateways) {
      machineMaps.set(gatewayUid, state.machines);
      nodes.set(gatewayUid, nodeListOf(state.machines));
    }
    const same =
      allFresh === fleetFresh &&
      sameList([...nodes.keys()], [...fleetNodes.keys()]) &&
      [...nodes].every(([gatewayUid, list]) => sameList(list, fleetNodes.get(gatewayUid)!));
    if (!same) {
      fleetFresh = allFresh;
      fleetNodes = nodes;
      fleet = workerFleetIndex(machineMaps, allFresh);
    }
    return fleet;
  };

  const carriedOf = (inputs: FleetInputs) => {
    let same = carriedByGateway.size === inputs.gateways.size;
    for (const [gatewayUid, state] of inputs.gateways)
      if (carriedByGateway.get(gatewayUid) !== state.carried) same = false;
    if (!same) {
      carriedByGateway = new Map();
      for (const [gatewayUid, state] of inputs.gateways)
        carriedByGateway.set(gatewayUid, state.carried);
    }
    return carriedByGateway;
  };

  return (inputs) => {
    const workerFleet = workerFleetOf(inputs);
    const carried = carriedOf(inputs);
    const lists: LiveMachine[][] = [];
    const prints: (readonly string[])[] = [];
    const byGateway = new Map<string, readonly LiveMachine[]>();
    const lastSeen = new Map<string, number>();
    const fleetOut: Pick<
      LiveFleet,
      | "gatewayLastSeenMs"
      | "gatewayLinks"
      | "gatewayLateData"
      | "gatewayClockMs"
      | "gatewayNoteMarks"
    > = {
      gatewayLastSeenMs: {},
      gatewayLinks: {},
      gatewayLateData: {},
      gatewayClockMs: {},
      gatewayNoteMarks: {},
    };
    let loading = false;
    const minute = Math.floor(inputs.updateNowMs / 60_000) * 60_000;
    const running: Array<{
      gatewayUid: string;
      notice: UpdateNotice;
      stalled: boolean;
      lastMs: number;
    }> = [];
    const wifiOf = new Map<string, WifiUpdate[]>();
    for (const gatewayUid of inputs.enabledGateways) {
      const state = inputs.gateways.get(gatewayUid);
      if (!state) continue;
      if (!state.arrived) loading = true;
      const update = updateOf(gatewayUid, state, minute);
      const silent = isGatewaySilent(state.lastUpdateMs, minute);
      const stalled = isUpdateStalled(update.notice, state.lastUpdateMs, minute);
      const updating = update.notice !== undefined || update.wifi.length > 0;
      let roles: UpdateRoles | null = updating
        ? { notice: update.notice, wifi: update.wifi, silent, stalled }
        : null;
      if (update.notice)
        running.push({ gatewayUid, notice: update.notice, stalled, lastMs: state.lastUpdateMs });
      if (update.wifi.length > 0) wifiOf.set(gatewayUid, update.wifi);
      let cache = perGateway.get(gatewayUid);
      if (cache && sameRoles(cache.roles, roles)) roles = cache.roles;
      const stale =
        !cache ||
        cache.machines !== state.machines ||
        cache.feed !== state.feed ||
        cache.failedFeedTimeMs !== state.failedFeedTimeMs ||
        cache.heldPanels !== state.heldPanels ||
        cache.carried !== carried ||
        cache.context !== inputs.context ||
        cache.workerFleet !== workerFleet ||
        cache.roles !== roles;
      if (stale) {
        const fresh = decorateGatewayMachines({
          gatewayUid,
          machines: state.machines,
          feed: state.feed,
          failedFeedTimeMs: state.failedFeedTimeMs,
          heldPanels: state.heldPanels,
          carriedByGateway: carried,
          context: inputs.context,
          workerFleet,
          updateRoleOf: updating
            ? (nodeId) => machineUpdateRole(update.notice, nodeId, silent, update.wifi, stalled)
            : undefined,
        });
        const before = new Map(
          (cache?.result ?? []).map((machine) => [machineKey(machine), machine]),
        );
        const result = fresh.map((machine) => {
          const previous = before.get(machineKey(machine));
          return previous && deepEqual(previous, machine) ? previous : machine;
        });
        const unchanged =
          cache !== undefined &&
          result.length === cache.result.length &&
          result.every((m, i) => m === cache!.result[i]);
        const kept = unchanged ? cache! : undefined;
        cache = {
          machines: state.machines,
          feed: state.feed,
          failedFeedTimeMs: state.failedFeedTimeMs,
          heldPanels: state.heldPanels,
          carried,
          context: inputs.context,
          workerFleet,
          roles,
          result: kept ? kept.result : result,
          orderPrint: kept ? kept.orderPrint : orderPrintOf(result),
        };
        perGateway.set(gatewayUid, cache);
      }
      lists.push(cache!.result);
      prints.push(cache!.orderPrint);
      byGateway.set(gatewayUid, cache!.result);
      if (state.lastUpdateMs > 0) {
        lastSeen.set(gatewayUid, state.lastUpdateMs);
        fleetOut.gatewayLastSeenMs[gatewayUid] = state.lastUpdateMs;
      }
      if (state.link) fleetOut.gatewayLinks[gatewayUid] = state.link;
      if (state.lateData) fleetOut.gatewayLateData[gatewayUid] = state.lateData;
      if (state.clockMs > 0) fleetOut.gatewayClockMs[gatewayUid] = state.clockMs;
      if (state.noteMarks) fleetOut.gatewayNoteMarks[gatewayUid] = state.noteMarks;
    }
    for (const gatewayUid of perGateway.keys())
      if (!inputs.gateways.has(gatewayUid)) perGateway.delete(gatewayUid);
    if (lists.length !== sortedFrom.length || lists.some((list, i) => list !== sortedFrom[i])) {
      sortedFrom = lists;
      sorted = order(lists, prints);
    }
    const nowMinute = Math.floor(inputs.nowMs / 60_000) * 60_000;
    const online = new Map(
      inputs.enabledGateways.map((id) => [
        id,
        isGatewayOnline(lastSeen.get(id) ?? 0, byGateway.get(id) ?? [], inputs.nowMs, nowMinute),
      ]),
    );
    const unfinished = running.filter((item) => !item.notice.finished);
    const anyStalled = unfinished.some((item) => item.stalled);
    const pausedSince = unfinished
      .filter(
        (item) => (!anyStalled || item.stalled) && item.lastMs > 0 && item.lastMs < minute - 90_000,
      )
      .map((item) => item.lastMs);
    const updateWifi: LiveFleet["updateWifi"] = [];
    for (const [gatewayUid, wifi] of wifiOf) {
      const machines = byGateway.get(gatewayUid) ?? [];
      for (const update of wifi) {
        const machine = machines.find((m) => m.nodeId.trim().toUpperCase() === update.uid);
        if (machine?.updateRole === "wifi" && !isKpiReporting(machine, inputs.nowMs))
          updateWifi.push({ ...update, gatewayUid });
      }
    }
    return {
      loading,
      machines: sorted,
      workerFleet,
      ...fleetOut,
      serverTimeSeenMs: inputs.serverTimeSeenMs,
      gatewaysOnline: [...online.values()].filter(Boolean).length,
      updateNotices: running.map((item) => item.notice),
      updatePausedSinceMs: pausedSince.length > 0 ? Math.min(...pausedSince) : null,
      updateStalledGateways: unfinished
        .filter((item) => item.stalled)
        .map((item) => item.gatewayUid),
      updateWifi,
      updatePausedGateways: unfinished.filter(
        (item) => !online.get(item.gatewayUid) && !item.stalled,
      ).length,
      error: firstError(inputs.errors),
    };
  };
}
