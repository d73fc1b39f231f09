// Stop episodes of one reason: read from the breakdown's ranges, and merged with the
// episodes paired from local fault edges where the recorder saw more.
import {
  DISCONNECTED_NOTE,
  FAULT_SAMPLE_GAP_MS,
  SHIFT_CHANGED_NOTE,
  type FaultEndKind,
  type FaultInterval,
  type FaultStartKind,
} from "../fleet/faultIntervals";
import type { StopBucket, StopRange } from "./stopBreakdown";
import { stopReasonKey } from "./stopReasons";

export type StopEpisode = FaultInterval & { afterBlinkedClear?: boolean; liveObservation?: true };

export const NO_LATER_RECORDS_NOTE = "No later records available.";
/** How far the two sources may disagree about one stop's edges. */
export const MERGE_TOLERANCE_MS = 60_000;

const isNumber = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value);

function isRangeOpen(range: StopRange): boolean {
  return (
    range.open ||
    range.endKind === "open" ||
    range.endKind === "disconnected" ||
    !isNumber(range.endMs) ||
    (range.endMs <= range.startMs &&
      range.durationUnknown !== true &&
      range.durationMs === undefined)
  );
}

function episodeOfRange(range: StopRange): StopEpisode {
  const open = isRangeOpen(range);
  const startKind: FaultStartKind =
    range.startKind === "disappeared" || range.startKind === "carried"
      ? range.startKind
      : "observed";
  const disconnected = range.endKind === "disconnected";
  let endKind: FaultEndKind = "resolved";
  if (disconnected) endKind = "disconnected";
  else if (open) endKind = "open";
  else if (range.endKind === "coverage_boundary" || range.endKind === "carried")
    endKind = range.endKind;
  let resolveNote = "";
  if (disconnected) resolveNote = DISCONNECTED_NOTE;
  else if (endKind === "coverage_boundary") resolveNote = NO_LATER_RECORDS_NOTE;
  else if (endKind === "carried") resolveNote = SHIFT_CHANGED_NOTE;
  const episode: StopEpisode = {
    onsetMs: range.startMs,
    resolveMs: open ? null : range.endMs,
    startKind,
    endKind,
    onsetNote: startKind === "carried" ? SHIFT_CHANGED_NOTE : "",
    resolveNote,
  };
  if (range.continuation) episode.continuation = true;
  if (range.startAtReconnect) episode.startAtReconnect = true;
  if (range.qualification) episode.qualification = range.qualification;
  if (range.blip) episode.blip = true;
  if (range.durationUnknown) episode.durationUnknown = true;
  if (disconnected && range.endAtDisconnect) episode.endAtDisconnect = true;
  if (disconnected && isNumber(range.endMs) && range.endMs >= range.startMs)
    episode.observedEndMs = range.endMs;
  if ((!open || disconnected) && range.durationMs !== undefined)
    episode.durationMs = range.durationMs;
  return episode;
}

/** Walking from the oldest, a "disappeared" start right after a disconnection continues it. */
export function markContinuations(newestFirst: readonly StopEpisode[]): StopEpisode[] {
  const marked = newestFirst.map((episode) => ({ ...episode }));
  for (let i = marked.length - 2; i >= 0; i -= 1) {
    if (marked[i].startKind === "disappeared" && marked[i + 1].endKind === "disconnected")
      marked[i].continuation = true;
  }
  return marked;
}

/** The breakdown's episodes of one reason key, newest onset first. */
export function reasonEpisodes(
  buckets: readonly StopBucket[],
  key: string,
  isDspc: unknown,
): StopEpisode[] {
  const episodes: StopEpisode[] = [];
  for (const bucket of buckets) {
    if (stopReasonKey(bucket.reason, isDspc) !== key) continue;
    for (const range of bucket.ranges) {
      if (isNumber(range.startMs) && range.startMs > 0) episodes.push(episodeOfRange(range));
    }
  }
  episodes.sort((a, b) => (b.onsetMs ?? 0) - (a.onsetMs ?? 0));
  return markContinuations(episodes);
}

