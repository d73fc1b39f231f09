// What the shell reads the fleet shift history for, and how it finishes the answers:
// the windows, the held-card filter, carried-in first rolls and the settled previous shift.
import type { LiveMachine } from "../../fleet/liveMachine";
import { machineKey } from "../../fleet/machineIdentity";
import type { FleetShiftHistory } from "../../history/fleetShiftHistory";
import { markCarriedInRolls, settleRollTallies, type RollTally } from "../../production/rollTally";
import type { ShiftInstance, ShiftWindow } from "../../production/shiftCalendar";
import { HOUR_MS, zonedHourStart } from "../../runtime/time";
import type { PreviousShiftRolls } from "../viewModel/types";

const UNSCHEDULED_WINDOW_MS = 8 * HOUR_MS;

export interface HistoryWindow {
  startMs: number;
  endMs: number;
  /** The window is a shift of the timetable. */
  configuredShift: boolean;
}

/** The running shift up to now; without one, the last 8 whole factory hours up to now. */
export function currentHistoryWindow(
  shift: ShiftInstance | undefined,
  nowMs: number,
  zone: string,
): HistoryWindow {
  if (shift)
    return { startMs: shift.startMs, endMs: Math.min(shift.endMs, nowMs), configuredShift: true };
  return {
    startMs: zonedHourStart(nowMs, zone) - UNSCHEDULED_WINDOW_MS,
    endMs: nowMs,
    configuredShift: false,
  };
}

/** The live keys of the machines that hold a held card, sorted and joined by ",". */
export function heldCardKeys(machines: readonly LiveMachine[]): string {
  return machines
    .filter((machine) => machine.heldCard === true)
    .map(machineKey)
    .sort()
    .join(",");
}

const belongTo = (history: FleetShiftHistory, startMs: number | undefined) =>
  startMs !== undefined &&
  history.rollsWindowStartMs === startMs &&
  history.shiftRowsWindowStartMs === startMs;

/** The current shift's tallies with first rolls that were full when it began marked as carried in. */
export function currentShiftTallies(
  history: FleetShiftHistory,
  shiftStartMs: number | undefined,
): ReadonlyMap<string, RollTally> {
  return belongTo(history, shiftStartMs)
    ? markCarriedInRolls(history.rollsByKey, history.shiftRowsByKey)
    : history.rollsByKey;
}

const NO_ROWS: ReadonlyMap<string, never> = new Map<string, never>();

/**
 * The previous shift's tallies once they were read for it, settled when its rows start at its
 * start; the running roll is closed by the current shift's first rows only when one shift
 * hands over straight to the other.
 */
export function previousShiftRolls(
  previous: ShiftWindow | undefined,
  history: FleetShiftHistory,
  currentStartMs: number | undefined,
  currentHistory: FleetShiftHistory,
): PreviousShiftRolls | null {
  if (!previous || history.rollsWindowStartMs !== previous.startMs) return null;
  if (history.shiftRowsWindowStartMs !== previous.startMs)
    return { label: previous.label, rollsByKey: history.rollsByKey };
  const handsOver =
    currentStartMs !== undefined &&
    previous.endMs === currentStartMs &&
    currentHistory.shiftRowsWindowStartMs === currentStartMs;
  return {
    label: previous.label,
    rollsByKey: settleRollTallies(
      history.rollsByKey,
      history.shiftRowsByKey,
      handsOver ? currentHistory.shiftRowsByKey : NO_ROWS,
    ),
  };
}

/** `next` unless it holds exactly the same entries as `previous`. */
export function keepWhenSame<V>(
  previous: ReadonlyMap<string, V> | null,
  next: ReadonlyMap<string, V>,
): ReadonlyMap<string, V> {
  if (!previous || previous.size !== next.size) return next;
  for (const [key, value] of next) if (previous.get(key) !== value) return next;
  return previous;
}
