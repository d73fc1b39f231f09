// A page that mounts the real fleet hooks and clients against the local cloud; the suite
// reads what they published through window.fleetProbe.
import { createElement, useEffect } from "react";
import { createRoot, type Root } from "react-dom/client";
import { signInWithPassword } from "../../../src/account/signIn";
import { readUserProfile } from "../../../src/account/userProfile";
import { getFactoryThresholds, saveFactoryThresholds } from "../../../src/alerts/factoryThresholds";
import type { FloorLimits } from "../../../src/alerts/notifyPrefs";
import { serverTimeOffsetSource } from "../../../src/fleet/cloudFeedSources";
import { cloudLiveFleetSources, watchSignedInUser } from "../../../src/fleet/liveFleetCloud";
import type { LiveFleet } from "../../../src/fleet/liveFleet";
import { machineStatus } from "../../../src/fleet/status";
import { cloudRegistrySources } from "../../../src/fleet/registry/registryCloud";
import {
  useMachineRegistry,
  type MachineRegistryState,
} from "../../../src/fleet/registry/useMachineRegistry";
import type { FactorySettingsSources } from "../../../src/production/factorySettingsSources";
import { rosterClient } from "../../../src/production/settingsCloudSources";
import { cloudSettingsSources } from "../../../src/production/settingsCloudSources";
import {
  useFactorySettings,
  type FactorySettings,
} from "../../../src/production/useFactorySettings";
import { useLiveFleet, type LiveFleetHookSources } from "../../../src/fleet/useLiveFleet";
import { useServerClockOffset } from "../../../src/fleet/useServerClockOffset";
import { useTickingClock } from "../../../src/fleet/useTickingClock";
import { fetchFaultHistory, fetchKeptFaultEvents } from "../../../src/history/faultHistory";
import {
  fetchGatewayHistory,
  fetchHistoryBatched,
  fetchMachineHistory,
  type HistoryRequest,
} from "../../../src/history/historyClient";
import type { HistoryPoint } from "../../../src/fleet/historyPoint";
import { fetchStopBreakdown, StopBreakdownError } from "../../../src/history/stopBreakdown";
import { workerAbsenceRows, workerAbsenceSummary } from "../../../src/fleet/workerAbsence";
import { currentShift } from "../../../src/production/shiftCalendar";
import { shiftCounterValues, shiftSlotsOfDay } from "../../../src/production/shiftCounters";
import { useFleetHourly } from "../../../src/production/useFleetRollups";
import { useShiftCounterHistory } from "../../../src/history/useShiftCounterHistory";
import {
  listenNewestAtOrAfter,
  readIdRange,
  type NewestDelivery,
} from "../../../src/runtime/documents";
import { cloudHandles } from "../../../src/runtime/cloud";
import { factoryTimeZone } from "../../../src/runtime/time";
import {
  useWorkerSessions,
  type SessionDelivery,
  type WorkerSessionsFeed,
} from "../../../src/workers/useWorkerSessions";
import { fetchWorkerShiftMetrics } from "../../../src/workers/workerFigures";
import { isOpenSession } from "../../../src/workers/workerSession";
import {
  cloudWorkerSessionSources,
  postWorkerShiftMetrics,
} from "../../../src/workers/workerSessionsCloud";

const newestEvents: (NewestDelivery & { error?: string })[] = [];
let stopNewest: (() => void) | null = null;

const FLEET_SOURCES: LiveFleetHookSources = {
  open: cloudLiveFleetSources,
  watchUser: watchSignedInUser,
};

