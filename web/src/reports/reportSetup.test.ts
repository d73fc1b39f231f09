// @vitest-environment node
import { describe, expect, it } from "vitest";
import { DEFAULT_SHIFTS, type FactoryShiftConfig } from "../production/shiftConfig";
import { REPORT_CATALOGUE, type ReportSetup } from "./reportCatalogue";
import {
  NO_SHIFTS_NOTICE,
  RANGE_SETUP_NOTICE,
  comparisonSideLabel,
  mainShiftLabel,
  reportMachinesLabel,
  reportSetupDefaults,
  reportSetupReadiness,
  reportsHeadline,
  saveSetupOffered,
  savedSetupRun,
  setupName,
  setupWindowOf,
  type ReportSetupDates,
} from "./reportSetup";

const CONFIG: FactoryShiftConfig = {
  shifts: DEFAULT_SHIFTS.map((shift) => ({ ...shift })),
  timezone: "Asia/Kolkata",
  timezoneRequired: false,
  noShiftPeriods: [],
};
const TODAY = "2026-03-03";
const DATES: ReportSetupDates = {
  date: "2026-03-02",
  shiftIndex: 1,
  dateA: "2026-02-27",
  shiftIndexA: 0,
  dateB: "2026-03-02",
  shiftIndexB: 2,
};
const setup = (reportType: string, window: ReportSetup["window"]): ReportSetup => ({
  id: "s1",
  name: "Morning check",
  reportType,
  machineKeys: ["G1_7"],
  window,
});

describe("labels", () => {
  it("count the catalogue and the picked machines", () => {
    expect(reportsHeadline(REPORT_CATALOGUE.length)).toBe("10 reports, one sheet");
    expect([0, 1, 2].map(reportMachinesLabel)).toEqual([
      "All machines",
      "1 machine selected",
      "2 machines selected",
    ]);
  });

  it("name the shift with its hours, or say why they cannot", () => {
    expect(mainShiftLabel(CONFIG, 2, false)).toBe("C Shift (10:00 PM–6:00 AM)");
    expect(mainShiftLabel(CONFIG, 2, true)).toBe("Loading shifts…");
    expect(mainShiftLabel(CONFIG, 3, false)).toBe("No shift configured");
    expect(mainShiftLabel(null, 0, false)).toBe("No shift configured");
    expect(comparisonSideLabel(CONFIG, "2026-03-02", 0)).toBe("2026-03-02 · A Shift");
    expect(comparisonSideLabel(null, "2026-03-02", 0)).toBe("2026-03-02 · shift 1");
  });
});

describe("defaults", () => {
  it("right after the night shift ended compare it with the night before", () => {
    // 06:05 in Kolkata on 3 March: the C shift of 2 March ended five minutes ago.
    const nowMs = Date.parse("2026-03-03T00:35:00Z");
    expect(reportSetupDefaults(CONFIG, nowMs, TODAY)).toEqual({
      date: "2026-03-02",
      shiftIndex: 2,
      dateB: "2026-03-02",
      shiftIndexB: 2,
      dateA: "2026-03-01",
      shiftIndexA: 2,
    });
  });

  it("without a finished shift are today everywhere", () => {
    const expected = { date: TODAY, dateA: TODAY, dateB: TODAY };
    expect(reportSetupDefaults(null, 0, TODAY)).toEqual(expected);
    expect(reportSetupDefaults({ ...CONFIG, shifts: [] }, 0, TODAY)).toEqual(expected);
  });
});

describe("readiness and saving", () => {
  it.each([
    ["live without shifts", "live", true, false, true, ""],
    ["dated without shifts", "date_shift", false, false, false, NO_SHIFTS_NOTICE],
    ["a range set-up", "date_shift", true, true, false, RANGE_SETUP_NOTICE],
    ["a comparison ready", "shift_vs_shift", false, true, true, ""],
  ] as const)("%s", (_name, mode, requires, hasShifts, ready, windowMessage) => {
    expect(reportSetupReadiness(mode, requires, hasShifts)).toEqual({ ready, windowMessage });
  });

  it.each([
    ["a ready dated report", "date_shift", DATES, true],
    ["a live report", "live", DATES, false],
    ["a date 366 days back", "date_shift", { ...DATES, date: "2025-03-02" }, true],
    ["a date 367 days back", "date_shift", { ...DATES, date: "2025-03-01" }, false],
    ["a comparison side 367 days back", "shift_vs_shift", { ...DATES, dateA: "2025-03-01" }, false],
    [
      "an old main date beside a comparison",
      "shift_vs_shift",
      { ...DATES, date: "2020-01-01" },
      true,
    ],
  ] as const)("offer to save %s: %s", (_name, mode, dates, offered) => {
    const readiness = reportSetupReadiness(mode, false, true);
    expect(saveSetupOffered(mode, readiness, dates, TODAY)).toBe(offered);
  });

  it("is not offered while a shift choice is required", () => {
    const readiness = reportSetupReadiness("date_shift", true, true);
    expect(saveSetupOffered("date_shift", readiness, DATES, TODAY)).toBe(false);
  });

  it.each([
    ["  Morning check  ", "Morning check"],
    ["   ", ""],
    ["x".repeat(45), "x".repeat(40)],
    ["😀".repeat(41), "😀".repeat(40)],
  ])("names %j as %j", (answer, name) => {
    expect(setupName(answer)).toBe(name);
  });

  it("stores days back from today", () => {
    expect(setupWindowOf("date_shift", DATES, TODAY)).toEqual({
      kind: "shift",
      shiftIndex: 1,
      daysBack: 1,
    });
    expect(setupWindowOf("shift_vs_shift", DATES, TODAY)).toEqual({
      kind: "vs",
      shiftIndex: 0,
      daysBack: 4,
      shiftIndexB: 2,
      daysBackB: 1,
    });
  });
});

describe("running a saved set-up", () => {
  const yesterday = { kind: "shift", shiftIndex: 0, daysBack: 1 } as const;
  const range = { kind: "range", spanMinutes: 90 } as const;
  it.each([
    ["a report kind no longer offered", "gone", yesterday, true, "remove"],
    ["a comparison stored without two shifts", "shift_comparison", yesterday, true, "remove"],
    ["a range", "overall", range, true, "open"],
    ["a dated report without shifts", "overall", yesterday, false, "open"],
    ["a live report without shifts", "live", yesterday, false, "generate"],
  ] as const)("%s: %s", (_name, reportType, window, hasShifts, kind) => {
    expect(savedSetupRun(setup(reportType, window), hasShifts, TODAY).kind).toBe(kind);
  });

  it("a range asks for a shift first", () => {
    expect(savedSetupRun(setup("overall", range), true, TODAY)).toMatchObject({
      requiresShiftSelection: true,
    });
  });

  it("generates at once from days back, B equal to A outside a comparison", () => {
    expect(
      savedSetupRun(setup("overall", { kind: "shift", shiftIndex: 1, daysBack: 2 }), true, TODAY),
    ).toMatchObject({
      kind: "generate",
      dates: {
        date: "2026-03-01",
        shiftIndex: 1,
        dateA: "2026-03-01",
        dateB: "2026-03-01",
        shiftIndexB: 1,
      },
    });
    const vs = setup("shift_comparison", {
      kind: "vs",
      shiftIndex: 0,
      daysBack: 4,
      shiftIndexB: 2,
      daysBackB: 1,
    });
    expect(savedSetupRun(vs, true, TODAY)).toMatchObject({
      dates: { dateA: "2026-02-27", shiftIndexA: 0, dateB: "2026-03-02", shiftIndexB: 2 },
    });
  });
});
