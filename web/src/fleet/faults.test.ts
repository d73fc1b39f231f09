// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  mergeCounterRollEdges,
  orderByRecorderSequence,
  recorderIdentity,
  type FaultEdge,
} from "./faultEdgeOrder";
import {
  activeFaultBits,
  activeFaultLabels,
  activeFaultMessages,
  faultBitForKey,
  faultBitLabel,
  faultKeyForBit,
  hasActiveFault,
  hasRollCompleteBits,
  isFaultActiveNow,
  isWiringFault,
  latestFaultEvent,
  panelProductLabel,
  stopReasonsFor,
  WIRING_FAULT_MESSAGE,
} from "./faults";

describe("fault word", () => {
  it.each([
    ["256 on CH", 256, false, ["Fuse Blown"], false],
    ["256 on DSP-C", 256, true, ["Middle IRO"], false],
    ["4096 (bit 12) on CH", 4096, false, [], false],
    ["4096 (bit 12) on DSP-C", 4096, true, [], false],
    ["1024 (bit 10)", 1024, false, [], true],
    ["8 (bit 3)", 8, false, [], true],
    ["9 (bits 0 and 3)", 9, false, ["Top IRO"], true],
    ["16384 (bit 14)", 16384, false, [], false],
    [
      "246 on DSP-C (bit 0 missing)",
      246,
      true,
      [
        "Bottom IRO",
        "Needle Detector",
        "Gate Opened",
        "Winder Fault",
        "Oil Finish",
        "Computer Fault",
      ],
      false,
    ],
    [
      "247 on CH",
      247,
      false,
      [
        "Top IRO",
        "Bottom IRO",
        "Needle Detector",
        "Gate Opened",
        "Break",
        "Oil Finish",
        "Inverter",
      ],
      false,
    ],
    ["not a number", "x", false, [], false],
    ["negative", -5, false, [], false],
  ] as const)("%s", (_name, word, dspc, labels, rollBits) => {
    expect(activeFaultLabels(word, dspc)).toEqual(labels);
    expect(hasActiveFault(word, dspc)).toBe(labels.length > 0);
    expect(hasRollCompleteBits(word)).toBe(rollBits);
    expect(isWiringFault(word, dspc)).toBe(false);
    expect(activeFaultMessages(word, dspc)).toEqual(labels);
  });

  it.each([247, 503, 503 | 8, 255])(
    "DSP-C word %i is the wiring pattern with only its message",
    (word) => {
      expect(isWiringFault(word, true)).toBe(true);
      expect(activeFaultBits(word, true)).toEqual([]);
      expect(activeFaultMessages(word, true)).toEqual([WIRING_FAULT_MESSAGE]);
      expect(hasActiveFault(word, true)).toBe(true);
    },
  );

  it("counts the DSP-C flag only when exactly true", () => {
    expect(isWiringFault(247, "true")).toBe(false);
    expect(activeFaultLabels(256, 1)).toEqual(["Fuse Blown"]);
  });

  it("names bits, keys and products by panel type", () => {
    expect(faultBitLabel(10, false)).toBe("Fault 10");
    expect(faultBitLabel(12, false)).toBe("Middle IRO");
    expect(faultKeyForBit(12, false)).toBe("middle_iro");
    expect(faultKeyForBit(12, true)).toBeUndefined();
    expect(faultBitForKey("middle_iro", true)).toBe(8);
    expect(faultBitForKey("middle_iro", false)).toBe(12);
    expect(faultBitForKey("fuse", true)).toBeUndefined();
    expect(panelProductLabel("dspc_node", false)).toBe("DSP-C Node");
    expect(panelProductLabel("other", true)).toBe("DSP-C Display");
    expect(panelProductLabel(undefined, undefined)).toBe("CH Panel");
  });

  it("lists one reason for bit 8 on each panel type", () => {
    const ch = stopReasonsFor(false).map((reason) => reason.key);
    const dspc = stopReasonsFor(true).map((reason) => reason.key);
    expect(ch).toContain("fuse");
    expect(ch).not.toContain("middle_iro");
    expect(dspc).toContain("middle_iro");
    expect(dspc).not.toContain("fuse");
    expect(ch).toHaveLength(11);
  });
});

