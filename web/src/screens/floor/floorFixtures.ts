// A small floor for the region tests: real link states, fixed clock, recorded actions.
import { vi } from "vitest";
import { liveMachine, NOW } from "../../fleet/fixtures";
import { linkStatesByKey } from "../../fleet/linkState";
import type { LiveMachine } from "../../fleet/liveMachine";
import { machineKey } from "../../fleet/machineIdentity";
import { machineStatus, statusesByKey } from "../../fleet/status";
import { MINUTE_MS } from "../../runtime/time";
import { orderedMachines } from "../../workspace/viewModel/selection";
import type { LiveAndMachinesInput } from "./liveAndMachinesRegion";

export { NOW };
export const MIN = MINUTE_MS;

export const machineNo = (n: number, o: Partial<LiveMachine> = {}): LiveMachine =>
  liveMachine({ nodeId: `N${n}`, machineName: `Knit ${n}`, rpm: 120, state: 1, ...o });

export const stoppedNo = (n: number, o: Partial<LiveMachine> = {}) =>
  machineNo(n, { rpm: 0, state: 0, ...o });
export const offlineNo = (n: number, o: Partial<LiveMachine> = {}) =>
  stoppedNo(n, { lastUpdate: NOW - 4 * MIN, ...o });

/** The link states the workspace would hand in at `nowMs`, its gateway heard 10 s before NOW. */
export function linksAt(machines: readonly LiveMachine[], nowMs: number) {
  return linkStatesByKey({
    machines,
    statusOf: (machine) => machineStatus(machine, { nowMs }),
    nowMs,
    keyOf: machineKey,
    gatewayLastSeenMs: new Map([["GW1", NOW - 10_000]]),
    gatewayUids: ["GW1"],
    gatewaysOnline: 1,
    shiftRunning: true,
  });
}

/** `order` stands for the stored card order the workspace applies before the region sees the machines. */
export function floorInput(
  machines: LiveMachine[],
  o: Partial<LiveAndMachinesInput> & { order?: readonly string[] } = {},
): LiveAndMachinesInput {
  const { order = [], ...rest } = o;
  const links = linksAt(machines, rest.nowMs ?? NOW);
  return {
    screen: "live",
    machines,
    links,
    statusByKey: statusesByKey(machines, rest.nowMs ?? NOW),
    sensorIncidents: [],
    fleetReady: true,
    fleetLoading: false,
    fleetError: null,
    gatewayCount: 1,
    gatewaysOnline: 1,
    gatewaysUpdating: 0,
    ordered: orderedMachines(machines, order),
    pinned: [],
    filter: "total",
    setFilter: vi.fn(),
    fleetQuery: "",
    setFleetQuery: vi.fn(),
    openMachines: vi.fn(),
    openMachine: vi.fn(),
    openBestSpeeds: vi.fn(),
    selectedKey: null,
    nowMs: NOW,
    shiftStartMs: NOW - 60 * MIN,
    dragKey: null,
    orderAssignments: new Map(),
    press: vi.fn(),
    togglePin: vi.fn(),
    rename: vi.fn(),
    endDrag: vi.fn(),
    shiftClocks: new Map(),
    clocksLoading: false,
    ...rest,
  };
}
