import { describe, expect, it } from "vitest";
import { MINUTE_MS } from "../runtime/time";
import type { BreakdownRoll } from "./rollEvents";
import type { RangeQuery } from "../runtime/documents";
import {
  deriveRollEvents,
  isCounterReset,
  isRollChange,
  mergeRollEvents,
  rollRowsFromBreakdown,
  rollRowsFromEvents,
  rollStatusOf,
  type CounterRow,
  type RollEvent,
} from "./rollEvents";
import { fetchRollEvents, TOO_MANY_ROLLS_TEXT } from "./rollReads";
import { formatRollFinish, rollFinishCaveat, rollFinishEstimate } from "./rollFinish";
import {
  applyLiveCounter,
  buildRollTally,
  closeRunningRoll,
  fleetRollTotals,
  markCarriedInRoll,
  settleRollTallies,
} from "./rollTally";

const T0 = Date.UTC(2026, 2, 2, 6, 0);

/**
 * A panel's counter minute by minute: `perMinute` counts a minute, a doff (back to 0)
 * at each listed minute, and the lifetime counter rising with every count.
 */
function counterWalk(
  minutes: number,
  perMinute: number,
  doffs: readonly number[],
  set = 1_000,
  startCounter = 0,
): CounterRow[] {
  const rows: CounterRow[] = [];
  let counter = startCounter;
  let total = 50_000;
  for (let m = 0; m <= minutes; m += 1) {
    if (m > 0) {
      if (doffs.includes(m)) counter = 0;
      else {
        counter += perMinute;
        total += perMinute;
      }
    }
    rows.push({ ts: T0 + m * MINUTE_MS, counter, set, total });
  }
  return rows;
}

describe("roll change", () => {
  it.each([
    [980, 3, 1_000, true, true, "completed"],
    [600, 2, 1_000, true, true, "incomplete"],
    [40, 0, 1_000, false, false, "incomplete"],
    [29, 0, 30, true, true, "completed"],
    [700, 120, undefined, false, true, "incomplete"],
  ] as const)(
    "%s → %s with set %s: reset %s, change %s, %s",
    (previous, next, set, reset, change, status) => {
      expect(isCounterReset(previous, next, set)).toBe(reset);
      expect(isRollChange(previous, next, set)).toBe(change);
      expect(rollStatusOf(previous, set)).toBe(status);
    },
  );
});

describe("deriveRollEvents", () => {
  it("finds each doff in a counter walk, with start, duration and status", () => {
    // 20 counts a minute: 960 by minute 48 (completed), then 600 by minute 79 (incomplete doff).
    const rows = counterWalk(100, 20, [49, 80]);
    const events = deriveRollEvents(rows);
    expect(events).toHaveLength(2);
    const [second, first] = events;
    expect(first).toMatchObject({
      tsMs: T0 + 49 * MINUTE_MS,
      counterBefore: 960,
      target: 1_000,
      pct: 96,
      status: "completed",
    });
    expect(first.startMs).toBe(T0);
    expect(first.durationMs).toBe(49 * MINUTE_MS);
    expect(second).toMatchObject({
      tsMs: T0 + 80 * MINUTE_MS,
      counterBefore: 600,
      pct: 60,
      status: "incomplete",
      startMs: T0 + 49 * MINUTE_MS,
    });
    expect(deriveRollEvents(rows.slice(0, 1))).toEqual([]);
  });
});

const roll = (tsMs: number, over: Partial<RollEvent> = {}): RollEvent => ({
  tsMs,
  startMs: tsMs - 30 * MINUTE_MS,
  durationMs: 30 * MINUTE_MS,
  counterBefore: 980,
  target: 1_000,
  pct: 98,
  status: "completed",
  source: "counter_reset",
  ...over,
});

