// The selected machine's history over one window, with everything the live fleet knows about it:
// the workspace runs it for the running shift and for the history pop-up's window, the machine
// page for the window picked on it.
import { useMemo } from "react";
import type { LiveMachine } from "../../fleet/liveMachine";
import type { RegistryMachine } from "../../fleet/registry/machineRegistry";
import { machineIdForPanel } from "../../fleet/registry/panelHistory";
import { isConnectedStatus, machineStatus } from "../../fleet/status";
import { latchedKeys } from "../../history/floorStopCounts";
import { useMachineHistory, type MachineHistory } from "../../history/useMachineHistory";
import type { WorkspaceInputs } from "./types";

export interface HistoryWindow {
  startMs: number;
  endMs: number;
  live: boolean;
}

/** No window: nothing is read. */
export const NO_WINDOW: HistoryWindow = { startMs: 0, endMs: 0, live: false };

/** The registry machine the live machine's panel serves now. */
export function useRegistryMachine(
  input: Pick<WorkspaceInputs, "registryMachines">,
  machine: LiveMachine | undefined,
): RegistryMachine | undefined {
  const { registryMachines } = input;
  return useMemo(() => {
    if (!machine) return undefined;
    const id = machineIdForPanel(registryMachines, machine.nodeId);
    return id === undefined ? undefined : registryMachines.find((m) => m.id === id);
  }, [registryMachines, machine]);
}

export function useSelectedMachineHistory(
  input: WorkspaceInputs,
  machine: LiveMachine | undefined,
  window: HistoryWindow,
  /** A screen that shows the window is open and the workspace is visible. */
  shown: boolean,
): MachineHistory {
  const registryMachine = useRegistryMachine(input, machine);
  const faultWord = machine?.faults;
  const isDspc = machine?.isDspc === true;
  const liveFaultKeys = useMemo(
    () =>
      faultWord === undefined
        ? []
        : [...latchedKeys({ faults: faultWord, ...(isDspc ? { isDspc: true as const } : {}) })],
    [faultWord, isDspc],
  );
  const status = machine ? machineStatus(machine, { nowMs: input.nowMs }) : "unknown";
  return useMachineHistory({
    factoryId: input.user.factoryId ?? "",
    gatewayUid: machine?.gatewayUid,
    nodeId: machine?.nodeId,
    startMs: window.startMs,
    endMs: window.endMs,
    isDspc,
    live: window.live,
    active: shown,
    demanded: shown,
    registryMachine,
    registryScope: input.registryScope,
    lateDataByGateway: input.gatewayLateData,
    serverTimeSeenMs: input.serverTimeSeenMs ?? null,
    gatewayClockMs: input.gatewayClockMs,
    noteMarksByGateway: input.gatewayNoteMarks,
    liveFaultKeys: window.live ? liveFaultKeys : [],
    recorder: machine?.recorder === true,
    heardNow: isConnectedStatus(status),
    presetTarget: machine?.target1 ?? null,
    peakEntry: machine ? input.desiredSpeeds[machine.nodeId] : undefined,
  });
}
