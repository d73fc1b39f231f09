// How many machines run, stand, fault or fell silent, and the one-line summary for the tray.
import type { LiveMachine } from "../../fleet/liveMachine";
import {
  isConnectedStatus,
  isRunningWithStatus,
  machineHasActiveFault,
  statusIn,
  type StatusByKey,
} from "../../fleet/status";

export interface FleetCounts {
  total: number;
  running: number;
  /** Includes faulted machines that are not running. */
  stopped: number;
  /** Stopped machines without an active fault, counted from each machine itself. */
  stoppedClear: number;
  unknown: number;
  offline: number;
  faulted: number;
  pausedForUpdate?: number;
}

/** Disabled machines are not counted, so the drawn status is the KPI status of every counted one. */
export function countFleetStates(
  machines: readonly LiveMachine[],
  statusByKey: StatusByKey,
  nowMs: number,
): FleetCounts {
  const counts: FleetCounts = {
    total: 0,
    running: 0,
    stopped: 0,
    stoppedClear: 0,
    unknown: 0,
    offline: 0,
    faulted: 0,
  };
  let paused = 0;
  for (const machine of machines) {
    if (machine.disabled === true) continue;
    counts.total += 1;
    const status = statusIn(statusByKey, machine, nowMs);
    if (!isConnectedStatus(status)) {
      counts.offline += 1;
      if (machine.updateRole) paused += 1;
      continue;
    }
    const faulted = machineHasActiveFault(machine);
    if (faulted) counts.faulted += 1;
    if (status === "unknown") counts.unknown += 1;
    else if (isRunningWithStatus(machine, status)) counts.running += 1;
    else {
      counts.stopped += 1;
      if (!faulted) counts.stoppedClear += 1;
    }
  }
  if (paused > 0) counts.pausedForUpdate = paused;
  return counts;
}

const counted = (count: number, one: string, many = one) => `${count}${count === 1 ? one : many}`;

export function fleetSummaryText(counts: FleetCounts): string {
  if (counts.total === 0) return "No machines yet";
  const parts: string[] = [];
  if (counts.faulted > 0) parts.push(counted(counts.faulted, " fault", " faults"));
  if (counts.offline > 0) parts.push(`${counts.offline} offline`);
  if (counts.unknown > 0) parts.push(`${counts.unknown} status unavailable`);
  if (counts.stoppedClear > 0) parts.push(`${counts.stoppedClear} stopped`);
  if (parts.length === 0 && counts.running === counts.total)
    return `All ${counts.total} machines running`;
  parts.push(`${counts.running} running`);
  return parts.join(" · ");
}