function settingsView(settings: FactorySettings) {
  const now = Date.now();
  const shift = currentShift(settings.shiftConfig, now);
  return {
    loading: settings.loading,
    shiftPlan: settings.shiftPlan,
    error: settings.error,
    timezone: settings.shiftConfig.timezone,
    appZone: factoryTimeZone(),
    shifts: settings.shiftConfig.shifts.map((s) => `${s.name} ${s.start}-${s.end}`),
    currentShift: shift
      ? { name: shift.name, startMs: shift.startMs, endMs: shift.endMs, window: shift.window }
      : null,
    operators: settings.operators.map((w) => ({
      id: w.worker_id,
      name: w.name,
      demo: w.is_demo === true,
    })),
    factoryName: typeof settings.config?.name === "string" ? settings.config.name : null,
    limits: getFactoryThresholds(),
  };
}

function fleetView(fleet: LiveFleet, nowMs: number) {
  return {
    loading: fleet.loading,
    error: fleet.error,
    gatewaysOnline: fleet.gatewaysOnline,
    fromBoard: Object.fromEntries(
      Object.entries(fleet.gatewayLateData).map(([g, late]) => [g, late.fromBoard]),
    ),
    machines: fleet.machines.map((m) => ({
      gatewayUid: m.gatewayUid,
      nodeId: m.nodeId,
      name: m.machineName ?? null,
      gatewayName: m.gatewayName,
      rpm: m.rpm,
      starting: m.starting,
      state: m.state,
      faults: m.faults,
      status: machineStatus(m, { nowMs }),
      lastUpdate: m.lastUpdate,
    })),
  };
}

function registryView(registry: MachineRegistryState) {
  return {
    ready: registry.ready,
    listState: registry.machineListState,
    machines: registry.machines.map((m) => ({
      id: m.id,
      name: m.name,
      panel: m.current_panel ? `${m.current_panel.gateway_uid}/${m.current_panel.slave_uid}` : null,
    })),
  };
}

const published: {
  settings: (ReturnType<typeof settingsView> & { draw: number }) | null;
  fleet: ReturnType<typeof fleetView> | null;
  registry: ReturnType<typeof registryView> | null;
  rollups: ReturnType<typeof rollupsView> | null;
  signIns: WorkerSessionsFeed | null;
} = { settings: null, fleet: null, registry: null, rollups: null, signIns: null };

function SignInsProbe({ factoryId, fromMs }: { factoryId: string; fromMs: number }) {
  const feed = useWorkerSessions(factoryId, fromMs, true, cloudWorkerSessionSources);
  useEffect(() => {
    published.signIns = feed;
  });
  return null;
}

/** The first answer of the open sign-ins' own listener, as counts by status. */
function firstOpenDelivery(factoryId: string): Promise<Record<string, number>> {
  return new Promise((resolve, reject) => {
    let off = () => {};
    off = cloudWorkerSessionSources.listenOpen(factoryId, 501)((delivery: SessionDelivery) => {
      const counts: Record<string, number> = {};
      for (const doc of delivery.docs) {
        const status = String(doc.data.status);
        counts[status] = (counts[status] ?? 0) + 1;
      }
      queueMicrotask(() => off());
      resolve(counts);
    }, reject);
  });
}

// What the settings probe's listeners were refused, by path, and its timetable function calls:
// a refusal and the fallback call it asks for run in one go, so a count of refusals read from
// the page holds every call they asked for.
const settingsCalls = { refusals: {} as Record<string, number>, timetableCalls: 0, answers: 0 };
function refusalsCounted<D>(
  listen: (path: string, next: (d: D) => void, fail: (e: unknown) => void) => () => void,
) {
  return (path: string, next: (d: D) => void, fail: (e: unknown) => void) =>
    listen(path, next, (error) => {
      settingsCalls.refusals[path] = (settingsCalls.refusals[path] ?? 0) + 1;
      fail(error);
    });
}
const countedSettingsSources: FactorySettingsSources = {
  ...cloudSettingsSources,
  listenDocument: refusalsCounted(cloudSettingsSources.listenDocument),
  listenCollection: refusalsCounted(cloudSettingsSources.listenCollection),
  fetchShiftConfig(factoryId) {
    settingsCalls.timetableCalls += 1;
    return cloudSettingsSources
      .fetchShiftConfig(factoryId)
      .finally(() => (settingsCalls.answers += 1));
  },
};