describe("mergeRollEvents", () => {
  it("drops derived rolls under two minutes but keeps the panel's own short notes", () => {
    const merged = mergeRollEvents(
      [
        roll(T0 + 60 * MINUTE_MS),
        roll(T0 + 120 * MINUTE_MS, { startMs: T0 + 120 * MINUTE_MS - 90_000 }),
      ],
      [
        roll(T0 + 200 * MINUTE_MS, {
          source: "device_note",
          startMs: T0 + 200 * MINUTE_MS - 90_000,
        }),
      ],
    );
    expect(merged.map((event) => event.tsMs)).toEqual([T0 + 200 * MINUTE_MS, T0 + 60 * MINUTE_MS]);
  });

  it("joins the same roll from both sources once, keeping the longer account", () => {
    const derived = roll(T0 + 60 * MINUTE_MS, { startMs: null, durationMs: null, pct: null });
    const recorded = roll(T0 + 60 * MINUTE_MS + 300, {
      source: "device_note",
      startMs: T0 + 30 * MINUTE_MS,
    });
    const merged = mergeRollEvents([derived], [recorded]);
    expect(merged).toHaveLength(1);
    expect(merged[0]).toMatchObject({
      startMs: T0 + 30 * MINUTE_MS,
      durationMs: 30 * MINUTE_MS,
      pct: 98,
    });
  });

  it("takes recorded rolls only with roll detail while the counter series has rolls", () => {
    const bare = roll(T0 + 90 * MINUTE_MS, {
      source: "device_note",
      counterBefore: null,
      target: null,
      pct: null,
    });
    expect(mergeRollEvents([roll(T0 + 60 * MINUTE_MS)], [bare])).toHaveLength(1);
    expect(mergeRollEvents([], [bare])).toHaveLength(1);
  });

  it("numbers rows oldest first", () => {
    const rows = rollRowsFromEvents([
      roll(T0 + 120 * MINUTE_MS),
      roll(T0 + 60 * MINUTE_MS, { startMs: null, status: "incomplete" }),
    ]);
    expect(rows.map((row) => [row.n, row.startedMs, row.complete])).toEqual([
      [1, T0 + 60 * MINUTE_MS, false],
      [2, T0 + 90 * MINUTE_MS, true],
    ]);
  });

  it("turns breakdown rolls into rows", () => {
    const base: BreakdownRoll = {
      startMs: null,
      completedMs: T0 + 60 * MINUTE_MS,
      clearedMs: null,
      setValue: 1_000,
      counterBefore: 990,
      pct: 99,
      durationMs: 20 * MINUTE_MS,
      status: "completed",
    };
    const rows = rollRowsFromBreakdown([
      {
        ...base,
        completedMs: T0 + 120 * MINUTE_MS,
        durationMs: null,
        status: "in_progress",
        inProgressKnown: true,
        carriedOut: true,
      },
      base,
    ]);
    expect(rows[0]).toMatchObject({
      n: 1,
      startedMs: T0 + 40 * MINUTE_MS,
      endedMs: T0 + 60 * MINUTE_MS,
      complete: true,
    });
    expect(rows[1]).toMatchObject({
      n: 2,
      startedMs: T0 + 120 * MINUTE_MS,
      inProgress: true,
      inProgressKnown: true,
      carriedOut: true,
    });
  });
});

describe("fetchRollEvents", () => {
  function fakeStore(count: number, seen: RangeQuery[] = []) {
    return async (query: RangeQuery) => {
      seen.push(query);
      return Array.from({ length: count }, (_, i) => ({
        id: String(i),
        ts: T0 + i * MINUTE_MS,
        status: i % 2 ? "incomplete" : "done",
        counter_before: 900,
      }));
    };
  }

  it("reads the machine's roll events newest first and parses each", async () => {
    const seen: RangeQuery[] = [];
    const events = await fetchRollEvents(
      { gatewayUid: "GW1", nodeId: "N1", startMs: T0, endMs: T0 + 10 * MINUTE_MS },
      fakeStore(3, seen),
    );
    expect(seen[0]).toMatchObject({
      path: ["device_telemetry", "GW1", "slave_analytics", "N1", "roll_events"],
      field: "ts",
      atLeast: T0,
      atMost: T0 + 10 * MINUTE_MS,
      limit: 2_001,
    });
    expect(events.map((event) => [event.tsMs, event.status, event.source])).toEqual([
      [T0 + 2 * MINUTE_MS, "completed", "device_note"],
      [T0 + MINUTE_MS, "incomplete", "device_note"],
      [T0, "completed", "device_note"],
    ]);
  });

  it("fails with a sentence past 2,000 rolls", async () => {
    await expect(
      fetchRollEvents(
        { gatewayUid: "G", nodeId: "N", startMs: T0, endMs: T0 + 1 },
        fakeStore(2_001),
      ),
    ).rejects.toThrow(TOO_MANY_ROLLS_TEXT);
  });

  it("reads each panel chapter on its own gateway and node", async () => {
    const seen: RangeQuery[] = [];
    const end = T0 + 60 * MINUTE_MS;
    await fetchRollEvents(
      {
        gatewayUid: "GW1",
        nodeId: "N1",
        startMs: T0,
        endMs: end,
        chapters: [
          {
            gatewayUid: "GW1",
            nodeId: "OLD",
            fromMs: T0 - MINUTE_MS,
            toMs: T0 + 20 * MINUTE_MS,
            open: false,
          },
          {
            gatewayUid: "GW2",
            nodeId: "NEW",
            fromMs: T0 + 20 * MINUTE_MS,
            toMs: Infinity,
            open: true,
          },
        ],
      },
      fakeStore(0, seen),
    );
    expect(
      seen.map((query) => [query.path[1], query.path[3], query.atLeast, query.atMost]),
    ).toEqual([
      ["GW1", "OLD", T0, T0 + 20 * MINUTE_MS - 1],
      ["GW2", "NEW", T0 + 20 * MINUTE_MS, end],
    ]);
  });
});

