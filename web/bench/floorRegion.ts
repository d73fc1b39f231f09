// Reports the time to build the Live and Machines region for 800 machines (20 gateways of
// 40) on every clock tick, as the floor does while it is open. Reports only; never fails.
import { linkStatesByKey } from "../src/fleet/linkState";
import type { LiveMachine } from "../src/fleet/liveMachine";
import { machineKey } from "../src/fleet/machineIdentity";
import { machineStatus } from "../src/fleet/status";
import { createLiveAndMachinesRegionBuilder, type LiveAndMachinesInput } from "../src/floor/liveAndMachinesRegion";

const GATEWAYS = 20;
const PER_GATEWAY = 40;
const MACHINES = GATEWAYS * PER_GATEWAY;
const TICKS = 600;
const NOW = Date.UTC(2026, 1, 5, 9, 0);
const noop = () => {};

const machines: LiveMachine[] = Array.from({ length: MACHINES }, (_, i) => ({
  gatewayUid: `GW${i % GATEWAYS}`,
  nodeId: `N${i}`,
  machineName: `Knit ${i}`,
  gatewayName: `Hall ${i % GATEWAYS}`,
  rpm: i % 4 === 0 ? 0 : 120 + (i % 30),
  count1: (i * 37) % 1200,
  target1: 1200,
  totalCount: 200_000 + i,
  state: i % 4 === 0 ? 0 : 1,
  faults: i % 23 === 0 ? 1 : 0,
  online: true,
  lastUpdate: i % 31 === 0 ? NOW - 400_000 : NOW - (i % 9) * 1_000,
  misses: 0,
  starting: false,
  liveOperatorIdKnown: true,
  operatorId: i % 6,
  completedRolls: i % 5,
}));

const gatewayLastSeenMs = new Map(Array.from({ length: GATEWAYS }, (_, g) => [`GW${g}`, NOW - 5_000] as const));

function input(screen: "live" | "fleet", nowMs: number): LiveAndMachinesInput {
  const links = linkStatesByKey({
    machines,
    statusOf: (machine) => machineStatus(machine, { nowMs }),
    nowMs,
    keyOf: machineKey,
    gatewayLastSeenMs,
    gatewayUids: [...gatewayLastSeenMs.keys()],
    gatewaysOnline: GATEWAYS,
    shiftRunning: true,
  });
  return {
    screen,
    machines,
    ordered: machines,
    links,
    sensorIncidents: [{ gatewayUid: "GW3", nodeId: "N3" }],
    fleetReady: true,
    fleetLoading: false,
    fleetError: null,
    gatewayCount: GATEWAYS,
    gatewaysOnline: GATEWAYS,
    gatewaysUpdating: 0,
    pinned: ["N5", "N17"],
    filter: "total",
    setFilter: noop,
    fleetQuery: "",
    setFleetQuery: noop,
    openMachines: noop,
    openMachine: noop,
    openBestSpeeds: noop,
    selectedKey: null,
    nowMs,
    shiftStartMs: NOW - 3 * 3_600_000,
    shiftEndMs: NOW + 5 * 3_600_000,
    shiftClocks: new Map(),
    clocksLoading: false,
    dragKey: null,
    orderAssignments: new Map(),
    press: noop,
    togglePin: noop,
    rename: noop,
    endDrag: noop,
  };
}

function measure(screen: "live" | "fleet"): number[] {
  const build = createLiveAndMachinesRegionBuilder();
  const inputs = Array.from({ length: TICKS }, (_, tick) => input(screen, NOW + tick * 1_000));
  const times: number[] = [];
  let sink = 0;
  for (const tickInput of inputs) {
    const started = performance.now();
    const region = build(tickInput);
    times.push(performance.now() - started);
    sink += region.cards.length + region.floorMap.length;
  }
  if (sink === 0) console.log("nothing built");
  return times;
}

function report(label: string, times: number[]): void {
  const measured = times.slice(Math.floor(times.length / 5)).sort((a, b) => a - b);
  const at = (q: number) => measured[Math.min(measured.length - 1, Math.floor(q * measured.length))].toFixed(3);
  const mean = (measured.reduce((sum, t) => sum + t, 0) / measured.length).toFixed(3);
  console.log(`${label}: ${MACHINES} machines per tick, mean ${mean} ms, median ${at(0.5)} ms, p95 ${at(0.95)} ms`);
}

report("floor region, Live (tiles and needs list)", measure("live"));
report("floor region, Machines (every card)", measure("fleet"));
