// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { FleetCounts } from "../../workspace/shared/fleetCounts";
import { nextTvFilter, tvChips, tvEscapeStep, tvGridFocusStep } from "./tvFilters";

const counts = (o: Partial<FleetCounts> = {}): FleetCounts => ({
  total: 5,
  running: 3,
  stopped: 2,
  stoppedClear: 2,
  unknown: 0,
  offline: 0,
  faulted: 0,
  ...o,
});

describe("tvChips", () => {
  it("always offers machines, running and stopped, the rest only with machines", () => {
    expect(tvChips(counts(), "total").map((c) => c.label)).toEqual([
      "MACHINES",
      "RUNNING",
      "STOPPED",
    ]);
    expect(
      tvChips(counts({ faulted: 1, offline: 2, unknown: 1 }), "total").map((c) => c.label),
    ).toEqual(["MACHINES", "RUNNING", "STOPPED", "FAULT", "OFFLINE", "STATUS UNAVAILABLE"]);
  });

  it("presses the chosen chip and mutes the empty ones", () => {
    const chips = tvChips(counts({ running: 0, stopped: 5 }), "stopped");
    expect(chips.map((c) => [c.label, c.count, c.selected, c.muted])).toEqual([
      ["MACHINES", 5, false, false],
      ["RUNNING", 0, false, true],
      ["STOPPED", 5, true, false],
    ]);
  });

  it("returns to every machine when the chosen chip is chosen again", () => {
    expect(nextTvFilter("total", "faulted")).toBe("faulted");
    expect(nextTvFilter("faulted", "faulted")).toBe("total");
    expect(nextTvFilter("faulted", "running")).toBe("running");
  });
});

describe("tvEscapeStep", () => {
  it.each([
    [true, true, "close-zoom"],
    [true, false, "close-zoom"],
    [false, true, "clear-filter"],
    [false, false, "leave"],
  ] as const)("zoomed %s, filtered %s: %s", (zoomed, filtered, step) => {
    expect(tvEscapeStep(zoomed, filtered)).toBe(step);
  });
});

describe("tvGridFocusStep", () => {
  // A page of 10 tiles in 4 columns.
  it.each([
    ["ArrowRight", 5, 6],
    ["ArrowLeft", 5, 4],
    ["ArrowLeft", 0, 0],
    ["ArrowRight", 9, 9],
    ["ArrowDown", 5, 9],
    ["ArrowDown", 7, 9],
    ["ArrowUp", 5, 1],
    ["ArrowUp", 2, 0],
    ["Home", 7, 0],
    ["End", 2, 9],
    ["Enter", 2, null],
  ])("%s from %i goes to %s", (key, from, to) => {
    expect(tvGridFocusStep(key, from, 4, 10)).toBe(to);
  });
});
