// Ordering of recorded fault edges and the counter/roll merge, which the
// fault-active test needs; the interval pairing builds on the same order.

export interface FaultEdge {
  timestamp: unknown;
  onset?: unknown;
  blip?: boolean;
  recordedBy?: string;
  recorded_by?: string;
  recorder_binding?: string;
  ring_gen?: string;
  panel_seq?: number;
  recorder_session?: number;
  clock_segment?: number;
  fault?: string;
}

/** Numbers below 10^12 are seconds, text is a date; anything else has no usable time. */
export function usableEdgeTimeMs(timestamp: unknown): number | null {
  if (typeof timestamp === "number" && Number.isFinite(timestamp)) {
    return timestamp < 1e12 ? timestamp * 1000 : timestamp;
  }
  if (typeof timestamp === "string") {
    const parsed = Date.parse(timestamp);
    return Number.isFinite(parsed) ? parsed : null;
  }
  return null;
}

/** As `usableEdgeTimeMs`, with 0 for an unusable time. */
export function faultEdgeTimeMs(timestamp: unknown): number {
  return usableEdgeTimeMs(timestamp) ?? 0;
}

export function isPanelRecorded(edge: FaultEdge): boolean {
  return (edge.recordedBy ?? edge.recorded_by) === "panel";
}

export function recorderIdentity(edge: FaultEdge): string | undefined {
  if (!isPanelRecorded(edge)) return undefined;
  const { recorder_binding: binding, ring_gen: generation, panel_seq: seq } = edge;
  if (typeof binding !== "string" || !/^[0-9a-f]{32}$/i.test(binding)) return undefined;
  if (typeof generation !== "string" || !/^[0-9a-f]{8}$/i.test(generation)) return undefined;
  if (typeof seq !== "number" || !Number.isInteger(seq) || seq <= 0) return undefined;
  return `${binding}:${generation}`;
}

/** By time, then each recorder's own edges in its sequence order: a panel's sequence beats its clock. */
export function orderByRecorderSequence<T extends FaultEdge>(
  edges: readonly T[],
  onsetFirst = false,
): T[] {
  const rank = (edge: T) => (onsetFirst && edge.onset !== false ? 0 : 1);
  const ordered = edges
    .map((edge, index) => ({ edge, index, at: faultEdgeTimeMs(edge.timestamp) }))
    .sort(
      (a, b) => a.at - b.at || (onsetFirst ? rank(a.edge) - rank(b.edge) : 0) || a.index - b.index,
    )
    .map((item) => item.edge);
  const slotsByRecorder = new Map<string, number[]>();
  ordered.forEach((edge, slot) => {
    const identity = recorderIdentity(edge);
    if (identity) slotsByRecorder.set(identity, [...(slotsByRecorder.get(identity) ?? []), slot]);
  });
  const result = ordered.slice();
  for (const slots of slotsByRecorder.values()) {
    const bySequence = slots
      .map((slot) => ordered[slot])
      .sort((a, b) => (a.panel_seq ?? 0) - (b.panel_seq ?? 0));
    slots.forEach((slot, i) => (result[slot] = bySequence[i]));
  }
  return result;
}

export const COUNTER_ROLL_KEYS: ReadonlySet<string> = new Set(["counter", "roll_complete"]);

/** One recorder's counter and roll series describe one condition: keep only its changes. */
export function mergeCounterRollEdges<T extends FaultEdge>(edges: readonly T[]): T[] {
  const onByRecorder = new Map<string, Set<string>>();
  return orderByRecorderSequence(edges).filter((edge) => {
    if (!isPanelRecorded(edge) || !COUNTER_ROLL_KEYS.has(edge.fault ?? "")) return true;
    const identity = recorderIdentity(edge) ?? "";
    const on = onByRecorder.get(identity) ?? new Set<string>();
    onByRecorder.set(identity, on);
    const wasOn = on.size > 0;
    if (edge.onset === false) on.delete(edge.fault ?? "");
    else on.add(edge.fault ?? "");
    return wasOn !== on.size > 0;
  });
}
