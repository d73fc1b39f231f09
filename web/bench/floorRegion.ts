// Reports the time to build the Live and Machines region for 800 machines (20 gateways of
// 40) on every clock tick, as the floor does while it is open. Reports only; never fails.
import { createLiveAndMachinesRegionBuilder } from "../src/screens/floor/liveAndMachinesRegion";
import {
  busyFloorMachine,
  fakeFleet,
  floorBenchInput,
  gatewaysHeard,
  linksAt,
  NOW,
  summary,
  timeTicks,
} from "./benchFixture";

const GATEWAYS = 20;
const PER_GATEWAY = 40;
const MACHINES = GATEWAYS * PER_GATEWAY;
const TICKS = 600;

const machines = fakeFleet(MACHINES, GATEWAYS, busyFloorMachine);

const gatewayLastSeenMs = gatewaysHeard(GATEWAYS, () => NOW - 5_000);

function measure(screen: "live" | "fleet"): number[] {
  const build = createLiveAndMachinesRegionBuilder();
  return timeTicks(
    TICKS,
    (nowMs) =>
      floorBenchInput(screen, machines, GATEWAYS, {
        links: linksAt(machines, gatewayLastSeenMs, nowMs),
        nowMs,
        sensorIncidents: [{ gatewayUid: "GW3", nodeId: "N3" }],
        pinned: ["N5", "N17"],
        shiftStartMs: NOW - 3 * 3_600_000,
        shiftEndMs: NOW + 5 * 3_600_000,
      }),
    (input) => {
      const region = build(input);
      return region.cards.length + region.floorMap.length;
    },
  );
}

function report(label: string, times: number[]): void {
  const { mean, median, p95 } = summary(times);
  console.log(
    `${label}: ${MACHINES} machines per tick, mean ${mean} ms, median ${median} ms, p95 ${p95} ms`,
  );
}

report("floor region, Live (tiles and needs list)", measure("live"));
report("floor region, Machines (every card)", measure("fleet"));
