import { describe, expect, it } from "vitest";

import {
  DEFAULT_SHIFTS,
  planShiftName,
  shiftDisplayName,
  type FactoryShiftConfig,
} from "./shiftConfig";

describe("shiftDisplayName", () => {
  it.each<[string | undefined, number | undefined, string]>([
    ["B", undefined, "B Shift"],
    ["B Shift", undefined, "B Shift"],
    ["night shift", undefined, "night shift"],
    ["Morning", undefined, "Morning Shift"],
    ["Upshift", undefined, "Upshift Shift"],
    ["  C  ", undefined, "C Shift"],
    ["", undefined, "Shift"],
    [undefined, 1, "Shift 2"],
  ])("names %j (index %j) %j", (name, index, expected) => {
    expect(shiftDisplayName(name, index)).toBe(expected);
  });
});

describe("planShiftName", () => {
  const config: FactoryShiftConfig = {
    shifts: [
      { ...DEFAULT_SHIFTS[0]! },
      { ...DEFAULT_SHIFTS[1]!, label: "" },
      { ...DEFAULT_SHIFTS[2]!, label: "Night" },
    ],
    timezone: "Asia/Kolkata",
    timezoneRequired: false,
    noShiftPeriods: [],
  };

  it("reads the plan's label, else its name, else the number", () => {
    expect([0, 1, 2, 3].map((index) => planShiftName(config, index))).toEqual([
      "A Shift",
      "B Shift",
      "Night Shift",
      "Shift 4",
    ]);
    expect(planShiftName(null, 0)).toBe("Shift 1");
  });
});
