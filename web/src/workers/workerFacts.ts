// What the Workers screen says about each worker, and two floor-wide figures. A machine counts
// towards a worker only while that worker held it; where every leg of the worker's shift has
// its minute rows, the figures are read over the legs themselves.
import type { LiveMachine } from "../fleet/liveMachine";
import { machineKey, machineRef, type MachineRefIndex } from "../fleet/machineIdentity";
import { DEMO_WORKER_ID, type RosterWorker } from "../fleet/roster";
import { isConnectedStatus, machineStatus } from "../fleet/status";
import type { FleetShiftHistory } from "../history/fleetShiftHistory";
import { machineShiftFigures } from "../history/fleetShiftHistory";
import {
  aggregateFleetClocks,
  addRollTally,
  emptyRollTotals,
  sumRollTallies,
  SUMMED_CLOCK_FIELDS,
  type FleetClockTotals,
  type RollTotals,
} from "../production/fleetAggregates";
import { extendRunClockToNow } from "../production/rolledClocks";
import { markCarriedInRoll, type RollTally } from "../production/rollTally";
import { SAMPLE_GAP_MS, type RunClock } from "../production/runClock";
import type { HistoryPoint } from "../fleet/historyPoint";
import {
  heldWindow,
  machineCountsForWorker,
  machineHoldersInWindow,
  machinesByRef,
  spansByWorker,
  workerLegs,
  type HolderWindow,
  type WorkerLeg,
} from "./machineHolders";
import type { WorkerAttendance } from "./workerAttendance";
import { isOpenSession, sessionMachineRef, type WorkerSession } from "./workerSession";

export interface WorkerFacts {
  op: RosterWorker;
  isDemo: boolean;
  /** The machines shown on the card. */
  mine: readonly LiveMachine[];
  numbers: FleetClockTotals;
  rolls: RollTotals;
  attendance: WorkerAttendance | undefined;
  /** Start of the current assignment. */
  since: number | null;
  /** Machines the worker is signed on live but that another worker held: left out. */
  handedOver: readonly LiveMachine[];
  /** Doff wait and idle stop of the counted machines. */
  lossMs: number;
}

export interface WorkerFactsInput {
  roster: readonly RosterWorker[];
  sessions: readonly WorkerSession[];
  sessionsError: string | null;
  machines: readonly LiveMachine[];
  workerFleet: MachineRefIndex;
  shiftClocks: Pick<
    FleetShiftHistory,
    "byKey" | "rollsByKey" | "shiftRowsByKey" | "shiftRowsWindowStartMs"
  >;
  /** The shift window; null outside shifts. */
  window: HolderWindow | null;
  nowMs: number;
  attendance: ReadonlyMap<number, WorkerAttendance>;
}

function addClocks(a: RunClock | undefined, b: RunClock): RunClock {
  if (!a) return b;
  const sum: RunClock = {
    ...b,
    measurementComplete: a.measurementComplete && b.measurementComplete,
  };
  for (const field of SUMMED_CLOCK_FIELDS) sum[field] = a[field] + b[field];
  return sum;
}

const isDemoWorker = (worker: RosterWorker) =>
  worker.is_demo === true || worker.worker_id === DEMO_WORKER_ID;

/** A clock read from the machine's rows over [fromMs, toMs], reaching past the last row only as far as the server swept. */
function rowClock(
  rows: readonly HistoryPoint[],
  fromMs: number,
  toMs: number,
  shiftClock: RunClock | undefined,
): { clock: RunClock; tally: RollTally } | null {
  const inside = rows.filter((row) => row.ts >= fromMs && row.ts <= toMs);
  if (inside.length < 2) return null;
  const lastRow = inside[inside.length - 1].ts;
  const swept = shiftClock?.sweptToMs ?? shiftClock?.anchorMs;
  const reach = swept === undefined ? lastRow : Math.min(swept, toMs);
  const readEnd = reach > lastRow + SAMPLE_GAP_MS ? reach : lastRow;
  const figures = machineShiftFigures(inside, fromMs, readEnd, undefined);
  if (!figures) return null;
  return { clock: figures.clock, tally: markCarriedInRoll(figures.tally, inside[0]) };
}

