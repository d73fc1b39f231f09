// @vitest-environment node
import { describe, expect, it } from "vitest";
import { HOUR_MS } from "../runtime/time";
import {
  currentShift,
  finishedShiftsOn,
  formatShiftTimeLeft,
  lastFinishedShift,
  previousDateKey,
  previousShift,
  shiftElapsedFraction,
  shiftWindowOnDate,
  zonedMinuteOfDay,
} from "./shiftCalendar";
import { shiftGapRanges, shiftOverlapRanges, shiftOverlapWarning } from "./shiftChecks";
import {
  formatClockMinutes,
  formatShiftWindow,
  minuteInWindow,
  normalizeClockText,
  parseClockMinutes,
  windowLengthMinutes,
} from "./shiftClock";
import {
  DEFAULT_SHIFTS,
  parseShiftConfig,
  parseShiftDef,
  resolveFactoryZone,
  shiftCountField,
  type FactoryShiftConfig,
} from "./shiftConfig";

const ist = (y: number, mo: number, d: number, h: number, mi = 0) =>
  Date.UTC(y, mo - 1, d, h, mi) - 5.5 * HOUR_MS;
const config = (overrides: Partial<FactoryShiftConfig> = {}): FactoryShiftConfig => ({
  shifts: DEFAULT_SHIFTS.map((shift) => ({ ...shift })),
  timezone: "Asia/Kolkata",
  timezoneRequired: false,
  noShiftPeriods: [],
  ...overrides,
});
const shift = (name: string, start: string, end: string) => ({
  name,
  label: `${name} Shift`,
  start,
  end,
  color: "#fff",
});

describe("clock texts", () => {
  it.each([
    ["06:00", "06:00"],
    [" 6:30 ", "06:30"],
    ["6:30 PM", "18:30"],
    ["6:30pm", "18:30"],
    ["12:00 AM", "00:00"],
    ["12:30 p.m.", "12:30"],
    ["11:59 am", "11:59"],
    ["25:10", "23:10"],
    ["07:75", "07:59"],
    ["07:05:59", "07:05"],
    ["7:5", ""],
    ["noon", ""],
    [630, ""],
  ])("normalizeClockText(%j) = %j", (text, expected) => {
    expect(normalizeClockText(text)).toBe(expected);
  });

  it.each([
    ["6:00", 360],
    ["23:59", 1439],
    ["24:00", undefined],
    ["06:00 PM", undefined],
  ])("parseClockMinutes(%j)", (text, minutes) => {
    expect(parseClockMinutes(text)).toBe(minutes);
  });

  it("writes 12-hour clock texts and windows", () => {
    expect(formatShiftWindow("06:00", "14:00")).toBe("6:00 AM–2:00 PM");
    expect(formatShiftWindow("06:00", "x")).toBe("");
    expect(formatClockMinutes(0)).toBe("12:00 AM");
    expect(formatClockMinutes(720)).toBe("12:00 PM");
    expect(formatClockMinutes(-30)).toBe("11:30 PM");
    expect(formatClockMinutes(1440 + 75)).toBe("1:15 AM");
  });

  it("holds minutes in plain, whole-day and midnight-crossing windows", () => {
    expect([minuteInWindow(360, 360, 840), minuteInWindow(840, 360, 840)]).toEqual([true, false]);
    expect(minuteInWindow(5, 480, 480)).toBe(true);
    expect([
      minuteInWindow(1380, 1320, 360),
      minuteInWindow(359, 1320, 360),
      minuteInWindow(600, 1320, 360),
    ]).toEqual([true, true, false]);
    expect([
      windowLengthMinutes(480, 480),
      windowLengthMinutes(1320, 360),
      windowLengthMinutes(360, 840),
    ]).toEqual([1440, 480, 480]);
  });
});

