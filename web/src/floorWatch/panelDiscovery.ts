// Panels the machine registry finds waiting to be set up: one pop-up tells of the newly found
// ones. The first ready look only learns what already waits.
import type { NotificationItem } from "../alerts/notificationDecisions";
import type { UnassignedPanel } from "../fleet/registry/machineRegistry";

export interface DiscoveryState {
  seeded: boolean;
  /** Node ids already told about. */
  known: ReadonlySet<string>;
}

export const INITIAL_DISCOVERY_STATE: DiscoveryState = Object.freeze({
  seeded: false,
  known: new Set<string>(),
});

export interface RegistryLook {
  ready: boolean;
  queue: readonly UnassignedPanel[];
}

export interface DiscoveryStep {
  next: DiscoveryState;
  event: NotificationItem | null;
}

const isSet = (value: unknown) => value !== undefined && value !== null;

export function detectNewPanels(state: DiscoveryState, look: RegistryLook): DiscoveryStep {
  if (!look.ready) return { next: state, event: null };
  const found: string[] = [];
  for (const panel of look.queue) {
    const id = typeof panel.slave_uid === "string" ? panel.slave_uid.trim() : "";
    if (id === "" || isSet(panel.replaced_ms) || isSet(panel.retired_ms)) continue;
    if (state.known.has(id) || found.includes(id)) continue;
    found.push(id);
  }
  if (!state.seeded)
    return { next: { seeded: true, known: new Set([...state.known, ...found]) }, event: null };
  if (found.length === 0) return { next: state, event: null };
  const one = found.length === 1;
  return {
    next: { seeded: true, known: new Set([...state.known, ...found]) },
    event: {
      kind: "discovery",
      id: `discovery:${[...found].sort().join("+")}`,
      title: one ? "Machine waiting to be set up" : `${found.length} machines waiting to be set up`,
      body: one ? "Open Vizedov Arozov to name it." : "Open Vizedov Arozov to name them.",
    },
  };
}