/** The start of the worker's current assignment, from open sign-ins the floor agrees with. */
function assignmentStart(
  workerId: number,
  openSessions: readonly WorkerSession[],
  fleet: ReadonlyMap<string, LiveMachine>,
): number | null {
  let since: number | null = null;
  for (const session of openSessions) {
    if (!(session.start_time > 0)) continue;
    const ref = sessionMachineRef(session);
    if (!ref) continue;
    const machine = fleet.get(ref.key);
    if (!machine && fleet.size > 0) continue;
    const shown = machine?.operatorId;
    if (machine && (machine.liveOperatorIdKnown || shown !== undefined) && shown !== workerId)
      continue;
    since = since === null ? session.start_time : Math.min(since, session.start_time);
  }
  return since;
}

interface Figures {
  counted: LiveMachine[];
  shown: LiveMachine[];
  handedOver: LiveMachine[];
  numbers: FleetClockTotals;
  rolls: RollTotals;
}

function figuresFromLegs(
  legs: readonly WorkerLeg[],
  live: readonly LiveMachine[],
  fleet: ReadonlyMap<string, LiveMachine>,
  input: WorkerFactsInput,
  since: number | null,
): Figures | null {
  const { shiftClocks, nowMs, window } = input;
  if (legs.length === 0 || !window || shiftClocks.shiftRowsWindowStartMs !== window.startMs)
    return null;
  const clocks = new Map<string, RunClock>();
  const machinesOf = new Map<string, LiveMachine>();
  const rolls = emptyRollTotals();
  for (const leg of legs) {
    const machine = fleet.get(leg.machine.key);
    if (!machine) return null;
    const key = machineKey(machine);
    const rows = shiftClocks.shiftRowsByKey.get(key);
    if (!rows) return null;
    const read = rowClock(rows, leg.fromMs, leg.toMs, shiftClocks.byKey.get(key));
    if (!read) return null;
    const clock = leg.open
      ? (extendRunClockToNow(machine, read.clock, nowMs) ?? read.clock)
      : read.clock;
    clocks.set(key, addClocks(clocks.get(key), clock));
    machinesOf.set(key, machine);
    addRollTally(rolls, read.tally);
  }
  const counted = [...machinesOf.values()];
  const countedKeys = new Set(machinesOf.keys());
  const liveKeys = new Set(live.map(machineKey));
  const fromPanel = legs.some((leg) => !leg.fromSignIn);
  return {
    counted,
    shown: [...live, ...counted.filter((m) => !liveKeys.has(machineKey(m)))],
    handedOver: live.filter((m) => !countedKeys.has(machineKey(m))),
    numbers: aggregateFleetClocks(
      counted,
      clocks,
      fromPanel ? { assignmentStartMs: since, nowMs } : {},
    ),
    rolls,
  };
}

function figuresFromLiveMachines(
  workerId: number,
  live: readonly LiveMachine[],
  holders: ReadonlyMap<string, readonly { workerId: number; fromMs: number; toMs: number }[]>,
  input: WorkerFactsInput,
  since: number | null,
): Figures {
  const { shiftClocks, nowMs, sessionsError } = input;
  const counted =
    sessionsError !== null
      ? []
      : live.filter((m) => {
          const ref = machineRef(m.gatewayUid, m.nodeId);
          return machineCountsForWorker(ref ? holders.get(ref.key) : undefined, workerId);
        });
  const rowsStart = shiftClocks.shiftRowsWindowStartMs;
  let clocks: Map<string, RunClock> | null = null;
  if (rowsStart !== null && shiftClocks.shiftRowsByKey.size > 0) {
    const fromMs = Math.max(rowsStart, since ?? rowsStart);
    const rowClocks = new Map<string, RunClock>();
    for (const machine of counted) {
      const key = machineKey(machine);
      const read = rowClock(
        shiftClocks.shiftRowsByKey.get(key) ?? [],
        fromMs,
        nowMs,
        shiftClocks.byKey.get(key),
      );
      const rolled = read && extendRunClockToNow(machine, read.clock, nowMs);
      if (rolled) rowClocks.set(key, rolled);
    }
    if (rowClocks.size === counted.length) clocks = rowClocks;
  }
  if (!clocks) {
    clocks = new Map();
    for (const machine of counted) {
      const key = machineKey(machine);
      const rolled = extendRunClockToNow(machine, shiftClocks.byKey.get(key), nowMs);
      if (rolled) clocks.set(key, rolled);
    }
  }
  const countedKeys = new Set(counted.map(machineKey));
  return {
    counted,
    shown: [...live],
    handedOver: live.filter((m) => !countedKeys.has(machineKey(m))),
    numbers: aggregateFleetClocks(counted, clocks, { assignmentStartMs: since, nowMs }),
    rolls: sumRollTallies(counted, shiftClocks.rollsByKey),
  };
}

