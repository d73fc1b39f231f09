// Who held which machine within the shift window. A machine counts for a worker only while no
// other worker held it for more than two minutes, so a short cover does not take it away.
import type { LiveMachine } from "../fleet/liveMachine";
import { machineRef, type MachineRef, type MachineRefIndex } from "../fleet/machineIdentity";
import { countsAsWorked, sessionMachineRef, type WorkerSession } from "./workerSession";

export const OTHER_HOLDER_LIMIT_MS = 120_000;

export interface HolderSpan {
  workerId: number;
  fromMs: number;
  toMs: number;
}

export interface WorkerLeg {
  machine: MachineRef;
  fromMs: number;
  toMs: number;
  /** The leg reaches the window end. */
  open: boolean;
  /** False for a leg taken from the live panel alone. */
  fromSignIn: boolean;
}

export interface HolderWindow {
  startMs: number;
  endMs: number;
}

/** The window from its start to the earlier of its end and now; null when empty. */
export function heldWindow(window: HolderWindow | null, nowMs: number): HolderWindow | null {
  if (!window) return null;
  const endMs = Math.min(window.endMs, nowMs);
  return endMs > window.startMs ? { startMs: window.startMs, endMs } : null;
}

/** Holder spans by machine reference key; sign-ins on machines the fleet does not know are ignored. */
export function machineHoldersInWindow(
  sessions: readonly WorkerSession[],
  index: MachineRefIndex,
  window: HolderWindow,
): Map<string, HolderSpan[]> {
  const byMachine = new Map<string, WorkerSession[]>();
  for (const session of sessions) {
    if (!countsAsWorked(session) || !(session.start_time > 0)) continue;
    const ref = sessionMachineRef(session);
    if (!ref || !index.byKey.has(ref.key)) continue;
    const list = byMachine.get(ref.key) ?? [];
    list.push(session);
    byMachine.set(ref.key, list);
  }
  const holders = new Map<string, HolderSpan[]>();
  for (const [key, list] of byMachine) {
    list.sort((a, b) => a.start_time - b.start_time);
    const spans: HolderSpan[] = [];
    list.forEach((session, i) => {
      const fromMs = Math.max(window.startMs, session.start_time);
      const toMs = Math.min(
        session.end_time ?? Number.POSITIVE_INFINITY,
        list[i + 1]?.start_time ?? Number.POSITIVE_INFINITY,
        window.endMs,
      );
      if (toMs > fromMs) spans.push({ workerId: session.worker_id, fromMs, toMs });
    });
    if (spans.length > 0) holders.set(key, spans);
  }
  return holders;
}

/** True unless another worker held the machine for more than the limit in the window. */
export function machineCountsForWorker(
  spans: readonly HolderSpan[] | undefined,
  workerId: number,
): boolean {
  const others = new Map<number, number>();
  for (const span of spans ?? [])
    if (span.workerId !== workerId)
      others.set(span.workerId, (others.get(span.workerId) ?? 0) + span.toMs - span.fromMs);
  return [...others.values()].every((ms) => ms <= OTHER_HOLDER_LIMIT_MS);
}

/** Fleet machines by reference, the last record of a reference winning. */
export function machinesByRef(machines: readonly LiveMachine[]): Map<string, LiveMachine> {
  const out = new Map<string, LiveMachine>();
  for (const machine of machines) {
    const ref = machineRef(machine.gatewayUid, machine.nodeId);
    if (ref) out.set(ref.key, machine);
  }
  return out;
}

/** Each worker's spans with the machine they held, in machine order. */
export function spansByWorker(
  holders: ReadonlyMap<string, readonly HolderSpan[]>,
): Map<number, [string, HolderSpan][]> {
  const out = new Map<number, [string, HolderSpan][]>();
  for (const [key, spans] of holders)
    for (const span of spans) {
      const list = out.get(span.workerId) ?? [];
      list.push([key, span]);
      out.set(span.workerId, list);
    }
  return out;
}

/**
 * The worker's legs in the window: every span they held a fleet machine, and for a machine they
 * are signed on live (`live`) that nobody held by sign-in, one open leg over the whole window.
 */
export function workerLegs(
  held: readonly (readonly [string, HolderSpan])[],
  live: readonly LiveMachine[],
  holders: ReadonlyMap<string, readonly HolderSpan[]>,
  fleet: ReadonlyMap<string, LiveMachine>,
  window: HolderWindow | null,
  sessionsError: string | null,
): WorkerLeg[] {
  if (!window || sessionsError !== null) return [];
  const legs: WorkerLeg[] = [];
  for (const [key, span] of held) {
    const machine = fleet.get(key);
    const ref = machine && machineRef(machine.gatewayUid, machine.nodeId);
    if (ref)
      legs.push({
        machine: ref,
        fromMs: span.fromMs,
        toMs: span.toMs,
        open: span.toMs >= window.endMs,
        fromSignIn: true,
      });
  }
  for (const machine of live) {
    const ref = machineRef(machine.gatewayUid, machine.nodeId);
    if (ref && !holders.has(ref.key))
      legs.push({
        machine: ref,
        fromMs: window.startMs,
        toMs: window.endMs,
        open: true,
        fromSignIn: false,
      });
  }
  return legs;
}
