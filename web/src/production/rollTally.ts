// The roll tally of a window: segments between roll changes, totals, the lifetime-counter
// cross-check, the corrections at the window's edges and from the live counter.
import { hasRollCompleteBits } from "../fleet/faults";
import { counterDelta } from "./productionFigures";
import {
  firstPositive,
  isRollChange,
  rollFraction,
  rollStatusOf,
  type CounterRow,
  type RollStatus,
} from "./rollEvents";

export type SegmentStatus = RollStatus | "running";

export interface RollSegment {
  startedMs: number | null;
  endedMs: number | null;
  counterStart: number;
  counterEnd: number;
  set: number;
  knitted: number;
  rolls: number;
  status: SegmentStatus;
  carriedIn: boolean;
}

export type CrossCheck = "agrees" | "disagrees" | "unavailable";

export interface RollTally {
  segments: RollSegment[];
  completed: number;
  incomplete: number;
  running: number;
  rolls: number;
  knitted: number;
  unknownSet: number;
  totalDelta: number | null;
  hasSamples: boolean;
  crossCheck: CrossCheck;
  currentRollStartMs: number | null;
  currentRollStartCounter: number;
}

export const ROLL_DONE_WITHOUT_SET_COUNTS = 105;

const isNumber = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value);

type CountedRow = CounterRow & { counter: number };
const hasCounter = (row: CounterRow): row is CountedRow => isNumber(row.counter);

export function emptyRollTally(): RollTally {
  return {
    segments: [],
    completed: 0,
    incomplete: 0,
    running: 0,
    rolls: 0,
    knitted: 0,
    unknownSet: 0,
    totalDelta: null,
    hasSamples: false,
    crossCheck: "agrees",
    currentRollStartMs: null,
    currentRollStartCounter: 0,
  };
}

export type TallyTotals = Pick<
  RollTally,
  "completed" | "incomplete" | "running" | "rolls" | "knitted" | "unknownSet"
>;

export function tallyTotals(segments: readonly RollSegment[]): TallyTotals {
  const totals: TallyTotals = {
    completed: 0,
    incomplete: 0,
    running: 0,
    rolls: 0,
    knitted: 0,
    unknownSet: 0,
  };
  for (const segment of segments) {
    totals.knitted += segment.knitted;
    if (segment.knitted > 0 && !(segment.set > 0)) totals.unknownSet += 1;
    if (segment.carriedIn && segment.status !== "running") continue;
    totals[segment.status] += 1;
    if (segment.status !== "running") totals.rolls += 1;
  }
  return totals;
}

function segment(
  startedMs: number | null,
  endedMs: number | null,
  counterStart: number,
  counterEnd: number,
  set: number | undefined,
  status: SegmentStatus,
): RollSegment {
  const knitted = Math.max(0, counterEnd - counterStart);
  return {
    startedMs,
    endedMs,
    counterStart,
    counterEnd,
    set: set ?? 0,
    knitted,
    rolls: rollFraction(knitted, set),
    status,
    carriedIn: false,
  };
}

function withTotals(tally: RollTally, segments: RollSegment[]): RollTally {
  const running = segments.find((item) => item.status === "running");
  return {
    ...tally,
    segments,
    ...tallyTotals(segments),
    currentRollStartMs: running ? running.startedMs : null,
    currentRollStartCounter: running ? running.counterStart : 0,
  };
}

function crossCheckOf(
  rows: readonly CounterRow[],
  knitted: number,
): { totalDelta: number | null; crossCheck: CrossCheck } {
  const totals = rows.map((row) => row.total).filter(isNumber);
  let reset = false;
  for (let i = 1; i < totals.length; i += 1) {
    if (counterDelta(totals[i - 1], totals[i], { zeroIsAReading: true }).reset) reset = true;
  }
  const difference = totals.length > 0 ? totals[totals.length - 1] - totals[0] : -1;
  const delta = !reset && difference >= 0 ? difference : null;
  if (delta !== null && delta > 0) {
    return {
      totalDelta: delta,
      crossCheck: Math.abs(knitted - delta) <= Math.max(50, 0.02 * delta) ? "agrees" : "disagrees",
    };
  }
  return { totalDelta: delta, crossCheck: reset || knitted > 0 ? "unavailable" : "agrees" };
}