describe("reading the timetable", () => {
  const four = [
    { start: "06:00", end: "12:00" },
    { start_time: "12:00", end_time: "18:00", color: " #123456 " },
    { startTime: "18:00", endTime: "23:00" },
    { start: "23:00", end: "06:00" },
  ];

  it.each([
    ["shift_count 2 uses the first two", { shifts: four, shift_count: 2 }, 2],
    ["shift_count 0 uses three", { shifts: four, shift_count: 0 }, 3],
    ["no shift_count uses up to three", { shifts: four.slice(0, 2) }, 2],
    ["a map of shifts", { shifts: { x: four[0], y: four[1] } }, 2],
  ])("%s", (_name, sub, count) => {
    expect(parseShiftConfig({ sub, subExists: true }).shifts).toHaveLength(count);
  });

  it("names, times and colours shifts by position", () => {
    const { shifts } = parseShiftConfig({ sub: { shifts: four } });
    expect(shifts.map((s) => [s.name, s.label, s.start, s.end, s.color])).toEqual([
      ["A", "A Shift", "06:00", "12:00", "#10b981"],
      ["B", "B Shift", "12:00", "18:00", "#123456"],
      ["C", "C Shift", "18:00", "23:00", "#818cf8"],
    ]);
    expect(parseShiftDef({ start: "bad" }, 7)).toMatchObject({
      name: "C",
      start: "06:00",
      end: "14:00",
    });
    expect(parseShiftDef(null, -1).name).toBe("A");
  });

  it("falls back to the factory document, then to nothing or the defaults", () => {
    const parent = {
      shifts: [four[0]],
      no_shift_periods: [{ start: "22:00", end: "05:00" }],
      timezone: "Europe/London",
    };
    const fromParent = parseShiftConfig({ sub: {}, subExists: true, parent });
    expect(fromParent).toMatchObject({
      timezone: "Europe/London",
      timezoneRequired: false,
      noShiftPeriods: [{ start_time: "22:00", end_time: "05:00" }],
    });
    expect(fromParent.shifts).toHaveLength(1);
    const empty = parseShiftConfig({
      sub: { no_shift_periods: [{ start_time: "1:00", end_time: "2:00" }, { start_time: "x" }] },
      subExists: true,
    });
    expect([empty.shifts.length, empty.noShiftPeriods]).toEqual([
      0,
      [{ start_time: "01:00", end_time: "02:00" }],
    ]);
    expect(parseShiftConfig({ subExists: undefined }).shifts).toHaveLength(0);
    const defaults = parseShiftConfig({ subExists: false });
    expect(defaults.shifts).toEqual(DEFAULT_SHIFTS);
    expect(defaults).toMatchObject({ timezone: "Asia/Kolkata", timezoneRequired: true });
  });

  it.each([
    [{ timezone: " Asia/Dhaka " }, {}, { timezone: "Asia/Dhaka", required: false }],
    [{}, { timezone: "UTC" }, { timezone: "UTC", required: false }],
    [
      { timezone: "Etc/GMT+5" },
      { timezone: "Europe/London" },
      { timezone: "Asia/Kolkata", required: true },
    ],
    [{ timezone: "Mars/Base" }, {}, { timezone: "Asia/Kolkata", required: true }],
  ])("resolveFactoryZone(%j, %j)", (timetable, factory, expected) => {
    expect(resolveFactoryZone(timetable, factory)).toEqual(expected);
  });

  it("keeps a non-zero update time and names the counter fields", () => {
    expect(parseShiftConfig({ sub: { updated_at: 0 } }).updatedAt).toBeUndefined();
    expect(parseShiftConfig({ sub: { updated_at: 17 } }).updatedAt).toBe(17);
    expect([shiftCountField(0), shiftCountField(2), shiftCountField(3)]).toEqual([
      "shiftA",
      "shiftC",
      undefined,
    ]);
  });
});

