import type { LiveMachine } from "./liveMachine";

export const NOW = Date.UTC(2026, 1, 5, 9, 0);

/** A connected CH panel heard just now, standing still. */
export function liveMachine(overrides: Partial<LiveMachine> = {}): LiveMachine {
  return {
    gatewayUid: "GW1",
    nodeId: "N1",
    gatewayName: "Hall A",
    rpm: 0,
    count1: 10,
    target1: 100,
    totalCount: 5000,
    state: 0,
    faults: 0,
    online: true,
    lastUpdate: NOW,
    misses: 0,
    starting: false,
    liveOperatorIdKnown: true,
    ...overrides,
  };
}
