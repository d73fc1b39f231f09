// @vitest-environment node
import { describe, expect, it } from "vitest";
import { liveMachine, NOW } from "../../fleet/fixtures";
import type { LiveMachine } from "../../fleet/liveMachine";
import { statusesByKey } from "../../fleet/status";
import { emptyRunClock, type RunClock } from "../../production/runClock";
import { MINUTE_MS } from "../../runtime/time";
import { linkStatesAt } from "../../workspace/viewModel/workspaceMemo";
import { buildTvTiles, fleetBar, tvTileLabel, type TvTileInput } from "./tvTiles";

const NEEDLE = 1 << 2;
const ROLL_DONE = 1 << 10;

function tilesOf(machines: LiveMachine[], over: Partial<TvTileInput> = {}) {
  const statusByKey = statusesByKey(machines, NOW);
  return buildTvTiles(machines, {
    statusByKey,
    links: linkStatesAt(machines, statusByKey, NOW, { GW1: NOW - 10_000 }, ["GW1"], 1, true),
    clocks: new Map(),
    clocksLoading: false,
    shiftStartMs: NOW - 60 * MINUTE_MS,
    nowMs: NOW,
    ...over,
  });
}

const running = (o: Partial<LiveMachine> = {}) =>
  liveMachine({ rpm: 120.4, state: 1, count1: 1200, target1: 4000, ...o });

describe("buildTvTile", () => {
  it.each([
    ["running", running(), "running", "Running", "120.4", ""],
    ["stopped", liveMachine({ rpm: 0, state: 0 }), "stopped", "Stopped", "0", ""],
    ["a fault while standing", liveMachine({ faults: NEEDLE }), "fault", "Fault", "0", "Needle"],
    ["a fault while turning", running({ faults: NEEDLE }), "fault", "Fault", "0", "Needle"],
    [
      "a full roll",
      running({ faults: ROLL_DONE, rpm: 0, state: 0 }),
      "running",
      "Roll Complete",
      "0",
      "",
    ],
    [
      "silent for 4 minutes",
      liveMachine({ lastUpdate: NOW - 4 * MINUTE_MS }),
      "offline",
      undefined,
      "—",
      "Last heard 4m ago",
    ],
  ])("%s", (_, machine, bucket, word, rpm, note) => {
    const [tile] = tilesOf([machine]);
    expect(tile.bucket).toBe(bucket);
    if (word) expect(tile.word).toBe(word);
    expect(tile.rpm).toBe(rpm);
    expect(tile.note).toMatch(new RegExp(`^${note}`));
    expect(tile.attention).toBe(bucket === "fault");
  });

  it("says nothing of when it was last heard for a machine never heard", () => {
    const [tile] = tilesOf([liveMachine({ lastUpdate: 0 })]);
    expect([tile.bucket, tile.note, tile.counter]).toEqual(["offline", "", "—"]);
  });

  it("keeps disabled machines off the wall", () => {
    expect(tilesOf([running(), running({ nodeId: "N2", disabled: true })])).toHaveLength(1);
  });

  it("words the roll and counter, and dashes them for a machine that is not heard", () => {
    const [heard, quiet, noSet] = tilesOf([
      running(),
      running({ nodeId: "N2", lastUpdate: NOW - 10 * MINUTE_MS }),
      running({ nodeId: "N3", target1: 0 }),
    ]);
    expect([heard.rollWord, heard.counter]).toEqual(["30%", "1,200 / 4,000"]);
    expect([quiet.rollWord, quiet.counter, quiet.linkDown]).toEqual(["—", "—", true]);
    expect([noSet.rollWord, noSet.counter]).toEqual(["—", "1,200"]);
  });

  it("grades the efficiency of the shift clock and greys it while the link is down", () => {
    const clock: RunClock = {
      ...emptyRunClock(),
      runMs: 45 * MINUTE_MS,
      pwrMs: 50 * MINUTE_MS,
      stopMs: 5 * MINUTE_MS,
      measurementComplete: true,
      sampleEndTs: NOW,
      anchorMs: NOW,
    };
    const machines = [running(), running({ nodeId: "N2", lastUpdate: NOW - 10 * MINUTE_MS })];
    const [heard, quiet] = tilesOf(machines, {
      clocks: new Map([
        ["GW1_N1", clock],
        ["GW1_N2", clock],
      ]),
    });
    expect(heard.effWord).toMatch(/^\d+%$/);
    expect(heard.effBand).toBeGreaterThan(0);
    expect([quiet.effInk, quiet.effBand]).toEqual(["var(--ink3)", 0]);
  });

  it("says the efficiency is loading only while clocks load for a heard machine", () => {
    const [heard, quiet] = tilesOf(
      [running(), running({ nodeId: "N2", lastUpdate: NOW - 10 * MINUTE_MS })],
      { clocksLoading: true },
    );
    expect([heard.effLoading, quiet.effLoading]).toEqual([true, false]);
  });

  it("signs every field it draws, joined by the symbol for unit separator", () => {
    const [a] = tilesOf([running()]);
    const [b] = tilesOf([running({ rpm: 121 })]);
    const [c] = tilesOf([running()]);
    expect(a.sig).toContain("\u241F");
    expect(a.sig).not.toBe(b.sig);
    expect(a.sig).toBe(c.sig);
  });

  it("speaks the tile's figures and leaves the dashes out", () => {
    const [heard, quiet] = tilesOf([
      running({ machineName: "Knit 1" }),
      liveMachine({ nodeId: "N2", machineName: "Knit 2", lastUpdate: NOW - 4 * MINUTE_MS }),
    ]);
    expect(tvTileLabel(heard)).toBe("Knit 1 · Running · 120.4 RPM · roll 30%");
    expect(tvTileLabel(quiet)).toMatch(/^Knit 2 · .+ · no speed reading · Last heard 4m ago$/);
  });
});

describe("fleetBar", () => {
  it("counts the buckets in their order and names the ones with machines", () => {
    const tiles = tilesOf([
      liveMachine({ nodeId: "N1", faults: NEEDLE }),
      running({ nodeId: "N2" }),
      running({ nodeId: "N3" }),
      liveMachine({ nodeId: "N4", lastUpdate: NOW - 10 * MINUTE_MS }),
    ]);
    const bar = fleetBar(tiles);
    expect(bar.segments.map((s) => [s.bucket, s.count])).toEqual([
      ["running", 2],
      ["fault", 1],
      ["offline", 1],
    ]);
    expect(bar.label).toBe("2 running, 1 fault, 1 offline");
  });
});
