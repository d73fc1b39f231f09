// @vitest-environment node
import { describe, expect, it } from "vitest";
import { HOUR_MS } from "../runtime/time";
import {
  dayEndMs,
  dayKeyPlus,
  dayOuterWindow,
  dayStartMs,
  factoryDateOfDay,
  factoryDayBounds,
  mergeRanges,
  msPerProductionDay,
  productionDayOf,
  productionDayWindow,
  recentDayKeys,
  splitByProductionDay,
  type OccurrenceCache,
} from "./productionDays";
import { DEFAULT_TIME_ZONE, setFactoryTimeZone } from "../runtime/time";
import { configOf, shift } from "../testing/shiftConfigs";

const A = shift("A", "06:00", "14:00");
const B = shift("B", "14:00", "22:00");
const C = shift("C", "22:00", "06:00");
const THREE = configOf([A, B, C]);
const TWO = configOf([A, B]);
const NONE = configOf([]);
const utc = (day: number, hour: number, minute = 0) => Date.UTC(2025, 0, day, hour, minute);

describe("production day of an instant", () => {
  it.each([
    ["03:00 on the 11th under three shifts", THREE, utc(11, 3), "2025-01-10"],
    ["22:30 on the 10th under three shifts", THREE, utc(10, 22, 30), "2025-01-10"],
    ["23:00 on the 10th with no night shift", TWO, utc(10, 23), "2025-01-10"],
    ["01:00 on the 11th with no night shift", TWO, utc(11, 1), "2025-01-11"],
    ["01:00 on the 11th without shifts", NONE, utc(11, 1), "2025-01-11"],
  ])("%s", (_, config, instant, day) => {
    expect(productionDayOf(instant, config, new Map())).toBe(day);
  });
});

describe("splitting a span by production day", () => {
  it.each([
    [
      "20:00 to 08:00 under three shifts",
      THREE,
      utc(10, 20),
      utc(11, 8),
      [
        { dayKey: "2025-01-10", fromMs: utc(10, 20), toMs: utc(11, 6) },
        { dayKey: "2025-01-11", fromMs: utc(11, 6), toMs: utc(11, 8) },
      ],
    ],
    [
      "across midnight without shifts",
      NONE,
      utc(10, 20),
      utc(11, 8),
      [
        { dayKey: "2025-01-10", fromMs: utc(10, 20), toMs: utc(11, 0) },
        { dayKey: "2025-01-11", fromMs: utc(11, 0), toMs: utc(11, 8) },
      ],
    ],
    [
      "a gap between shifts runs to midnight, then to the next start",
      TWO,
      utc(10, 21),
      utc(11, 7),
      [
        { dayKey: "2025-01-10", fromMs: utc(10, 21), toMs: utc(11, 0) },
        { dayKey: "2025-01-11", fromMs: utc(11, 0), toMs: utc(11, 7) },
      ],
    ],
    ["an empty span", THREE, utc(10, 8), utc(10, 8), []],
  ])("%s", (_, config, fromMs, toMs, pieces) => {
    expect(splitByProductionDay(fromMs, toMs, config, new Map())).toEqual(pieces);
  });

  it("adds up the time per day and fills the caller's cache", () => {
    const cache: OccurrenceCache = new Map();
    const totals = msPerProductionDay(utc(10, 20), utc(11, 8), THREE, cache);
    expect(Object.fromEntries(totals)).toEqual({
      "2025-01-10": 10 * HOUR_MS,
      "2025-01-11": 2 * HOUR_MS,
    });
    expect(cache.get("2025-01-10")?.map((o) => o.startMs)).toEqual([
      utc(10, 6),
      utc(10, 14),
      utc(10, 22),
    ]);
  });

  it("stops at the piece limit over a long span", () => {
    const pieces = splitByProductionDay(utc(1, 0), utc(1, 0) + 3000 * 24 * HOUR_MS, NONE);
    expect(pieces).toHaveLength(2000);
  });
});

