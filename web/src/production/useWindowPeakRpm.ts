// The highest speed seen in a window: it only grows while the window stays the same.
import { useRef } from "react";
import type { HistoryPoint } from "../fleet/historyPoint";
import { isFiniteNumber } from "../fleet/liveValues";

export interface WindowPeakInput {
  machineKey: string;
  windowStartMs: number;
  history: readonly HistoryPoint[];
  liveRpm: number | null | undefined;
}

export function peakRpmOf(history: readonly HistoryPoint[], liveRpm: unknown): number | null {
  let peak: number | null = isFiniteNumber(liveRpm) ? liveRpm : null;
  for (const row of history)
    if (isFiniteNumber(row.rpm) && (peak === null || row.rpm > peak)) peak = row.rpm;
  return peak;
}

export function useWindowPeakRpm({
  machineKey,
  windowStartMs,
  history,
  liveRpm,
}: WindowPeakInput): number | null {
  const memory = useRef<{ id: string; peak: number | null }>({ id: "", peak: null });
  const id = `${machineKey}|${windowStartMs}`;
  const seen = peakRpmOf(history, liveRpm);
  const kept = memory.current.id === id ? memory.current.peak : null;
  const peak = kept === null ? seen : seen === null ? kept : Math.max(kept, seen);
  memory.current = { id, peak };
  return peak;
}