describe("buildRollTally", () => {
  it("splits a counter walk into finished rolls and the running one", () => {
    const tally = buildRollTally(counterWalk(100, 20, [49, 80]));
    expect(tally.segments.map((s) => [s.status, s.knitted])).toEqual([
      ["completed", 960],
      ["incomplete", 600],
      ["running", 400],
    ]);
    expect(tally).toMatchObject({
      completed: 1,
      incomplete: 1,
      running: 1,
      rolls: 2,
      knitted: 1_960,
      crossCheck: "agrees",
    });
    expect(tally.currentRollStartMs).toBe(T0 + 80 * MINUTE_MS);
    expect(tally.totalDelta).toBe(1_960);
  });

  it("gives the empty tally without counters", () => {
    expect(buildRollTally([{ ts: T0 }, { ts: T0 + MINUTE_MS }])).toMatchObject({
      hasSamples: false,
      segments: [],
      crossCheck: "agrees",
    });
  });

  it.each([
    [10_150, "agrees"],
    [10_300, "disagrees"],
  ] as const)("checks 10,000 knitted against a lifetime delta of %i: %s", (delta, verdict) => {
    const rows: CounterRow[] = [
      { ts: T0, counter: 0, set: 20_000, total: 1_000 },
      { ts: T0 + 60 * MINUTE_MS, counter: 10_000, set: 20_000, total: 1_000 + delta },
    ];
    expect(buildRollTally(rows).crossCheck).toBe(verdict);
  });

  it("cannot verify when the lifetime counter was reset", () => {
    const rows: CounterRow[] = [
      { ts: T0, counter: 0, total: 5_000 },
      { ts: T0 + MINUTE_MS, total: 10 },
      { ts: T0 + 2 * MINUTE_MS, counter: 300, total: 300 },
    ];
    expect(buildRollTally(rows)).toMatchObject({ totalDelta: null, crossCheck: "unavailable" });
  });
});

describe("window edges", () => {
  it("counts a roll that was already full at the window's start only by its knitted part", () => {
    const rows: CounterRow[] = [
      { ts: T0, counter: 1_000, set: 1_000 },
      { ts: T0 + MINUTE_MS, counter: 2, set: 1_000 },
    ];
    const tally = markCarriedInRoll(buildRollTally(rows), rows[0]);
    expect(tally.segments[0]).toMatchObject({ carriedIn: true, knitted: 0 });
    expect(tally).toMatchObject({ rolls: 0, completed: 0, running: 1 });
  });

  it("closes the running roll when the next window begins after a doff", () => {
    const rows = counterWalk(48, 20, []);
    const tally = buildRollTally(rows);
    const closed = closeRunningRoll(tally, rows, {
      ts: T0 + 49 * MINUTE_MS,
      counter: 1,
      set: 1_000,
    });
    expect(closed.segments.map((s) => s.status)).toEqual(["completed"]);
    expect(closed.rolls).toBe(1);
  });

  it("adds a roll that the next window's first reading shows full", () => {
    const rows: CounterRow[] = [
      { ts: T0, counter: 0, set: 1_000 },
      { ts: T0 + MINUTE_MS, counter: 0, set: 1_000 },
    ];
    const tally = buildRollTally(rows);
    const closed = closeRunningRoll(tally, rows, {
      ts: T0 + 2 * MINUTE_MS,
      counter: 1_000,
      set: 1_000,
    });
    expect(closed.segments).toHaveLength(1);
    expect(closed.segments[0]).toMatchObject({
      startedMs: null,
      counterEnd: 1_000,
      knitted: 0,
      status: "completed",
    });
  });

  it("settles every machine's tally by its key", () => {
    const rows = counterWalk(48, 20, []);
    const settled = settleRollTallies(
      new Map([["A", buildRollTally(rows)]]),
      new Map([["A", rows]]),
      new Map([["A", [{ ts: T0 + 49 * MINUTE_MS, counter: 0, set: 1_000 }]]]),
    );
    expect(settled.get("A")?.completed).toBe(1);
  });
});

