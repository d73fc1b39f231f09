import { describe, expect, it } from "vitest";
import { isStaffConsoleAddress } from "./staffConsole";
import { dataAgeText, staffDateText } from "./staffTexts";

const NOW = 1_800_000_000_000;

describe("dataAgeText", () => {
  it.each([
    [null, "no data yet"],
    [NOW, "0 s ago"],
    [NOW - 89_400, "89 s ago"],
    [NOW - 90_000, "2 min ago"],
    [NOW - 5_399_000, "90 min ago"],
    [NOW - 5_400_000, "2 h ago"],
    [NOW - 30 * 3_600_000, "30 h ago"],
    // A gateway clock ahead of ours reads as just now.
    [NOW + 20_000, "0 s ago"],
  ])("%s → %s", (last, text) => expect(dataAgeText(last, NOW)).toBe(text));
});

describe("staffDateText", () => {
  it.each([
    // Written in Kolkata: late evening UTC is already the next day there.
    ["2026-01-15T20:00:00Z", "16 Jan 2026"],
    ["2026-03-01T00:00:00+05:30", "1 Mar 2026"],
    ["not a date at all", "not a date"],
  ])("%s → %s", (text, shown) => expect(staffDateText(text)).toBe(shown));
});

describe("the staff console address", () => {
  it.each([
    ["https://console.zuvo.example", true],
    ["https://staff-1.zuvo.example", true],
    ["http://console.zuvo.example", false],
    ["https://console.zuvo.example/", false],
    ["https://console.zuvo.example/admin", false],
    ["https://console.zuvo.example:8443", false],
    ["https://user@console.zuvo.example", false],
    ["https://Console.zuvo.example", false],
    ["https://console.zuvo.example?x=1", false],
    ["javascript:alert(1)", false],
    ["", false],
  ])("%s → %s", (address, kept) => expect(isStaffConsoleAddress(address)).toBe(kept));
});
