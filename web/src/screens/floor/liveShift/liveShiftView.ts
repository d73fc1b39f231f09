// The Live screen's shift hero and roll queue from one set of plain inputs.
import type { LiveMachine } from "../../../fleet/liveMachine";
import type { StatusByKey } from "../../../fleet/status";
import {
  buildShiftHero,
  shiftRollTallies,
  type ShiftHero,
  type ShiftRollEntry,
} from "../../../production/liveShiftSummary";
import { buildRollQueue, rollQueueEmpty, type RollQueueRow } from "./rollQueue";
import type { RollTally } from "../../../production/rollTally";
import type { RunClock } from "../../../production/runClock";
import type { ShiftInstance } from "../../../production/shiftCalendar";
import type { ShiftDefinition } from "../../../production/shiftConfig";

export interface LiveShiftInput {
  /** Display order; disabled machines are left out of the ranks here. */
  machines: readonly LiveMachine[];
  /** Each machine's status, judged once at `nowMs`. */
  statusByKey: StatusByKey;
  shift: ShiftInstance | null | undefined;
  /** The fleet shift history's roll tallies by live key, and the window start they were read for. */
  talliesByKey: ReadonlyMap<string, RollTally>;
  talliesWindowStartMs: number | null;
  /** Rolled shift clocks by live key. */
  clocksByKey: ReadonlyMap<string, RunClock>;
  historyLoading: boolean;
  shifts: readonly ShiftDefinition[];
  openMachine: (key: string) => void;
  /** Screen now. */
  nowMs: number;
}

export interface LiveShiftView {
  shift: ShiftHero;
  rollQueue: RollQueueRow[];
  rollQueueEmpty: string;
  /** Per machine, also read by the TV wall. */
  shiftRollTallies: ShiftRollEntry[];
}

export function buildLiveShiftView(input: LiveShiftInput): LiveShiftView {
  const entries = shiftRollTallies({
    machines: input.machines,
    statusByKey: input.statusByKey,
    talliesByKey: input.talliesByKey,
    talliesWindowStartMs: input.talliesWindowStartMs,
    shiftStartMs: input.shift?.startMs,
    nowMs: input.nowMs,
  });
  const rows = buildRollQueue({ entries, openMachine: input.openMachine, nowMs: input.nowMs });
  return {
    shift: buildShiftHero({
      entries,
      shift: input.shift,
      clocksByKey: input.clocksByKey,
      historyLoading: input.historyLoading,
      shifts: input.shifts,
      nowMs: input.nowMs,
    }),
    rollQueue: rows,
    rollQueueEmpty: rollQueueEmpty(entries, rows, input.nowMs),
    shiftRollTallies: entries,
  };
}