describe("isFaultActiveNow", () => {
  const lastSeen = Date.UTC(2026, 1, 5, 9, 0);
  const gate = { bit: 4, key: "gate" };
  const resolveAt = (msBefore: number): FaultEdge => ({
    timestamp: lastSeen - msBefore,
    onset: false,
  });

  it.each([
    ["no edges", undefined, false, true],
    [
      "latest edge an onset",
      { gate: [{ timestamp: lastSeen - 60_000, onset: true }] },
      false,
      true,
    ],
    ["resolve 60 s before the reading", { gate: [resolveAt(60_000)] }, false, false],
    ["resolve 3 minutes before the reading", { gate: [resolveAt(180_000)] }, false, true],
    ["recorder panel, resolve 60 s before", { gate: [resolveAt(60_000)] }, true, true],
    [
      "resolve in seconds",
      { gate: [{ timestamp: (lastSeen - 60_000) / 1000, onset: false }] },
      false,
      false,
    ],
    [
      "resolve as ISO text",
      { gate: [{ timestamp: new Date(lastSeen - 60_000).toISOString(), onset: false }] },
      false,
      false,
    ],
  ])("a set gate bit with %s", (_name, edges, recorder, expected) => {
    expect(isFaultActiveNow(edges, gate, 16, false, lastSeen, recorder)).toBe(expected);
  });

  it("is false for a clear bit and the wiring pattern", () => {
    expect(isFaultActiveNow(undefined, gate, 0, false, lastSeen, false)).toBe(false);
    expect(isFaultActiveNow(undefined, gate, 247, true, lastSeen, false)).toBe(false);
  });

  it("without a last-seen time counts any resolve", () => {
    expect(
      isFaultActiveNow({ gate: [resolveAt(10 * 86_400_000)] }, gate, 16, false, 0, false),
    ).toBe(false);
  });

  it("looks up fuse as middle_iro on a DSP-C panel", () => {
    const edges = { middle_iro: [resolveAt(10_000)] };
    expect(isFaultActiveNow(edges, { bit: 8, key: "fuse" }, 256, true, lastSeen, false)).toBe(
      false,
    );
    expect(
      isFaultActiveNow(
        { fuse: [resolveAt(10_000)] },
        { bit: 8, key: "middle_iro" },
        256,
        true,
        lastSeen,
        false,
      ),
    ).toBe(false);
  });

  it("merges one recorder's counter and roll series for roll_complete", () => {
    const panel = { recordedBy: "panel", recorder_binding: "a".repeat(32), ring_gen: "0000000b" };
    const edges = {
      counter: [{ ...panel, timestamp: lastSeen - 30_000, onset: true, panel_seq: 1 }],
      roll_complete: [
        { ...panel, timestamp: lastSeen - 20_000, onset: true, panel_seq: 2 },
        { ...panel, timestamp: lastSeen - 10_000, onset: false, panel_seq: 3 },
      ],
    };
    // The counter is still on, so the roll's resolve does not end the condition.
    expect(
      isFaultActiveNow(edges, { bit: 10, key: "roll_complete" }, 1024, false, lastSeen, true),
    ).toBe(true);
  });

  it("takes the latest edge, the later in the list on ties", () => {
    const a = { timestamp: 1_700_000_000, onset: true };
    const b = { timestamp: 1_700_000_000_000, onset: false };
    expect(latestFaultEvent([b, a])).toBe(a);
    expect(latestFaultEvent([])).toBeUndefined();
  });
});

describe("fault edge order", () => {
  const rec = (seq: number, at: number, fault = "gate", onset = true): FaultEdge => ({
    recordedBy: "panel",
    recorder_binding: "f".repeat(32),
    ring_gen: "12345678",
    panel_seq: seq,
    timestamp: at,
    onset,
    fault,
  });

  it("puts a recorder's edges in sequence order within their time slots", () => {
    const foreign: FaultEdge = { timestamp: 1_700_000_050_000, onset: true };
    const ordered = orderByRecorderSequence([
      rec(2, 1_700_000_000_000),
      foreign,
      rec(1, 1_700_000_100_000),
    ]);
    expect(ordered.map((edge) => edge.panel_seq ?? "x")).toEqual([1, "x", 2]);
    expect(recorderIdentity(rec(1, 0))).toBe(`${"f".repeat(32)}:12345678`);
    expect(recorderIdentity({ ...rec(1, 0), ring_gen: "short" })).toBeUndefined();
  });

  it("keeps only the changes of a recorder's combined counter and roll condition", () => {
    const merged = mergeCounterRollEdges([
      rec(1, 1_000, "counter", true),
      rec(2, 2_000, "roll_complete", true),
      rec(3, 3_000, "roll_complete", false),
      rec(4, 4_000, "counter", false),
      { timestamp: 5_000, onset: true, fault: "counter" },
    ]);
    expect(merged.map((edge) => [edge.fault, edge.onset])).toEqual([
      ["counter", true],
      ["counter", false],
      ["counter", true],
    ]);
  });
});
