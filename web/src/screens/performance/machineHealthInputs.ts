// What the Machine Health and Insights pages read, and the load flags both judge by.
import type { LiveMachine, MachineStatus } from "../../fleet/liveMachine";
import { machineKey, maintenanceMachineKey } from "../../fleet/machineIdentity";
import type { FleetShiftHistory } from "../../history/fleetShiftHistory";
import type { StopReasonCountsState } from "../../history/useStopReasonCounts";
import { extendRunClockToNow } from "../../production/rolledClocks";
import type { MaintenanceReminder } from "../../workspace/viewModel/types";
import type { MachineWithClock } from "./machineHealthScore";

export interface WindowStopCounts {
  /** Stops counted in the window, by live machine key. */
  byKey: ReadonlyMap<string, number>;
  loading: boolean;
  windowMs: number;
}

export interface HealthPageInputs {
  machines: readonly LiveMachine[];
  statusByKey: ReadonlyMap<string, MachineStatus>;
  nowMs: number;
  shiftClocks: FleetShiftHistory;
  windowStops: WindowStopCounts;
  stopCounts: StopReasonCountsState;
  reminders: readonly MaintenanceReminder[];
  remindersLoading: boolean;
  remindersError: string | null;
  /** A shift runs now: the Pareto covers it, else the last whole hours. */
  shiftRunning: boolean;
  openMachine: (key: string) => void;
}

export interface HealthLoadFlags {
  clocksPending: boolean;
  rollsPending: boolean;
  stopsPending: boolean;
  partsPending: boolean;
  clocksFailed: boolean;
  stopsFailed: boolean;
  partsFailed: boolean;
}

export function healthLoadFlags(inputs: HealthPageInputs): HealthLoadFlags {
  const { machines, shiftClocks, windowStops, stopCounts } = inputs;
  const keys = machines.map(machineKey);
  const noClock = !keys.some((key) => shiftClocks.byKey.has(key));
  const noRolls = !keys.some((key) => shiftClocks.rollsByKey.has(key));
  const historyLoading = shiftClocks.loading && shiftClocks.error === null;
  const noStops =
    !keys.some((key) => windowStops.byKey.has(key)) &&
    Object.keys(stopCounts.byMachine).length === 0;
  const reminderKeys = new Set(inputs.reminders.map((reminder) => reminder.machineKey));
  const noParts = !machines.some((machine) =>
    reminderKeys.has(maintenanceMachineKey(machine.gatewayUid, machine.nodeId)),
  );
  return {
    clocksPending: noClock && historyLoading,
    rollsPending: noRolls && historyLoading,
    stopsPending: noStops && stopCounts.loading && stopCounts.error === null,
    partsPending: noParts && inputs.remindersLoading && inputs.remindersError === null,
    clocksFailed: noClock && shiftClocks.error !== null,
    stopsFailed: noStops && stopCounts.error !== null,
    partsFailed: noParts && inputs.remindersError !== null,
  };
}

/** Every floor machine, its clock rolled forward to now with its live state. */
export function machinesWithClocks(
  inputs: Pick<HealthPageInputs, "machines" | "statusByKey" | "shiftClocks" | "nowMs">,
): MachineWithClock[] {
  return inputs.machines.map((machine) => {
    const key = machineKey(machine);
    const status = inputs.statusByKey.get(key) ?? "unknown";
    const clock = extendRunClockToNow(machine, inputs.shiftClocks.byKey.get(key), inputs.nowMs);
    return {
      machine,
      key,
      status,
      clock,
      expectedSpeedRpm: clock?.peakRpmUsed ?? null,
      runMs: clock?.runMs ?? 0,
      pwrMs: clock?.pwrMs ?? 0,
      stopMs: clock?.stopMs ?? 0,
      doffWaitMs: clock?.doffWaitMs ?? 0,
    };
  });
}

export const hallOf = (machine: Pick<LiveMachine, "gatewayName" | "gatewayUid">) =>
  machine.gatewayName || machine.gatewayUid;