function groupBy<T, K>(items: readonly T[], keyOf: (item: T) => K): Map<K, T[]> {
  const out = new Map<K, T[]>();
  for (const item of items) {
    const key = keyOf(item);
    const list = out.get(key);
    if (list) list.push(item);
    else out.set(key, [item]);
  }
  return out;
}

/** One entry per active roster worker, in roster order. */
export function workerFacts(input: WorkerFactsInput): WorkerFacts[] {
  const { nowMs, sessions, sessionsError } = input;
  const fleet = machinesByRef(input.machines);
  const enabled = [...fleet.values()].filter((m) => m.disabled !== true);
  const window = heldWindow(input.window, nowMs);
  const holders = window
    ? machineHoldersInWindow(sessions, input.workerFleet, window)
    : new Map<string, never[]>();
  const heldBy = spansByWorker(holders);
  const openBy = groupBy(sessions.filter(isOpenSession), (s) => s.worker_id);
  const liveBy = groupBy(enabled, (m) => m.operatorId ?? 0);
  return input.roster
    .filter((op) => op.status !== "inactive")
    .map((op) => {
      const live = liveBy.get(op.worker_id) ?? [];
      const since = assignmentStart(op.worker_id, openBy.get(op.worker_id) ?? [], fleet);
      const legs = workerLegs(
        heldBy.get(op.worker_id) ?? [],
        live,
        holders,
        fleet,
        window,
        sessionsError,
      );
      const figures =
        figuresFromLegs(legs, live, fleet, input, since) ??
        figuresFromLiveMachines(op.worker_id, live, holders, input, since);
      return {
        op,
        isDemo: isDemoWorker(op),
        mine: figures.shown,
        numbers: figures.numbers,
        rolls: figures.rolls,
        attendance: input.attendance.get(op.worker_id),
        since,
        handedOver: figures.handedOver,
        lossMs: figures.numbers.doffWaitMs + figures.numbers.idleStopMs,
      };
    });
}

export interface MannedEfficiency {
  achievedPct: number | null;
  doffWaitMs: number;
  idleStopMs: number;
  mannedMachines: number;
}

/** The floor's efficiency over the machines someone is signed on. */
export function mannedFloorEfficiency(
  machines: readonly LiveMachine[],
  clocksByKey: ReadonlyMap<string, RunClock>,
  nowMs: number,
): MannedEfficiency {
  const manned = machines.filter((m) => m.disabled !== true && (m.operatorId ?? 0) > 0);
  const rolled = new Map<string, RunClock>();
  for (const machine of manned) {
    const clock = extendRunClockToNow(machine, clocksByKey.get(machineKey(machine)), nowMs);
    if (clock) rolled.set(machineKey(machine), clock);
  }
  const totals = aggregateFleetClocks(manned, rolled, {});
  return {
    achievedPct: totals.achievedPct,
    doffWaitMs: totals.doffWaitMs,
    idleStopMs: totals.idleStopMs,
    mannedMachines: manned.length,
  };
}

/** Reachable machines knitting with nobody signed on, where the panel says who is. */
export function workerRunningUnmanned(
  machines: readonly LiveMachine[],
  nowMs: number,
): LiveMachine[] {
  return machines.filter((m) => {
    if (m.disabled === true || !m.liveOperatorIdKnown || (m.operatorId ?? 0) > 0) return false;
    const status = machineStatus(m, { nowMs });
    return isConnectedStatus(status) && status === "running";
  });
}
