// Sharpens a fault-left-standing alert with the exact stop records of its stretch.
import { isIroFaultKey } from "../fleet/faults";
import {
  fetchStopBreakdown,
  type StopBreakdown,
  type StopBreakdownRequest,
} from "../history/stopBreakdown";
import { stopReasonKey } from "../history/stopReasons";
import type { FloorAlert } from "./floorAlertEngine";
import { secondsDuration } from "./floorAlertTexts";

export interface SlowFaultEnrichment {
  detail: string | null;
  evidence: string[];
}

export interface SlowFaultEnricherDeps {
  isDspcOf: (
    gatewayUid: string,
    nodeId: string,
  ) => boolean | undefined | Promise<boolean | undefined>;
  fetch?: (request: StopBreakdownRequest) => Promise<StopBreakdown>;
}

// A single occurrence this much of the stretch long means the fault never cleared at all.
const CONTINUOUS_SHARE = 0.9;

const NO_OCCURRENCES: SlowFaultEnrichment = {
  detail: null,
  evidence: [
    "The exact records show no occurrences of this fault in this stretch — open the machine's popup to verify.",
  ],
};

function caseWords(
  yarn: boolean,
  count: number,
  continuous: boolean,
  total: string,
  longest: string,
): { detail: string; evidence: string } {
  if (count === 1) {
    const evidence = `Exact records: 1 occurrence · ${total} lost.`;
    if (continuous)
      return {
        detail: yarn
          ? "The exact records agree: one occurrence covering this whole stretch — nobody has re-threaded it."
          : "The exact records agree: one occurrence covering this whole stretch — genuinely not cleared.",
        evidence,
      };
    return {
      detail: yarn
        ? `The exact records show one yarn break of ${longest} in this stretch.`
        : `The exact records show one occurrence of ${longest} in this stretch.`,
      evidence,
    };
  }
  return {
    detail: yarn
      ? `Actually ${count} yarn breaks in this stretch (longest ${longest}) — the yarn keeps breaking. Worth checking the cone, the tension, or that feeder's sensor.`
      : `Actually ${count} separate occurrences in this stretch (longest ${longest}) — it keeps coming straight back.`,
    evidence: `Exact records: ${count} occurrences · ${total} lost · longest ${longest}.`,
  };
}

export function makeSlowFaultEnricher(
  deps: SlowFaultEnricherDeps,
): (alert: FloorAlert) => Promise<SlowFaultEnrichment | null> {
  const fetch = deps.fetch ?? fetchStopBreakdown;
  return async (alert) => {
    const cut = alert.groupKey.lastIndexOf("|");
    const faultKey = cut < 0 ? "" : alert.groupKey.slice(cut + 1);
    if (faultKey === "" || !(alert.raisedMs > alert.startedMs)) return null;
    let isDspc: boolean | undefined;
    let breakdown: StopBreakdown;
    try {
      isDspc = (await deps.isDspcOf(alert.gatewayUid, alert.nodeId)) === true;
      breakdown = await fetch({
        gatewayUid: alert.gatewayUid,
        nodeId: alert.nodeId,
        startMs: alert.startedMs,
        endMs: alert.raisedMs,
        isDspc,
      });
    } catch (error) {
      console.warn("alert enrichment failed", error);
      return null;
    }
    const bucket = breakdown.buckets.find(
      (candidate) => stopReasonKey(candidate.reason, isDspc) === faultKey,
    );
    const count = bucket?.count ?? 0;
    const totalMs = bucket?.totalMs;
    if (!bucket || !(count > 0) || typeof totalMs !== "number") return NO_OCCURRENCES;
    const longestMs = bucket.ranges.reduce(
      (longest, range) => Math.max(longest, range.endMs - range.startMs),
      0,
    );
    const stretchMs = Math.max(1, alert.raisedMs - alert.startedMs);
    const continuous = count === 1 && totalMs >= CONTINUOUS_SHARE * stretchMs;
    const words = caseWords(
      isIroFaultKey(faultKey),
      count,
      continuous,
      secondsDuration(totalMs),
      secondsDuration(longestMs),
    );
    const evidence = [words.evidence];
    if (!breakdown.exact)
      evidence.push(
        "The machine's notes do not fully cover this stretch, so the exact figures may be incomplete.",
      );
    evidence.push("Same records as the machine's own popup.");
    return { detail: words.detail, evidence };
  };
}