export function buildRollTally(rows: readonly CounterRow[]): RollTally {
  const timed = rows.filter((row) => isNumber(row.ts)).sort((a, b) => a.ts - b.ts);
  const counted = timed.filter(hasCounter);
  if (counted.length === 0) return emptyRollTally();
  const segments: RollSegment[] = [];
  let lastChangeMs: number | null = null;
  let startCounter = counted[0].counter;
  for (let i = 1; i < counted.length; i += 1) {
    const previous = counted[i - 1];
    const row = counted[i];
    const set = firstPositive(previous.set, row.set);
    if (!isRollChange(previous.counter, row.counter, set)) continue;
    segments.push(
      segment(
        lastChangeMs,
        row.ts,
        startCounter,
        previous.counter,
        set,
        rollStatusOf(previous.counter, set),
      ),
    );
    lastChangeMs = row.ts;
    startCounter = 0;
  }
  const last = counted[counted.length - 1];
  if (last.counter - startCounter > 0 || last.counter > 0) {
    segments.push(
      segment(lastChangeMs, null, startCounter, last.counter, firstPositive(last.set), "running"),
    );
  }
  const tally = withTotals({ ...emptyRollTally(), hasSamples: true }, segments);
  return { ...tally, ...crossCheckOf(timed, tally.knitted) };
}

/** The row shows a full roll waiting for the doff. */
export function isRollDone(row: CounterRow | null | undefined): boolean {
  if (!row || !isNumber(row.counter)) return false;
  if (isNumber(row.set) && row.set > 0) return row.counter >= row.set;
  return hasRollCompleteBits(row.faults) && row.counter > ROLL_DONE_WITHOUT_SET_COUNTS;
}

/** A first roll that was already full when the window began only waited for its doff here. */
export function markCarriedInRoll(
  tally: RollTally,
  firstRow: CounterRow | null | undefined,
): RollTally {
  const first = tally.segments[0];
  if (
    !first ||
    first.startedMs !== null ||
    first.carriedIn ||
    !isRollDone(firstRow) ||
    firstRow?.counter !== first.counterStart
  ) {
    return tally;
  }
  return withTotals(tally, [{ ...first, carriedIn: true }, ...tally.segments.slice(1)]);
}

function latestCounterRow(rows: readonly CounterRow[]): CountedRow | undefined {
  let latest: CountedRow | undefined;
  for (const row of rows)
    if (hasCounter(row) && isNumber(row.ts) && (!latest || row.ts >= latest.ts)) latest = row;
  return latest;
}

/** Settles the running roll with what the next window's first reading shows. */
export function closeRunningRoll(
  tally: RollTally,
  rows: readonly CounterRow[],
  nextFirstRow: CounterRow | null | undefined,
): RollTally {
  const last = latestCounterRow(rows);
  const next = nextFirstRow && hasCounter(nextFirstRow) ? nextFirstRow : undefined;
  const segments = [...tally.segments];
  const runningIndex = segments.findIndex((item) => item.status === "running");
  const running = runningIndex >= 0 ? segments[runningIndex] : undefined;
  const set = firstPositive(last?.set, next?.set, running?.set);
  const changed = !!(last && next && isRollChange(last.counter, next.counter, set));
  let touched = false;
  if (running && !running.carriedIn && last) {
    let status: RollStatus | undefined;
    if (isRollDone(last)) status = rollStatusOf(last.counter, firstPositive(last.set, running.set));
    else if (changed) status = rollStatusOf(last.counter, set);
    else if (next && isRollDone(next))
      status = rollStatusOf(Math.max(last.counter, next.counter), set);
    if (status) {
      segments[runningIndex] = { ...running, status };
      touched = true;
    }
  }
  if (next && isRollDone(next) && (changed || !running)) {
    segments.push({
      ...segment(
        null,
        null,
        next.counter,
        next.counter,
        firstPositive(next.set),
        rollStatusOf(next.counter, firstPositive(next.set, set)),
      ),
      knitted: 0,
      rolls: 0,
    });
    touched = true;
  }
  return touched ? withTotals(tally, segments) : tally;
}

