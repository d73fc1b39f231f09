// Roll changes: recognised in the counter series, recorded by the panel, merged, and numbered for lists.
export const ROLL_COMPLETE_SHARE = 0.95;
export const ROLL_MIN_MS = 120_000;

export type RollStatus = "completed" | "incomplete";

/** A roll as the stop breakdown reports it. */
export interface BreakdownRoll {
  startMs: number | null;
  completedMs: number;
  clearedMs: number | null;
  setValue: number | null;
  counterBefore: number | null;
  pct: number | null;
  durationMs: number | null;
  durationUnknown?: true;
  status: "completed" | "in_progress" | "incomplete";
  inProgressKnown?: boolean;
  carriedIn?: true;
  carriedOut?: true;
}

export interface RollEvent {
  tsMs: number;
  startMs: number | null;
  durationMs: number | null;
  counterBefore: number | null;
  target: number | null;
  pct: number | null;
  status: RollStatus;
  source: "counter_reset" | "device_note";
}

export interface RollRow {
  n: number;
  startedMs: number;
  endedMs: number;
  counter: number;
  set: number;
  complete: boolean;
  durationUnknown?: boolean;
  inProgress?: boolean;
  inProgressKnown?: boolean;
  carriedIn?: boolean;
  carriedOut?: boolean;
}

/** The counter and set value a roll change is read from. */
export interface CounterRow {
  ts: number;
  counter?: number;
  set?: number;
  total?: number;
  faults?: number;
}

const isNumber = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value);

export function firstPositive(...values: (number | null | undefined)[]): number | undefined {
  return values.find((value): value is number => isNumber(value) && value > 0);
}

export function resetThreshold(set: number | null | undefined): number {
  return isNumber(set) && set > 0 ? Math.min(50, Math.max(10, Math.round(0.2 * set))) : 50;
}

/** The counter fell back to near zero from a real count. */
export function isCounterReset(previous: number, next: number, set?: number | null): boolean {
  return previous > resetThreshold(set) && next < previous && next < Math.min(105, 0.1 * previous);
}

/** A reset, or a fall of more than 50 counts from above 50. */
export function isRollChange(previous: number, next: number, set?: number | null): boolean {
  return isCounterReset(previous, next, set) || (previous > 50 && previous - next > 50);
}

export function rollStatusOf(counter: number, set: number | null | undefined): RollStatus {
  return isNumber(set) && set > 0 && counter >= ROLL_COMPLETE_SHARE * set
    ? "completed"
    : "incomplete";
}

export function rollPercent(counter: number, set: number | null | undefined): number | null {
  return isNumber(set) && set > 0 ? Math.floor((counter / set) * 100) : null;
}

export function rollFraction(knitted: number, set: number | null | undefined): number {
  return isNumber(set) && set > 0 ? Math.min(1, knitted / set) : 0;
}

/** One event per second and status: the longer one wins, else gaps are filled from the other; newest first. */
function dedupeRollEvents(events: readonly RollEvent[]): RollEvent[] {
  const kept = new Map<string, RollEvent>();
  for (const event of events) {
    const key = `${Math.round(event.tsMs / 1_000)}|${event.status}`;
    const other = kept.get(key);
    if (!other) {
      kept.set(key, { ...event });
    } else if (
      isNumber(event.durationMs) &&
      isNumber(other.durationMs) &&
      event.durationMs !== other.durationMs
    ) {
      if (event.durationMs > other.durationMs) kept.set(key, { ...event });
    } else {
      kept.set(key, {
        ...other,
        startMs: other.startMs ?? event.startMs,
        durationMs: other.durationMs ?? event.durationMs,
        pct: other.pct ?? event.pct,
      });
    }
  }
  return [...kept.values()].sort((a, b) => b.tsMs - a.tsMs);
}

