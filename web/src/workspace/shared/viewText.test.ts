// @vitest-environment node
import { describe, expect, it } from "vitest";
import { gradeLook, powerStateStyle, runTimeGrade, toggleStyle } from "./statusStyles";
import {
  barWidthPercent,
  formatNumberOrDash,
  formatPercentOneDecimal,
  formatPercentOrDash,
  RING_MARK_NONE,
  ringDashArray,
  ringMarkerDash,
  thinPoints,
} from "./viewText";

describe("number and bar texts", () => {
  it.each<[string, string, string]>([
    ["grouped", formatNumberOrDash(1234567), "12,34,567"],
    ["number fallback", formatNumberOrDash(null, "n/a"), "n/a"],
    ["NaN number", formatNumberOrDash(Number.NaN), "—"],
    ["percent rounds", formatPercentOrDash(66.6), "67%"],
    ["percent missing", formatPercentOrDash(undefined), "—"],
    ["one decimal clamps", formatPercentOneDecimal(104), "100.0%"],
    ["one decimal missing", formatPercentOneDecimal(null), "0%"],
    ["bar width", barWidthPercent(33.333), "33.3%"],
    ["tiny bar keeps 2 %", barWidthPercent(0.4, true), "2.0%"],
    ["tiny bar without the flag", barWidthPercent(0.4), "0.4%"],
    ["bar missing", barWidthPercent(undefined, true), "0%"],
  ])("%s", (_, text, expected) => {
    expect(text).toBe(expected);
  });
});

describe("rings", () => {
  it("fills the share of the circle and rounds the cap only past three stroke widths", () => {
    expect(ringDashArray(50, 10)).toEqual({ dashArray: "31.4 62.8", lineCap: "round" });
    expect(ringDashArray(50, 10, 0.75, 4).dashArray).toBe("23.6 62.8");
    expect(ringDashArray(10, 10, 1, 4).lineCap).toBe("butt");
    expect(ringDashArray(0, 10).lineCap).toBe("butt");
  });

  it("places the marker tick centred on the value, never before the start", () => {
    expect(ringMarkerDash(50, 10)).toBe("0 29.9 3 62.8");
    expect(ringMarkerDash(0, 10)).toBe("0 0 3 62.8");
    expect(ringMarkerDash(Number.NaN, 10)).toBe(RING_MARK_NONE);
  });
});

describe("thinPoints", () => {
  const points = Array.from({ length: 10 }, (_, i) => i);
  it.each<[number, number[]]>([
    [10, points],
    [5, [0, 2, 4, 6, 8, 9]],
    [3, [0, 4, 8, 9]],
    [9, [0, 2, 4, 6, 8, 9]],
  ])("limit %i", (limit, expected) => {
    expect(thinPoints(points, limit)).toEqual(expected);
  });
  it("keeps the last point when it falls on the step", () => {
    expect(
      thinPoints(
        Array.from({ length: 7 }, (_, i) => i),
        3,
      ),
    ).toEqual([0, 3, 6]);
  });
});

describe("grades and styles", () => {
  it.each<[number | null, number]>([
    [null, 0],
    [Number.NaN, 0],
    [79.5, 4],
    [79.4, 3],
    [50, 3],
    [25, 2],
    [24.4, 1],
    [0, 1],
  ])("grade of %s is %i", (pct, grade) => {
    expect(runTimeGrade(pct)).toBe(grade);
  });

  it("draws an ungradeable figure in the ungraded ink but keeps grade 0's own colour", () => {
    expect(gradeLook(90)).toEqual({
      grade: 4,
      color: "var(--run)",
      fill: "linear-gradient(90deg,var(--run),var(--cy))",
    });
    expect(gradeLook(90, false)).toEqual({ grade: 0, color: "var(--ink3)", fill: "var(--ink3)" });
    expect(gradeLook(null, false)).toEqual({
      grade: 0,
      color: "var(--ink2)",
      fill: "rgba(130,145,165,.4)",
    });
  });

  it("shows an unknown power label as it is", () => {
    expect(powerStateStyle("Fault").v).toBe("var(--off)");
    expect(powerStateStyle("Warming up")).toEqual({
      label: "Warming up",
      v: "var(--ink2)",
      bg: "rgba(130,145,165,.14)",
    });
    expect(powerStateStyle("constructor").label).toBe("constructor");
  });

  it("gives a pressed toggle the inset shadow and the cyan ink", () => {
    expect(toggleStyle(false)).toEqual({
      shadow: "var(--sh-soft)",
      fullShadow: "var(--sh-soft)",
      ink: "var(--ink2)",
    });
    const pressed = toggleStyle(true, "var(--sh-raise)", "var(--ink)");
    expect(pressed.shadow).toBe("var(--sh-in)");
    expect(pressed.fullShadow).toContain("0 0 0 2px var(--cy)");
    expect(pressed.ink).toBe("var(--cy)");
  });
});
