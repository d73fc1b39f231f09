// The Live screen's shift hero and roll queue; idle on every other screen.
import type { LiveMachine } from "../../../fleet/liveMachine";
import type { StatusByKey } from "../../../fleet/status";
import { buildLiveShiftView, type LiveShiftView } from "./liveShiftView";
import type { RollTally } from "../../../production/rollTally";
import type { RunClock } from "../../../production/runClock";
import type { ShiftInstance } from "../../../production/shiftCalendar";
import type { ShiftDefinition } from "../../../production/shiftConfig";
import type { RegionContext } from "../../../workspace/viewModel/types";
import { definePage, NO_PAGE_STATE } from "../../../workspace/viewModel/pages";

declare module "../../../workspace/viewModel/types" {
  interface WorkspaceRegions {
    /** Null off the Live screen. */
    shift: LiveShiftView | null;
  }
}

interface LiveShiftInputs {
  live: boolean;
  machines?: readonly LiveMachine[];
  statusByKey?: StatusByKey;
  shift?: ShiftInstance;
  shifts?: readonly ShiftDefinition[];
  openMachine?: (key: string) => void;
  nowMs?: number;
  tallies?: ReadonlyMap<string, RollTally>;
  talliesWindowStartMs?: number | null;
  clocks?: ReadonlyMap<string, RunClock>;
  historyLoading?: boolean;
}

const IDLE: LiveShiftInputs = { live: false };
const NO_TALLIES: ReadonlyMap<string, RollTally> = new Map();
const NO_CLOCKS: ReadonlyMap<string, RunClock> = new Map();
const NO_STATUSES: StatusByKey = new Map();

/** What the Live screen's shift regions read of the floor and its shift history. */
export function liveShiftBasis(ctx: RegionContext) {
  const history = ctx.input.shiftClocks;
  return {
    live: true as const,
    machines: ctx.ordered,
    statusByKey: ctx.statusByKey,
    shift: ctx.currentShift,
    openMachine: ctx.actions.openMachine,
    nowMs: ctx.nowMs,
    // The history's maps keep their identity until it changes.
    tallies: history.rollsByKey,
    clocks: history.byKey,
  };
}

function liveShiftInputs(ctx: RegionContext): LiveShiftInputs {
  if (!ctx.flags.isLive) return IDLE;
  const history = ctx.input.shiftClocks;
  return {
    ...liveShiftBasis(ctx),
    shifts: ctx.input.shiftConfig.shifts,
    talliesWindowStartMs: history.rollsWindowStartMs,
    historyLoading: history.loading && history.error === null,
  };
}

/** Drawn by the Live screen's page. */
export const liveShiftPage = definePage({
  key: "shift",
  useState: NO_PAGE_STATE,
  inputs: liveShiftInputs,
  build: (i: LiveShiftInputs) =>
    i.live
      ? buildLiveShiftView({
          machines: i.machines ?? [],
          statusByKey: i.statusByKey ?? NO_STATUSES,
          shift: i.shift,
          talliesByKey: i.tallies ?? NO_TALLIES,
          talliesWindowStartMs: i.talliesWindowStartMs ?? null,
          clocksByKey: i.clocks ?? NO_CLOCKS,
          historyLoading: i.historyLoading === true,
          shifts: i.shifts ?? [],
          openMachine: i.openMachine ?? (() => {}),
          nowMs: i.nowMs ?? 0,
        })
      : null,
  screens: [],
  View: null,
});
