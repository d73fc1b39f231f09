// Reports what one second of screen now costs the workspace view model with 500 machines:
// the link states, the floor region (Live map or Machines cards), the live shift region and
// the tray text, rebuilt as a tick rebuilds them. Reports only; never fails.
import { createLiveAndMachinesRegionBuilder } from "../src/floor/liveAndMachinesRegion";
import { buildLiveShiftView } from "../src/workspace/liveShift/liveShiftView";
import { currentShift } from "../src/production/shiftCalendar";
import { DEFAULT_SHIFTS } from "../src/production/shiftConfig";
import { countFleetStates, fleetSummaryText } from "../src/workspace/shared/fleetCounts";
import {
  fakeFleet,
  floorBenchInput,
  gatewaysHeard,
  linksAt,
  noop,
  NOW,
  summary,
  timeTicks,
} from "./benchFixture";

const MACHINES = 500;
const GATEWAYS = 10;
const TICKS = 600;

const machines = fakeFleet(MACHINES, GATEWAYS, (i) => ({
  nodeId: `N${i}`,
  machineName: `M-${i}`,
  rpm: i % 3 === 0 ? 0 : 24 + (i % 8),
  count1: (i * 37) % 1000,
  target1: 1000,
  totalCount: 100_000 + i,
  state: i % 3 === 0 ? 0 : 1,
  faults: i % 11 === 0 ? 16 : 0,
  lastUpdate: NOW - (i % 10 === 0 ? 200_000 : (i % 7) * 5_000),
  operatorId: i % 5,
}));

const config = {
  shifts: [...DEFAULT_SHIFTS],
  timezone: "Asia/Kolkata",
  timezoneRequired: false,
  noShiftPeriods: [],
};
const gatewayLastSeenMs = gatewaysHeard(GATEWAYS, (g) => NOW - g * 1_000);

function measure(screen: "live" | "fleet"): number[] {
  const buildFloor = createLiveAndMachinesRegionBuilder();
  const shiftClocks = new Map();
  return timeTicks(
    TICKS,
    () => null,
    (_, nowMs) => {
      const links = linksAt(machines, gatewayLastSeenMs, nowMs);
      const shift = currentShift(config, nowMs);
      const floor = buildFloor(
        floorBenchInput(screen, machines, GATEWAYS, {
          links,
          nowMs,
          shiftClocks,
          shiftStartMs: shift?.startMs ?? null,
          shiftEndMs: shift?.endMs,
        }),
      );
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
      return (
        floor.floorMap.length + floor.cards.length + (live?.rollQueue.length ?? 0) + tray.length
      );
    },
  );
}

function report(label: string, times: number[]): void {
  const { median, p95 } = summary(times);
  console.log(
    `workspace tick, ${label}: ${MACHINES} machines, median ${median} ms, p95 ${p95} ms (goal: median under 4 ms)`,
  );
}

report("Live screen", measure("live"));
report("Machines screen", measure("fleet"));
