// Machine names: how they are cleaned, shown and kept apart.
import type { RegistryMachine } from "./machineRegistry";

export const MACHINE_NAME_MAX = 48;

export const MACHINE_NAME_TOO_LONG = `A machine name can have at most ${MACHINE_NAME_MAX} characters.`;

const collapsed = (name: string) => name.trim().replace(/\s+/g, " ");

export function normalizeMachineName(name: string): string {
  return collapsed(name).slice(0, MACHINE_NAME_MAX);
}

/** The sentence that refuses a typed name, counted in characters as the registry counts them. */
export function machineNameProblem(name: string): string | null {
  return [...collapsed(name)].length > MACHINE_NAME_MAX ? MACHINE_NAME_TOO_LONG : null;
}

export function registryMachineName(machine: Pick<RegistryMachine, "name" | "machine_no">): string {
  const name = (machine.name ?? "").trim();
  return name || `MCH-${String(machine.machine_no).padStart(4, "0")} (unnamed)`;
}

const folded = (text: string) => text.trim().toLowerCase();

export function isMachineNameTaken(
  name: string,
  machines: readonly Pick<RegistryMachine, "name">[],
  settingsNames: Readonly<Record<string, string>>,
  extraNames: readonly string[] = [],
  ignoreNodeId?: string,
): boolean {
  const wanted = folded(name);
  if (!wanted) return false;
  if (machines.some((machine) => folded(machine.name ?? "") === wanted)) return true;
  for (const [node, shown] of Object.entries(settingsNames)) {
    if (node !== ignoreNodeId && folded(shown) === wanted) return true;
  }
  return extraNames.some((extra) => folded(extra) === wanted);
}

const nodeKey = (id: string) => id.trim().toUpperCase();

export interface NamedPanel {
  slave_uid: string;
  name: string;
}

export function findNameClashes(
  items: readonly NamedPanel[],
  machines: readonly Pick<RegistryMachine, "name">[],
  settingsNames: Readonly<Record<string, string>>,
): string[] {
  const lowered = items.map((item) => normalizeMachineName(item.name).toLowerCase());
  const registryNames = new Set(
    machines.map((machine) => normalizeMachineName(machine.name ?? "").toLowerCase()),
  );
  const counts = new Map<string, number>();
  for (const name of lowered) if (name) counts.set(name, (counts.get(name) ?? 0) + 1);
  return items
    .filter((item, i) => {
      const name = lowered[i];
      if (!name) return false;
      if (registryNames.has(name) || (counts.get(name) ?? 0) > 1) return true;
      return Object.entries(settingsNames).some(
        ([node, shown]) =>
          nodeKey(node) !== nodeKey(item.slave_uid) &&
          normalizeMachineName(shown).toLowerCase() === name,
      );
    })
    .map((item) => item.slave_uid);
}

/** Names the unnamed items "Machine 1", "Machine 2", … skipping every taken name. */
export function autoMachineNames<T extends { name?: string }>(
  items: readonly T[],
  prefix = "Machine ",
  taken: Iterable<string> = [],
  start = 1,
): Array<T & { name: string }> {
  const used = new Set([...taken].map((name) => name.toLowerCase()));
  for (const item of items) if (item.name?.trim()) used.add(item.name.trim().toLowerCase());
  let next = Math.max(1, Math.floor(start));
  return items.map((item) => {
    if (item.name?.trim()) return { ...item, name: item.name };
    while (used.has(`${prefix}${next}`.toLowerCase())) next += 1;
    const name = `${prefix}${next}`;
    used.add(name.toLowerCase());
    next += 1;
    return { ...item, name };
  });
}