describe("shift occurrences", () => {
  it("finds C of the previous date at 02:00 and B at exactly 14:00", () => {
    const night = currentShift(config(), ist(2026, 2, 5, 2));
    expect([night?.name, night?.startMs, night?.endMs, night?.wrapsMidnight]).toEqual([
      "C",
      ist(2026, 2, 4, 22),
      ist(2026, 2, 5, 6),
      true,
    ]);
    const afternoon = currentShift(config(), ist(2026, 2, 5, 14));
    expect([afternoon?.name, afternoon?.startMs, afternoon?.window]).toEqual([
      "B",
      ist(2026, 2, 5, 14),
      "2:00 PM–10:00 PM",
    ]);
  });

  it("has no shift inside a no-shift block and finds the previous one", () => {
    const twoShifts = config({
      shifts: [shift("A", "06:00", "14:00"), shift("B", "14:00", "22:00")],
      noShiftPeriods: [{ start_time: "22:00", end_time: "06:00" }],
    });
    expect(currentShift(twoShifts, ist(2026, 2, 5, 23))).toBeUndefined();
    const morning = currentShift(twoShifts, ist(2026, 2, 6, 6, 30))!;
    expect(previousShift(twoShifts, morning)).toEqual({
      index: 1,
      label: "B Shift (2:00 PM–10:00 PM)",
      startMs: ist(2026, 2, 5, 14),
      endMs: ist(2026, 2, 5, 22),
    });
    expect(lastFinishedShift(twoShifts, ist(2026, 2, 5, 23))).toEqual({
      date: "2026-02-05",
      shiftIndex: 1,
    });
    expect(lastFinishedShift(twoShifts, ist(2026, 2, 6, 6, 30))).toEqual({
      date: "2026-02-05",
      shiftIndex: 1,
    });
    expect(shiftGapRanges(twoShifts)).toEqual([]);
    expect(shiftGapRanges({ ...twoShifts, noShiftPeriods: [] })).toEqual([[1320, 360]]);
  });

  it("runs a shift 08:00–08:00 all day, 23 or 25 hours across a clock change", () => {
    const allDay = config({ shifts: [shift("A", "08:00", "08:00")] });
    const early = currentShift(allDay, ist(2026, 2, 5, 7, 59))!;
    expect([early.startMs, early.endMs - early.startMs]).toEqual([
      ist(2026, 2, 4, 8),
      24 * HOUR_MS,
    ]);
    expect(currentShift(allDay, ist(2026, 2, 5, 8))?.startMs).toBe(ist(2026, 2, 5, 8));
    const newYork = { ...allDay, timezone: "America/New_York" };
    const spring = shiftWindowOnDate(newYork, 0, "2026-03-07")!;
    const autumn = shiftWindowOnDate(newYork, 0, "2026-10-31")!;
    expect([spring.endMs - spring.startMs, autumn.endMs - autumn.startMs]).toEqual([
      23 * HOUR_MS,
      25 * HOUR_MS,
    ]);
  });

  it("starts shifts at existing instants on clock-change days", () => {
    const newYork = config({
      timezone: "America/New_York",
      shifts: [shift("A", "02:30", "10:00"), shift("B", "01:30", "09:00")],
    });
    // 02:30 does not exist on 8 March: the later candidate, 03:30 daylight time.
    expect(shiftWindowOnDate(newYork, 0, "2026-03-08")?.startMs).toBe(Date.UTC(2026, 2, 8, 7, 30));
    // 01:30 happens twice on 1 November: the first one, still daylight time.
    expect(shiftWindowOnDate(newYork, 1, "2026-11-01")?.startMs).toBe(Date.UTC(2026, 10, 1, 5, 30));
    expect(shiftWindowOnDate(newYork, 0, "2026-3-8")).toBeUndefined();
    expect(shiftWindowOnDate(newYork, 5, "2026-03-08")).toBeUndefined();
  });

  it("finds the current shift by instants when the wall clock repeats", () => {
    const newYork = config({
      timezone: "America/New_York",
      shifts: [shift("A", "01:00", "01:30"), shift("B", "01:30", "01:00")],
    });
    // The second 01:15 of 1 November reads as shift A's minutes, but A ended at the first 01:30.
    const now = Date.UTC(2026, 10, 1, 6, 15);
    expect(zonedMinuteOfDay(now, "America/New_York")).toBe(75);
    const current = currentShift(newYork, now)!;
    expect([current.name, current.startMs]).toEqual(["B", Date.UTC(2026, 10, 1, 5, 30)]);
  });

  it("lists the finished shifts of a day", () => {
    const now = ist(2026, 2, 5, 15);
    expect(finishedShiftsOn(config(), "2026-02-05", now).map((w) => w.label)).toEqual([
      "A Shift (6:00 AM–2:00 PM)",
    ]);
    expect(finishedShiftsOn(config(), "2026-02-04", now)).toHaveLength(3);
    expect(finishedShiftsOn(config(), "bad", now)).toEqual([]);
    expect(lastFinishedShift(config(), now)).toEqual({ date: "2026-02-05", shiftIndex: 0 });
    expect(lastFinishedShift(config({ shifts: [] }), now)).toBeUndefined();
  });

  it("measures progress and time left", () => {
    const b = currentShift(config(), ist(2026, 2, 5, 16))!;
    expect(shiftElapsedFraction(b, ist(2026, 2, 5, 16))).toBe(0.25);
    expect(shiftElapsedFraction(b, ist(2026, 2, 6, 1))).toBe(1);
    expect(formatShiftTimeLeft(b, ist(2026, 2, 5, 16))).toBe("6h 00m left");
    expect(formatShiftTimeLeft(b, ist(2026, 2, 5, 21, 35))).toBe("25m left");
    expect(formatShiftTimeLeft(b, ist(2026, 2, 5, 22))).toBe("ending");
  });

  it.each([
    ["2026-03-01", "2026-02-28"],
    ["2026-01-01", "2025-12-31"],
    ["yesterday", "yesterday"],
  ])("previousDateKey(%j)", (key, expected) => {
    expect(previousDateKey(key)).toBe(expected);
  });
});

describe("timetable checks", () => {
  it("warns about A 06:00–14:30 overlapping B 14:00–22:00", () => {
    const shifts = [shift("A", "06:00", "14:30"), shift("B", "14:00", "22:00")];
    const expected = {
      title: "Shift times overlap",
      body: "2:00 PM to 2:30 PM is in both Shift A's and Shift B's times. Each of those hours is counted in both shifts' figures and reports. Fix the times in Settings, then Shifts.",
    };
    expect(shiftOverlapWarning(shifts, 0)).toEqual(expected);
    expect(shiftOverlapWarning(shifts, 1)).toEqual(expected);
    expect(shiftOverlapRanges(config({ shifts }))).toEqual([[840, 870]]);
    expect(shiftOverlapWarning(DEFAULT_SHIFTS, 0)).toBeUndefined();
  });

  it("names several stretches and joins a stretch across midnight", () => {
    const shifts = [
      shift("A", "20:00", "08:00"),
      shift("B", "06:00", "22:00"),
      shift("C", "23:00", "01:00"),
    ];
    expect(shiftOverlapWarning(shifts, 1)?.body).toMatch(
      /^6:00 AM to 8:00 AM and 8:00 PM to 10:00 PM are in both Shift A's and Shift B's times\. Each/,
    );
    expect(shiftOverlapWarning(shifts, 0)?.body).toMatch(
      / 11:00 PM to 1:00 AM is in both Shift A's and Shift C's times\./,
    );
    expect(shiftOverlapRanges(config({ shifts }))).toEqual([
      [1380, 60],
      [360, 480],
      [1200, 1320],
    ]);
  });
});
