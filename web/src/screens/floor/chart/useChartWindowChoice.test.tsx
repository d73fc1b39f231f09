import { act, renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { ReportShiftOption } from "../../../reports/shiftOptions";
import { HOUR_MS } from "../../../runtime/time";
import type { PromptRequest } from "../../../workspace/dialog/promptRequest";
import type { ShiftWindowChoice } from "../../../workspace/viewModel/useShiftWindowPicker";
import {
  NOTHING_FINISHED_TITLE,
  useChartWindowChoice,
  windowLabelWithoutDate,
} from "./useChartWindowChoice";

const T0 = Date.UTC(2026, 2, 2, 6, 0, 0);
const SHIFTS: ReportShiftOption[] = [
  { index: 0, label: "A Shift", startMs: T0, endMs: T0 + 8 * HOUR_MS },
  { index: 1, label: "B Shift", startMs: T0 + 8 * HOUR_MS, endMs: T0 + 16 * HOUR_MS },
];

function pickerOf(over: Partial<ShiftWindowChoice> = {}): ShiftWindowChoice {
  return {
    preset: "current",
    startMs: T0 + 24 * HOUR_MS,
    endMs: T0 + 26 * HOUR_MS,
    live: true,
    label: "A Shift (6:00 AM–2:00 PM)",
    isShift: true,
    currentStartMs: T0 + 24 * HOUR_MS,
    currentEndMs: T0 + 26 * HOUR_MS,
    date: "2026-03-03",
    shiftIndex: 0,
    setPreset: vi.fn(),
    applyDateShift: vi.fn(),
    reset: vi.fn(),
    showAt: vi.fn(),
    shiftsOnDate: vi.fn(async () => SHIFTS),
    warmShiftsOnDate: vi.fn(),
    ...over,
  };
}

function setup(picker: ShiftWindowChoice, machineKey = "GW_N1") {
  const dialogs: PromptRequest[] = [];
  const pushToast = vi.fn();
  const resetChart = vi.fn();
  const hook = renderHook(
    (props: { picker: ShiftWindowChoice; machineKey: string }) =>
      useChartWindowChoice(
        {
          picker: props.picker,
          gatewayUid: "GW",
          machineKey: props.machineKey,
          nowMs: T0 + 26 * HOUR_MS,
          openDialog: (request) => dialogs.push(request),
          pushToast,
        },
        resetChart,
      ),
    { initialProps: { picker, machineKey } },
  );
  return { ...hook, dialogs, pushToast, resetChart };
}

describe("the chart's window choice", () => {
  it("a day, then its finished shifts with the last chosen, applies that shift", async () => {
    const picker = pickerOf();
    const { result, dialogs } = setup(picker);
    expect(result.current).toMatchObject({ dayLabel: "3 Mar 2026", showLiveShift: false });
    act(() => result.current.openDay());
    expect(dialogs[0]).toMatchObject({
      kind: "date",
      title: "Pick a day",
      value: "2026-03-03",
      max: "2026-03-03",
      confirmLabel: "Next: pick the shift",
      busyLabel: "Finding that day's shifts…",
    });
    await act(async () => {
      await dialogs[0].onConfirm?.("2026-03-02");
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect(picker.shiftsOnDate).toHaveBeenCalledWith("2026-03-02", "GW");
    const choice = dialogs[1];
    expect(choice).toMatchObject({
      kind: "choose",
      title: "Pick the shift",
      message: "Shifts that finished on 2 Mar 2026.",
      selected: ["1"],
      confirmLabel: "Show this shift",
    });
    expect(choice.options?.[0].sub).toMatch(/ → /);
    act(() => void choice.onConfirm?.(["0"]));
    expect(picker.applyDateShift).toHaveBeenCalledWith("2026-03-02", 0, {
      ...SHIFTS[0],
      label: "A Shift · 2 Mar 2026",
    });
  });

  it("a day without a finished shift says so; a failed read says why", async () => {
    const none = setup(pickerOf({ shiftsOnDate: vi.fn(async () => []) }));
    act(() => none.result.current.openShift());
    await act(async () => {});
    expect(none.pushToast).toHaveBeenCalledWith({
      kind: "info",
      title: NOTHING_FINISHED_TITLE,
      body: "No shift has finished on 3 Mar 2026, so there is nothing to show.",
    });
    expect(none.dialogs).toHaveLength(0);
    const failing = setup(
      pickerOf({
        shiftsOnDate: vi.fn(async () => {
          throw new Error("The cloud is away.");
        }),
      }),
    );
    act(() => failing.result.current.openShift());
    await act(async () => {});
    expect(failing.pushToast).toHaveBeenCalledWith(
      expect.objectContaining({ kind: "error", body: "The cloud is away." }),
    );
  });

  it("a choice confirmed after the machine changed is dropped", async () => {
    const picker = pickerOf();
    const { result, dialogs, rerender } = setup(picker);
    act(() => result.current.openShift());
    await waitFor(() => expect(dialogs).toHaveLength(1));
    rerender({ picker, machineKey: "GW_N2" });
    act(() => void dialogs[0].onConfirm?.(["1"]));
    expect(picker.applyDateShift).not.toHaveBeenCalled();
  });

  it("a date window shows its own day and offers the live shift back", () => {
    const picker = pickerOf({ preset: "date", date: "2026-02-20", label: "B Shift · 20 Feb 2026" });
    const { result, resetChart } = setup(picker);
    expect(result.current).toMatchObject({
      dayLabel: "20 Feb 2026",
      shiftLabel: "B Shift",
      showLiveShift: true,
    });
    act(() => result.current.liveShift());
    expect(picker.reset).toHaveBeenCalled();
    expect(resetChart).toHaveBeenCalled();
    expect(windowLabelWithoutDate("A (6:00 AM–2:00 PM)")).toBe("A (6:00 AM–2:00 PM)");
  });
});