function earliestRow(rows: readonly CounterRow[] | undefined): CounterRow | undefined {
  let earliest: CounterRow | undefined;
  for (const row of rows ?? [])
    if (isNumber(row.ts) && (!earliest || row.ts < earliest.ts)) earliest = row;
  return earliest;
}

export function markCarriedInRolls(
  tallies: ReadonlyMap<string, RollTally>,
  rowsByKey: ReadonlyMap<string, readonly CounterRow[]>,
): Map<string, RollTally> {
  const marked = new Map<string, RollTally>();
  for (const [key, tally] of tallies)
    marked.set(key, markCarriedInRoll(tally, earliestRow(rowsByKey.get(key))));
  return marked;
}

export function settleRollTallies(
  tallies: ReadonlyMap<string, RollTally>,
  rowsByKey: ReadonlyMap<string, readonly CounterRow[]>,
  nextRowsByKey: ReadonlyMap<string, readonly CounterRow[]>,
): Map<string, RollTally> {
  const settled = new Map<string, RollTally>();
  for (const [key, tally] of markCarriedInRolls(tallies, rowsByKey)) {
    settled.set(
      key,
      closeRunningRoll(tally, rowsByKey.get(key) ?? [], earliestRow(nextRowsByKey.get(key))),
    );
  }
  return settled;
}

export interface LiveCounter {
  counter: unknown;
  online: boolean;
  set?: unknown;
}

/** Brings a tally up to date with the panel's live roll counter. */
export function applyLiveCounter(tally: RollTally, live: LiveCounter): RollTally {
  const counter = live.counter;
  if (!tally.hasSamples || !isNumber(counter) || counter < 0) return tally;
  const liveSet = isNumber(live.set) && live.set > 0 ? live.set : undefined;
  const segments = [...tally.segments];
  const runningIndex = segments.findIndex((item) => item.status === "running");
  if (runningIndex < 0) {
    if (counter > 0) segments.push(segment(null, null, 0, counter, liveSet, "running"));
    return withTotals(tally, segments);
  }
  const running = segments[runningIndex];
  if (isRollChange(running.counterEnd, counter, firstPositive(running.set, liveSet))) {
    if (!live.online) return { ...withTotals(tally, segments), currentRollStartMs: null };
    segments[runningIndex] = { ...running, status: rollStatusOf(running.counterEnd, running.set) };
    if (counter > 0)
      segments.push(
        segment(null, null, 0, counter, liveSet ?? firstPositive(running.set), "running"),
      );
    return { ...withTotals(tally, segments), currentRollStartMs: null };
  }
  const knitted = Math.max(running.knitted, counter - running.counterStart);
  if (knitted > running.knitted) {
    const set = running.set > 0 ? running.set : (liveSet ?? 0);
    segments[runningIndex] = {
      ...running,
      counterEnd: counter,
      knitted,
      set,
      rolls: rollFraction(knitted, set),
    };
  }
  return withTotals(tally, segments);
}

export interface FleetRollTotals {
  rolls: number;
  completed: number;
  incomplete: number;
  running: number;
  silent: number;
  unreliable: number;
  unverified: number;
  unknownSet: number;
  machines: number;
}

export function fleetRollTotals(
  tallies: readonly (RollTally | null | undefined)[],
): FleetRollTotals {
  const totals: FleetRollTotals = {
    rolls: 0,
    completed: 0,
    incomplete: 0,
    running: 0,
    silent: 0,
    unreliable: 0,
    unverified: 0,
    unknownSet: 0,
    machines: tallies.length,
  };
  for (const tally of tallies) {
    if (!tally || (!tally.hasSamples && tally.segments.length === 0)) {
      totals.silent += 1;
      continue;
    }
    if (tally.crossCheck === "disagrees") totals.unreliable += 1;
    if (tally.crossCheck === "unavailable") totals.unverified += 1;
    totals.rolls += tally.rolls;
    totals.completed += tally.completed;
    totals.incomplete += tally.incomplete;
    totals.running += tally.running;
    totals.unknownSet += tally.unknownSet;
  }
  return totals;
}