let settingsDraws = 0;
function SettingsProbe({ factoryId, recovery }: { factoryId: string; recovery: number }) {
  const settings = useFactorySettings(factoryId, recovery, countedSettingsSources);
  useEffect(() => {
    settingsDraws += 1;
    published.settings = { ...settingsView(settings), draw: settingsDraws };
  });
  return null;
}

function FleetProbe({ factoryId, gatewayIds }: { factoryId: string; gatewayIds: string[] }) {
  const settings = useFactorySettings(factoryId, 0, cloudSettingsSources);
  const serverClock = useServerClockOffset(serverTimeOffsetSource);
  const now = useTickingClock(1000, true, serverClock.offsetMs);
  const fleet = useLiveFleet({
    gatewayIds,
    settings: settings.config,
    roster: settings.operators,
    nowMs: now,
    serverClock,
    sources: FLEET_SOURCES,
  });
  useEffect(() => {
    published.fleet = fleetView(fleet, now);
  });
  return null;
}

function RegistryProbe({ factoryId }: { factoryId: string }) {
  const registry = useMachineRegistry(factoryId, cloudRegistrySources);
  useEffect(() => {
    published.registry = registryView(registry);
  });
  return null;
}

interface RollupsProbeProps {
  factoryId: string;
  gatewayIds: string[];
  gatewayUid: string;
  nodeId: string;
}

function rollupsView(
  hourly: ReturnType<typeof useFleetHourly>,
  counters: ReturnType<typeof useShiftCounterHistory>,
  counts: ReturnType<typeof shiftCounterValues>,
  slots: ReturnType<typeof shiftSlotsOfDay>,
) {
  return {
    hourly: {
      loading: hourly.loading,
      error: hourly.error,
      production: Object.fromEntries(hourly.hours.map((hour) => [hour.key, hour.production])),
    },
    counters: {
      state: counters.state,
      rows: counters.rows.length,
      withTotals: counters.rows.filter((row) => typeof row.total === "number").length,
    },
    slots: slots.map((slot, i) => ({ ...slot, value: counts[i]?.value ?? null })),
  };
}

function RollupsProbe({ factoryId, gatewayIds, gatewayUid, nodeId }: RollupsProbeProps) {
  const settings = useFactorySettings(factoryId, 0, cloudSettingsSources);
  const now = useTickingClock(1000, true, 0);
  const cfg = settings.shiftConfig;
  const hourly = useFleetHourly(gatewayIds, 24, true, { zone: cfg.timezone });
  const current = currentShift(cfg, now);
  const counters = useShiftCounterHistory({
    gatewayUid,
    nodeId,
    cfg,
    active: current,
    enabled: !settings.loading,
    lateDataMs: null,
    edits: "",
    lateDataCurrent: true,
    serverTimeSeenMs: null,
    nowMs: now,
    accountKey: "probe",
  });
  const slots = shiftSlotsOfDay(cfg, current, now);
  const counts = shiftCounterValues(slots, counters.rows, { nowMs: now });
  useEffect(() => {
    published.rollups = rollupsView(hourly, counters, counts, slots);
  });
  return null;
}

const roots = new Map<string, Root>();
function mount(id: string, element: ReturnType<typeof createElement>) {
  let root = roots.get(id);
  if (!root) {
    const host = document.getElementById(id);
    if (!host) throw new Error(`no #${id}`);
    root = createRoot(host);
    roots.set(id, root);
  }
  root.render(element);
}

const pointTimes = (points: readonly HistoryPoint[]) => ({
  rows: points.length,
  firstMs: points.length > 0 ? points[0].ts : null,
  lastMs: points.length > 0 ? points[points.length - 1].ts : null,
  measured: points.filter((p) => typeof p.rpm === "number").length,
  hourlyRollups: points.filter(
    (p) => p.uptimeMinutes !== undefined || p.rollupMeasurementVersioned === true,
  ).length,
});

