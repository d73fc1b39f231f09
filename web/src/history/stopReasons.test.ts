import { describe, expect, it } from "vitest";
import { machineReasonCounts } from "./machineReasonCounts";
import { parseStopBreakdown, type StopBucket, type StopRange } from "./stopBreakdown";
import {
  applyEpisodeDurations,
  joinDisconnectChains,
  mergeRecorderEpisodes,
  reasonEpisodes,
  type StopEpisode,
} from "./stopEpisodes";
import { bucketReasonCounts, stopReasonKey } from "./stopReasons";

const at = (clock: string) => Date.parse(`2026-03-02T${clock}Z`);

describe("stopReasonKey", () => {
  it.each([
    ["  Gate   Opened ", false, "gate"],
    ["Winder Fault", false, "winder_fault"],
    ["Winder Fault", true, "break"],
    ["Computer fault", true, "inverter"],
    ["", false, "unknown"],
    ["Needle Detector", false, "needle"],
    ["No Reason", false, "no_reason"],
    ["Roll Completion", false, "roll_complete"],
  ])("%j on DSP-C %s is %s", (text, isDspc, key) => {
    expect(stopReasonKey(text, isDspc)).toBe(key);
  });
});

const bucket = (
  reason: string,
  count: number | null,
  ranges: Partial<StopRange>[] = [],
): StopBucket => ({
  reason,
  count,
  totalMs: null,
  knownTotalMs: null,
  ranges: ranges.map((range) => ({ startMs: 0, endMs: 0, open: false, ...range })),
});

describe("bucketReasonCounts", () => {
  it("adds counts per key and lets an unknown count stick", () => {
    const two = [bucket("Break", 2), bucket("break", 3)];
    expect(bucketReasonCounts(two, false)).toEqual({ break: 5 });
    expect(bucketReasonCounts([...two, bucket("break", null), bucket("Break", 1)], false)).toEqual({
      break: null,
    });
  });
});

describe("reasonEpisodes", () => {
  it("skips ranges without a start and reads an end before the start as open", () => {
    const episodes = reasonEpisodes(
      [
        bucket("Break", 3, [
          { startMs: 0, endMs: at("10:05:00") },
          { startMs: at("10:00:00"), endMs: at("09:59:00") },
          { startMs: at("09:00:00"), endMs: at("09:10:00"), durationMs: 600_000 },
        ]),
      ],
      "break",
      false,
    );
    expect(episodes.map((e) => [e.onsetMs, e.resolveMs, e.endKind, e.durationMs])).toEqual([
      [at("10:00:00"), null, "open", undefined],
      [at("09:00:00"), at("09:10:00"), "resolved", 600_000],
    ]);
  });

  it("reads carried, disconnected and boundary ends with their notes and marks continuations", () => {
    const episodes = reasonEpisodes(
      [
        bucket("Gate Open", 3, [
          { startMs: at("06:00:00"), endMs: at("06:10:00"), startKind: "carried" },
          {
            startMs: at("08:00:00"),
            endMs: at("08:05:00"),
            endKind: "disconnected",
            endAtDisconnect: true,
          },
          {
            startMs: at("08:20:00"),
            endMs: at("08:30:00"),
            startKind: "disappeared",
            endKind: "coverage_boundary",
          },
        ]),
      ],
      "gate",
      false,
    );
    expect(
      episodes.map((e) => [
        e.startKind,
        e.endKind,
        e.onsetNote,
        e.resolveNote,
        e.continuation ?? false,
      ]),
    ).toEqual([
      ["disappeared", "coverage_boundary", "", "No later records available.", true],
      ["observed", "disconnected", "", "Machine disconnected", false],
      ["carried", "resolved", "Shift changed", "", false],
    ]);
    expect(episodes[1]).toMatchObject({
      resolveMs: null,
      observedEndMs: at("08:05:00"),
      endAtDisconnect: true,
    });
  });
});

const recorderBreak = (ranges: Partial<StopRange>[]) => [bucket("Break", ranges.length, ranges)];

