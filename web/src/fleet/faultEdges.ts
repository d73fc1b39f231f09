// Cleaning of one fault key's recorded edges before they are counted or paired.
import {
  COUNTER_ROLL_KEYS,
  mergeCounterRollEdges,
  orderByRecorderSequence,
  recorderIdentity,
  usableEdgeTimeMs,
  type FaultEdge,
} from "./faultEdgeOrder";

export const BLIP_MS = 2_000;
export const STALE_ONSET_MS = 90_000;

/** A cleaned edge; `afterBlinkedClear` marks a first onset that followed a blinked clear. */
export type CleanedFaultEdge = FaultEdge & { afterBlinkedClear?: boolean };

export function isOrdinaryFaultKey(key: string): boolean {
  return !COUNTER_ROLL_KEYS.has(key);
}

export function isOnsetEdge(edge: FaultEdge): boolean {
  return edge.onset !== false;
}

/** Edges with a usable time, by time and each recorder's sequence. */
export function orderFaultEdges<T extends FaultEdge>(edges: readonly T[], onsetFirst = false): T[] {
  return orderByRecorderSequence(
    edges.filter((edge) => usableEdgeTimeMs(edge.timestamp) !== null),
    onsetFirst,
  );
}

function wholeAtLeast(value: unknown, min: number): value is number {
  return typeof value === "number" && Number.isInteger(value) && value >= min;
}

export function isWithinBlip(fromMs: number, toMs: number): boolean {
  return toMs >= fromMs && toMs - fromMs < BLIP_MS;
}

/** A resolve and the onset after it, so close in one recorder session and clock segment that the fault never went off. */
export function isBlinkedClear(resolve: FaultEdge, onset: FaultEdge): boolean {
  const identity = recorderIdentity(resolve);
  if (!identity || identity !== recorderIdentity(onset)) return false;
  if (
    !wholeAtLeast(resolve.recorder_session, 1) ||
    resolve.recorder_session !== onset.recorder_session
  )
    return false;
  if (!wholeAtLeast(resolve.clock_segment, 0) || resolve.clock_segment !== onset.clock_segment)
    return false;
  const from = usableEdgeTimeMs(resolve.timestamp);
  const to = usableEdgeTimeMs(onset.timestamp);
  return from !== null && to !== null && isWithinBlip(from, to);
}

export function isLaterRecorderSession(earlier: FaultEdge, later: FaultEdge): boolean {
  const identity = recorderIdentity(earlier);
  return (
    identity !== undefined &&
    identity === recorderIdentity(later) &&
    wholeAtLeast(earlier.recorder_session, 1) &&
    wholeAtLeast(later.recorder_session, 1) &&
    later.recorder_session > earlier.recorder_session
  );
}

function withoutBlip<T extends FaultEdge>(edge: T): T {
  if (edge.blip === undefined) return edge;
  const copy = { ...edge };
  delete copy.blip;
  return copy;
}

/** Drops repeated polarities and merges blinked clears of ordinary faults. */
export function collapseFaultEdges(edges: readonly FaultEdge[], key: string): CleanedFaultEdge[] {
  const ordinary = isOrdinaryFaultKey(key);
  const kept: CleanedFaultEdge[] = [];
  let resolveBeforeFirstOnset: FaultEdge | undefined;
  let mergedBlink = false;
  for (const edge of orderFaultEdges(edges)) {
    const onset = isOnsetEdge(edge);
    if (kept.length === 0) {
      if (!onset) {
        resolveBeforeFirstOnset = edge;
        continue;
      }
      kept.push(
        ordinary && resolveBeforeFirstOnset && isBlinkedClear(resolveBeforeFirstOnset, edge)
          ? { ...withoutBlip(edge), afterBlinkedClear: true }
          : edge,
      );
      continue;
    }
    const last = kept[kept.length - 1];
    if (onset && ordinary && !isOnsetEdge(last) && isBlinkedClear(last, edge)) {
      kept.pop();
      kept[kept.length - 1] = withoutBlip(kept[kept.length - 1]);
      mergedBlink = true;
      continue;
    }
    if (onset === isOnsetEdge(last) && !(onset && ordinary && isLaterRecorderSession(last, edge)))
      continue;
    kept.push(!onset && mergedBlink ? withoutBlip(edge) : edge);
    mergedBlink = false;
  }
  return kept;
}

/** Trailing onsets nobody confirmed live are not left open forever. */
export function dropStaleOnsets<T extends FaultEdge>(
  edges: readonly T[],
  liveNow: boolean,
  nowMs: number,
): T[] {
  if (liveNow) return edges.slice();
  const ordered = orderFaultEdges(edges);
  while (ordered.length > 0) {
    const last = ordered[ordered.length - 1];
    if (!isOnsetEdge(last) || (usableEdgeTimeMs(last.timestamp) ?? 0) >= nowMs - STALE_ONSET_MS)
      break;
    ordered.pop();
  }
  return ordered;
}

export function cleanFaultEdges(
  key: string,
  edges: readonly FaultEdge[],
  liveNow: boolean,
  nowMs: number,
): CleanedFaultEdge[] {
  return dropStaleOnsets(collapseFaultEdges(mergeCounterRollEdges(edges), key), liveNow, nowMs);
}
