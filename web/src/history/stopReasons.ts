// Reason keys of stop texts and the per-reason counts of the stop breakdown's buckets.
import type { StopBucket } from "./stopBreakdown";

/** Stops nobody attributed; never counted as fault occurrences nor summed with fault reasons. */
export const UNATTRIBUTED_KEYS: ReadonlySet<string> = new Set(["no_reason", "no_worker"]);

/** Reason key → a count, or null when not known. */
export type ReasonCounts = Record<string, number | null>;

const MAIN_TABLE: Readonly<Record<string, string>> = {
  "top iro": "top_iro",
  "bottom iro": "btm_iro",
  "middle iro": "middle_iro",
  "needle detector": "needle",
  "counter complete": "counter",
  "gate open": "gate",
  break: "break",
  "oil finish": "oil",
  "inverter fault": "inverter",
  "fuse blown": "fuse",
  "roll complete": "roll_complete",
  "device restart": "device_restart",
  unknown: "unknown",
  "no reason": "no_reason",
  "no worker": "no_worker",
  "no shift entered": "no_shift_entered",
};

const SECOND_TABLE: Readonly<Record<string, string>> = {
  "roll completion": "roll_complete",
  "gate opened": "gate",
  inverter: "inverter",
};

const DSPC_TABLE: Readonly<Record<string, string>> = {
  "winder fault": "break",
  "computer fault": "inverter",
};

export function stopReasonKey(text: unknown, isDspc: unknown): string {
  const plain = (typeof text === "string" ? text : "").trim().toLowerCase().replace(/\s+/g, " ");
  if (plain === "") return "unknown";
  if (isDspc === true && DSPC_TABLE[plain]) return DSPC_TABLE[plain];
  return MAIN_TABLE[plain] ?? SECOND_TABLE[plain] ?? plain.replace(/ /g, "_");
}

/** Counts per key; a bucket with an unknown count makes its key unknown for good. */
export function bucketReasonCounts(buckets: readonly StopBucket[], isDspc: unknown): ReasonCounts {
  const counts: ReasonCounts = {};
  for (const bucket of buckets) {
    const key = stopReasonKey(bucket.reason, isDspc);
    if (bucket.count === null) {
      counts[key] = null;
      continue;
    }
    if (counts[key] === null || !Number.isSafeInteger(bucket.count) || bucket.count < 0) continue;
    counts[key] = (counts[key] ?? 0) + bucket.count;
  }
  return counts;
}
