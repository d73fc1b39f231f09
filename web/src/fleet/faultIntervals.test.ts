// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { FaultEdge } from "./faultEdgeOrder";
import { cleanFaultEdges, collapseFaultEdges, dropStaleOnsets } from "./faultEdges";
import {
  buildFaultIntervals,
  countFaultOccurrences,
  displayedIntervalDurationMs,
  durationText,
  faultIntervalList,
  intervalStartNote,
} from "./faultIntervals";

const at = (hh: number, mm: number, ss = 0) => Date.UTC(2026, 1, 5, hh, mm, ss);
const iso = (ms: number) => new Date(ms).toISOString();
const BINDING = "0123456789abcdef0123456789abcdef";
let seq = 0;
/** A panel-recorded edge as the local cloud's fault history answers it. */
function panelEdge(ms: number, onset: boolean, extra: Partial<FaultEdge> = {}): FaultEdge {
  seq += 1;
  return {
    timestamp: iso(ms),
    onset,
    fault: "needle",
    recordedBy: "panel",
    recorder_binding: BINDING,
    ring_gen: "0badcafe",
    panel_seq: seq,
    recorder_session: 3,
    clock_segment: 0,
    ...extra,
  };
}
const LATER = at(12, 0);

describe("durationText", () => {
  it.each([
    [0, "1 sec"],
    [1_500, "1.5 sec"],
    [1_234, "1.234 sec"],
    [59_600, "1 min"],
    [125_000, "2 min 5 sec"],
    [59 * 60_000 + 59_700, "1 hr"],
    [90 * 60_000, "1 hr 30 min"],
    [2 * 3_600_000 + 59.6 * 60_000, "3 hr"],
    [-1, ""],
    [Number.NaN, ""],
  ])("%s ms reads %j", (ms, text) => expect(durationText(ms)).toBe(text));
});

describe("cleaning", () => {
  it("a resolve and an onset one second apart in one session vanish into one running fault", () => {
    const edges = [
      panelEdge(at(10, 0), true),
      panelEdge(at(10, 5), false),
      panelEdge(at(10, 5, 1), true),
      panelEdge(at(10, 20), false),
    ];
    const cleaned = collapseFaultEdges(edges, "needle");
    expect(cleaned.map((edge) => [edge.timestamp, edge.onset])).toEqual([
      [iso(at(10, 0)), true],
      [iso(at(10, 20)), false],
    ]);
    const intervals = buildFaultIntervals(cleaned, { faultKey: "needle", nowMs: LATER });
    expect(intervals).toHaveLength(1);
    expect(durationText(displayedIntervalDurationMs(intervals[0]))).toBe("20 min");
  });

  it("a clear from another session is a real clear; repeats of one polarity are dropped", () => {
    const edges = [
      panelEdge(at(10, 0), true),
      panelEdge(at(10, 1), true),
      panelEdge(at(10, 5), false),
      panelEdge(at(10, 5, 1), true, { recorder_session: 4 }),
    ];
    expect(collapseFaultEdges(edges, "needle").map((edge) => edge.onset)).toEqual([
      true,
      false,
      true,
    ]);
  });

  it("a stale trailing onset is dropped unless the fault is live", () => {
    const now = at(10, 10);
    const edges = [panelEdge(at(10, 0), true, { panel_seq: 900 })];
    expect(dropStaleOnsets(edges, false, now)).toEqual([]);
    expect(dropStaleOnsets(edges, true, now)).toHaveLength(1);
    expect(dropStaleOnsets(edges, false, at(10, 1))).toHaveLength(1);
    expect(faultIntervalList({ needle: edges }, new Set(), now)).toEqual([]);
    expect(faultIntervalList({ needle: edges }, new Set(["needle"]), now)).toEqual([
      { key: "needle", startMs: at(10, 0), endMs: null, open: true, durationMs: 600_000 },
    ]);
  });

  it("reads edge times below 10^12 as seconds", () => {
    const rows = faultIntervalList(
      {
        oil: [
          { timestamp: at(10, 0) / 1000, onset: true },
          { timestamp: at(10, 3), onset: false },
        ],
      },
      new Set(),
      LATER,
    );
    expect(rows).toEqual([
      { key: "oil", startMs: at(10, 0), endMs: at(10, 3), open: false, durationMs: 180_000 },
    ]);
  });

  it("merges the counter and roll series of one recorder before collapsing", () => {
    const edges = [
      panelEdge(at(10, 0), true, { fault: "counter" }),
      panelEdge(at(10, 0), true, { fault: "roll_complete" }),
      panelEdge(at(10, 4), false, { fault: "counter" }),
      panelEdge(at(10, 6), false, { fault: "roll_complete" }),
    ];
    const cleaned = cleanFaultEdges("roll_complete", edges, false, LATER);
    expect(cleaned.map((edge) => [edge.fault, edge.onset])).toEqual([
      ["counter", true],
      ["roll_complete", false],
    ]);
  });
});

