import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { currentShift, type ShiftWindow } from "../../production/shiftCalendar";
import { DEFAULT_SHIFTS, type FactoryShiftConfig } from "../../production/shiftConfig";
import { MINUTE_MS, zonedTimeToUtc } from "../../runtime/time";
import { choosePreviousShift, previousShiftDays, shouldWarmShiftLists } from "./historyPopupWindow";
import { usePopupWindow, type PopupWindowInput } from "./usePopupWindow";

const ZONE = "Asia/Kolkata";
const config: FactoryShiftConfig = {
  shifts: [...DEFAULT_SHIFTS],
  timezone: ZONE,
  timezoneRequired: false,
  noShiftPeriods: [],
};
const at = (day: number, minutes: number) => zonedTimeToUtc(ZONE, 2026, 12, day, minutes);
// Shift B of 15 December began at 14:00; shift A ran 06:00-14:00 that day, C 22:00-06:00 the night before.
const anchor = at(15, 14 * 60);
const shiftA: ShiftWindow = { index: 0, label: "A Shift", startMs: at(15, 6 * 60), endMs: anchor };
const shiftC: ShiftWindow = {
  index: 2,
  label: "C Shift",
  startMs: at(14, 22 * 60),
  endMs: at(15, 6 * 60),
};

describe("previous shift of the history pop-up", () => {
  it("asks the factory days of the three shifts before the anchor", () => {
    expect(previousShiftDays(anchor)).toEqual(["2026-12-15", "2026-12-14", "2026-12-13"]);
    expect(previousShiftDays(at(15, 0))).toEqual(["2026-12-14", "2026-12-13", "2026-12-12"]);
  });

  const days = previousShiftDays(anchor);
  it.each([
    ["the cloud's latest when it lists the shift", 60, [[shiftA], [], []], 0],
    [
      "the timetable's shift that ended two minutes ago and is not listed yet",
      2,
      [[], [shiftC], []],
      0,
    ],
    ["the cloud's latest when the unlisted shift ended long ago", 60, [[], [shiftC], []], 2],
    ["nothing when neither knows one", 60, [[], [], []], null],
  ] as const)("takes %s", (_name, minutesSinceEnd, cloud, index) => {
    const shift = choosePreviousShift({
      anchorMs: anchor,
      nowMs: anchor + minutesSinceEnd * MINUTE_MS,
      config,
      days,
      cloud: cloud.map((l) => [...l]),
    });
    expect(shift?.index ?? null).toBe(index);
    if (shift) expect(shift.date).toBe(index === 2 ? "2026-12-14" : "2026-12-15");
  });

  it("fetches ahead only away from the shift's first and last five minutes", () => {
    const b = currentShift(config, anchor + 30 * MINUTE_MS)!;
    expect(shouldWarmShiftLists(b, anchor + 4 * MINUTE_MS)).toBe(false);
    expect(shouldWarmShiftLists(b, anchor + 30 * MINUTE_MS)).toBe(true);
    expect(shouldWarmShiftLists(b, b.endMs - 4 * MINUTE_MS)).toBe(false);
    expect(shouldWarmShiftLists(undefined, anchor)).toBe(false);
  });
});

describe("usePopupWindow", () => {
  // Three minutes into shift B: nothing is fetched ahead, so every call is the lookup's own.
  const now = anchor + 3 * MINUTE_MS;
  function setup() {
    const waiting: { resolve: (lists: ShiftWindow[]) => void; reject: (e: Error) => void }[] = [];
    const shiftsOnDate = vi.fn(
      () => new Promise<ShiftWindow[]>((resolve, reject) => waiting.push({ resolve, reject })),
    );
    const pushToast = vi.fn();
    const input: PopupWindowInput = {
      config,
      currentShift: currentShift(config, now),
      nowMs: now,
      gatewayUid: "GW1",
      modal: { kind: "rolls" },
      shiftsOnDate,
      pushToast,
      openDialog: vi.fn(),
    };
    const hook = renderHook(({ i }) => usePopupWindow(i), { initialProps: { i: input } });
    return {
      ...hook,
      shiftsOnDate,
      pushToast,
      answerAll: async (lists: ShiftWindow[]) =>
        act(async () => waiting.forEach((w, i) => w.resolve(i === 0 ? lists : []))),
      refuseAll: async () =>
        act(async () => waiting.forEach((w) => w.reject(new Error("offline")))),
    };
  }

  it("runs one lookup for two quick choices and applies the previous shift", async () => {
    const { result, shiftsOnDate, answerAll } = setup();
    act(() => result.current.chooseTab("previous"));
    expect(result.current.previousPending).toBe(true);
    act(() => result.current.chooseTab("previous"));
    expect(shiftsOnDate).toHaveBeenCalledTimes(3);
    await answerAll([shiftA]);
    expect(result.current.previousPending).toBe(false);
    expect(result.current.window).toMatchObject({
      preset: "previous",
      shift: { index: 0, date: "2026-12-15", endMs: anchor },
    });
  });

  it("leaves the pop-up on the current shift when current is chosen during the lookup", async () => {
    const { result, answerAll, pushToast } = setup();
    act(() => result.current.chooseTab("previous"));
    act(() => result.current.chooseTab("current"));
    await answerAll([shiftA]);
    expect(result.current.window.preset).toBe("current");
    expect(pushToast).not.toHaveBeenCalled();
  });

  it("says so when the lookup fails, and keeps the window", async () => {
    const { result, refuseAll, pushToast } = setup();
    act(() => result.current.chooseTab("previous"));
    await refuseAll();
    expect(pushToast).toHaveBeenCalledWith(
      expect.objectContaining({ title: "Could not load that shift" }),
    );
    expect(result.current.window.preset).toBe("current");
  });
});
