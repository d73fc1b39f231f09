// The page of the Machine Health screen. Its state counts each machine's stops in the window
// while the screen shows; off the screen the region is built once from empty inputs.
import type { LiveMachine, MachineStatus } from "../../fleet/liveMachine";
import { EMPTY_FLEET_SHIFT_HISTORY } from "../../history/fleetShiftHistory";
import { NO_STOP_REASON_COUNTS } from "../../history/useStopReasonCounts";
import { DEFAULT_TIME_ZONE, MINUTE_MS } from "../../runtime/time";
import { currentHistoryWindow } from "../../workspace/shell/shiftHistoryWindows";
import { definePage } from "../../workspace/viewModel/pages";
import type {
  MaintenanceReminder,
  PageStateContext,
  RegionContext,
} from "../../workspace/viewModel/types";
import type { HealthPageInputs, WindowStopCounts } from "./machineHealthInputs";
import { MachineHealthPage } from "./MachineHealthPage";
import { machineHealthViewModel, type MachineHealthView } from "./machineHealthView";
import { useWindowStopCounts } from "./useWindowStopCounts";

declare module "../../workspace/viewModel/types" {
  interface WorkspaceRegions {
    intel: MachineHealthView;
  }
}

const NO_MACHINES: readonly LiveMachine[] = [];
const NO_STATUSES: ReadonlyMap<string, MachineStatus> = new Map();
const NO_REMINDERS: readonly MaintenanceReminder[] = [];
export const NO_WINDOW_STOPS: WindowStopCounts = Object.freeze({
  byKey: new Map(),
  loading: true,
  windowMs: 0,
});

/** Whole minutes since the current window began. */
export function windowLengthMs(ctx: Pick<PageStateContext, "input" | "currentShift">): number {
  const { nowMs, shiftConfig } = ctx.input;
  const zone = shiftConfig.timezone || DEFAULT_TIME_ZONE;
  const { startMs } = currentHistoryWindow(ctx.currentShift, nowMs, zone);
  return Math.max(0, Math.floor((nowMs - startMs) / MINUTE_MS) * MINUTE_MS);
}

export function useMachineHealthState(ctx: PageStateContext): WindowStopCounts {
  const { input } = ctx;
  const counts = input.fleetStopCounts;
  return useWindowStopCounts(
    ctx.machines,
    input.nowMs,
    ctx.flags.isIntel && input.connection.visible,
    counts.byMachine,
    counts.latched,
    windowLengthMs(ctx),
  );
}

/** The inputs both performance pages read; off their screens, fixed empty values. */
export function healthPageInputs(
  ctx: RegionContext,
  shown: boolean,
  windowStops: WindowStopCounts,
): HealthPageInputs {
  return {
    machines: shown ? ctx.machines : NO_MACHINES,
    statusByKey: shown ? ctx.statusByKey : NO_STATUSES,
    nowMs: shown ? ctx.nowMs : 0,
    shiftClocks: shown ? ctx.input.shiftClocks : EMPTY_FLEET_SHIFT_HISTORY,
    windowStops: shown ? windowStops : NO_WINDOW_STOPS,
    stopCounts: shown ? ctx.input.fleetStopCounts : NO_STOP_REASON_COUNTS,
    reminders: shown ? ctx.reminders : NO_REMINDERS,
    remindersLoading: shown && ctx.remindersLoading,
    remindersError: shown ? ctx.remindersError : null,
    shiftRunning: shown && ctx.currentShift !== undefined,
    openMachine: ctx.actions.openMachine,
  };
}

export const machineHealthPage = definePage({
  key: "intel",
  useState: useMachineHealthState,
  inputs: (ctx: RegionContext, state: WindowStopCounts) =>
    healthPageInputs(ctx, ctx.flags.isIntel, state),
  build: machineHealthViewModel,
  screens: ["intel"],
  View: MachineHealthPage,
});
