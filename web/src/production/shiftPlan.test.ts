import { afterEach, describe, expect, it, vi } from "vitest";
import { callFactoryEndpoint } from "../account/factoryAdmin";
import type { FactoryShiftConfig } from "./shiftConfig";
import {
  checkShiftCoverage,
  FACTORY_TIME_ZONES,
  rowsForCount,
  saveShiftPlan,
  shiftDayBars,
  shiftDraftFromConfig,
  shiftLabelAt,
  shiftTemplate,
  zoneChoicesWith,
  type ShiftRow,
} from "./shiftPlan";

vi.mock("../account/factoryAdmin", () => ({
  callFactoryEndpoint: vi.fn(async () => ({ ok: true })),
}));

const row = (start: string, end: string): ShiftRow => ({ start, end });

describe("shift coverage", () => {
  const GAP_TAIL =
    " belongs to no shift. Stretch a shift, or add a No-Shift block for hours the factory does not run.";
  it.each([
    {
      name: "two twelve-hour shifts",
      rows: [row("08:00", "20:00"), row("20:00", "08:00")],
      blocks: [],
      ok: true,
      summary: "",
      messages: {},
    },
    {
      name: "a half-hour gap after the day shift",
      rows: [row("08:00", "20:00"), row("20:30", "08:00")],
      blocks: [],
      ok: false,
      summary: `Your shifts do not cover the full 24 hours — 8:00 PM to 8:30 PM${GAP_TAIL}`,
      messages: {},
    },
    {
      name: "a C shift starting an hour early",
      rows: [row("06:00", "14:00"), row("14:00", "22:00"), row("21:00", "06:00")],
      blocks: [],
      ok: false,
      summary: "Shift times are overlapping each other. Fix the times before continuing.",
      messages: { 2: "C Shift overlaps another window at 9:00 PM." },
    },
    {
      name: "one long shift and a night block",
      rows: [row("06:00", "22:00")],
      blocks: [row("22:00", "06:00")],
      ok: true,
      summary: "",
      messages: {},
    },
    {
      name: "the one-shift template alone",
      rows: shiftTemplate(1),
      blocks: [],
      ok: false,
      summary: `Your shifts do not cover the full 24 hours — 8:00 PM to 8:00 AM${GAP_TAIL}`,
      messages: {},
    },
    {
      name: "the one-shift template with the new block's 22:00–06:00",
      rows: shiftTemplate(1),
      blocks: [row("22:00", "06:00")],
      ok: false,
      summary: `Your shifts do not cover the full 24 hours — 6:00 AM to 8:00 AM and 8:00 PM to 10:00 PM${GAP_TAIL}`,
      messages: {},
    },
    {
      name: "the one-shift template with a block over the night",
      rows: shiftTemplate(1),
      blocks: [row("20:00", "08:00")],
      ok: true,
      summary: "",
      messages: {},
    },
    {
      name: "a block overlapping a shift, numbered after the shifts",
      rows: [row("08:00", "20:00"), row("20:00", "08:00")],
      blocks: [row("07:00", "09:00")],
      ok: false,
      summary: "Shift times are overlapping each other. Fix the times before continuing.",
      messages: { 2: "This No-Shift block overlaps another window at 7:00 AM." },
    },
    {
      name: "an unreadable time wins over an overlap",
      rows: [row("08:00", ""), row("20:00", "20:00"), row("8:00", "9:00")],
      blocks: [],
      ok: false,
      summary:
        "A window is missing a usable start or end time. Fill in the times before continuing.",
      messages: {
        0: "Enter both a start and an end time.",
        2: "C Shift overlaps another window at 8:00 AM.",
      },
    },
  ])("$name", ({ rows, blocks, ok, summary, messages }) => {
    const result = checkShiftCoverage(rows, blocks);
    expect(result).toMatchObject({ ok, summary, rowMessages: messages });
    expect(result.hasGap).toBe(summary.startsWith("Your shifts"));
  });

  it("reports no gap while there are no windows", () => {
    expect(checkShiftCoverage([], [])).toMatchObject({ ok: true, hasGap: false, summary: "" });
  });
});

describe("day bars", () => {
  it("splits a window across midnight into two bars and colours by position", () => {
    expect(
      shiftDayBars([row("06:00", "18:00"), row("18:00", "06:00")], [row("12:00", "12:30")]),
    ).toEqual([
      { left: "25.000%", width: "50.000%", ink: "var(--cy)", label: "A Shift" },
      { left: "75.000%", width: "25.000%", ink: "var(--ind)", label: "B Shift" },
      { left: "0.000%", width: "25.000%", ink: "var(--ind)", label: "B Shift" },
      { left: "50.000%", width: "2.083%", ink: "rgba(130,145,165,.45)", label: "No shift" },
    ]);
  });

  it("gives an equal start and end the whole day and skips unreadable windows", () => {
    expect(shiftDayBars([row("00:00", "00:00"), row("", "06:00")], [])).toEqual([
      { left: "0.000%", width: "100.000%", ink: "var(--cy)", label: "A Shift" },
    ]);
  });
});

