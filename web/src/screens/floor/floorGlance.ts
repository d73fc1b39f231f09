// The floor in one line for the lock screen: how many machines run, stand, fault or fell silent.
import type { LockGlance } from "../../account/lock/LockScreen";
import type { LiveMachine } from "../../fleet/liveMachine";
import {
  isConnectedStatus,
  isRunningWithStatus,
  machineHasActiveFault,
  machineStatus,
} from "../../fleet/status";

/** `total` counts the enabled machines. */
export interface FloorGlance extends LockGlance {
  /** Every enabled machine runs. */
  calm: boolean;
}

const machinesWord = (count: number) => `${count} machine${count === 1 ? "" : "s"}`;

function headline(allCount: number, g: Omit<FloorGlance, "headline" | "ink" | "calm">): string {
  if (allCount === 0) return "No machines yet";
  if (g.total === 0) return "No enabled machines";
  if (g.faulted > 0) return `${machinesWord(g.faulted)} need${g.faulted === 1 ? "s" : ""} someone`;
  if (g.offline === g.total) return "The floor is not reachable";
  if (g.unknown > 0) return `${machinesWord(g.unknown)} with status unavailable`;
  if (g.offline > 0) return `${g.offline} offline, ${g.running} running`;
  if (g.running === g.total) return "Everything is running";
  return `${g.stopped} stopped, ${g.running} running`;
}

function ink(g: Omit<FloorGlance, "headline" | "ink" | "calm">): string {
  if (g.total === 0) return "var(--ink3)";
  if (g.faulted > 0 || g.offline === g.total) return "var(--off)";
  if (g.unknown > 0) return "var(--dis)";
  if (g.offline > 0) return "var(--flt)";
  if (g.stopped > 0) return "var(--stop)";
  return "var(--run)";
}

/** Each enabled machine counts once: silent, then faulted, then unknown, then running, else stopped. */
export function floorGlance(machines: readonly LiveMachine[], nowMs: number): FloorGlance {
  const counts = { running: 0, stopped: 0, faulted: 0, offline: 0, unknown: 0, total: 0 };
  for (const machine of machines) {
    if (machine.disabled === true) continue;
    counts.total += 1;
    const status = machineStatus(machine, { forKpi: true, nowMs });
    if (!isConnectedStatus(status)) counts.offline += 1;
    else if (machineHasActiveFault(machine)) counts.faulted += 1;
    else if (status === "unknown") counts.unknown += 1;
    else if (isRunningWithStatus(machine, status)) counts.running += 1;
    else counts.stopped += 1;
  }
  return {
    ...counts,
    headline: headline(machines.length, counts),
    ink: ink(counts),
    calm: counts.total > 0 && counts.running === counts.total,
  };
}
