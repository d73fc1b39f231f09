// @vitest-environment node
import { describe, expect, it } from "vitest";
import { ruleTwoMeasurement } from "../../testing/speedMeasurements";
import { speedStatusWord } from "./speedReading";

describe("the reading status word", () => {
  it.each([
    [
      "rule 2 not eligible",
      1,
      20,
      ruleTwoMeasurement(false, null),
      "Status unavailable",
      "var(--ink3)",
    ],
    [
      "rule 2 eligible, running unknown",
      1,
      20,
      ruleTwoMeasurement(true, null),
      "Status unavailable",
      "var(--ink3)",
    ],
    ["rule 2 running", 1, 0, ruleTwoMeasurement(true, true), "Running", "var(--run)"],
    [
      "rule 2 stopped despite a speed",
      1,
      20,
      ruleTwoMeasurement(true, false),
      "Stopped",
      "var(--off)",
    ],
    ["no speed", 1, null, undefined, "Speed unavailable", "var(--stop)"],
    ["not a finite speed", 1, Number.NaN, undefined, "Speed unavailable", "var(--stop)"],
    ["inching", 2, 0, undefined, "Inching", "var(--flt)"],
    ["turning", 1, 0.5, undefined, "Running", "var(--run)"],
    ["still", 1, 0, undefined, "Stopped", "var(--off)"],
  ])("%s", (_, state, rpm, measurement, word, ink) => {
    expect(speedStatusWord(state, rpm, measurement)).toEqual({ word, ink });
  });
});