describe("merging the recorder's episodes into local ones", () => {
  const chain: StopEpisode[] = [
    {
      onsetMs: null,
      resolveMs: at("10:20:00"),
      startKind: "disappeared",
      endKind: "resolved",
      continuation: true,
      returnMs: at("10:12:00"),
    },
    {
      onsetMs: at("10:00:30"),
      resolveMs: null,
      startKind: "observed",
      endKind: "disconnected",
      observedEndMs: at("10:05:00"),
    },
  ];
  const whole = recorderBreak([
    { startMs: at("10:00:00"), endMs: at("10:20:45"), durationMs: 1_245_000 },
  ]);

  it("replaces a disconnection chain within 60 s of the recorder's episode", () => {
    const joined = joinDisconnectChains(chain, whole, "break", false);
    expect(joined.map((e) => [e.onsetMs, e.resolveMs])).toEqual([[at("10:00:00"), at("10:20:45")]]);
  });

  it("keeps a chain that starts more than 60 s earlier", () => {
    const early = [chain[0], { ...chain[1], onsetMs: at("09:58:00") }];
    expect(joinDisconnectChains(early, whole, "break", false)).toEqual(early);
  });

  it("takes the recorder's duration for a resolved episode matching exactly one", () => {
    const local: StopEpisode[] = [
      {
        onsetMs: at("10:00:00"),
        resolveMs: at("10:20:45"),
        startKind: "observed",
        endKind: "resolved",
      },
    ];
    expect(applyEpisodeDurations(local, whole, "break", false)[0]).toMatchObject({
      durationMs: 1_245_000,
      durationUnknown: false,
    });
    const unknown = recorderBreak([
      { startMs: at("10:00:00"), endMs: at("10:20:45"), durationUnknown: true },
    ]);
    expect(applyEpisodeDurations(local, unknown, "break", false)[0].durationUnknown).toBe(true);
  });

  it("puts the recorder's cut-off episode in place of the local one with the same onset", () => {
    const local: StopEpisode[] = [
      {
        onsetMs: at("11:00:00"),
        resolveMs: at("11:05:00"),
        startKind: "observed",
        endKind: "resolved",
      },
      { onsetMs: at("10:00:00"), resolveMs: null, startKind: "observed", endKind: "open" },
    ];
    const recorded = recorderBreak([
      { startMs: at("10:00:00"), endMs: at("10:30:00"), endKind: "disconnected" },
    ]);
    const merged = mergeRecorderEpisodes(local, recorded, "break", false);
    expect(merged.map((e) => [e.onsetMs, e.endKind])).toEqual([
      [at("11:00:00"), "resolved"],
      [at("10:00:00"), "disconnected"],
    ]);
  });

  it("puts a stop carried in from before the window after the local ones", () => {
    const local: StopEpisode[] = [
      {
        onsetMs: at("07:00:00"),
        resolveMs: at("07:05:00"),
        startKind: "observed",
        endKind: "resolved",
      },
      { onsetMs: null, resolveMs: at("06:10:00"), startKind: "carried", endKind: "resolved" },
    ];
    const recorded = recorderBreak([
      { startMs: at("06:00:00"), endMs: at("06:10:00"), startKind: "carried" },
    ]);
    const merged = mergeRecorderEpisodes(local, recorded, "break", false);
    expect(merged.map((e) => [e.onsetMs, e.startKind])).toEqual([
      [at("07:00:00"), "observed"],
      [at("06:00:00"), "carried"],
    ]);
  });

  it("returns the local episodes unchanged when the recorder has nothing they miss", () => {
    const local: StopEpisode[] = [
      {
        onsetMs: at("07:00:00"),
        resolveMs: at("07:05:00"),
        startKind: "observed",
        endKind: "resolved",
      },
    ];
    const recorded = recorderBreak([{ startMs: at("07:00:00"), endMs: at("07:05:00") }]);
    expect(mergeRecorderEpisodes(local, recorded, "break", false)).toEqual(local);
  });
});

describe("machineReasonCounts", () => {
  const local: Record<string, StopEpisode[]> = {
    break: [
      {
        onsetMs: at("07:00:00"),
        resolveMs: at("07:05:00"),
        startKind: "observed",
        endKind: "resolved",
      },
      {
        onsetMs: at("08:00:00"),
        resolveMs: at("08:01:00"),
        startKind: "observed",
        endKind: "resolved",
        blip: true,
      },
    ],
    gate: [{ onsetMs: at("09:00:00"), resolveMs: null, startKind: "observed", endKind: "open" }],
  };
  const loaded = { breakdownLoaded: true, faultEdgesLoaded: true };

  it("counts local occurrences without blips and knows no reason once both sources loaded", () => {
    expect(machineReasonCounts(parseStopBreakdown({}), local, false, loaded)).toEqual({
      break: 1,
      gate: 1,
      no_reason: 0,
      no_worker: null,
    });
    expect(
      machineReasonCounts(null, local, false, { breakdownLoaded: false, faultEdgesLoaded: true })
        .no_reason,
    ).toBeNull();
  });

  it("under fault policy 2 with untrusted counts reads a fault no bucket names as unknown, not 0", () => {
    const breakdown = parseStopBreakdown({
      fault_policy_version: 2,
      evidence_schema: 2,
      evidence: { stop_count: { quality: "unavailable" } },
      buckets: [
        { reason: "Break", count: 4, ranges: [] },
        { reason: "No Reason", count: 0, ranges: [] },
      ],
    });
    const counts = machineReasonCounts(breakdown, local, false, loaded);
    expect(counts).toMatchObject({ break: 4, gate: null, needle: null, no_reason: null });
  });

  it("under fault policy 2 with trusted counts takes the bucket counts and 0 for the rest", () => {
    const breakdown = parseStopBreakdown({
      fault_policy_version: 2,
      buckets: [
        { reason: "Break", count: 4, ranges: [] },
        { reason: "No Reason", count: 2, ranges: [] },
      ],
    });
    expect(machineReasonCounts(breakdown, local, false, loaded)).toEqual({
      break: 4,
      gate: 0,
      no_reason: 2,
      no_worker: null,
    });
  });
});