/** Roll changes read from a counter series (rows in time order); newest first. */
export function deriveRollEvents(
  rows: readonly CounterRow[],
  fallbackSet?: number | null,
): RollEvent[] {
  if (rows.length < 2) return [];
  const ordered = [...rows].sort((a, b) => a.ts - b.ts);
  const events: RollEvent[] = [];
  let previous: CounterRow | undefined;
  let lastNearZeroMs: number | null = null;
  for (const row of ordered) {
    if (!isNumber(row.counter) || !(row.ts > 0)) continue;
    if (previous && isNumber(previous.counter)) {
      const set = firstPositive(previous.set, row.set, fallbackSet);
      if (isCounterReset(previous.counter, row.counter, set)) {
        const startMs = events.length > 0 ? events[events.length - 1].tsMs : lastNearZeroMs;
        events.push({
          tsMs: row.ts,
          startMs,
          durationMs: startMs !== null && startMs <= row.ts ? row.ts - startMs : null,
          counterBefore: previous.counter,
          target: set ?? null,
          pct: rollPercent(previous.counter, set),
          status: rollStatusOf(previous.counter, set),
          source: "counter_reset",
        });
      }
    }
    if (row.counter < 5) lastNearZeroMs = row.ts;
    previous = row;
  }
  return dedupeRollEvents(events);
}

function hasRollDetail(event: RollEvent): boolean {
  return (
    isNumber(event.counterBefore) ||
    event.source === "counter_reset" ||
    event.pct !== null ||
    (event.target ?? 0) > 0
  );
}

function withOwnDuration(event: RollEvent): RollEvent {
  const start = event.startMs;
  if (!isNumber(start) || start <= 0 || start > event.tsMs)
    return { ...event, startMs: null, durationMs: null };
  return { ...event, durationMs: event.tsMs - start };
}

/**
 * Derived and recorded rolls as one list, newest first. Recorded rolls join only with roll
 * detail; without derived rolls the recorded ones stand alone.
 */
export function mergeRollEvents(
  derived: readonly RollEvent[],
  recorded: readonly RollEvent[],
): RollEvent[] {
  const combined =
    derived.length > 0 ? [...derived, ...recorded.filter(hasRollDetail)] : [...recorded];
  const bySecond = new Map<number, RollEvent>();
  for (const event of dedupeRollEvents(combined).map(withOwnDuration)) {
    const second = Math.round(event.tsMs / 1_000);
    const other = bySecond.get(second);
    if (!other || (event.durationMs ?? -1) > (other.durationMs ?? -1)) bySecond.set(second, event);
  }
  const oldestFirst = [...bySecond.values()].sort((a, b) => a.tsMs - b.tsMs);
  const kept = oldestFirst.filter((event, index) => {
    if (event.source === "device_note") return true;
    if (event.startMs === event.tsMs) return false;
    const lasted =
      event.durationMs ?? (index > 0 ? event.tsMs - oldestFirst[index - 1].tsMs : null);
    return lasted === null || lasted >= ROLL_MIN_MS;
  });
  return kept.reverse();
}

export function rollRowsFromEvents(events: readonly RollEvent[]): RollRow[] {
  return [...events]
    .sort((a, b) => a.tsMs - b.tsMs)
    .map((event, index) => ({
      n: index + 1,
      startedMs: event.startMs ?? event.tsMs,
      endedMs: event.tsMs,
      counter: event.counterBefore ?? 0,
      set: event.target ?? 0,
      complete: event.status === "completed",
    }));
}

export function rollRowsFromBreakdown(rolls: readonly BreakdownRoll[]): RollRow[] {
  return [...rolls]
    .sort((a, b) => a.completedMs - b.completedMs)
    .map((roll, index) => {
      const known = isNumber(roll.durationMs) && roll.durationMs > 0;
      const row: RollRow = {
        n: index + 1,
        startedMs:
          isNumber(roll.startMs) && roll.startMs > 0
            ? roll.startMs
            : known
              ? roll.completedMs - (roll.durationMs as number)
              : roll.completedMs,
        endedMs: roll.completedMs,
        counter: roll.counterBefore ?? 0,
        set: roll.setValue ?? 0,
        complete: roll.status === "completed",
      };
      if (roll.durationUnknown) row.durationUnknown = true;
      if (roll.status === "in_progress") {
        row.inProgress = true;
        row.inProgressKnown = roll.inProgressKnown === true;
      }
      if (roll.carriedIn) row.carriedIn = true;
      if (roll.carriedOut && roll.inProgressKnown === true) row.carriedOut = true;
      return row;
    });
}
