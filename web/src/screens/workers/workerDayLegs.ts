// The stretches one worker spent signed in on each machine during one factory day: their
// sign-ins clipped to the day and to now, merged per machine where they overlap or touch.
import { resolveMachineRef, type MachineRefIndex } from "../../fleet/machineIdentity";
import {
  dayOuterWindow,
  productionDayWindow,
  splitByProductionDay,
  type OccurrenceCache,
} from "../../production/productionDays";
import type { FactoryShiftConfig } from "../../production/shiftConfig";
import { mergeSpans, totalSpanMs, type TimeSpan } from "../../production/timeSpans";
import { MINUTE_MS, type DayKey } from "../../runtime/time";
import { countsAsWorked, isOpenSession, type WorkerSession } from "../../workers/workerSession";

export const WORKER_DAY_MAX_LEGS = 16;

export interface WorkerDayLeg {
  /** Gateway uid, "_", node id, "|" and the start in ms. */
  id: string;
  gatewayUid: string;
  nodeId: string;
  sessionStartMs: number;
  sessionEndMs: number;
  /** Present and true when the stretch reaches the present minute. */
  endsAtNow?: true;
}

export interface WorkerDay {
  windows: WorkerDayLeg[];
  /** Legs beyond the ones kept. */
  omitted: number;
  /** Signed-in time of the day, overlaps counted once. */
  totalMs: number;
  dayStartMs: number;
  dayEndMs: number;
}

export const EMPTY_WORKER_DAY: WorkerDay = Object.freeze({
  windows: [],
  omitted: 0,
  totalMs: 0,
  dayStartMs: 0,
  dayEndMs: 0,
}) as WorkerDay;

export interface WorkerDayInputs {
  sessions: readonly WorkerSession[];
  workerId: number | null;
  dayKey: DayKey;
  clockMs: number;
  config: FactoryShiftConfig;
  workerFleet: MachineRefIndex;
  cache?: OccurrenceCache;
}

interface MachineSpans {
  gatewayUid: string;
  nodeId: string;
  spans: TimeSpan[];
}

export function workerDayLegs(x: WorkerDayInputs): WorkerDay {
  const nowMs = Math.floor(x.clockMs / MINUTE_MS) * MINUTE_MS;
  const cache = x.cache ?? new Map();
  const reach = dayOuterWindow(x.dayKey, x.config, cache);
  const own = productionDayWindow(x.dayKey, x.config, cache);
  if (x.workerId === null || !reach || !own) return EMPTY_WORKER_DAY;
  const bounds = { dayStartMs: own.startMs, dayEndMs: own.endMs };
  if (reach.fromMs > nowMs) return { ...EMPTY_WORKER_DAY, ...bounds };

  const byMachine = new Map<string, MachineSpans>();
  const all: TimeSpan[] = [];
  for (const session of x.sessions) {
    if (session.worker_id !== x.workerId || !countsAsWorked(session)) continue;
    if (!(session.start_time > 0)) continue;
    // An open sign-in counts only on a machine the fleet has now.
    const ref = resolveMachineRef(session.gateway_uid, session.slave_uid, x.workerFleet, {
      activeOnly: isOpenSession(session),
    });
    if (!ref) continue;
    const endMs = Math.min(session.end_time ?? nowMs, nowMs);
    const fromMs = Math.max(session.start_time, reach.fromMs);
    const toMs = Math.min(endMs, reach.toMs, nowMs);
    if (!(toMs > fromMs)) continue;
    const key = `${ref.gatewayUid}_${ref.nodeId}`;
    const held = byMachine.get(key) ?? {
      gatewayUid: ref.gatewayUid,
      nodeId: ref.nodeId,
      spans: [],
    };
    for (const piece of splitByProductionDay(fromMs, toMs, x.config, cache)) {
      if (piece.dayKey !== x.dayKey) continue;
      const span = { startMs: piece.fromMs, endMs: piece.toMs };
      held.spans.push(span);
      all.push(span);
    }
    if (held.spans.length > 0) byMachine.set(key, held);
  }

  const legs: WorkerDayLeg[] = [];
  for (const [key, held] of byMachine)
    for (const span of mergeSpans(held.spans))
      legs.push({
        id: `${key}|${span.startMs}`,
        gatewayUid: held.gatewayUid,
        nodeId: held.nodeId,
        sessionStartMs: span.startMs,
        sessionEndMs: span.endMs,
        ...(span.endMs >= nowMs ? { endsAtNow: true as const } : {}),
      });
  legs.sort(
    (a, b) =>
      a.sessionStartMs - b.sessionStartMs ||
      (a.nodeId < b.nodeId ? -1 : a.nodeId > b.nodeId ? 1 : 0),
  );
  return {
    windows: legs.slice(0, WORKER_DAY_MAX_LEGS),
    omitted: Math.max(0, legs.length - WORKER_DAY_MAX_LEGS),
    totalMs: totalSpanMs(mergeSpans(all)),
    ...bounds,
  };
}
