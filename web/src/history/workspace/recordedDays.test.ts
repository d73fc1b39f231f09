// @vitest-environment node
import { describe, expect, it } from "vitest";
import { dayCellBox, recordedDayGrid, type CalendarDay } from "./recordedDays";

const days = (n: number) =>
  Array.from({ length: n }, (_, i) => ({ dayKey: `d${i}`, dayOfMonth: i + 1 }) as CalendarDay);

describe("the recorded days grid", () => {
  it.each([
    [0, 0, 0],
    [6, 6, 0],
    [7, 0, 1],
    [20, 6, 2],
    [34, 6, 4],
  ])("puts day %i of five weeks in column %i, row %i", (index, column, row) => {
    const { points, rows } = recordedDayGrid(days(35));
    expect(rows).toBe(5);
    expect(points[index]).toMatchObject({ column, row, day: { dayKey: `d${index}` } });
  });

  it.each([
    [0, 0],
    [1, 1],
    [7, 1],
    [8, 2],
  ])("%i days take %i rows", (count, rows) => {
    expect(recordedDayGrid(days(count)).rows).toBe(rows);
  });

  it("shares the plot between the cells, a gap apart, and never sizes one below zero", () => {
    const plot = { width: 280, height: 200 };
    const first = dayCellBox(plot, 5, 20, 20);
    const next = dayCellBox(plot, 5, 60, 20);
    expect(first).toEqual({ x: 2, y: 2, width: 36, height: 36 });
    expect(next.x - (first.x + first.width)).toBe(4);
    expect(dayCellBox({ width: 14, height: 0 }, 0, 1, 0)).toMatchObject({ width: 0, height: 0 });
  });
});
