// The page of the Shift Board screen. Its state walks the running shift's stored counter rows
// when they change; off the screen the region is built once from empty inputs.
import { useCallback, useMemo } from "react";
import type { LiveMachine, MachineStatus } from "../../fleet/liveMachine";
import type { FleetShiftHistory } from "../../history/fleetShiftHistory";
import { NO_STOP_REASON_COUNTS } from "../../history/useStopReasonCounts";
import type { ShiftInstance } from "../../production/shiftCalendar";
import type { WorkerSession } from "../../workers/workerSession";
import { definePage } from "../../workspace/viewModel/pages";
import type { PageStateContext, RegionContext } from "../../workspace/viewModel/types";
import { runningShiftWalks, type RowWalk } from "./shiftBoardTotals";
import { ShiftBoardPage } from "./ShiftBoardPage";
import { shiftBoardViewModel, type ShiftBoardInputs, type ShiftBoardView } from "./shiftBoardView";

declare module "../../workspace/viewModel/types" {
  interface WorkspaceRegions {
    shifts: ShiftBoardView;
  }
}

export interface ShiftBoardState {
  runningWalks: ReadonlyMap<string, RowWalk>;
  toggleFeed: () => void;
}

const NO_MACHINES: readonly LiveMachine[] = [];
const NO_STATUSES: ReadonlyMap<string, MachineStatus> = new Map();
const NO_SESSIONS: readonly WorkerSession[] = [];
const NO_WALKS: ReadonlyMap<string, RowWalk> = new Map();

/** The walks of the running shift's rows, once the rows read belong to it. */
export function walksOf(
  history: Pick<FleetShiftHistory, "shiftRowsByKey" | "shiftRowsWindowStartMs">,
  shift: ShiftInstance | undefined,
  nowMs: number,
): ReadonlyMap<string, RowWalk> {
  if (!shift || history.shiftRowsWindowStartMs !== shift.startMs) return NO_WALKS;
  return runningShiftWalks(history.shiftRowsByKey, shift, nowMs);
}

export function useShiftBoardState(ctx: PageStateContext): ShiftBoardState {
  const shown = ctx.flags.isShifts;
  const { shiftRowsByKey, shiftRowsWindowStartMs } = ctx.input.shiftClocks;
  const shift = shown ? ctx.currentShift : undefined;
  const shiftStartMs = shift?.startMs;
  // The walk reads the rows up to now; new rows bring a new map, so it follows the rows alone.
  const nowMs = ctx.input.nowMs;
  const runningWalks = useMemo(
    () => walksOf({ shiftRowsByKey, shiftRowsWindowStartMs }, shift, nowMs),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the rows and the shift's start decide the walks, not each second.
    [shiftRowsByKey, shiftRowsWindowStartMs, shiftStartMs],
  );
  const mode = ctx.ui.shiftFeedMode;
  const { setShiftFeedMode } = ctx.ui;
  const toggleFeed = useCallback(
    () => setShiftFeedMode(mode === "handover" ? "recent" : "handover"),
    [mode, setShiftFeedMode],
  );
  return useMemo(() => ({ runningWalks, toggleFeed }), [runningWalks, toggleFeed]);
}

export function shiftBoardInputs(ctx: RegionContext, state: ShiftBoardState): ShiftBoardInputs {
  const shown = ctx.flags.isShifts;
  const { input } = ctx;
  const feed = shown ? input.operatorSessions : null;
  return {
    shiftConfig: input.shiftConfig,
    activeShift: shown ? ctx.currentShift : undefined,
    machines: shown ? ctx.machines : NO_MACHINES,
    statusByKey: shown ? ctx.statusByKey : NO_STATUSES,
    sessions: feed?.sessions ?? NO_SESSIONS,
    sessionsLoading: shown && (feed?.loading ?? true),
    sessionsError: feed?.error ?? null,
    stopCounts: shown ? input.fleetStopCounts : NO_STOP_REASON_COUNTS,
    runningWalks: shown ? state.runningWalks : NO_WALKS,
    hourly: shown ? input.hourly : null,
    nowMs: shown ? ctx.nowMs : 0,
    onOpenMachine: ctx.actions.openMachine,
    feedMode: ctx.ui.shiftFeedMode,
    toggleFeed: state.toggleFeed,
  };
}

export const shiftBoardPage = definePage({
  key: "shifts",
  useState: useShiftBoardState,
  inputs: shiftBoardInputs,
  build: shiftBoardViewModel,
  screens: ["shifts"],
  View: ShiftBoardPage,
});
