// @vitest-environment node
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  formatDate,
  formatGroupedNumber,
  formatLongDate,
  formatTime,
  formatTimeSeconds,
  formatWeekdayDate,
  relativeDayOfTime,
  relativeDayText,
  relativeTimeText,
  timeAgoText,
} from "./format";
import { DEFAULT_TIME_ZONE, setFactoryTimeZone } from "./time";

afterEach(() => setFactoryTimeZone(DEFAULT_TIME_ZONE));

// 14:35:07 on 5 February 2026 in Kolkata
const SAMPLE = Date.UTC(2026, 1, 5, 9, 5, 7);
const ist = (y: number, mo: number, d: number, h: number, mi: number) =>
  Date.UTC(y, mo - 1, d, h, mi) - 330 * 60_000;

describe("formatters", () => {
  it.each([
    ["formatDate", formatDate, "5 Feb 2026"],
    ["formatTime", formatTime, "2:35 PM"],
    ["formatTimeSeconds", formatTimeSeconds, "2:35:07 PM"],
    ["formatWeekdayDate", formatWeekdayDate, "Thu, 5 Feb"],
  ])("%s", (_name, format, expected) => {
    expect(format(SAMPLE)).toBe(expected);
  });

  it("writes the long date with weekday and full month", () => {
    expect(formatLongDate(SAMPLE)).toMatch(/^Thursday, 5 February,? 2026$/);
  });

  it.each([Number.NaN, Number.POSITIVE_INFINITY, 9e15])("shows a dash for %s", (instant) => {
    expect(formatTime(instant)).toBe("—");
    expect(formatDate(instant)).toBe("—");
  });

  it("writes morning and evening in upper case", () => {
    expect(formatTime(ist(2026, 2, 5, 9, 5))).toBe("9:05 AM");
    expect(formatTime(ist(2026, 2, 5, 0, 0))).toBe("12:00 AM");
  });

  it("falls back to UTC and says so when the zone cannot be used", () => {
    setFactoryTimeZone("America/Lima");
    const Real = Intl.DateTimeFormat;
    vi.spyOn(Intl, "DateTimeFormat").mockImplementation(function (
      locale?: string,
      options?: Intl.DateTimeFormatOptions,
    ) {
      if (options?.timeZone === "America/Lima") throw new RangeError("Invalid time zone");
      return new Real(locale, options);
    } as unknown as typeof Intl.DateTimeFormat);
    expect(formatTime(SAMPLE)).toBe("9:05 AM (UTC)");
  });
});

describe("relative texts", () => {
  const now = ist(2026, 2, 5, 15, 0);

  it.each([
    ["earlier today", ist(2026, 2, 5, 9, 5), "9:05 AM"],
    ["later than now", ist(2026, 2, 5, 18, 0), "6:00 PM"],
    ["yesterday", ist(2026, 2, 4, 9, 5), "9:05 AM yesterday"],
    ["two days ago", ist(2026, 2, 3, 14, 35), "3 Feb, 2:35 PM"],
    ["another year", ist(2025, 12, 28, 9, 5), "28 Dec 2025, 9:05 AM"],
    ["invalid", Number.NaN, "—"],
  ])("relativeTimeText: %s", (_name, instant, expected) => {
    expect(relativeTimeText(instant, now)).toBe(expected);
  });

  it.each([
    [ist(2026, 2, 5, 9, 5), "9:05 AM"],
    [ist(2026, 2, 4, 9, 5), "Yesterday"],
    [ist(2026, 2, 3, 14, 35), "3 Feb"],
    [ist(2025, 12, 28, 9, 5), "28 Dec 2025"],
  ])("relativeDayOfTime(%i)", (instant, expected) => {
    expect(relativeDayOfTime(instant, now)).toBe(expected);
  });

  it("changes day at midnight in Kolkata, not in UTC", () => {
    const morning = ist(2026, 2, 6, 10, 30);
    expect(relativeDayText(ist(2026, 2, 6, 0, 10), morning)).toBe("Today");
    expect(relativeDayText(ist(2026, 2, 5, 23, 50), morning)).toBe("Yesterday");
    expect(relativeDayText(ist(2026, 2, 4, 23, 50), morning)).toBe("4 Feb 2026");
    expect(relativeDayText(Number.NaN, morning)).toBe("—");
  });

  it.each([
    [-5_000, "a moment ago"],
    [59_999, "a moment ago"],
    [89_000, "a minute ago"],
    [120_000, "2 minutes ago"],
    [3_600_000, "an hour ago"],
    [23 * 3_600_000, "23 hours ago"],
    [24 * 3_600_000, "yesterday"],
    [29 * 86_400_000, "29 days ago"],
    [44 * 86_400_000, "a month ago"],
    [59 * 86_400_000, "2 months ago"],
  ])("timeAgoText for %i ms", (elapsed, expected) => {
    expect(timeAgoText(now - elapsed, now)).toBe(expected);
  });
});

describe("formatGroupedNumber", () => {
  it.each([
    ["Asia/Kolkata", 1234567, "12,34,567"],
    ["Asia/Dhaka", 1234567, "12,34,567"],
    ["Europe/London", 1234567, "1,234,567"],
    ["Asia/Kolkata", Number.NaN, "—"],
    ["Europe/London", Number.NEGATIVE_INFINITY, "—"],
  ])("in %s, %s", (zone, value, expected) => {
    setFactoryTimeZone(zone);
    expect(formatGroupedNumber(value)).toBe(expected);
  });
});
