// The name a watcher shows for a machine, whatever the caller's name function does.
import type { LiveMachine } from "../fleet/liveMachine";

export function shownNameOf(
  nameOf: (machine: LiveMachine) => string,
  machine: LiveMachine,
): string {
  let name: unknown;
  try {
    name = nameOf(machine);
  } catch {
    name = undefined;
  }
  const trimmed = typeof name === "string" ? name.trim() : "";
  return trimmed || String(machine.nodeId);
}