describe("buildFaultIntervals", () => {
  it("marks a panel blink and leaves it uncounted", () => {
    const edges = [panelEdge(at(10, 0), true), panelEdge(at(10, 0) + 1_500, false)];
    const intervals = buildFaultIntervals(edges, { faultKey: "needle", nowMs: LATER });
    expect(intervals).toMatchObject([
      { blip: true, endKind: "resolved", onsetMs: at(10, 0), resolveMs: at(10, 0) + 1_500 },
    ]);
    expect(countFaultOccurrences(intervals)).toEqual({ occurred: 0, resolved: 0 });
  });

  it("splits a fault across a silence of the minute samples", () => {
    const edges = [panelEdge(at(10, 0, 30), true), panelEdge(at(10, 12), false)];
    const intervals = buildFaultIntervals(edges, {
      faultKey: "needle",
      nowMs: LATER,
      sampleMs: [at(10, 0), at(10, 1), at(10, 9)],
      allEvents: { needle: edges },
    });
    expect(intervals).toEqual([
      expect.objectContaining({
        onsetMs: null,
        returnMs: at(10, 9),
        resolveMs: at(10, 12),
        startKind: "disappeared",
        continuation: true,
        onsetNote: "Machine disconnected",
      }),
      expect.objectContaining({
        onsetMs: at(10, 0, 30),
        resolveMs: null,
        endKind: "disconnected",
        resolveNote: "Machine disconnected",
      }),
    ]);
    expect(intervalStartNote(intervals[0], null)).toEqual({
      ms: null,
      note: "Machine disconnected",
    });
    expect(countFaultOccurrences(intervals)).toEqual({ occurred: 1, resolved: 1 });
  });

  it("an onset right after a silence while another fault was on starts a disappeared episode", () => {
    const gate = [{ timestamp: iso(at(9, 59)), onset: true, fault: "gate" }];
    const needle = [{ timestamp: iso(at(10, 9)), onset: true, fault: "needle" }];
    const intervals = buildFaultIntervals(needle, {
      faultKey: "needle",
      nowMs: LATER,
      sampleMs: [at(10, 0), at(10, 1), at(10, 9)],
      allEvents: { gate, needle },
    });
    expect(intervals).toEqual([
      expect.objectContaining({
        startKind: "disappeared",
        onsetMs: null,
        returnMs: at(10, 9),
        endKind: "open",
      }),
    ]);
  });

  it("carries open faults over only once the range ended five minutes ago", () => {
    const edges = [{ timestamp: iso(at(13, 30)), onset: true }];
    const options = { faultKey: "oil", rangeStartMs: at(6, 0), rangeEndMs: at(14, 0) };
    expect(buildFaultIntervals(edges, { ...options, nowMs: at(14, 10) })).toEqual([
      expect.objectContaining({
        endKind: "carried",
        resolveMs: at(14, 0),
        resolveNote: "Shift changed",
      }),
    ]);
    expect(buildFaultIntervals(edges, { ...options, nowMs: at(14, 2) })).toEqual([
      expect.objectContaining({ endKind: "open", resolveMs: null }),
    ]);
  });

  it("a pair from different recorders has an unknown duration", () => {
    const edges = [
      panelEdge(at(10, 0), true),
      panelEdge(at(10, 5), false, { recorder_binding: "f".repeat(32) }),
    ];
    const [interval] = buildFaultIntervals(edges, { faultKey: "needle", nowMs: LATER });
    expect(interval.durationUnknown).toBe(true);
    expect(displayedIntervalDurationMs(interval)).toBeNull();
  });
});
