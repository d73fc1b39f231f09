import { describe, expect, it } from "vitest";
import {
  counterDelta,
  countsUntilDue,
  isRunningSlow,
  lostProductionText,
  rollProgress,
} from "./productionFigures";

describe("counterDelta", () => {
  it.each([
    [100, 160, {}, { delta: 60, reset: false }],
    [160, 100, {}, { delta: 0, reset: true }],
    [0, 50, {}, { delta: 0, reset: false }],
    [0, 50, { zeroIsAReading: true }, { delta: 50, reset: false }],
    [-1, 50, { zeroIsAReading: true }, { delta: 0, reset: false }],
    [null, 50, {}, { delta: 0, reset: false }],
  ])("%s → %s %o", (before, after, options, expected) => {
    expect(counterDelta(before, after, options)).toEqual(expected);
  });
});

describe("roll progress and due counts", () => {
  it("clamps progress and knows what is missing", () => {
    expect(rollProgress(400, 1_000)).toEqual({ pct: 40, counter: 400, set: 1_000, remaining: 600 });
    expect(rollProgress(1_200, 1_000)).toEqual({
      pct: 100,
      counter: 1_200,
      set: 1_000,
      remaining: 0,
    });
    expect(rollProgress(null, 1_000)).toEqual({
      pct: null,
      counter: null,
      set: 1_000,
      remaining: null,
    });
    expect(rollProgress(400, 0)).toEqual({ pct: null, counter: 400, set: 0, remaining: null });
  });

  it("tells the hours until a target at the running speed", () => {
    expect(countsUntilDue(1_000, 400, 10)).toEqual({ countsLeft: 600, hours: 1, due: false });
    expect(countsUntilDue(1_000, 1_000, 10)).toEqual({ countsLeft: 0, hours: 0, due: true });
    expect(countsUntilDue(1_000, 400, 0)).toEqual({ countsLeft: 600, hours: null, due: false });
    expect(countsUntilDue(undefined, 400, 10)).toEqual({ countsLeft: 0, hours: null, due: false });
  });
});

describe("slow running", () => {
  it.each([
    [26, 30, "running", true],
    [26.5, 30, "running", false],
    [20, 30, "stopped", false],
    [20, null, "running", false],
    [0, 30, "running", false],
  ] as const)("%s RPM against %s while %s: %s", (rpm, expected, status, slow) => {
    expect(isRunningSlow({ rpm, expectedSpeedRpm: expected }, status)).toBe(slow);
  });

  it("tells what slow running cost", () => {
    const clock = {
      peakRpm: 30,
      speedRunMs: 8 * 3_600_000,
      speedRevolutions: 12_000,
      rollTarget: 1_000,
    };
    expect(lostProductionText(clock)).toBe(
      "Running below the best speed (30 RPM) cost ≈ 2,400 revolutions this shift (≈ 2.4 rolls, ≈ 80 min at best speed).",
    );
    expect(lostProductionText({ ...clock, rollTarget: null, speedRevolutions: 0 })).toBe(
      "Running below the best speed (30 RPM) cost ≈ 14,400 revolutions this shift (≈ 480 min at best speed).",
    );
    expect(lostProductionText({ ...clock, speedRevolutions: 14_399.5 })).toBe("");
    expect(lostProductionText({ ...clock, peakRpm: 0 })).toBe("");
  });
});
