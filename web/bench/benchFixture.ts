// What the floor benchmarks share: a fake fleet, its link states, a floor region input and
// the timing loop with its summary. Benchmarks only report; nothing here fails.
import type { LiveAndMachinesInput } from "../src/screens/floor/liveAndMachinesRegion";
import { linkStatesByKey, type LinkState } from "../src/fleet/linkState";
import type { LiveMachine } from "../src/fleet/liveMachine";
import { machineKey } from "../src/fleet/machineIdentity";
import { machineStatus, statusesByKey } from "../src/fleet/status";

export const NOW = Date.UTC(2026, 1, 5, 9, 0);
export const noop = () => {};

/** What varies from machine to machine of a fake fleet; the rest is a plain, connected machine. */
export type FakeMachine = Pick<
  LiveMachine,
  | "nodeId"
  | "machineName"
  | "rpm"
  | "count1"
  | "target1"
  | "totalCount"
  | "state"
  | "faults"
  | "lastUpdate"
  | "operatorId"
> &
  Partial<LiveMachine>;

export function fakeFleet(
  count: number,
  gateways: number,
  machine: (i: number) => FakeMachine,
): LiveMachine[] {
  return Array.from({ length: count }, (_, i) => ({
    gatewayUid: `GW${i % gateways}`,
    gatewayName: `Hall ${i % gateways}`,
    online: true,
    misses: 0,
    starting: false,
    liveOperatorIdKnown: true,
    ...machine(i),
  }));
}

/** A machine of a busy floor: a quarter stopped, a few faulted, every 31st silent for minutes. */
export function busyFloorMachine(i: number): FakeMachine {
  return {
    nodeId: `N${i}`,
    machineName: `Knit ${i}`,
    rpm: i % 4 === 0 ? 0 : 120 + (i % 30),
    count1: (i * 37) % 1200,
    target1: 1200,
    totalCount: 200_000 + i,
    state: i % 4 === 0 ? 0 : 1,
    faults: i % 23 === 0 ? 1 : 0,
    lastUpdate: i % 31 === 0 ? NOW - 400_000 : NOW - (i % 9) * 1_000,
    operatorId: i % 6,
    completedRolls: i % 5,
  };
}

/** The fleet's gateways by uid, each last heard at `lastSeenMs(g)`. */
export function gatewaysHeard(
  gateways: number,
  lastSeenMs: (g: number) => number,
): Map<string, number> {
  return new Map(Array.from({ length: gateways }, (_, g) => [`GW${g}`, lastSeenMs(g)] as const));
}

/** The link states the workspace works out on a tick at `nowMs`, every gateway reachable. */
export function linksAt(
  machines: readonly LiveMachine[],
  gatewayLastSeenMs: ReadonlyMap<string, number>,
  nowMs: number,
): Map<string, LinkState> {
  return linkStatesByKey({
    machines,
    statusOf: (machine) => machineStatus(machine, { nowMs }),
    nowMs,
    keyOf: machineKey,
    gatewayLastSeenMs,
    gatewayUids: [...gatewayLastSeenMs.keys()],
    gatewaysOnline: gatewayLastSeenMs.size,
    shiftRunning: true,
  });
}

/** A floor region input for the fleet, nobody selecting, dragging or searching; statuses judged at `nowMs`. */
export function floorBenchInput(
  screen: "live" | "fleet",
  machines: LiveMachine[],
  gatewayCount: number,
  o: Partial<LiveAndMachinesInput> & Pick<LiveAndMachinesInput, "links" | "nowMs">,
): LiveAndMachinesInput {
  return {
    screen,
    machines,
    statusByKey: statusesByKey(machines, o.nowMs),
    ordered: machines,
    sensorIncidents: [],
    fleetReady: true,
    fleetLoading: false,
    fleetError: null,
    gatewayCount,
    gatewaysOnline: gatewayCount,
    gatewaysUpdating: 0,
    pinned: [],
    filter: "total",
    setFilter: noop,
    fleetQuery: "",
    setFleetQuery: noop,
    openMachines: noop,
    openMachine: noop,
    openBestSpeeds: noop,
    selectedKey: null,
    shiftStartMs: null,
    shiftEndMs: undefined,
    shiftClocks: new Map(),
    clocksLoading: false,
    dragKey: null,
    orderAssignments: new Map(),
    press: noop,
    togglePin: noop,
    rename: noop,
    endDrag: noop,
    ...o,
  };
}

/**
 * Runs `ticks` ticks of one second from NOW and answers each tick's time in ms. `prepare`
 * (untimed) makes what a tick hands in; `run` is timed and answers a number that is kept
 * so the work cannot be dropped.
 */
export function timeTicks<T>(
  ticks: number,
  prepare: (nowMs: number) => T,
  run: (prepared: T, nowMs: number) => number,
): number[] {
  const times: number[] = [];
  let sink = 0;
  for (let tick = 0; tick < ticks; tick += 1) {
    const nowMs = NOW + tick * 1000;
    const prepared = prepare(nowMs);
    const started = performance.now();
    sink += run(prepared, nowMs);
    times.push(performance.now() - started);
  }
  if (sink === 0) console.log("nothing built");
  return times;
}

/** Mean, median and p95 in ms (3 decimals) after the first fifth, which warms up. */
export function summary(times: readonly number[]): { mean: string; median: string; p95: string } {
  const measured = times.slice(Math.floor(times.length / 5)).sort((a, b) => a - b);
  const at = (q: number) =>
    measured[Math.min(measured.length - 1, Math.floor(q * measured.length))].toFixed(3);
  const mean = (measured.reduce((sum, t) => sum + t, 0) / measured.length).toFixed(3);
  return { mean, median: at(0.5), p95: at(0.95) };
}
