// @vitest-environment node
import { describe, expect, it } from "vitest";
import { liveMachine, NOW } from "../../fleet/fixtures";
import type { HistoryPoint } from "../../fleet/historyPoint";
import { statusesByKey } from "../../fleet/status";
import { MINUTE_MS } from "../../runtime/time";
import { linkStatesAt } from "../../workspace/viewModel/workspaceMemo";
import {
  appendLiveTail,
  buildTvDetail,
  LIVE_TAIL_LIMIT,
  tvStopReasons,
  type TvStopSpan,
} from "./tvDetail";
import { buildTvTiles } from "./tvTiles";

const machineAt = (lastUpdate: number, o = {}) =>
  liveMachine({ rpm: 80, state: 1, lastUpdate, count1: 500, target1: 1000, ...o });

function tileMap(machines: ReturnType<typeof machineAt>[], nowMs: number) {
  const statusByKey = statusesByKey(machines, nowMs);
  const tiles = buildTvTiles(machines, {
    statusByKey,
    links: linkStatesAt(machines, statusByKey, nowMs, { GW1: nowMs }, ["GW1"], 1, true),
    clocks: new Map(),
    clocksLoading: false,
    shiftStartMs: NOW - 60 * MINUTE_MS,
    nowMs,
  });
  return new Map(tiles.map((tile) => [tile.key, tile]));
}

const rows = (lastMs: number): Map<string, HistoryPoint[]> =>
  new Map([["GW1_N1", [{ ts: lastMs, rpm: 80 }]]]);

describe("appendLiveTail", () => {
  it("adds a heard machine's reading once, newer than its stored rows", () => {
    const m = machineAt(NOW);
    const once = appendLiveTail(new Map(), [m], tileMap([m], NOW), rows(NOW - MINUTE_MS));
    expect(once.get("GW1_N1")).toMatchObject([{ ts: NOW, rpm: 80, counter: 500 }]);
    const again = appendLiveTail(once, [m], tileMap([m], NOW), rows(NOW - MINUTE_MS));
    expect(again).toBe(once);
  });

  it("adds nothing older than the stored rows, nor for a machine not heard", () => {
    const m = machineAt(NOW);
    expect(appendLiveTail(new Map(), [m], tileMap([m], NOW), rows(NOW)).size).toBe(0);
    const quiet = machineAt(NOW - 10 * MINUTE_MS);
    expect(appendLiveTail(new Map(), [quiet], tileMap([quiet], NOW), rows(0)).size).toBe(0);
  });

  it("drops the entries the stored rows have caught up with, and keeps the newest 360", () => {
    let tails = appendLiveTail(new Map(), [], new Map(), new Map());
    for (let i = 1; i <= LIVE_TAIL_LIMIT + 5; i += 1) {
      const m = machineAt(NOW + i * 1000);
      tails = appendLiveTail(tails, [m], tileMap([m], NOW + i * 1000), rows(NOW));
    }
    const tail = tails.get("GW1_N1")!;
    expect(tail).toHaveLength(LIVE_TAIL_LIMIT);
    expect(tail[0].ts).toBe(NOW + 6_000);
    const m = machineAt(NOW + (LIVE_TAIL_LIMIT + 5) * 1000);
    const caught = appendLiveTail(tails, [m], tileMap([m], m.lastUpdate), rows(NOW + 300_000));
    expect(caught.get("GW1_N1")!.every((entry) => entry.ts > NOW + 300_000)).toBe(true);
  });
});

describe("tvStopReasons", () => {
  const span = (key: string, count: number, eachMs: number): TvStopSpan[] =>
    Array.from({ length: count }, (_, i) => ({
      key,
      label: key.toUpperCase(),
      startMs: i * 10 * MINUTE_MS,
      endMs: i * 10 * MINUTE_MS + eachMs,
      durationMs: eachMs,
    }));

  it("keeps the five most frequent of seven, then the longest, then by name", () => {
    const spans = [
      ...span("needle", 4, 1000),
      ...span("oil", 1, 9000),
      ...span("gate", 2, 1000),
      ...span("fuse", 2, 5000),
      ...span("break", 3, 1000),
      ...span("btm_iro", 1, 9000),
      ...span("top_iro", 1, 1000),
    ];
    const reasons = tvStopReasons(spans, new Set(["gate"]));
    expect(reasons.map((r) => [r.key, r.count, r.share, r.latched])).toEqual([
      ["needle", 4, 1, false],
      ["break", 3, 0.75, false],
      ["fuse", 2, 0.5, false],
      ["gate", 2, 0.5, true],
      ["btm_iro", 1, 0.25, false],
    ]);
  });
});

describe("buildTvDetail", () => {
  const m = machineAt(NOW, { rpm: 45 });
  const base = {
    machine: m,
    tile: tileMap([m], NOW).get("GW1_N1")!,
    clock: null,
    rows: [{ ts: NOW - MINUTE_MS, rpm: 62 }],
    rowsForShift: true,
    tail: [],
    tally: undefined,
    shift: { startMs: NOW - 60 * MINUTE_MS, endMs: NOW + 420 * MINUTE_MS },
    stopEdges: undefined,
    latched: [],
    stopsKnown: true,
    order: { name: "Blue jersey" } as never,
    nowMs: NOW,
  };

  it("words a machine without a desired speed", () => {
    const detail = buildTvDetail(base);
    expect(detail.speed).toMatchObject({
      text: "45.0",
      sub: "No Desired RPM set",
      ofDesiredText: "—",
      fastest: "62.0",
    });
    expect(detail.chart?.top).toBe(80);
    expect(detail.meta).toContain("On order · Blue jersey");
    expect(detail.meta).toContain("No worker signed in");
    expect(detail.stops.summary).toBe("No fault stops");
  });

  it.each([
    ["no shift", { shift: null }, "No shift is running."],
    ["rows for others only", { rows: undefined }, "This shift's speed could not be read."],
    ["no rows read yet", { rows: undefined, rowsForShift: false }, "Reading this shift's speed…"],
  ])("says why there is no chart: %s", (_, over, note) => {
    const detail = buildTvDetail({ ...base, ...over });
    expect(detail.chart).toBeNull();
    expect(detail.chartNote).toBe(note);
  });
});
