// Logged fleet events for tests.
import type { FleetEvent } from "./fleetEvents";

export const loggedFleetEvent = (
  id: string,
  atMs: number,
  overrides: Partial<FleetEvent> = {},
): FleetEvent => ({
  id,
  kind: "fault",
  event: "offline",
  title: "N1",
  body: "Machine is no longer reachable",
  gatewayUid: "GW1",
  nodeId: "N1",
  atMs,
  ...overrides,
});
