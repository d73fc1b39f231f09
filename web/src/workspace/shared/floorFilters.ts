// Which machines the Machines cards show: the search box and the KPI filter.
import type { LiveMachine } from "../../fleet/liveMachine";
import {
  isConnectedStatus,
  isRunningWithStatus,
  machineHasActiveFault,
  statusIn,
  type StatusByKey,
} from "../../fleet/status";
import { workerCode } from "./machineWords";
import type { KpiFilter } from "../workspacePrefs";

/** Lower case, letters a-z and digits only: "Knit-04" and "knit 04" read the same. */
export function normalizeFloorQuery(text: string | null | undefined): string {
  return (text ?? "").toLowerCase().replace(/[^a-z0-9]/g, "");
}

function searchTexts(machine: LiveMachine): string[] {
  return [
    machine.nodeId,
    machine.machineName ?? "",
    machine.gatewayUid,
    machine.gatewayName,
    workerCode(machine.operatorId),
    machine.operatorName ?? "",
  ];
}

export function filterMachinesBySearch(
  machines: readonly LiveMachine[],
  query: string,
): readonly LiveMachine[] {
  const wanted = normalizeFloorQuery(query);
  if (!wanted) return machines;
  return machines.filter((machine) =>
    searchTexts(machine).some((text) => normalizeFloorQuery(text).includes(wanted)),
  );
}

export function passesKpiFilter(
  machine: LiveMachine,
  filter: KpiFilter,
  statusByKey: StatusByKey,
  nowMs: number,
): boolean {
  if (machine.disabled === true) return false;
  if (filter === "total" || filter === "gateways") return true;
  // Disabled machines left above, so the drawn status is the KPI status.
  const status = statusIn(statusByKey, machine, nowMs);
  const reachable = isConnectedStatus(status);
  switch (filter) {
    case "running":
      return isRunningWithStatus(machine, status);
    case "stopped":
      return status !== "unknown" && reachable && !isRunningWithStatus(machine, status);
    case "unknown":
      return status === "unknown";
    case "faulted":
      return reachable && machineHasActiveFault(machine);
    case "offline":
      return !reachable;
  }
}

export function filterMachinesByKpi(
  machines: readonly LiveMachine[],
  filter: KpiFilter,
  statusByKey: StatusByKey,
  nowMs: number,
): LiveMachine[] {
  return machines.filter((machine) => passesKpiFilter(machine, filter, statusByKey, nowMs));
}
