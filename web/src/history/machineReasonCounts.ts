// The per-reason stop counts of one machine window, from local episodes and the stop breakdown.
import { countFaultOccurrences } from "../fleet/faultIntervals";
import { STOP_REASONS } from "../fleet/faults";
import { absenceCountEvidence } from "../fleet/workerAbsence";
import { emptyStopBreakdown, type StopBreakdown } from "./stopBreakdown";
import {
  applyEpisodeDurations,
  joinDisconnectChains,
  mergeRecorderEpisodes,
  reasonEpisodes,
  type StopEpisode,
} from "./stopEpisodes";
import { isVersionedSchema } from "./stopEvidence";
import {
  bucketReasonCounts,
  stopReasonKey,
  UNATTRIBUTED_KEYS,
  type ReasonCounts,
} from "./stopReasons";

export interface ReasonCountsReady {
  breakdownLoaded: boolean;
  faultEdgesLoaded: boolean;
}

const TRUSTED_COUNT_KINDS: ReadonlySet<string> = new Set(["recorded", "estimated", "mixed"]);

export function stopCountsTrusted(breakdown: StopBreakdown): boolean {
  const figure = breakdown.evidence.stops;
  if (isVersionedSchema(breakdown.evidence.evidenceSchema) && figure.kind !== "legacy")
    return TRUSTED_COUNT_KINDS.has(figure.kind);
  return breakdown.stopFiguresUnavailable === null;
}

/** The local episodes of one key after the recorder's durations, episodes and whole chains. */
export function mergedEpisodes(
  local: readonly StopEpisode[],
  breakdown: StopBreakdown,
  key: string,
  isDspc: unknown,
): StopEpisode[] {
  const { buckets } = breakdown;
  const timed = applyEpisodeDurations(local, buckets, key, isDspc);
  return joinDisconnectChains(
    mergeRecorderEpisodes(timed, buckets, key, isDspc),
    buckets,
    key,
    isDspc,
  );
}

const occurrences = (episodes: readonly StopEpisode[]) => countFaultOccurrences(episodes).occurred;

export function machineReasonCounts(
  breakdownOrNull: StopBreakdown | null,
  pairedLocal: Readonly<Record<string, readonly StopEpisode[]>>,
  isDspc: unknown,
  ready: ReasonCountsReady,
): ReasonCounts {
  const breakdown = breakdownOrNull ?? emptyStopBreakdown();
  const trusted = stopCountsTrusted(breakdown);
  const counts: ReasonCounts = {};
  for (const [key, local] of Object.entries(pairedLocal)) {
    if (!UNATTRIBUTED_KEYS.has(key))
      counts[key] = occurrences(mergedEpisodes(local, breakdown, key, isDspc));
  }
  const fromBuckets = bucketReasonCounts(breakdown.buckets, isDspc);
  const bucketKeys = [
    ...new Set(breakdown.buckets.map((bucket) => stopReasonKey(bucket.reason, isDspc))),
  ];
  const recordedOccurrences = (key: string) => {
    const episodes = reasonEpisodes(breakdown.buckets, key, isDspc).filter(
      (episode) => !episode.blip,
    );
    return episodes.length > 0 ? occurrences(episodes) : undefined;
  };

  if (breakdown.faultPolicyVersion === 2 || breakdown.faultPolicyMixed) {
    for (const key of Object.keys(counts))
      counts[key] = key in fromBuckets ? fromBuckets[key] : trusted ? 0 : null;
    for (const key of bucketKeys) {
      if (UNATTRIBUTED_KEYS.has(key)) continue;
      counts[key] = recordedOccurrences(key) ?? fromBuckets[key];
    }
    if (!trusted) {
      for (const key of Object.keys(counts)) if (counts[key] === 0) counts[key] = null;
      for (const reason of STOP_REASONS)
        if (!UNATTRIBUTED_KEYS.has(reason.key) && !(reason.key in counts))
          counts[reason.key] = null;
    }
  }

  if ("no_reason" in fromBuckets) {
    const value = recordedOccurrences("no_reason") ?? fromBuckets.no_reason;
    counts.no_reason = !trusted && value === 0 ? null : value;
  } else {
    counts.no_reason = ready.breakdownLoaded && ready.faultEdgesLoaded && trusted ? 0 : null;
  }
  counts.no_worker = absenceCountEvidence(breakdown.workerAbsence);
  return counts;
}
