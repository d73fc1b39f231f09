// The chart header's window choice: a day, then one of the shifts that finished on it, through
// the workspace's dialogs. An answer that comes back after the machine, the window or the
// dialog changed belongs to a choice nobody is making any more, so it is dropped.
import { useCallback, useEffect, useMemo, useRef } from "react";
import { factoryDateOfDay } from "../../../production/productionDays";
import type { ReportShiftOption } from "../../../reports/shiftOptions";
import { dayKeyOf, todayKey, type DayKey } from "../../../runtime/time";
import type { PromptRequest } from "../../../workspace/dialog/promptRequest";
import { failureText } from "../../../workspace/dialog/promptRequest";
import type { Toast } from "../../../workspace/toasts";
import type { ShiftWindowChoice } from "../../../workspace/viewModel/useShiftWindowPicker";
import { clockTimeWithSeconds } from "../../../workspace/shared/viewText";
import type { ChartWindowControls } from "./chartPanelModel";

export interface ChartWindowHost {
  picker: ShiftWindowChoice;
  gatewayUid: string | undefined;
  /** The selected machine's key. */
  machineKey: string | null;
  nowMs: number;
  openDialog: (request: PromptRequest) => void;
  pushToast: (toast: Omit<Toast, "id">) => void;
}

export const NOTHING_FINISHED_TITLE = "Nothing finished yet";
export const SHIFTS_FAILED_TITLE = "Could not read that day's shifts";

/** The date a window shows: the chosen day, else the factory day the window starts on. */
function shownDate(picker: Pick<ShiftWindowChoice, "preset" | "date" | "startMs">): DayKey {
  return picker.preset === "date" ? picker.date : dayKeyOf(picker.startMs);
}

/** The window's label without a trailing date. */
export const windowLabelWithoutDate = (label: string) => label.replace(/ · [^·]*$/, "");

function shiftChoiceRequest(
  date: DayKey,
  shifts: readonly ReportShiftOption[],
  choose: (shift: ReportShiftOption) => void,
): PromptRequest {
  const options = shifts.map((shift, i) => ({
    id: String(i),
    label: shift.label,
    sub: `${clockTimeWithSeconds(shift.startMs)} → ${clockTimeWithSeconds(shift.endMs)}`,
  }));
  return {
    kind: "choose",
    title: "Pick the shift",
    message: `Shifts that finished on ${factoryDateOfDay(date)}.`,
    options,
    selected: options.length > 0 ? [options[options.length - 1].id] : [],
    multi: false,
    confirmLabel: "Show this shift",
    emptyText: "No finished shifts on that day.",
    onConfirm: (answer) => {
      const id = Array.isArray(answer) ? answer[0] : undefined;
      const shift = id === undefined ? undefined : shifts[Number(id)];
      if (shift) choose(shift);
    },
  };
}

export function useChartWindowChoice(
  host: ChartWindowHost,
  resetChart: () => void,
): ChartWindowControls {
  const latest = useRef(host);
  latest.current = host;
  // Raised by every new choice and every change of machine or window.
  const generation = useRef(0);
  const { picker, machineKey } = host;
  const { preset, startMs } = picker;
  // a live window's end follows the clock, which changes no choice
  const endMs = picker.live ? null : picker.endMs;
  useEffect(() => {
    generation.current += 1;
  }, [machineKey, preset, startMs, endMs]);

  const showShifts = useCallback(async (date: DayKey, mine: number) => {
    const { picker: asked, gatewayUid, pushToast, openDialog } = latest.current;
    let shifts: ReportShiftOption[];
    try {
      shifts = await asked.shiftsOnDate(date, gatewayUid);
    } catch (error) {
      if (generation.current === mine)
        pushToast({ kind: "error", title: SHIFTS_FAILED_TITLE, body: failureText(error) });
      return;
    }
    if (generation.current !== mine) return;
    if (shifts.length === 0) {
      pushToast({
        kind: "info",
        title: NOTHING_FINISHED_TITLE,
        body: `No shift has finished on ${factoryDateOfDay(date)}, so there is nothing to show.`,
      });
      return;
    }
    const choice = shiftChoiceRequest(date, shifts, (shift) => {
      if (generation.current !== mine) return;
      latest.current.picker.applyDateShift(date, shift.index, {
        ...shift,
        label: `${shift.label} · ${factoryDateOfDay(date)}`,
      });
    });
    // The day's dialog closes once its confirm returns; the shift dialog comes after it.
    setTimeout(() => {
      if (generation.current === mine) openDialog(choice);
    }, 0);
  }, []);

  const openDay = useCallback(() => {
    const mine = ++generation.current;
    const { picker: now, nowMs, openDialog } = latest.current;
    openDialog({
      kind: "date",
      title: "Pick a day",
      message: "The day you want to look at, in your factory's own time.",
      value: shownDate(now),
      max: todayKey(nowMs),
      confirmLabel: "Next: pick the shift",
      busyLabel: "Finding that day's shifts…",
      onConfirm: async (answer) => {
        if (generation.current !== mine || typeof answer !== "string" || answer === "") return;
        await showShifts(answer as DayKey, mine);
      },
    });
  }, [showShifts]);

  const openShift = useCallback(() => {
    const mine = ++generation.current;
    void showShifts(shownDate(latest.current.picker), mine);
  }, [showShifts]);

  const liveShift = useCallback(() => {
    generation.current += 1;
    latest.current.picker.reset();
    resetChart();
  }, [resetChart]);

  const dayLabel = factoryDateOfDay(shownDate(picker));
  const shiftLabel = windowLabelWithoutDate(picker.label);
  return useMemo(
    () => ({
      dayLabel,
      shiftLabel,
      openDay,
      openShift,
      showLiveShift: preset !== "current",
      liveShift,
    }),
    [dayLabel, shiftLabel, openDay, openShift, preset, liveShift],
  );
}
