// Counts of a shift from the panel's lifetime counter: the walk from the start reading to the
// end reading through every reading between, so a panel restart (the counter drops) adds nothing.
import type { HistoryPoint } from "../fleet/historyPoint";
import { isFiniteNumber } from "../fleet/liveValues";
import { lastShiftWindowBefore, type ShiftInstance } from "./shiftCalendar";
import type { FactoryShiftConfig } from "./shiftConfig";
import { counterDelta } from "./productionFigures";

/** How far from a shift's start or end a reading may lie and still stand for it. */
export const COUNTER_SEARCH_MS = 1_800_000;

export interface CounterWalk {
  delta: number;
  startTotal: number | null;
  endTotal: number | null;
  startTotalAtMs: number | null;
  partial: boolean;
  reset: boolean;
  resetAtMs: number | null;
  resetUnmeasured: boolean;
}

export interface ShiftSlot {
  index: number;
  started: boolean;
  isCurrent: boolean;
  startMs: number;
  endMs: number;
}

export interface ShiftCountRow {
  value: number | null;
  partial: boolean;
  countedFromMs: number | null;
  reset: boolean;
  resetAtMs?: number;
  resetUnmeasured: boolean;
}

export interface CounterWalkOptions {
  nowMs: number;
  isCurrent: boolean;
  forcedStartTotal?: number | null;
  liveTotalCount?: number | null;
}

interface Reading {
  ts: number;
  value: number;
}

function readingsOf(rows: readonly HistoryPoint[]): Reading[] {
  return rows
    .flatMap((row) => (isFiniteNumber(row.total) ? [{ ts: row.ts, value: row.total }] : []))
    .sort((a, b) => a.ts - b.ts);
}

function nearIn(readings: readonly Reading[], instantMs: number): Reading | undefined {
  let before: Reading | undefined;
  for (const reading of readings) {
    if (reading.ts <= instantMs) before = reading;
    else return before ?? (reading.ts <= instantMs + COUNTER_SEARCH_MS ? reading : undefined);
  }
  return before;
}

/** The latest reading at or before the instant, else the first one at most 30 minutes after it. */
export function totalNear(
  rows: readonly HistoryPoint[],
  instantMs: number,
): { value: number; ts: number } | undefined {
  return nearIn(readingsOf(rows), instantMs);
}

export function shiftCounterDelta(
  rows: readonly HistoryPoint[],
  startMs: number,
  endMs: number,
  options: CounterWalkOptions,
): CounterWalk {
  const readings = readingsOf(rows);
  const effectiveEndMs = options.isCurrent ? Math.min(endMs, options.nowMs) : endMs;
  let start: Reading | undefined = nearIn(readings, startMs);
  let startAtMs: number | null = start?.ts ?? null;
  let walkAfterMs = start?.ts ?? startMs - 1;
  let partial = false;

  const forced = options.forcedStartTotal;
  if (isFiniteNumber(forced) && forced >= 0 && (!start || forced > start.value)) {
    start = { ts: start?.ts ?? startMs, value: forced };
    startAtMs = null;
  }
  if (!start && options.isCurrent) {
    const first = readings.find((reading) => reading.ts > startMs && reading.ts <= effectiveEndMs);
    if (first) {
      start = first;
      startAtMs = first.ts;
      walkAfterMs = first.ts;
    }
  }
  if (options.isCurrent && startAtMs !== null && startAtMs > startMs) partial = true;

  let end: Reading | undefined = nearIn(readings, effectiveEndMs);
  if (options.isCurrent && isFiniteNumber(options.liveTotalCount))
    end = { ts: options.nowMs, value: options.liveTotalCount };

  const walk: CounterWalk = {
    delta: 0,
    startTotal: start?.value ?? null,
    endTotal: end?.value ?? start?.value ?? null,
    startTotalAtMs: startAtMs,
    partial,
    reset: false,
    resetAtMs: null,
    resetUnmeasured: false,
  };
  if (!start || !end) return walk;

  let previous = start;
  const stepTo = (next: Reading) => {
    const step = counterDelta(previous.value, next.value, { zeroIsAReading: true });
    walk.delta += step.delta;
    if (step.reset) {
      if (!walk.reset) walk.resetAtMs = next.ts;
      walk.reset = true;
      if (next.ts - previous.ts > COUNTER_SEARCH_MS) walk.resetUnmeasured = true;
    }
    previous = next;
  };
  for (const reading of readings)
    if (reading.ts > walkAfterMs && reading.ts <= effectiveEndMs) stepTo(reading);
  stepTo({ ts: Math.max(end.ts, previous.ts), value: end.value });
  return walk;
}

