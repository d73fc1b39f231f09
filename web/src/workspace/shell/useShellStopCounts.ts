// The floor's stop-reason counts as the shell reads them: the machines without held cards,
// from the current window's start, while the window is visible.
import { useMemo } from "react";
import type { NoteMarks } from "../../fleet/gatewayProjection";
import type { LiveMachine } from "../../fleet/liveMachine";
import {
  useStopReasonCounts,
  type StopReasonCountsDeps,
  type StopReasonCountsState,
} from "../../history/useStopReasonCounts";

const NO_MARKS: Readonly<Record<string, NoteMarks>> = {};

export function useShellStopCounts(
  machines: readonly LiveMachine[],
  windowStartMs: number,
  visible: boolean,
  noteMarks: Readonly<Record<string, NoteMarks>> | undefined,
  deps?: StopReasonCountsDeps,
): StopReasonCountsState {
  const unheld = useMemo(() => machines.filter((machine) => machine.heldCard !== true), [machines]);
  return useStopReasonCounts(unheld, windowStartMs, visible, noteMarks ?? NO_MARKS, deps);
}
