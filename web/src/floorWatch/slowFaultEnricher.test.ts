import { describe, expect, it, vi } from "vitest";
import type { StopBreakdown, StopBreakdownRequest, StopBucket } from "../history/stopBreakdown";
import { MINUTE_MS } from "../runtime/time";
import type { FloorAlert } from "./floorAlertEngine";
import { makeSlowFaultEnricher } from "./slowFaultEnricher";

const START = Date.UTC(2026, 1, 5, 9, 0);
const STRETCH = 20 * MINUTE_MS;

function alert(faultKey: string, overrides: Partial<FloorAlert> = {}): FloorAlert {
  return {
    id: `slow-fault:GW1_N1|${faultKey}:${START}`,
    kind: "slow-fault",
    severity: "warn",
    gatewayUid: "GW1",
    nodeId: "N1",
    machineName: "N1",
    startedMs: START,
    raisedMs: START + STRETCH,
    groupKey: `slow-fault:GW1_N1|${faultKey}`,
    title: "",
    detail: "",
    todo: "",
    evidence: [],
    ...overrides,
  };
}

// Only the fields the enricher reads; the rest of the record does not matter to it.
function breakdown(buckets: StopBucket[], exact = true): StopBreakdown {
  return { exact, buckets } as Partial<StopBreakdown> as StopBreakdown;
}

function bucket(reason: string, rangesMin: Array<[number, number]>, totalMs?: number): StopBucket {
  const ranges = rangesMin.map(([from, to]) => ({
    startMs: START + from * MINUTE_MS,
    endMs: START + to * MINUTE_MS,
    open: false,
  }));
  return {
    reason,
    count: ranges.length,
    totalMs: totalMs ?? ranges.reduce((sum, range) => sum + range.endMs - range.startMs, 0),
    knownTotalMs: null,
    ranges,
  };
}

function enricherOver(answer: StopBreakdown, isDspc = false) {
  const fetch = vi.fn(async (request: StopBreakdownRequest) => {
    void request;
    return answer;
  });
  return { fetch, enrich: makeSlowFaultEnricher({ isDspcOf: () => isDspc, fetch }) };
}

describe("makeSlowFaultEnricher", () => {
  const cases: Array<{
    name: string;
    faultKey: string;
    buckets: StopBucket[];
    detail: string | null;
    first: string;
  }> = [
    {
      name: "one occurrence over the whole stretch, yarn",
      faultKey: "top_iro",
      buckets: [bucket("Top IRO", [[0, 19]])],
      detail:
        "The exact records agree: one occurrence covering this whole stretch — nobody has re-threaded it.",
      first: "Exact records: 1 occurrence · 19m lost.",
    },
    {
      name: "one occurrence over the whole stretch, another fault",
      faultKey: "needle",
      buckets: [bucket("Needle Detector", [[0, 20]])],
      detail:
        "The exact records agree: one occurrence covering this whole stretch — genuinely not cleared.",
      first: "Exact records: 1 occurrence · 20m lost.",
    },
    {
      name: "one shorter occurrence",
      faultKey: "btm_iro",
      buckets: [bucket("Bottom IRO", [[2, 12]])],
      detail: "The exact records show one yarn break of 10m in this stretch.",
      first: "Exact records: 1 occurrence · 10m lost.",
    },
    {
      name: "several occurrences of a yarn break",
      faultKey: "middle_iro",
      buckets: [
        bucket("Needle Detector", [[0, 1]]),
        bucket("Middle IRO", [
          [0, 4],
          [5, 11],
          [12, 12.5],
        ]),
      ],
      detail:
        "Actually 3 yarn breaks in this stretch (longest 6m) — the yarn keeps breaking. Worth checking the cone, the tension, or that feeder's sensor.",
      first: "Exact records: 3 occurrences · 11m lost · longest 6m.",
    },
    {
      name: "several short occurrences of another fault, in seconds",
      faultKey: "gate",
      buckets: [
        bucket(
          "Gate Opened",
          [
            [0, 0.5],
            [1, 1.25],
          ],
          45_000,
        ),
      ],
      detail:
        "Actually 2 separate occurrences in this stretch (longest 30s) — it keeps coming straight back.",
      first: "Exact records: 2 occurrences · 45s lost · longest 30s.",
    },
  ];
  it.each(cases)("$name", async ({ faultKey, buckets, detail, first }) => {
    const { enrich, fetch } = enricherOver(breakdown(buckets));
    expect(await enrich(alert(faultKey))).toEqual({
      detail,
      evidence: [first, "Same records as the machine's own popup."],
    });
    expect(fetch).toHaveBeenCalledWith({
      gatewayUid: "GW1",
      nodeId: "N1",
      startMs: START,
      endMs: START + STRETCH,
      isDspc: false,
    });
  });

  it("maps the bucket by the panel type", async () => {
    const { enrich } = enricherOver(breakdown([bucket("Winder Fault", [[0, 3]])]), true);
    expect((await enrich(alert("break")))?.detail).toBe(
      "The exact records show one occurrence of 3m in this stretch.",
    );
  });

  it("says so when the records are not exact", async () => {
    const { enrich } = enricherOver(breakdown([bucket("Top IRO", [[0, 3]])], false));
    expect((await enrich(alert("top_iro")))?.evidence).toEqual([
      "Exact records: 1 occurrence · 3m lost.",
      "The machine's notes do not fully cover this stretch, so the exact figures may be incomplete.",
      "Same records as the machine's own popup.",
    ]);
  });

  const none: Array<[string, StopBucket[]]> = [
    ["no bucket of the fault", [bucket("Needle Detector", [[0, 3]])]],
    ["a bucket without occurrences", [{ ...bucket("Top IRO", []), count: 0 }]],
    ["a bucket without a total", [{ ...bucket("Top IRO", [[0, 3]]), totalMs: null }]],
  ];
  it.each(none)("%s: no occurrences", async (_name, buckets) => {
    const { enrich } = enricherOver(breakdown(buckets));
    expect(await enrich(alert("top_iro"))).toEqual({
      detail: null,
      evidence: [
        "The exact records show no occurrences of this fault in this stretch — open the machine's popup to verify.",
      ],
    });
  });

  it("gives up without a fault key or a stretch, and asks nothing", async () => {
    const { enrich, fetch } = enricherOver(breakdown([]));
    expect(await enrich(alert("top_iro", { groupKey: "slow-fault:GW1_N1" }))).toBeNull();
    expect(await enrich(alert("top_iro", { raisedMs: START }))).toBeNull();
    expect(fetch).not.toHaveBeenCalled();
  });

  it("writes a failed read to the console and gives null", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const failure = new Error("offline");
    const enrich = makeSlowFaultEnricher({
      isDspcOf: () => false,
      fetch: () => Promise.reject(failure),
    });
    expect(await enrich(alert("top_iro"))).toBeNull();
    expect(warn).toHaveBeenCalledWith("alert enrichment failed", failure);
    warn.mockRestore();
  });
});