const config = (over: Partial<FactoryShiftConfig> = {}): FactoryShiftConfig => ({
  shifts: [],
  timezone: "Asia/Kolkata",
  timezoneRequired: false,
  noShiftPeriods: [],
  ...over,
});

describe("the draft and its templates", () => {
  it("reads the stored shifts, blocks and zone", () => {
    const draft = shiftDraftFromConfig(
      config({
        shifts: [
          { name: "A", label: "A Shift", start: "07:00", end: "19:00", color: "" },
          { name: "B", label: "B Shift", start: "19:00", end: "07:00", color: "" },
        ],
        noShiftPeriods: [{ start_time: "12:00", end_time: "12:30" }],
        timezone: "Europe/Berlin",
      }),
    );
    expect(draft).toEqual({
      count: 2,
      rows: [row("07:00", "19:00"), row("19:00", "07:00")],
      noShift: [row("12:00", "12:30")],
      timezone: "Europe/Berlin",
    });
  });

  it("starts a factory without shifts or a chosen zone from nothing", () => {
    expect(shiftDraftFromConfig(config({ timezoneRequired: true }))).toEqual({
      count: null,
      rows: [row("08:00", "20:00")],
      noShift: [],
      timezone: "",
    });
  });

  it("clamps templates and labels to one to three shifts", () => {
    expect(shiftTemplate(0)).toEqual(shiftTemplate(1));
    expect(shiftTemplate(7).map((r) => r.start)).toEqual(["06:00", "14:00", "22:00"]);
    expect([-1, 0, 1, 2, 5].map(shiftLabelAt)).toEqual([
      "A Shift",
      "A Shift",
      "B Shift",
      "C Shift",
      "C Shift",
    ]);
  });

  it("keeps typed rows and fills the missing positions from the template", () => {
    const typed = [row("05:00", "13:00")];
    expect(rowsForCount(typed, 2)).toEqual([row("05:00", "13:00"), row("20:00", "08:00")]);
    const three = [row("1:00", "2:00"), row("2:00", "3:00"), row("3:00", "1:00")];
    expect(rowsForCount(three, 1)).toEqual(three);
  });
});

describe("time-zone choices", () => {
  it("offers thirty zones with India first, and a stored zone outside them on top", () => {
    expect(FACTORY_TIME_ZONES).toHaveLength(30);
    expect(FACTORY_TIME_ZONES[0]).toEqual({
      id: "Asia/Kolkata",
      label: "India — Asia/Kolkata (IST)",
    });
    expect(new Set(FACTORY_TIME_ZONES.map((z) => z.id)).size).toBe(30);
    for (const zone of FACTORY_TIME_ZONES)
      expect(() => new Intl.DateTimeFormat("en", { timeZone: zone.id })).not.toThrow();
    expect(zoneChoicesWith("Europe/Berlin")[0].id).toBe("Europe/Berlin");
    expect(zoneChoicesWith("Asia/Dhaka")).toBe(FACTORY_TIME_ZONES);
  });
});

describe("saving the plan", () => {
  afterEach(() => vi.mocked(callFactoryEndpoint).mockClear());

  const plan = {
    factoryId: "f1",
    timezone: "Asia/Kolkata",
    shifts: [{ label: "A Shift", start_time: "08:00", end_time: "20:00" }],
    noShiftPeriods: [{ start_time: "20:00", end_time: "08:00" }],
  };

  it("sends the save with the shift count beside the shifts", async () => {
    await saveShiftPlan(plan);
    expect(vi.mocked(callFactoryEndpoint).mock.calls).toEqual([
      [
        "shiftConfig",
        {
          action: "save",
          shifts: plan.shifts,
          shift_count: 1,
          no_shift_periods: plan.noShiftPeriods,
          timezone: "Asia/Kolkata",
          factory_id: "f1",
        },
      ],
    ]);
  });

  it.each(["Etc/GMT+5", "", "Mars/Olympus"])("refuses the zone %j before sending", async (zone) => {
    await expect(saveShiftPlan({ ...plan, timezone: zone })).rejects.toThrow(
      "Please choose your factory timezone before continuing.",
    );
    expect(callFactoryEndpoint).not.toHaveBeenCalled();
  });
});
