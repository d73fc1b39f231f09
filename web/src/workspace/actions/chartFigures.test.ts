import { describe, expect, it } from "vitest";
import { chartFigures, chartFiguresLine } from "./chartFigures";

const at = (...rpms: (number | null)[]) => rpms.map((rpm, i) => ({ ts: i, rpm }));

describe("chart figures", () => {
  it.each<[string, ReturnType<typeof at>, { runMs: number; pwrMs: number } | null, string]>([
    ["no points", [], null, "avg — RPM · max — RPM · running 0% · 0 readings"],
    ["one standing reading", at(0), null, "avg — RPM · max 0.0 RPM · running 0% · 1 reading"],
    [
      "readings without a speed count as points, not as speeds",
      at(20, null, 30, 0),
      null,
      "avg 25.0 RPM · max 30.0 RPM · running 50% · 4 readings",
    ],
    [
      "the run clock's share wins when it has power-on time",
      at(20, 30),
      { runMs: 1, pwrMs: 3 },
      "avg 25.0 RPM · max 30.0 RPM · running 33% · 2 readings",
    ],
    [
      "a clock without power-on time falls back to the readings",
      at(20, 0, 0),
      { runMs: 0, pwrMs: 0 },
      "avg 20.0 RPM · max 20.0 RPM · running 33% · 3 readings",
    ],
  ])("%s", (_, points, clock, line) => {
    expect(chartFiguresLine(chartFigures(points, clock))).toBe(line);
  });
});
