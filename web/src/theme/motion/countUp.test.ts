// @vitest-environment node
import { describe, expect, it } from "vitest";
import { countUpAt } from "./countUp";

describe("countUpAt", () => {
  it.each([
    ["before the start", 40, 90, -50, 650, 40],
    ["at the start", 40, 90, 0, 650, 40],
    ["half way, eased out", 40, 90, 325, 650, 40 + 50 * 0.875],
    ["at the end", 40, 90, 650, 650, 90],
    ["past the end", 40, 90, 9_000, 650, 90],
    ["counting down", 90, 40, 325, 650, 90 - 50 * 0.875],
    ["without a duration", 0, 7, 0, 0, 7],
  ])("%s", (_, from, to, elapsed, duration, expected) => {
    expect(countUpAt(from, to, elapsed, duration)).toBeCloseTo(expected, 9);
  });
});
