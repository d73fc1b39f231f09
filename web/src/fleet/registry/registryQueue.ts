// The queue of panels that report but serve no machine.
import type { LiveMachine } from "../liveMachine";
import type { RegistryMachine, UnassignedPanel } from "./machineRegistry";

export function orderRegistryQueue(
  previous: readonly UnassignedPanel[],
  panels: readonly UnassignedPanel[],
): UnassignedPanel[] {
  const byUid = new Map(panels.map((panel) => [panel.slave_uid, panel]));
  const kept = previous
    .filter((panel) => byUid.has(panel.slave_uid))
    .map((panel) => byUid.get(panel.slave_uid)!);
  const keptUids = new Set(kept.map((panel) => panel.slave_uid));
  const added = panels
    .filter((panel) => !keptUids.has(panel.slave_uid))
    .sort((a, b) => a.since_ms - b.since_ms);
  return [...kept, ...added];
}

export function pruneRegistryQueue(
  previous: readonly UnassignedPanel[],
  panels: readonly UnassignedPanel[],
  handledUids: Iterable<string>,
): { queue: UnassignedPanel[]; handled: string[] } {
  const present = new Set(panels.map((panel) => panel.slave_uid));
  const handled = [...new Set(handledUids)].filter((uid) => present.has(uid));
  const drop = new Set(handled);
  return {
    queue: orderRegistryQueue(previous, panels).filter((panel) => !drop.has(panel.slave_uid)),
    handled,
  };
}

export function visiblePanels(
  panels: readonly UnassignedPanel[],
  showAnyway: (panel: UnassignedPanel) => boolean = () => false,
): UnassignedPanel[] {
  return panels.filter((panel) => (!panel.replaced_ms && !panel.retired_ms) || showAnyway(panel));
}

/** The panels to set up: neither replaced nor retired, unless their node reports right now. */
export function waitingPanels(
  queue: readonly UnassignedPanel[],
  machines: readonly LiveMachine[],
): UnassignedPanel[] {
  const online = new Set(machines.filter((m) => m.online).map((m) => m.nodeId));
  return visiblePanels(queue, (panel) => online.has(panel.slave_uid));
}

export function dropRetiredOfflinePanels(
  machines: LiveMachine[],
  queue: readonly UnassignedPanel[],
): LiveMachine[] {
  const retired = new Set(
    queue.filter((panel) => panel.retired_ms).map((panel) => panel.slave_uid),
  );
  if (retired.size === 0) return machines;
  const kept = machines.filter((machine) => machine.online || !retired.has(machine.nodeId));
  return kept.length === machines.length ? machines : kept;
}

export function machinesWaitingForPanel(machines: readonly RegistryMachine[]): RegistryMachine[] {
  return machines
    .filter((machine) => machine.status === "waiting_for_panel")
    .sort((a, b) => (b.vacated_ms ?? 0) - (a.vacated_ms ?? 0));
}

export function activeRegistryMachines(machines: readonly RegistryMachine[]): RegistryMachine[] {
  return machines.filter((machine) => machine.status === "active");
}
