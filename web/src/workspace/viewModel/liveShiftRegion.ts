// The Live screen's shift hero and roll queue as a page region; idle on every other screen.
import type { LiveMachine } from "../../fleet/liveMachine";
import { buildLiveShiftView, type LiveShiftView } from "../../production/liveShiftView";
import type { RollTally } from "../../production/rollTally";
import type { RunClock } from "../../production/runClock";
import type { ShiftInstance } from "../../production/shiftCalendar";
import type { ShiftDefinition } from "../../production/shiftConfig";
import type { RegionContext } from "./types";
import { definePageRegion } from "./workspaceRegions";

declare module "./types" {
  interface WorkspaceRegions {
    /** Null off the Live screen. */
    shift: LiveShiftView | null;
  }
}

// The fleet shift history is not in the workspace yet: no tallies and no clocks.
const NO_TALLIES: ReadonlyMap<string, RollTally> = new Map();
const NO_CLOCKS: ReadonlyMap<string, RunClock> = new Map();

interface LiveShiftInputs {
  live: boolean;
  machines?: readonly LiveMachine[];
  shift?: ShiftInstance;
  shifts?: readonly ShiftDefinition[];
  openMachine?: (key: string) => void;
  nowMs?: number;
}

const IDLE: LiveShiftInputs = { live: false };

function liveShiftInputs(ctx: RegionContext): LiveShiftInputs {
  if (!ctx.flags.isLive) return IDLE;
  return {
    live: true,
    machines: ctx.ordered,
    shift: ctx.currentShift,
    shifts: ctx.input.shiftConfig.shifts,
    openMachine: ctx.actions.openMachine,
    nowMs: ctx.nowMs,
  };
}

export const liveShiftRegion = definePageRegion({
  key: "shift",
  inputs: liveShiftInputs,
  build: (i: LiveShiftInputs) =>
    i.live
      ? buildLiveShiftView({
          machines: i.machines ?? [],
          shift: i.shift,
          talliesByKey: NO_TALLIES,
          talliesWindowStartMs: null,
          clocksByKey: NO_CLOCKS,
          historyLoading: false,
          shifts: i.shifts ?? [],
          openMachine: i.openMachine ?? (() => {}),
          nowMs: i.nowMs ?? 0,
        })
      : null,
});