/** Resolved local episodes take the recorder's duration when exactly one breakdown episode matches. */
export function applyEpisodeDurations(
  local: readonly StopEpisode[],
  buckets: readonly StopBucket[],
  key: string,
  isDspc: unknown,
): StopEpisode[] {
  const remote = reasonEpisodes(buckets, key, isDspc);
  return local.map((episode) => {
    if (episode.endKind !== "resolved" || episode.resolveMs === null) return episode;
    const matches = remote.filter(
      (other) => other.onsetMs === episode.onsetMs && other.resolveMs === episode.resolveMs,
    );
    if (matches.length !== 1) return episode;
    const [match] = matches;
    if (match.durationUnknown) return { ...episode, durationUnknown: true };
    if (match.durationMs === undefined) return episode;
    return { ...episode, durationMs: match.durationMs, durationUnknown: false, blip: match.blip };
  });
}

const endOf = (episode: StopEpisode) =>
  episode.resolveMs ?? episode.observedEndMs ?? episode.onsetMs ?? 0;
const isRunning = (episode: StopEpisode) =>
  episode.endKind === "open" || episode.endKind === "carried";
const endsAway = (episode: StopEpisode) =>
  episode.endKind === "disconnected" || episode.endKind === "carried";
const orderTime = (episode: StopEpisode) =>
  episode.onsetMs ?? episode.resolveMs ?? episode.returnMs ?? 0;

/** Adds the recorder's carried, disconnected and continued episodes the local edges cannot show. */
export function mergeRecorderEpisodes(
  local: readonly StopEpisode[],
  buckets: readonly StopBucket[],
  key: string,
  isDspc: unknown,
): StopEpisode[] {
  const recorded = reasonEpisodes(buckets, key, isDspc).filter((episode) => !episode.blip);
  const carried = recorded.filter((episode) => episode.startKind === "carried");
  const cutOff = recorded.filter(
    (episode) => episode.startKind === "observed" && episode.onsetMs !== null && endsAway(episode),
  );
  const continued = recorded.filter(
    (episode) =>
      episode.continuation === true &&
      episode.startKind === "disappeared" &&
      episode.onsetMs !== null &&
      (endsAway(episode) ||
        (episode.endKind === "resolved" &&
          episode.resolveMs !== null &&
          (episode.durationMs !== undefined || episode.durationUnknown === true))),
  );
  if (carried.length === 0 && cutOff.length === 0 && continued.length === 0) return [...local];

  const anyOpen = recorded.some(
    (episode) => episode.endKind === "open" && episode.startKind !== "carried",
  );
  const spanning = [...cutOff, ...continued];
  const returnsOnly = (episode: StopEpisode) =>
    episode.onsetMs === null &&
    isNumber(episode.returnMs) &&
    spanning.some(
      (other) =>
        (episode.returnMs as number) >= (other.onsetMs as number) - FAULT_SAMPLE_GAP_MS &&
        (episode.returnMs as number) <= endOf(other) &&
        (episode.resolveMs === null || episode.resolveMs > endOf(other)),
    );
  const sameResolve = (a: StopEpisode, b: StopEpisode) =>
    a.resolveMs !== null && a.resolveMs === b.resolveMs;
  const replaced = (episode: StopEpisode) => {
    const onset = episode.onsetMs;
    if (
      carried.some(
        (other) =>
          (isRunning(other) && isRunning(episode) && onset === null) || sameResolve(other, episode),
      )
    )
      return true;
    if (
      episode.afterBlinkedClear === true &&
      onset !== null &&
      carried.some(
        (other) => isRunning(other) || (other.resolveMs !== null && other.resolveMs >= onset),
      )
    ) {
      return true;
    }
    if (
      onset !== null &&
      cutOff.some(
        (other) =>
          other.onsetMs === onset ||
          (endsAway(episode) && onset >= (other.onsetMs as number) && onset <= endOf(other)),
      )
    ) {
      return true;
    }
    if (
      episode.endKind === "resolved" &&
      continued.some((other) => other.endKind === "resolved" && sameResolve(other, episode))
    ) {
      return true;
    }
    return episode.endKind === "open" && !anyOpen && returnsOnly(episode);
  };

  const kept = local
    .filter((episode) => !replaced(episode))
    .map((episode) =>
      anyOpen && returnsOnly(episode) && episode.continuation !== true
        ? { ...episode, continuation: true }
        : episode,
    );
  const last = kept[kept.length - 1];
  if (
    continued.length === 0 &&
    last &&
    last.continuation !== true &&
    last.startKind === "disappeared" &&
    carried.some((episode) => episode.endKind === "disconnected")
  ) {
    kept[kept.length - 1] = { ...last, continuation: true };
  }
  if (spanning.length === 0) return [...kept, ...carried];
  return [...[...kept, ...spanning].sort((a, b) => orderTime(b) - orderTime(a)), ...carried];
}