describe("applyLiveCounter", () => {
  const tally = buildRollTally(counterWalk(30, 20, []));

  it("grows the running roll with the live counter", () => {
    const live = applyLiveCounter(tally, { counter: 700, online: true, set: 1_000 });
    expect(live.segments.at(-1)).toMatchObject({
      status: "running",
      counterEnd: 700,
      knitted: 700,
    });
    expect(applyLiveCounter(tally, { counter: 590, online: true })).toEqual(tally);
  });

  it("closes the running roll on a live doff and starts the next", () => {
    const live = applyLiveCounter(
      { ...tally, currentRollStartMs: T0 },
      { counter: 4, online: true, set: 1_000 },
    );
    expect(live.segments.map((s) => [s.status, s.knitted])).toEqual([
      ["incomplete", 600],
      ["running", 4],
    ]);
    expect(live.currentRollStartMs).toBeNull();
    const offline = applyLiveCounter(tally, { counter: 4, online: false });
    expect(offline.segments.map((s) => s.status)).toEqual(["running"]);
  });

  it("leaves a tally without samples or without a live number alone", () => {
    const empty = buildRollTally([]);
    expect(applyLiveCounter(empty, { counter: 300, online: true })).toBe(empty);
    expect(applyLiveCounter(tally, { counter: null, online: true })).toBe(tally);
  });
});

describe("fleetRollTotals", () => {
  it("sums machines and tells silent, unreliable and unverified ones apart", () => {
    const good = buildRollTally(counterWalk(100, 20, [49, 80]));
    const totals = fleetRollTotals([
      good,
      { ...good, crossCheck: "disagrees" },
      { ...good, crossCheck: "unavailable" },
      undefined,
      buildRollTally([]),
    ]);
    expect(totals).toMatchObject({
      machines: 5,
      silent: 2,
      unreliable: 1,
      unverified: 1,
      rolls: 6,
      completed: 3,
      running: 3,
    });
  });
});

describe("roll finish estimate", () => {
  const now = T0 + 10 * MINUTE_MS;

  it("uses the roll's own pace once it has run long enough", () => {
    const estimate = rollFinishEstimate({
      counter: 400,
      set: 1_000,
      rollStartMs: T0,
      rollStartCounter: 0,
      nowMs: now,
      rpm: 20,
    });
    expect(estimate).toEqual({ minutes: 15, basis: "observed" });
    expect(formatRollFinish(estimate, (m) => `${m}m`)).toBe("15m");
    expect(rollFinishCaveat(estimate)).toBe("");
  });

  it("falls back to the speed for a new roll and says so", () => {
    const estimate = rollFinishEstimate({
      counter: 80,
      set: 1_000,
      rollStartMs: now - 2 * MINUTE_MS,
      rollStartCounter: 0,
      nowMs: now,
      rpm: 40,
    });
    expect(estimate).toEqual({ minutes: 23, basis: "speed" });
    expect(formatRollFinish(estimate, (m) => `${m}m`)).toBe("~23m");
    expect(rollFinishCaveat(estimate)).toBe("too new to judge — assumes it keeps this speed");
  });

  it.each([
    [{ counter: 1_000, set: 1_000 }, { minutes: 0, basis: "observed" }, "now"],
    [{ counter: null, set: 1_000, rpm: 20 }, { minutes: null, basis: "speed" }, "—"],
    [{ counter: 10, set: 100_000, rpm: 1 }, { minutes: null, basis: "speed" }, "—"],
  ])("%o gives %o", (input, expected, text) => {
    const estimate = rollFinishEstimate({ nowMs: now, ...input });
    expect(estimate).toEqual(expected);
    expect(formatRollFinish(estimate, String)).toBe(text);
  });
});