describe("day windows", () => {
  it("the production day of the 10th under three shifts is 06:00 to 06:00", () => {
    expect(productionDayWindow("2025-01-10", THREE)).toEqual({
      startMs: utc(10, 6),
      endMs: utc(11, 6),
    });
    expect(dayOuterWindow("2025-01-10", THREE)).toEqual({ fromMs: utc(10, 0), toMs: utc(11, 6) });
  });

  it("without shifts the production day is the calendar day", () => {
    expect(productionDayWindow("2025-01-10", NONE)).toEqual({
      startMs: utc(10, 0),
      endMs: utc(11, 0),
    });
  });

  it("a day with a clock change lasts 23 or 25 hours", () => {
    const london = "Europe/London";
    const spring = factoryDayBounds("2025-03-30", london);
    const autumn = factoryDayBounds("2025-10-26", london);
    expect(spring && spring.dayEndMs - spring.dayStartMs).toBe(23 * HOUR_MS);
    expect(autumn && autumn.dayEndMs - autumn.dayStartMs).toBe(25 * HOUR_MS);
    const night = splitByProductionDay(
      Date.UTC(2025, 2, 29, 20),
      Date.UTC(2025, 2, 30, 8),
      configOf([C], london),
    );
    expect(night).toEqual([
      // the gap before the night shift joins it: both are the 29th's
      { dayKey: "2025-03-29", fromMs: Date.UTC(2025, 2, 29, 20), toMs: Date.UTC(2025, 2, 30, 5) },
      { dayKey: "2025-03-30", fromMs: Date.UTC(2025, 2, 30, 5), toMs: Date.UTC(2025, 2, 30, 8) },
    ]);
  });
});

describe("day keys and ranges", () => {
  it("reads a day from a time or a key and passes a value with no day back", () => {
    expect(dayStartMs("2025-01-10", "Asia/Kolkata")).toBe(Date.UTC(2025, 0, 9, 18, 30));
    expect(dayStartMs(Date.UTC(2025, 0, 10, 3), "Asia/Kolkata")).toBe(Date.UTC(2025, 0, 9, 18, 30));
    expect(dayEndMs("2025-01-10", "UTC")).toBe(utc(11, 0));
    expect(dayStartMs("not a day", "UTC")).toBe("not a day");
    expect(dayStartMs(Number.NaN, "UTC")).toBeNaN();
  });

  it.each([
    ["the factory's own zone", "Asia/Kolkata", "2026-02-05", "5 Feb 2026"],
    ["a zone fourteen hours ahead of UTC", "Pacific/Kiritimati", "2026-02-05", "5 Feb 2026"],
    ["a zone behind UTC", "America/Los_Angeles", "2026-02-05", "5 Feb 2026"],
    ["a key that names no day", "Asia/Kolkata", "not a day", "not a day"],
  ])("writes a day as its factory date in %s", (_name, zone, key, text) => {
    setFactoryTimeZone(zone);
    try {
      expect(factoryDateOfDay(key)).toBe(text);
    } finally {
      setFactoryTimeZone(DEFAULT_TIME_ZONE);
    }
  });

  it("counts days forward and back", () => {
    expect(dayKeyPlus("2025-02-28", 1, "UTC")).toBe("2025-03-01");
    expect(dayKeyPlus("2025-01-10", 0, "UTC")).toBe("2025-01-10");
    expect(recentDayKeys("2025-03-02", 3, "UTC")).toEqual([
      "2025-03-02",
      "2025-03-01",
      "2025-02-28",
    ]);
  });

  it("merges ranges and drops pairs that are not ranges", () => {
    expect(
      mergeRanges([
        [5, 8],
        [1, 3],
        [3, 4],
        [7, 10],
        [9, 9],
        [Number.NaN, 4],
        ["1", 2] as unknown as [number, number],
      ]),
    ).toEqual([
      [1, 4],
      [5, 10],
    ]);
  });
});
