import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { currentShift } from "../../production/shiftCalendar";
import { DEFAULT_SHIFTS, type FactoryShiftConfig } from "../../production/shiftConfig";
import { useWindowPeakRpm } from "../../production/useWindowPeakRpm";
import { HOUR_MS } from "../../runtime/time";
import { useShiftWindowPicker, type WindowPreset } from "./useShiftWindowPicker";

vi.mock("../../runtime/cloud", () => ({ cloudHandles: {} }));

const at = (hour: number, minute = 0, day = 10) => Date.UTC(2025, 0, day, hour, minute);
const configOf = (shifts = [...DEFAULT_SHIFTS]): FactoryShiftConfig => ({
  shifts,
  timezone: "UTC",
  timezoneRequired: false,
  noShiftPeriods: [],
});
const TIMETABLE = configOf();
const NONE = configOf([]);
const NOW = at(10, 20);

afterEach(cleanup);

function picker(config: FactoryShiftConfig) {
  return renderHook(() => useShiftWindowPicker(config, currentShift(config, NOW), NOW, "f1"));
}

describe("the machine screen's window", () => {
  it.each<[string, FactoryShiftConfig, WindowPreset, object]>([
    [
      "current shift",
      TIMETABLE,
      "current",
      { startMs: at(6), endMs: NOW, live: true, isShift: true, label: "A Shift (6:00 AM–2:00 PM)" },
    ],
    [
      "no shift running",
      NONE,
      "current",
      {
        startMs: at(2),
        endMs: NOW,
        live: true,
        isShift: false,
        label: "Last 8 hours — no shift running",
      },
    ],
    [
      "previous shift",
      TIMETABLE,
      "previous",
      { startMs: at(22, 0, 9), endMs: at(6), live: false, isShift: true },
    ],
    [
      "previous without a timetable",
      NONE,
      "previous",
      {
        startMs: NOW - 16 * HOUR_MS,
        endMs: NOW - 8 * HOUR_MS,
        live: false,
        label: "Previous 8 hours — no shift timetable",
      },
    ],
    [
      "a date's shift without a timetable",
      NONE,
      "date",
      {
        startMs: NOW - 8 * HOUR_MS,
        endMs: NOW,
        isShift: false,
        label: "That shift is not on the timetable",
      },
    ],
  ])("%s", (_, config, preset, expected) => {
    const { result } = picker(config);
    act(() => result.current.setPreset(preset));
    expect(result.current).toMatchObject({ preset, ...expected });
  });

  it("shows a date's shift up to now while it runs, and an explicit window over the preset", () => {
    const { result } = picker(TIMETABLE);
    act(() => result.current.applyDateShift("2025-01-10", 0));
    expect(result.current).toMatchObject({
      startMs: at(6),
      endMs: NOW,
      live: true,
      label: expect.stringMatching(/^A Shift \(.*\) · 2025-01-10$/),
    });
    act(() => result.current.applyDateShift("2025-01-09", 1));
    expect(result.current).toMatchObject({
      startMs: at(14, 0, 9),
      endMs: at(22, 0, 9),
      live: false,
    });
    const window = {
      index: 2,
      label: "C (22:00–06:00)",
      startMs: at(22, 0, 8),
      endMs: at(6, 0, 9),
    };
    act(() => result.current.applyDateShift("2025-01-08", 2, window));
    expect(result.current).toMatchObject({ startMs: at(22, 0, 8), label: "C (22:00–06:00)" });
    act(() => result.current.setPreset("date"));
    expect(result.current).toMatchObject({ startMs: at(22, 0, 8), endMs: at(6, 0, 9) });
    act(() => result.current.reset());
    expect(result.current).toMatchObject({ preset: "current", shiftIndex: 0, startMs: at(6) });
    expect(result.current.currentEndMs).toBe(NOW);
  });

  // Running shift A 06:00–14:00 at 10:20 on the 10th, in UTC.
  const TWO_SHIFTS = configOf(DEFAULT_SHIFTS.slice(0, 2));
  it.each<[string, FactoryShiftConfig, number, object]>([
    ["inside the running shift", TIMETABLE, at(7), { preset: "current", startMs: at(6) }],
    ["still to come", TIMETABLE, at(11), { preset: "current", startMs: at(6), live: true }],
    [
      "in the night shift that began the day before",
      TIMETABLE,
      at(3),
      {
        preset: "date",
        date: "2025-01-09",
        shiftIndex: 2,
        startMs: at(22, 0, 9),
        endMs: at(6),
        live: false,
        isShift: true,
        label: expect.stringMatching(/^C Shift \(.*\) · 2025-01-09$/),
      },
    ],
    [
      "yesterday afternoon",
      TIMETABLE,
      at(15, 30, 9),
      { preset: "date", date: "2025-01-09", shiftIndex: 1, startMs: at(14, 0, 9) },
    ],
    [
      "in a gap of the timetable",
      TWO_SHIFTS,
      at(23, 10, 9),
      {
        preset: "date",
        startMs: at(19, 10, 9),
        endMs: at(3, 10),
        live: false,
        isShift: false,
        label: expect.stringMatching(/^8 hours around .+ · 2025-01-09$/),
      },
    ],
    [
      "before the last 8 hours, without a timetable",
      NONE,
      at(1, 59),
      { preset: "date", startMs: at(21, 59, 9), endMs: at(5, 59), isShift: false },
    ],
    ["within the last 8 hours, without a timetable", NONE, at(2), { preset: "current" }],
  ])("an instant %s is shown by its window", (_, config, atMs, expected) => {
    const { result } = picker(config);
    act(() => result.current.setPreset("previous"));
    act(() => result.current.showAt(atMs));
    expect(result.current).toMatchObject(expected);
  });

  it("needs a machine to read a date's shift records", async () => {
    const { result } = picker(TIMETABLE);
    await expect(result.current.shiftsOnDate("2025-01-10", undefined)).rejects.toThrow(
      "Choose a machine to load its shift records.",
    );
  });
});

describe("the window's peak speed", () => {
  it("only grows within a window and starts afresh for a new one", () => {
    const { result, rerender } = renderHook(
      (props: { start: number; live: number | null }) =>
        useWindowPeakRpm({
          machineKey: "g1_N1",
          windowStartMs: props.start,
          history: [{ ts: 1, rpm: 120 }],
          liveRpm: props.live,
        }),
      { initialProps: { start: 1, live: 150 as number | null } },
    );
    expect(result.current).toBe(150);
    rerender({ start: 1, live: 90 });
    expect(result.current).toBe(150);
    rerender({ start: 2, live: null });
    expect(result.current).toBe(120);
  });
});