/** Every shift of the timetable for the current production day, earlier ones at their last occurrence. */
export function shiftSlotsOfDay(
  config: FactoryShiftConfig,
  current: ShiftInstance | undefined,
  nowMs: number,
): ShiftSlot[] {
  if (!current) return [];
  return config.shifts.map((_, index) => {
    const notStarted = { index, started: false, isCurrent: false, startMs: 0, endMs: 0 };
    if (index === current.index)
      return {
        index,
        started: true,
        isCurrent: true,
        startMs: current.startMs,
        endMs: Math.min(current.endMs, nowMs),
      };
    if (index > current.index) return notStarted;
    const earlier = lastShiftWindowBefore(config, index, current.startMs);
    return earlier
      ? { index, started: true, isCurrent: false, startMs: earlier.startMs, endMs: earlier.endMs }
      : notStarted;
  });
}

/** The counts of a walk, or null where they cannot be known. */
export function shiftCounterValue(walk: CounterWalk, liveTotal?: number | null): number | null {
  if (walk.startTotal === null || walk.endTotal === null) return null;
  if (!Number.isFinite(walk.delta) || walk.resetUnmeasured) return null;
  const count = Math.max(0, walk.delta);
  // more counts than the lifetime counter holds cannot have been made
  if (!walk.reset && isFiniteNumber(liveTotal) && liveTotal > 0 && count > liveTotal) return null;
  return count;
}

export const hadCounterReset = (walk: CounterWalk): boolean => walk.reset;

const EMPTY_ROW = { value: null, partial: false, countedFromMs: null, reset: false };

/** The day's slots in order, each walk starting from the previous one's end total. */
export function shiftCounterValues(
  slots: readonly ShiftSlot[],
  rows: readonly HistoryPoint[],
  options: { liveTotalCount?: number | null; nowMs: number },
): ShiftCountRow[] {
  let chainedTotal: number | null = null;
  return slots.map((slot) => {
    if (!slot.started) return { ...EMPTY_ROW, resetUnmeasured: false };
    const liveTotal = slot.isCurrent ? options.liveTotalCount : null;
    const walk = shiftCounterDelta(rows, slot.startMs, slot.endMs, {
      nowMs: options.nowMs,
      isCurrent: slot.isCurrent,
      forcedStartTotal: chainedTotal,
      liveTotalCount: liveTotal,
    });
    chainedTotal = walk.endTotal;
    const value = shiftCounterValue(walk, liveTotal);
    if (value === null) return { ...EMPTY_ROW, resetUnmeasured: walk.resetUnmeasured };
    return {
      value,
      partial: walk.partial,
      countedFromMs: walk.partial ? walk.startTotalAtMs : null,
      reset: walk.reset,
      ...(walk.reset && walk.resetAtMs !== null ? { resetAtMs: walk.resetAtMs } : {}),
      resetUnmeasured: walk.resetUnmeasured,
    };
  });
}

/** A panel that counts rolls but reports no lifetime counter, so shift counts cannot be made. */
export function lacksTotalCounter(facts: {
  liveTotalCount?: number | null;
  historyTotals?: readonly (number | null | undefined)[];
  liveCounter?: number | null;
  liveCompletedRolls?: number | null;
}): boolean {
  const positive = (value: unknown) => isFiniteNumber(value) && value > 0;
  if (positive(facts.liveTotalCount) || (facts.historyTotals ?? []).some(positive)) return false;
  return positive(facts.liveCounter) || positive(facts.liveCompletedRolls);
}
