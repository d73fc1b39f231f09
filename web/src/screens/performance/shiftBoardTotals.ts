// Each shift's counter total on the Shift Board: the running shift from the machines' counter
// walks, an ended shift of the production day from the hourly rollups wholly inside it.
import type { HistoryPoint } from "../../fleet/historyPoint";
import type { LiveMachine } from "../../fleet/liveMachine";
import { machineKey } from "../../fleet/machineIdentity";
import type { FleetHour } from "../../production/fleetRollups";
import { counterDelta } from "../../production/productionFigures";
import type { ShiftInstance } from "../../production/shiftCalendar";
import type { FactoryShiftConfig } from "../../production/shiftConfig";
import { shiftCounterDelta, shiftSlotsOfDay } from "../../production/shiftCounters";

const HOUR_MS = 3_600_000;

/** A machine's walk over its stored rows of the running shift, before the live counter. */
export interface RowWalk {
  delta: number;
  endTotal: number | null;
}

/** The walks of the running shift's rows; recomputed only when the rows change. */
export function runningShiftWalks(
  rowsByKey: ReadonlyMap<string, readonly HistoryPoint[]>,
  shift: Pick<ShiftInstance, "startMs" | "endMs">,
  nowMs: number,
): ReadonlyMap<string, RowWalk> {
  const walks = new Map<string, RowWalk>();
  for (const [key, rows] of rowsByKey) {
    const walk = shiftCounterDelta(rows, shift.startMs, shift.endMs, { nowMs, isCurrent: true });
    if (walk.startTotal !== null) walks.set(key, { delta: walk.delta, endTotal: walk.endTotal });
  }
  return walks;
}

/** The floor's count so far: each walk carried on to the machine's live lifetime counter. */
export function runningShiftTotal(
  machines: readonly LiveMachine[],
  walks: ReadonlyMap<string, RowWalk>,
): number | null {
  let total: number | null = null;
  for (const machine of machines) {
    const walk = walks.get(machineKey(machine));
    if (!walk) continue;
    const live = counterDelta(walk.endTotal, machine.totalCount, { zeroIsAReading: true });
    total = (total ?? 0) + walk.delta + live.delta;
  }
  return total;
}

function endedShiftTotal(
  hours: readonly FleetHour[] | null,
  startMs: number,
  endMs: number,
): number | null {
  if (!hours) return null;
  let total: number | null = null;
  for (const hour of hours)
    if (
      hour.startMs >= startMs &&
      hour.startMs + HOUR_MS <= endMs &&
      Number.isFinite(hour.production)
    )
      total = (total ?? 0) + hour.production;
  return total;
}

/** By shift position: the running shift's count, an ended one's rollups, none for one still to come. */
export function shiftTotals(
  config: FactoryShiftConfig,
  running: ShiftInstance | undefined,
  nowMs: number,
  runningTotal: number | null,
  hours: readonly FleetHour[] | null,
): (number | null)[] {
  const totals: (number | null)[] = config.shifts.map(() => null);
  for (const slot of shiftSlotsOfDay(config, running, nowMs)) {
    if (!slot.started) continue;
    totals[slot.index] = slot.isCurrent
      ? runningTotal
      : endedShiftTotal(hours, slot.startMs, slot.endMs);
  }
  return totals;
}
