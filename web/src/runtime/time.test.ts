// @vitest-environment node
import { afterEach, describe, expect, it } from "vitest";
import {
  addDays,
  DEFAULT_TIME_ZONE,
  dayKeyOf,
  dayNumberOfKey,
  deviceTimeZone,
  deviceZoneDiffers,
  factoryTimeZone,
  hourOfDay,
  isAcceptableFactoryZone,
  isKnownTimeZone,
  isValidTimestamp,
  setFactoryTimeZone,
  todayKey,
  zonedPartsOf,
  zonedTimeToUtc,
} from "./time";

afterEach(() => setFactoryTimeZone(DEFAULT_TIME_ZONE));

describe("zone names", () => {
  it.each([
    ["Asia/Kolkata", true],
    ["UTC", true],
    ["Etc/GMT+0", true],
    ["Etc/GMT-0", true],
    ["America/Argentina/Buenos_Aires", true],
    ["Etc/GMT+5", false],
    ["Etc/GMT-14", false],
    ["", false],
    ["   ", false],
    ["GMT", false],
    ["Mars/Olympus_Mons", false],
    ["1Asia/Kolkata", false],
  ])("isAcceptableFactoryZone(%j) is %s", (zone, expected) => {
    expect(isAcceptableFactoryZone(zone)).toBe(expected);
  });

  it("knows platform zones and refuses unknown ones", () => {
    expect(isKnownTimeZone(" Europe/London ")).toBe(true);
    expect(isKnownTimeZone("Mars/Olympus_Mons")).toBe(false);
    expect(isKnownTimeZone(undefined)).toBe(false);
  });

  it("keeps the default when the factory zone is refused", () => {
    setFactoryTimeZone(" Europe/London ");
    expect(factoryTimeZone()).toBe("Europe/London");
    setFactoryTimeZone("Mars/Olympus_Mons");
    expect(factoryTimeZone()).toBe("Asia/Kolkata");
    setFactoryTimeZone(null);
    expect(factoryTimeZone()).toBe("Asia/Kolkata");
  });

  it("compares the computer's wall clock with the factory's", () => {
    const device = deviceTimeZone();
    setFactoryTimeZone(device);
    expect(deviceZoneDiffers()).toBe(false);
    setFactoryTimeZone(device === "Asia/Kolkata" ? "Europe/London" : "Asia/Kolkata");
    expect(deviceZoneDiffers(Date.UTC(2026, 1, 5, 9))).toBe(true);
  });
});

describe("calendar arithmetic", () => {
  it("reads wall-clock parts, with UTC for a refused zone", () => {
    const instant = Date.UTC(2026, 1, 5, 9, 5, 7);
    expect(zonedPartsOf(instant, "Asia/Kolkata")).toEqual({
      year: 2026,
      month: 2,
      day: 5,
      hour: 14,
      minute: 35,
      second: 7,
    });
    expect(zonedPartsOf(instant, "Mars/Olympus_Mons")).toMatchObject({ hour: 9, minute: 5 });
    expect(zonedPartsOf(Date.UTC(2026, 1, 5, 18, 30), "Asia/Kolkata").hour).toBe(0);
  });

  it("puts 23:30 UTC on the next day in Kolkata", () => {
    const instant = Date.UTC(2026, 1, 5, 23, 30);
    expect(dayKeyOf(instant)).toBe("2026-02-06");
    expect(todayKey(instant)).toBe("2026-02-06");
    expect(hourOfDay(instant)).toBe(5);
    setFactoryTimeZone("UTC");
    expect(dayKeyOf(instant)).toBe("2026-02-05");
  });

  it.each([
    [
      "ordinary time in Kolkata",
      "Asia/Kolkata",
      [2026, 2, 5, 14 * 60 + 35],
      Date.UTC(2026, 1, 5, 9, 5),
    ],
    ["midnight in Kolkata", "Asia/Kolkata", [2026, 2, 6, 0], Date.UTC(2026, 1, 5, 18, 30)],
    [
      "skipped 02:30 in New York gives the later candidate",
      "America/New_York",
      [2026, 3, 8, 150],
      Date.UTC(2026, 2, 8, 7, 30),
    ],
    [
      "repeated 01:30 in New York gives the first",
      "America/New_York",
      [2026, 11, 1, 90],
      Date.UTC(2026, 10, 1, 5, 30),
    ],
    ["skipped 01:30 in London", "Europe/London", [2026, 3, 29, 90], Date.UTC(2026, 2, 29, 1, 30)],
    ["repeated 01:30 in London", "Europe/London", [2026, 10, 25, 90], Date.UTC(2026, 9, 25, 0, 30)],
  ] as const)("zonedTimeToUtc: %s", (_name, zone, [y, m, d, minutes], expected) => {
    expect(zonedTimeToUtc(zone, y, m, d, minutes)).toBe(expected);
  });

  it("a skipped wall time answers an instant that exists", () => {
    const instant = zonedTimeToUtc("America/New_York", 2026, 3, 8, 150);
    expect(zonedPartsOf(instant, "America/New_York")).toMatchObject({ hour: 3, minute: 30 });
  });

  it.each([
    [{ year: 2026, month: 1, day: 31 }, 1, { year: 2026, month: 2, day: 1 }],
    [{ year: 2026, month: 3, day: 1 }, -1, { year: 2026, month: 2, day: 28 }],
    [{ year: 2024, month: 2, day: 28 }, 1, { year: 2024, month: 2, day: 29 }],
    [{ year: 2025, month: 12, day: 31 }, 1, { year: 2026, month: 1, day: 1 }],
  ])("addDays(%j, %i)", (date, n, expected) => {
    expect(addDays(date, n)).toEqual(expected);
  });

  it.each([
    ["1970-01-01", 0],
    ["1970-01-02", 1],
    ["2026-03-01", dayNumberOfKey("2026-02-28") + 1],
    ["2026-02", Number.NaN],
    ["", Number.NaN],
    ["2026-xx-01", Number.NaN],
  ])("dayNumberOfKey(%j)", (key, expected) => {
    expect(dayNumberOfKey(key)).toBe(expected);
  });

  it("answers nothing for invalid instants", () => {
    expect(isValidTimestamp(8.64e15)).toBe(true);
    expect(isValidTimestamp(8.64e15 + 1)).toBe(false);
    expect(isValidTimestamp("1")).toBe(false);
    expect(dayKeyOf(Number.NaN)).toBe("");
    expect(hourOfDay(Number.POSITIVE_INFINITY)).toBeNull();
  });
});
