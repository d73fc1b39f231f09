import { describe, expect, it } from "vitest";
import {
  formatAgeLong,
  formatAgeShort,
  formatAgo,
  formatDurationHms,
  formatHoursMinutes,
  formatMinutes,
  formatRunOfTotal,
} from "./durationTexts";

const NOW = Date.UTC(2026, 2, 2, 12, 0);
const ago = (seconds: number) => NOW - seconds * 1_000;

describe("duration texts", () => {
  it.each([
    ["formatDurationHms", formatDurationHms(3_725_400), "01:02:05"],
    ["formatHoursMinutes", formatHoursMinutes(125.5 * 60_000), "2h 06m"],
    ["formatMinutes under an hour", formatMinutes(45), "45m"],
    ["formatMinutes over an hour", formatMinutes(125), "2h 05m"],
    ["formatRunOfTotal", formatRunOfTotal(90 * 60_000, 480 * 60_000), "Run 01:30 / 08:00"],
    ["a value that is not a number", formatHoursMinutes(Number.NaN), "—"],
  ])("%s", (_, text, expected) => {
    expect(text).toBe(expected);
  });

  it.each([
    [-10, "0s", "0s", "just now"],
    [3, "3s", "3s", "just now"],
    [59, "59s", "59s", "59s ago"],
    [125, "2m", "2m 05s", "2m ago"],
    [3_725, "1h", "1h 02m", "1h ago"],
    [90_000, "1d", "1d 01h", "1d ago"],
  ])("an age of %i s reads %s, %s and %s", (seconds, short, long, agoText) => {
    expect(formatAgeShort(ago(seconds), NOW)).toBe(short);
    expect(formatAgeLong(ago(seconds), NOW)).toBe(long);
    expect(formatAgo(ago(seconds), NOW)).toBe(agoText);
  });

  it("says nothing for a missing time", () => {
    expect(formatAgo(null, NOW)).toBe("");
    expect(formatAgeShort(Number.NaN, NOW)).toBe("—");
  });
});
