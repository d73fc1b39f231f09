// What tells a live machine window to read again before its minute comes: the newest fault and
// state event of the machine, the gateway's note marks for it and the faults standing on it now.
import { useEffect, useRef } from "react";
import { noteMarkKey, type NoteMark } from "../fleet/gatewayProjection";
import type { NewestDelivery, NewestListener } from "../runtime/documents";
import { subscribeWithRecovery } from "../runtime/recovery";

export const SIGNAL_DEBOUNCE_MS = 300;
/** After a state event: the recorder may still be writing the stop it belongs to. */
export const RECORDER_PENDING_READS_MS: readonly number[] = [5_000, 18_000, 65_000];
/** After a note mark that says more is queued. */
export const QUEUED_MARK_READS_MS: readonly number[] = [5_000, 20_000, 65_000];
/** After the live fault keys changed. */
const FAULT_KEY_READS_MS: readonly number[] = [5_000, 18_000];

export interface FaultSignal {
  signature: string;
  atMs: number | null;
  fromServer: boolean;
}

/** Per scope, shared by the window's instances. */
export interface SignalState {
  faultSignal: FaultSignal | null;
  /** The fault signal's signature and the window end when the last fault read was asked. */
  faultReadSignature: string | null;
  faultReadEndMs: number | null;
  faultReads: number;
  /** The signature and read count when the fault listener was last closed. */
  closedFault: { signature: string; reads: number } | null;
  stateSignature: string | null;
  /** The time of the newest fault or state event heard. */
  heardThroughMs: number | null;
  /** The last breakdown named figures the recorder has not finished. */
  recorderPending: boolean;
}

export function freshSignals(): SignalState {
  return {
    faultSignal: null,
    faultReadSignature: null,
    faultReadEndMs: null,
    faultReads: 0,
    closedFault: null,
    stateSignature: null,
    heardThroughMs: null,
    recorderPending: false,
  };
}

function timeOf(doc: Record<string, unknown>): number | null {
  const { ts, timestamp } = doc;
  if (typeof ts === "number" && Number.isFinite(ts)) return ts;
  const parsed = typeof timestamp === "string" ? Date.parse(timestamp) : NaN;
  return Number.isFinite(parsed) ? parsed : null;
}

function eventSignature(
  doc: (Record<string, unknown> & { id: string }) | null,
  fields: readonly string[],
): string {
  if (!doc) return "";
  return [doc.id, timeOf(doc) ?? "", ...fields.map((field) => String(doc[field] ?? ""))].join("|");
}

/** Whether the last fault read already holds everything the fault listener has heard of. */
export function faultSignalCovered(
  state: SignalState,
  facts: { machineIdSent: boolean; noteMarks: boolean },
): boolean {
  const signal = state.faultSignal;
  if (!signal?.fromServer || facts.machineIdSent || facts.noteMarks) return false;
  if (state.faultReadSignature !== signal.signature || state.faultReadEndMs === null) return false;
  return signal.atMs === null || signal.atMs <= state.faultReadEndMs;
}

function heard(state: SignalState, doc: Record<string, unknown> | null): void {
  const atMs = doc ? timeOf(doc) : null;
  if (atMs !== null) state.heardThroughMs = Math.max(state.heardThroughMs ?? atMs, atMs);
}

/**
 * Where a live window's fault and breakdown reads end: the page moves the window's end once a
 * second, and an event the listeners heard meanwhile must be in the read it sets off.
 */
export function liveReadEndMs(endMs: number, state: SignalState): number {
  return Math.max(endMs, state.heardThroughMs ?? endMs);
}

export interface SignalInput {
  scope: string;
  /** Live, active and readable: the listeners run only then. */
  listening: boolean;
  gatewayUid: string;
  nodeId: string;
  startMs: number;
  recorder: boolean;
  noteMark: NoteMark | undefined;
  liveFaultKeys: string;
  state: SignalState;
  watch: NewestListener;
  load: (mode: "faults" | "breakdown") => void;
  covered: () => boolean;
}

