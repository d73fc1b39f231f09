// Reports what one second of screen now costs the workspace view model with 500 machines:
// the link states, the floor region (Live map or Machines cards), the live shift region and
// the tray text, rebuilt as a tick rebuilds them. Reports only; never fails.
import { createLiveAndMachinesRegionBuilder, type LiveAndMachinesInput } from "../src/floor/liveAndMachinesRegion";
import { linkStatesByKey } from "../src/fleet/linkState";
import type { LiveMachine } from "../src/fleet/liveMachine";
import { machineKey } from "../src/fleet/machineIdentity";
import { machineStatus } from "../src/fleet/status";
import { buildLiveShiftView } from "../src/production/liveShiftView";
import { currentShift } from "../src/production/shiftCalendar";
import { DEFAULT_SHIFTS } from "../src/production/shiftConfig";
import { countFleetStates, fleetSummaryText } from "../src/workspace/shared/fleetCounts";

const MACHINES = 500;
const GATEWAYS = 10;
const TICKS = 600;
const NOW = Date.UTC(2026, 1, 5, 9, 0);
const noop = () => {};

const machines: LiveMachine[] = Array.from({ length: MACHINES }, (_, i) => ({
  gatewayUid: `GW${i % GATEWAYS}`,
  nodeId: `N${i}`,
  machineName: `M-${i}`,
  gatewayName: `Hall ${i % GATEWAYS}`,
  rpm: i % 3 === 0 ? 0 : 24 + (i % 8),
  count1: (i * 37) % 1000,
  target1: 1000,
  totalCount: 100_000 + i,
  state: i % 3 === 0 ? 0 : 1,
  faults: i % 11 === 0 ? 16 : 0,
  online: true,
  lastUpdate: NOW - (i % 10 === 0 ? 200_000 : (i % 7) * 5_000),
  misses: 0,
  starting: false,
  liveOperatorIdKnown: true,
  operatorId: i % 5,
}));

const config = { shifts: [...DEFAULT_SHIFTS], timezone: "Asia/Kolkata", timezoneRequired: false, noShiftPeriods: [] };
const gatewayLastSeenMs = new Map(Array.from({ length: GATEWAYS }, (_, g) => [`GW${g}`, NOW - g * 1_000] as const));
const gatewayUids = [...gatewayLastSeenMs.keys()];

function measure(screen: "live" | "fleet"): number[] {
  const buildFloor = createLiveAndMachinesRegionBuilder();
  const shiftClocks = new Map();
  const base: Omit<LiveAndMachinesInput, "links" | "nowMs"> = {
    screen,
    machines,
    ordered: machines,
    sensorIncidents: [],
    fleetReady: true,
    fleetLoading: false,
    fleetError: null,
    gatewayCount: GATEWAYS,
    gatewaysOnline: GATEWAYS,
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
    shiftClocks,
    clocksLoading: false,
    dragKey: null,
    orderAssignments: new Map(),
    press: noop,
    togglePin: noop,
    rename: noop,
    endDrag: noop,
  };
  const times: number[] = [];
  let sink = 0;
  for (let tick = 0; tick < TICKS; tick += 1) {
    const nowMs = NOW + tick * 1000;
    const started = performance.now();
    const links = linkStatesByKey({
      machines,
      statusOf: (m) => machineStatus(m, { nowMs }),
      nowMs,
      keyOf: machineKey,
      gatewayLastSeenMs,
      gatewayUids,
      gatewaysOnline: GATEWAYS,
      shiftRunning: true,
    });
    const shift = currentShift(config, nowMs);
    const floor = buildFloor({ ...base, links, nowMs, shiftStartMs: shift?.startMs ?? null, shiftEndMs: shift?.endMs });
    const live =
      screen === "live"
        ? buildLiveShiftView({
            machines,
            shift,
            talliesByKey: new Map(),
            talliesWindowStartMs: null,
            clocksByKey: shiftClocks,
            historyLoading: false,
            shifts: config.shifts,
            openMachine: noop,
            nowMs,
          })
        : null;
    const tray = fleetSummaryText(countFleetStates(machines, nowMs));
    times.push(performance.now() - started);
    sink += floor.floorMap.length + floor.cards.length + (live?.rollQueue.length ?? 0) + tray.length;
  }
  if (sink === 0) console.log("nothing built");
  return times;
}

function report(label: string, times: number[]): void {
  const measured = times.slice(Math.floor(times.length / 5)).sort((a, b) => a - b);
  const at = (q: number) => measured[Math.min(measured.length - 1, Math.floor(q * measured.length))].toFixed(3);
  console.log(`workspace tick, ${label}: ${MACHINES} machines, median ${at(0.5)} ms, p95 ${at(0.95)} ms (goal: median under 4 ms)`);
}

report("Live screen", measure("live"));
report("Machines screen", measure("fleet"));
