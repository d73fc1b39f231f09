// Reports one pass of each floor watcher, and of the Alerts screen's model, over 800 machines (20 gateways x 40) in varied states,
// on 15-second steps as the workspace runs them, with the heap each pass allocates.
import { defaultNotifyPrefs, engineSettingsFromPrefs } from "../src/alerts/notifyPrefs";
import type { LiveMachine } from "../src/fleet/liveMachine";
import { groupAlertEntries } from "../src/alerts/alertGroups";
import { buildAlertsModel, watchedMachineTally } from "../src/screens/alerts/alertsModel";
import type { AlertSource } from "../src/alerts/alertSource";
import {
  EMPTY_ALERT_STORE,
  STORED_ALERT_LIMIT,
  applyEnginePass,
  decisionsOf,
  type AlertStoreState,
} from "../src/floorWatch/alertStore";
import { chimeAlarmPass } from "../src/floorWatch/chimeAlarms";
import { EMPTY_ENGINE_STATE, tickFloorAlerts } from "../src/floorWatch/floorAlertEngine";
import { detectFleetEvents, type FleetSnapshots } from "../src/floorWatch/fleetEvents";
import { NOW, fakeFleet, summary } from "./benchFixture";

const GATEWAYS = 20;
const MACHINES = GATEWAYS * 40;
const PASSES = 400;
const STEP_MS = 15_000;

/** The floor at pass p: runners drifting in speed, stops, faults that come and go, lost panels. */
function floorAt(pass: number): LiveMachine[] {
  const nowMs = NOW + pass * STEP_MS;
  return fakeFleet(MACHINES, GATEWAYS, (i) => {
    const phase = (i + pass) % 40;
    const runs = i % 4 !== 0;
    return {
      nodeId: `N${i}`,
      machineName: `M${i}`,
      rpm: runs ? 100 + ((i + Math.floor(pass / 20)) % 3) * 12 : 0,
      count1: i,
      target1: 1000,
      totalCount: 100_000 + i,
      state: runs ? 1 : 0,
      faults: i % 9 === 0 && phase < 30 ? 1 << (i % 8) : i % 31 === 0 ? 503 : 0,
      isDspc: i % 31 === 0 ? true : undefined,
      lastUpdate: i % 37 === 0 && phase > 20 ? nowMs - 400_000 : nowMs,
      operatorId: i % 5,
      completedRolls: 10 + Math.floor((pass + i) / 60),
    };
  });
}

function measure(
  label: string,
  goal: string,
  pass: (machines: LiveMachine[], nowMs: number) => number,
) {
  const floors = Array.from({ length: PASSES }, (_, p) => floorAt(p));
  const gc = (globalThis as { gc?: () => void }).gc;
  const times: number[] = [];
  let allocated = 0;
  let sink = 0;
  for (let p = 0; p < PASSES; p += 1) {
    gc?.();
    const heapBefore = process.memoryUsage().heapUsed;
    const started = performance.now();
    sink += pass(floors[p], NOW + p * STEP_MS);
    times.push(performance.now() - started);
    allocated += process.memoryUsage().heapUsed - heapBefore;
  }
  const { mean, median, p95 } = summary(times);
  const perPass = gc ? `, about ${(allocated / PASSES / 1024).toFixed(0)} KiB per pass` : "";
  console.log(
    `${label}, ${MACHINES} machines: mean ${mean} ms, median ${median} ms, p95 ${p95} ms${perPass} (goal: median < ${goal}; ${sink} raised)`,
  );
}

// Every floor alert on, at the default limits.
const settings = {
  ...engineSettingsFromPrefs(defaultNotifyPrefs()),
  speedChangeOn: true,
  unexplainedStopOn: true,
  slowFaultOn: true,
};
let engine = EMPTY_ENGINE_STATE;
measure("floor alert engine", "2 ms", (machines, nowMs) => {
  const result = tickFloorAlerts(engine, {
    machines,
    nowMs,
    settings,
    nameOf: (machine) => machine.machineName ?? "",
    shiftRunning: true,
  });
  engine = result.state;
  return result.raised.length;
});

let snapshots: FleetSnapshots = new Map();
measure("fleet-event detector", "1 ms", (machines, nowMs) => {
  const result = detectFleetEvents(snapshots, machines, (m) => m.machineName ?? "", nowMs, true);
  snapshots = result.next;
  return result.events.length;
});

let remembered: ReadonlySet<string> | null = null;
measure("chime alarm pass", "0.5 ms", (machines, nowMs) => {
  const result = chimeAlarmPass(remembered, machines, nowMs);
  remembered = result.remembered;
  return result.fresh.length;
});

// The alert store at its limit: 300 lines over 120 groups, some archived, snoozed or resolved.
const storedLines: AlertSource[] = Array.from({ length: STORED_ALERT_LIMIT }, (_, i) => ({
  id: `stored-${i}`,
  groupKey: `unexplained-stop:GW${i % 20}_N${i % 120}`,
  category: "MACHINE",
  severity: "WARNING",
  title: `M${i} — stopped 15m, no reason given`,
  body: "Powered on, not knitting, and no fault on the panel.",
  atMs: NOW - i * 60_000,
  open: true,
  target: { gatewayUid: `GW${i % 20}`, nodeId: `N${i % 120}`, atMs: NOW - (i + 15) * 60_000 },
}));
const stored: AlertStoreState = {
  ...EMPTY_ALERT_STORE,
  sources: storedLines,
  archivedAt: { "unexplained-stop:GW1_N1": NOW },
  snoozedUntil: { "unexplained-stop:GW2_N2": NOW + 3_600_000 },
  resolvedAt: { "unexplained-stop:GW3_N3": NOW },
};
const decided = decisionsOf(stored);
measure("grouping 300 stored alert lines", "3 ms", (_, nowMs) => {
  return groupAlertEntries({ sources: stored.sources, decisions: decided, nowMs }).length;
});

let storeEngine = EMPTY_ENGINE_STATE;
let store = stored;
measure("alert store step without storage, 300 stored lines", "3 ms", (machines, nowMs) => {
  const pass = tickFloorAlerts(storeEngine, {
    machines,
    nowMs,
    settings,
    nameOf: (machine) => machine.machineName ?? "",
    shiftRunning: true,
  });
  storeEngine = pass.state;
  store = applyEnginePass(store, pass, nowMs);
  return pass.raised.length;
});

// The Faults & Alerts screen's model on its one-second tick, with the minute's coverage tally.
const noop = () => {};
measure("alerts screen model, 300 stored lines", "3 ms", (machines, nowMs) => {
  const entries = groupAlertEntries({ sources: stored.sources, decisions: decided, nowMs });
  const model = buildAlertsModel({
    entries,
    scope: "all",
    category: "all",
    setScope: noop,
    setCategory: noop,
    openKey: null,
    toggleOpen: noop,
    actions: { setArchived: noop, snooze: noop, archiveAll: noop },
    openMachine: noop,
    openMaintenance: noop,
    shiftEndMs: nowMs + 3_600_000,
    coverage: watchedMachineTally(
      machines.map((m) => ({ status: m.online ? "running" : "offline", lastSeen: m.lastUpdate })),
    ),
    machineNameOf: (key) => key,
    nowMs,
    loading: false,
    listed: defaultNotifyPrefs().inbox,
    maintenanceListed: true,
  });
  return model.rows.length;
});