export function useChangeSignals(input: SignalInput): void {
  const latest = useRef(input);
  latest.current = input;
  const timers = useRef(new Map<string, ReturnType<typeof setTimeout>>());
  const serial = useRef(0);

  // A named timer replaces its earlier self; all of them end with the window.
  const later = (name: string, ms: number, run: () => void) => {
    const held = timers.current.get(name);
    if (held !== undefined) clearTimeout(held);
    timers.current.set(
      name,
      setTimeout(() => {
        timers.current.delete(name);
        run();
      }, ms),
    );
  };
  const readSoon = (mode: "faults" | "breakdown") =>
    later(`soon:${mode}`, SIGNAL_DEBOUNCE_MS, () => latest.current.load(mode));
  const readAt = (tag: string, delays: readonly number[], run: () => void) => {
    serial.current += 1;
    for (const ms of delays) later(`${tag}:${serial.current}:${ms}`, ms, run);
  };

  useEffect(() => {
    const held = timers.current;
    return () => {
      for (const timer of held.values()) clearTimeout(timer);
      held.clear();
    };
  }, [input.scope]);

  const { listening, gatewayUid, nodeId, startMs, recorder, scope, state } = input;
  useEffect(() => {
    if (!listening) return;
    const field = recorder ? "ts" : "timestamp";
    const atLeast = recorder ? startMs : new Date(startMs).toISOString();
    const base = ["device_telemetry", gatewayUid, "slave_analytics", nodeId];
    const isActive = () => latest.current.listening;

    let firstFault = true;
    let heardFault: string | null = null;
    const faults = subscribeWithRecovery<NewestDelivery>(
      (next, fail) =>
        latest.current.watch(
          { path: [...base, "fault_events"], field, atLeast, metadataChanges: true },
          next,
          fail,
        ),
      (delivery) => {
        const signature = eventSignature(delivery.doc, ["onset"]);
        const previous = heardFault;
        heardFault = signature;
        heard(state, delivery.doc);
        state.faultSignal = {
          signature,
          atMs: delivery.doc ? timeOf(delivery.doc) : null,
          fromServer: !delivery.fromCache,
        };
        if (firstFault) {
          firstFault = false;
          const closed = state.closedFault;
          if (closed && closed.signature !== signature && closed.reads === state.faultReads)
            readSoon("faults");
        } else if (signature !== previous) readSoon("faults");
        return true;
      },
      () => undefined,
      isActive,
    );

    let firstState = true;
    const pendingReads = () =>
      readAt("pending", RECORDER_PENDING_READS_MS, () => {
        if (state.recorderPending) latest.current.load("breakdown");
      });
    const states = subscribeWithRecovery<NewestDelivery>(
      (next, fail) =>
        latest.current.watch({ path: [...base, "state_events"], field, atLeast }, next, fail),
      (delivery) => {
        const signature = eventSignature(delivery.doc, ["kind", "panel_seq"]);
        const changed = !firstState && signature !== state.stateSignature;
        state.stateSignature = signature;
        heard(state, delivery.doc);
        if (changed) readSoon("breakdown");
        if (firstState || changed) pendingReads();
        firstState = false;
        return true;
      },
      () => undefined,
      isActive,
    );
    return () => {
      faults.stop();
      states.stop();
      if (heardFault !== null)
        state.closedFault = { signature: heardFault, reads: state.faultReads };
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the timers read the latest input
  }, [listening, gatewayUid, nodeId, startMs, recorder, scope, state]);

  // The gateway's marks say the machine has new fault ("f") or state ("s") notes.
  const faultMark = noteMarkKey(input.noteMark?.f);
  const stateMark = noteMarkKey(input.noteMark?.s);
  const marks = useRef<{ scope: string; f: string; s: string } | null>(null);
  useEffect(() => {
    const before = marks.current;
    marks.current = { scope, f: faultMark, s: stateMark };
    if (!listening || !before || before.scope !== scope) return;
    const mark = latest.current.noteMark;
    for (const [part, mode, now, was] of [
      ["f", "faults", faultMark, before.f],
      ["s", "breakdown", stateMark, before.s],
    ] as const) {
      if (now === was || now === "") continue;
      readSoon(mode);
      if (mark?.[part]?.q)
        readAt(`mark:${part}`, QUEUED_MARK_READS_MS, () => latest.current.load(mode));
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the timers read the latest input
  }, [faultMark, stateMark, listening, scope]);

  const keys = useRef<{ scope: string; keys: string } | null>(null);
  useEffect(() => {
    const before = keys.current;
    keys.current = { scope, keys: input.liveFaultKeys };
    if (!listening || !before || before.scope !== scope || before.keys === input.liveFaultKeys)
      return;
    readAt("keys", FAULT_KEY_READS_MS, () => {
      if (!latest.current.covered()) latest.current.load("faults");
      latest.current.load("breakdown");
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the timers read the latest input
  }, [input.liveFaultKeys, listening, scope]);
}
