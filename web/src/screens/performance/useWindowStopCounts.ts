// Each machine's stops in the current window, counted from the floor read's edges once a minute.
import { useMemo } from "react";
import { usableEdgeTimeMs } from "../../fleet/faultEdgeOrder";
import { cleanFaultEdges, isOnsetEdge } from "../../fleet/faultEdges";
import type { LiveMachine } from "../../fleet/liveMachine";
import { machineKey } from "../../fleet/machineIdentity";
import type { MachineFaultEdges } from "../../history/floorStopCounts";
import { MINUTE_MS } from "../../runtime/time";
import type { WindowStopCounts } from "./machineHealthInputs";

/** A roll waiting for its doff this long or less is the normal change, not a stop. */
export const ROLL_WAIT_STOP_MS = 10 * MINUTE_MS;

const NO_COUNTS: ReadonlyMap<string, number> = new Map();

/** Onsets of the cleaned edges; a roll-complete onset only when it lasted over ten minutes. */
export function windowStopCount(
  edgesByKey: Readonly<MachineFaultEdges>,
  latched: ReadonlySet<string>,
  nowMs: number,
): number {
  let count = 0;
  for (const [key, edges] of Object.entries(edgesByKey)) {
    const cleaned = cleanFaultEdges(key, edges, latched.has(key), nowMs);
    cleaned.forEach((edge, index) => {
      if (!isOnsetEdge(edge)) return;
      if (key !== "roll_complete") {
        count += 1;
        return;
      }
      const next = cleaned[index + 1];
      if (next && isOnsetEdge(next)) return;
      const from = usableEdgeTimeMs(edge.timestamp);
      const to = next ? usableEdgeTimeMs(next.timestamp) : nowMs;
      if (from !== null && to !== null && to - from > ROLL_WAIT_STOP_MS) count += 1;
    });
  }
  return count;
}

export function windowStopCounts(
  keys: readonly string[],
  byMachine: Readonly<Record<string, MachineFaultEdges>>,
  latched: Readonly<Record<string, readonly string[]>>,
  nowMs: number,
): ReadonlyMap<string, number> {
  const counts = new Map<string, number>();
  for (const key of keys) {
    const edges = byMachine[key];
    if (edges) counts.set(key, windowStopCount(edges, new Set(latched[key] ?? []), nowMs));
  }
  return counts;
}

export function useWindowStopCounts(
  machines: readonly LiveMachine[],
  nowMs: number,
  enabled: boolean,
  byMachine: Readonly<Record<string, MachineFaultEdges>>,
  latched: Readonly<Record<string, readonly string[]>>,
  windowMs: number,
): WindowStopCounts {
  const minute = Math.floor(nowMs / MINUTE_MS) * MINUTE_MS;
  const empty = !enabled || machines.length === 0 || Object.keys(byMachine).length === 0;
  // The live machines change every second; the counts follow only which machines there are.
  const keys = machines.map(machineKey).join("\n");
  const byKey = useMemo(
    () => (empty ? NO_COUNTS : windowStopCounts(keys.split("\n"), byMachine, latched, minute)),
    [empty, keys, byMachine, latched, minute],
  );
  return useMemo(() => ({ byKey, loading: empty, windowMs }), [byKey, empty, windowMs]);
}