async function signedInProfile() {
  const user = cloudHandles.auth.currentUser;
  if (!user) throw new Error("nobody is signed in");
  const profile = await readUserProfile(user);
  return { uid: user.uid, factoryId: profile.factoryId, gateways: profile.gateways };
}

const probe = {
  async signIn(email: string, password: string) {
    await signInWithPassword(email, password);
    return signedInProfile();
  },
  profile: signedInProfile,
  mountSettings(factoryId: string, recovery = 0) {
    mount("settings", createElement(SettingsProbe, { factoryId, recovery }));
  },
  mountFleet(factoryId: string, gatewayIds: string[]) {
    mount("fleet", createElement(FleetProbe, { factoryId, gatewayIds }));
  },
  mountRegistry(factoryId: string) {
    mount("registry", createElement(RegistryProbe, { factoryId }));
  },
  mountRollups(props: RollupsProbeProps) {
    mount("rollups", createElement(RollupsProbe, props));
  },
  rollups: () => published.rollups,
  mountSignIns(factoryId: string, fromMs: number) {
    mount("signins", createElement(SignInsProbe, { factoryId, fromMs }));
  },
  signIns() {
    const feed = published.signIns;
    if (!feed) return null;
    const byStatus: Record<string, number> = {};
    for (const s of feed.sessions) byStatus[s.status] = (byStatus[s.status] ?? 0) + 1;
    return {
      loading: feed.loading,
      error: feed.error,
      count: feed.sessions.length,
      byStatus,
      openMachines: feed.activeByNode.size,
      open: feed.sessions.filter(isOpenSession).map((s) => s.id),
    };
  },
  /** Follows the newest event of one machine's collection, as the machine page's signals do. */
  watchNewestEvent(gatewayUid: string, nodeId: string, collection: string, fromMs: number) {
    newestEvents.length = 0;
    stopNewest?.();
    stopNewest = listenNewestAtOrAfter(
      {
        path: ["device_telemetry", gatewayUid, "slave_analytics", nodeId, collection],
        field: "ts",
        atLeast: fromMs,
      },
      (delivery) => newestEvents.push(delivery),
      (error) => newestEvents.push({ doc: null, fromCache: false, error: String(error) }),
    );
  },
  newestEvents: () => newestEvents,
  signInRecord: (id: string) => published.signIns?.sessions.find((s) => s.id === id) ?? null,
  firstOpenDelivery,
  /** The sign-in's figures as the figures hook reads them; a refused answer throws its sentence. */
  async signInFigures(factoryId: string, id: string) {
    const session = published.signIns?.sessions.find((s) => s.id === id);
    if (!session) throw new Error(`no sign-in ${id}`);
    try {
      const metrics = await fetchWorkerShiftMetrics(
        postWorkerShiftMetrics,
        factoryId,
        session,
        new AbortController().signal,
      );
      return { metrics, error: null };
    } catch (error) {
      return { metrics: null, error: error instanceof Error ? error.message : String(error) };
    }
  },
  /** Each gateway's hourly documents from a key on, read on their own. */
  async hourlyProduction(gatewayIds: string[], fromId: string) {
    const sums: Record<string, number> = {};
    for (const gatewayUid of gatewayIds)
      for (const doc of await readIdRange({
        path: ["device_telemetry", gatewayUid, "history_hourly"],
        fromId,
        limit: 28,
      }))
        sums[doc.id] =
          (sums[doc.id] ?? 0) +
          (typeof doc.fleet_production === "number" ? doc.fleet_production : 0);
    return sums;
  },
  settings: () => published.settings,
  settingsCalls: () => structuredClone(settingsCalls),
  fleet: () => published.fleet,
  registry: () => published.registry,
  createWorker: (factoryId: string, workerId: number, name: string) =>
    rosterClient.createWorker(factoryId, { worker_id: workerId, name }),
  saveLimits: (factoryId: string, limits: FloorLimits) => saveFactoryThresholds(factoryId, limits),

  async machineHistory(
    gatewayUid: string,
    nodeId: string,
    startMs: number,
    endMs: number,
    hourly = false,
    machineId?: string,
  ) {
    return pointTimes(
      await fetchMachineHistory(
        gatewayUid,
        nodeId,
        { startMs, endMs },
        { tier: hourly ? "hourly" : undefined, machineId },
      ),
    );
  },
  async gatewayHistory(gatewayUid: string, nodeIds: string[], startMs: number, endMs: number) {
    const byNode = await fetchGatewayHistory(gatewayUid, { startMs, endMs }, nodeIds);
    return byNode === null
      ? null
      : Object.fromEntries([...byNode].map(([node, points]) => [node, pointTimes(points)]));
  },
  async batchedHistory(requests: HistoryRequest[]) {
    const gatewayReads: string[] = [];
    const answers = await fetchHistoryBatched<HistoryPoint>(
      requests,
      {
        machine: (g, s, piece) => fetchMachineHistory(g, s, piece),
        gateway: (g, piece, nodes) => {
          gatewayReads.push(g);
          return fetchGatewayHistory(g, piece, nodes);
        },
        tsOf: (point) => point.ts,
      },
      { namedMachines: true },
    );
    return {
      gatewayReads,
      answers: Object.fromEntries(
        [...answers].map(([key, answer]) => [
          key,
          "rows" in answer ? pointTimes(answer.rows) : { error: String(answer.error) },
        ]),
      ),
    };
  },
  async faultHistory(gatewayUid: string, nodeId: string, startMs: number, endMs: number) {
    const history = await fetchFaultHistory({ gatewayUid, slaveUid: nodeId, startMs, endMs });
    return {
      countByKey: history.countByKey,
      byKey: Object.fromEntries(
        Object.entries(history.byKey).map(([key, edges]) => [
          key,
          edges.map((e) => ({ at: e.timestamp, onset: e.onset })),
        ]),
      ),
    };
  },
  async keptFaultEvents(gatewayUid: string, nodeId: string, startMs: number) {
    const events = await fetchKeptFaultEvents(gatewayUid, nodeId, startMs);
    return { count: events.length, ids: new Set(events.map((e) => e.id)).size };
  },
  async stopBreakdown(gatewayUid: string, nodeId: string, startMs: number, endMs: number) {
    try {
      const breakdown = await fetchStopBreakdown({ gatewayUid, nodeId, startMs, endMs });
      const absence = breakdown.workerAbsence;
      return {
        ok: true as const,
        exact: breakdown.exact,
        calculationVersion: breakdown.calculationVersion,
        totalStops: breakdown.totalStops,
        totalStopMs: breakdown.totalStopMs,
        bucketStops: breakdown.buckets.reduce((sum, b) => sum + (b.count ?? 0), 0),
        reasons: breakdown.buckets.map((b) => b.reason),
        rolls: breakdown.rolls.length,
        absence:
          absence === null
            ? null
            : {
                coverage: absence.coverage.status,
                ranges: absence.ranges.length,
                rows: workerAbsenceRows(absence).map((r) => ({
                  startMs: r.startMs,
                  endMs: r.endMs,
                  duration: r.duration,
                  open: r.open,
                })),
                summary: workerAbsenceSummary(absence, "unknown", endMs),
              },
      };
    } catch (error) {
      return {
        ok: false as const,
        message: error instanceof Error ? error.message : String(error),
        code: error instanceof StopBreakdownError ? error.code : undefined,
      };
    }
  },
};

declare global {
  interface Window {
    fleetProbe?: typeof probe;
  }
}
window.fleetProbe = probe;
document.title = "probe ready";
