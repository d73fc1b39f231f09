// Notes for machines that come back after a silence: how long they were away and what
// their lifetime counter and rolls did meanwhile.
import { useEffect, useRef, useState } from "react";
import { counterDelta } from "./productionFigures";
import type { LinkState } from "../fleet/linkState";
import type { LiveMachine } from "../fleet/liveMachine";
import { lastHeardMs } from "../fleet/status";

export const BACK_NOTE_MIN_DARK_MS = 300_000;
export const BACK_NOTE_SHOWN_MS = 300_000;

export interface DarkMark {
  darkSinceMs: number;
  totalCount: number;
  completedRolls: number | null;
}

export interface BackAfterNote {
  atMs: number;
  wasDarkMs: number;
  countsMade: number;
  rollsTakenOff: number;
  counterReset: boolean;
}

export interface BackAfterTracker {
  marks: Map<string, DarkMark>;
  relayed: Set<string>;
}

export function createBackAfterTracker(): BackAfterTracker {
  return { marks: new Map(), relayed: new Set() };
}

const finiteOr0 = (value: unknown) =>
  typeof value === "number" && Number.isFinite(value) ? value : 0;
const rollsOf = (value: unknown) =>
  typeof value === "number" && Number.isFinite(value) ? value : null;

/** Marks machines going dark and returns a note for each that came back after five minutes or more. */
export function trackBackAfter(
  tracker: BackAfterTracker,
  machines: readonly LiveMachine[],
  linkByKey: ReadonlyMap<string, LinkState>,
  keyOf: (machine: LiveMachine) => string,
): Map<string, BackAfterNote> {
  const notes = new Map<string, BackAfterNote>();
  for (const machine of machines) {
    const key = keyOf(machine);
    const link = linkByKey.get(key);
    if (!link) continue;
    if (machine.carriedLive === true) {
      tracker.relayed.add(key);
      tracker.marks.delete(key);
    } else if (link.isDown) {
      if (
        !tracker.marks.has(key) &&
        !tracker.relayed.has(key) &&
        machine.disabled !== true &&
        link.darkSinceMs > 0
      ) {
        tracker.marks.set(key, {
          darkSinceMs: link.darkSinceMs,
          totalCount: finiteOr0(machine.totalCount),
          completedRolls: rollsOf(machine.completedRolls),
        });
      }
    } else {
      tracker.relayed.delete(key);
      const mark = tracker.marks.get(key);
      if (!mark) continue;
      tracker.marks.delete(key);
      const backMs = lastHeardMs(machine);
      const wasDarkMs = Math.max(0, backMs - mark.darkSinceMs);
      if (wasDarkMs < BACK_NOTE_MIN_DARK_MS) continue;
      const step = counterDelta(mark.totalCount, machine.totalCount);
      const rollsNow = rollsOf(machine.completedRolls);
      notes.set(key, {
        atMs: backMs,
        wasDarkMs,
        countsMade: step.delta,
        counterReset: step.reset,
        rollsTakenOff:
          rollsNow !== null && mark.completedRolls !== null
            ? Math.max(0, rollsNow - mark.completedRolls)
            : 0,
      });
    }
  }
  return notes;
}

export interface BackAfterInput {
  machines: readonly LiveMachine[];
  linkByKey: ReadonlyMap<string, LinkState>;
  keyOf: (machine: LiveMachine) => string;
  nowMs: number;
}

/** One tracker per workspace; notes last five minutes after the machine came back. */
export function useBackAfterNotes({ machines, linkByKey, keyOf, nowMs }: BackAfterInput): {
  byKey: Record<string, BackAfterNote>;
} {
  const tracker = useRef<BackAfterTracker>(createBackAfterTracker());
  const keyOfRef = useRef(keyOf);
  keyOfRef.current = keyOf;
  const [byKey, setByKey] = useState<Record<string, BackAfterNote>>({});

  useEffect(() => {
    const notes = trackBackAfter(tracker.current, machines, linkByKey, keyOfRef.current);
    if (notes.size > 0) setByKey((shown) => ({ ...shown, ...Object.fromEntries(notes) }));
  }, [machines, linkByKey]);

  useEffect(() => {
    setByKey((shown) => notesStillShown(shown, nowMs));
  }, [nowMs]);

  return { byKey };
}

/** The same object while no note has run out, so memoised readers keep their answers. */
function notesStillShown(
  shown: Record<string, BackAfterNote>,
  nowMs: number,
): Record<string, BackAfterNote> {
  const kept = Object.entries(shown).filter(([, note]) => nowMs - note.atMs < BACK_NOTE_SHOWN_MS);
  return kept.length === Object.keys(shown).length ? shown : Object.fromEntries(kept);
}

/**
 * The tracker for a caller that keeps its own memory (the workspace builder): it tracks each
 * new pair of machines and link states once, however often it is asked.
 */
export function createBackAfterNotes(
  keyOf: (machine: LiveMachine) => string,
): (
  machines: readonly LiveMachine[],
  linkByKey: ReadonlyMap<string, LinkState>,
  nowMs: number,
) => Readonly<Record<string, BackAfterNote>> {
  const tracker = createBackAfterTracker();
  let shown: Record<string, BackAfterNote> = {};
  let seen: { machines: readonly LiveMachine[]; linkByKey: ReadonlyMap<string, LinkState> } | null =
    null;
  return (machines, linkByKey, nowMs) => {
    if (seen?.machines !== machines || seen.linkByKey !== linkByKey) {
      seen = { machines, linkByKey };
      const notes = trackBackAfter(tracker, machines, linkByKey, keyOf);
      if (notes.size > 0) shown = { ...shown, ...Object.fromEntries(notes) };
    }
    shown = notesStillShown(shown, nowMs);
    return shown;
  };
}

export function backAfterText(
  note: BackAfterNote,
  durationText: (ms: number) => string,
  countText: (count: number) => string,
): string {
  const parts = [`Back after ${durationText(note.wasDarkMs)}`];
  if (note.counterReset) parts.push("its counter was reset while it was away");
  else if (note.countsMade > 0)
    parts.push(`counter went up ${countText(note.countsMade)} while it was away`);
  if (note.rollsTakenOff === 1) parts.push("1 roll taken off");
  else if (note.rollsTakenOff > 1) parts.push(`${note.rollsTakenOff} rolls taken off`);
  return parts.join(" · ");
}
