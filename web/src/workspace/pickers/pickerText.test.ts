import { describe, expect, it } from "vitest";
import { addMonths, isValidDay, longDayLabel, monthGrid } from "./dayText";
import { parseTime, timeOfDayText, writeTime } from "./timeText";
import { dateChips, dayAfterKey } from "./DatePicker";
import { minuteRows, shownTime } from "./TimePicker";
import { chipIsChosen, countLine, matchesQuery } from "./choiceFilter";

describe("day texts", () => {
  it.each([
    ["2024-02-29", true],
    ["2025-02-29", false],
    ["2026-02-30", false],
    ["2026-13-01", false],
    ["2026-1-01", false],
    ["2026-04-31", false],
    ["2026-12-31", true],
  ])("%s is valid: %s", (day, valid) => {
    expect(isValidDay(day)).toBe(valid);
  });

  it.each([
    ["2025-01-31", 1, "2025-02-28"],
    ["2024-01-31", 1, "2024-02-29"],
    ["2026-03-31", -1, "2026-02-28"],
    ["2026-12-15", 1, "2027-01-15"],
  ])("%s plus %i month is %s", (day, n, want) => {
    expect(addMonths(day, n)).toBe(want);
  });

  it("labels and lays out days", () => {
    expect(longDayLabel("2025-02-03")).toBe("Monday, 3 February 2025");
    const grid = monthGrid("2026-12-15");
    expect(grid).toHaveLength(42);
    expect(grid[0]).toBe("2026-11-29");
    expect(grid[2]).toBe("2026-12-01");
  });
});

describe("date picker rules", () => {
  it.each([
    ["ArrowRight", "2026-12-15", {}, "2026-12-16"],
    ["ArrowUp", "2026-12-15", {}, "2026-12-08"],
    ["PageDown", "2025-01-31", {}, "2025-02-28"],
    ["PageUp", "2026-03-31", {}, "2026-02-28"],
    ["ArrowDown", "2026-12-28", { max: "2026-12-30" }, "2026-12-30"],
    ["Home", "2026-12-15", { min: "2026-09-16" }, "2026-09-16"],
    ["Home", "2026-12-15", {}, "2026-12-15"],
    ["End", "2026-12-15", { max: "2026-12-20" }, "2026-12-20"],
    ["Tab", "2026-12-15", {}, null],
  ])("%s from %s within %j goes to %s", (key, day, range, want) => {
    const { min, max } = range as { min?: string; max?: string };
    expect(dayAfterKey(key, day, min, max)).toBe(want);
  });

  it("offers past chips for the last 90 days and future chips for a future range", () => {
    expect(dateChips("2026-12-15", "2026-09-16", "2026-12-15").map((c) => c.label)).toEqual([
      "Today",
      "Yesterday",
      "A week ago",
    ]);
    expect(dateChips("2026-12-15", "2026-12-15").map((c) => c.label)).toEqual([
      "Today",
      "Tomorrow",
      "In a week",
      "In a month",
    ]);
    expect(dateChips("2027-01-31", "2027-01-31").find((c) => c.label === "In a month")?.day).toBe(
      "2027-02-28",
    );
  });
});

describe("time texts", () => {
  it.each([
    ["00:00", { hour: 12, minute: 0, pm: false }],
    ["12:30", { hour: 12, minute: 30, pm: true }],
    ["7:05", { hour: 7, minute: 5, pm: false }],
    ["19:07", { hour: 7, minute: 7, pm: true }],
    ["19:7", null],
    ["24:00", null],
    ["12:60", null],
  ])("%s parses as %j", (text, want) => {
    expect(parseTime(text)).toEqual(want);
  });

  it.each([
    [{ hour: 12, minute: 0, pm: false }, "00:00"],
    [{ hour: 12, minute: 0, pm: true }, "12:00"],
    [{ hour: 7, minute: 5, pm: true }, "19:05"],
    [{ hour: 14, minute: 75, pm: false }, "00:59"],
  ])("%j writes %s", (time, want) => {
    expect(writeTime(time)).toBe(want);
  });

  it.each([
    ["19:07", 5, "7:05 PM"],
    ["19:7", 5, "6:00 AM"],
    ["00:59", 15, "12:45 AM"],
    ["13:03", 0, "1:03 PM"],
  ])("the picker shows %s with step %i as %s", (value, step, want) => {
    expect(timeOfDayText(writeTime(shownTime(value, step)))).toBe(want);
  });

  it("lists minutes by step and shows unparsable text as it is", () => {
    expect(minuteRows(15)).toEqual([0, 15, 30, 45]);
    expect(minuteRows(0)).toHaveLength(60);
    expect(timeOfDayText("later")).toBe("later");
  });
});

describe("choice filter", () => {
  const line12 = { id: "1", label: "Line 12", sub: "GW-2 · node 12" };
  const line2 = { id: "2", label: "Line 2", sub: "GW-1 · node 2" };
  it.each([
    ["line 2", [true, true]],
    ["LINE 12", [true, false]],
    ["gw-1", [false, true]],
    ["  ", [true, true]],
    ["loom", [false, false]],
  ])("query %j keeps %j", (query, want) => {
    expect([matchesQuery(line12, query), matchesQuery(line2, query)]).toEqual(want);
  });

  it("marks a chip chosen only for exactly its present ids", () => {
    const options = [line12, line2];
    const chip = { label: "Both", ids: ["1", "2", "gone"] };
    expect(chipIsChosen(chip, options, ["2", "1"])).toBe(true);
    expect(chipIsChosen(chip, options, ["1"])).toBe(false);
    expect(chipIsChosen({ label: "Gone", ids: ["x"] }, options, [])).toBe(false);
  });

  it.each([
    [12, 12, false, false, 0, "12 in this factory"],
    [12, 3, true, true, 2, "3 of 12 · 2 selected"],
    [12, 12, false, true, 0, "12 in this factory · 0 selected"],
  ])("count line %i %i %s %s %i", (total, shown, filtered, multi, chosen, want) => {
    expect(countLine(total, shown, filtered, multi, chosen)).toBe(want);
  });
});