const startOf = (episode: StopEpisode) => episode.onsetMs ?? episode.returnMs ?? episode.resolveMs;

function chainEnd(episode: StopEpisode): number {
  if (episode.resolveMs !== null) return episode.resolveMs;
  if (episode.observedEndMs !== undefined) return episode.observedEndMs;
  return episode.endKind === "open" ? Number.POSITIVE_INFINITY : (startOf(episode) as number);
}

/** Replaces a local chain broken by disconnections with the recorder's one whole episode. */
export function joinDisconnectChains(
  local: readonly StopEpisode[],
  buckets: readonly StopBucket[],
  key: string,
  isDspc: unknown,
): StopEpisode[] {
  if (
    !local.some(
      (episode) => episode.endKind === "disconnected" || episode.startKind === "disappeared",
    )
  )
    return [...local];
  const candidates = reasonEpisodes(buckets, key, isDspc).filter(
    (episode) =>
      !episode.blip &&
      episode.qualification !== "flicker" &&
      episode.qualification !== "unknown" &&
      episode.continuation !== true &&
      episode.startKind === "observed" &&
      episode.onsetMs !== null &&
      episode.endKind === "resolved" &&
      episode.resolveMs !== null &&
      episode.durationMs !== undefined &&
      episode.durationUnknown !== true,
  );
  let current = [...local];
  for (const candidate of candidates) {
    const from = candidate.onsetMs as number;
    const to = candidate.resolveMs as number;
    const started = current
      .map((episode, index) => ({ episode, index, start: startOf(episode) }))
      .filter(
        (item): item is { episode: StopEpisode; index: number; start: number } =>
          item.start !== null,
      )
      .sort((a, b) => a.start - b.start);
    const chains: (typeof started)[] = [];
    for (const item of started) {
      if (item.episode.continuation === true && chains.length > 0)
        chains[chains.length - 1].push(item);
      else chains.push([item]);
    }
    const overlapping = chains.filter(
      (chain) =>
        chain[0].start <= to && Math.max(...chain.map((item) => chainEnd(item.episode))) >= from,
    );
    if (overlapping.length !== 1) continue;
    const [chain] = overlapping;
    const broken = chain.some(
      (item) => item.episode.endKind === "disconnected" || item.episode.startKind === "disappeared",
    );
    const latestEnd = Math.max(...chain.map((item) => chainEnd(item.episode)));
    if (
      !broken ||
      chain[0].start < from - MERGE_TOLERANCE_MS ||
      latestEnd > to + MERGE_TOLERANCE_MS
    )
      continue;
    const removed = new Set(chain.map((item) => item.index));
    const at = Math.min(...removed);
    const next = current.filter((_, index) => !removed.has(index));
    next.splice(at, 0, candidate);
    current = next;
  }
  return current;
}
