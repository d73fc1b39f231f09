// The machine screen's window: the current shift, the previous one, or a shift on a chosen date,
// with the 8-hour stand-ins where the timetable has nothing to offer.
import { useCallback, useMemo, useRef, useState } from "react";
import {
  factoryDayKey,
  previousShift,
  shiftHolding,
  shiftWindowOnDate,
  type ShiftInstance,
  type ShiftWindow,
} from "../../production/shiftCalendar";
import type { FactoryShiftConfig } from "../../production/shiftConfig";
import { formatShiftWindow } from "../../production/shiftClock";
import {
  loadReportShiftOptions,
  prefetchReportShiftOptions,
  type ReportShiftOption,
} from "../../reports/shiftOptions";
import { HOUR_MS, todayKey, type DayKey } from "../../runtime/time";
import { clockTime } from "../shared/viewText";

export const NO_SHIFT_RUNNING_TEXT = "Last 8 hours — no shift running";
export const NO_TIMETABLE_TEXT = "Previous 8 hours — no shift timetable";
export const SHIFT_NOT_ON_TIMETABLE_TEXT = "That shift is not on the timetable";
export const CHOOSE_MACHINE_TEXT = "Choose a machine to load its shift records.";

export type WindowPreset = "current" | "previous" | "date";

export interface ShiftWindowChoice {
  preset: WindowPreset;
  startMs: number;
  endMs: number;
  live: boolean;
  label: string;
  isShift: boolean;
  currentStartMs: number;
  currentEndMs: number;
  date: DayKey;
  shiftIndex: number;
  setPreset: (preset: WindowPreset) => void;
  applyDateShift: (
    date: DayKey,
    shiftIndex: number,
    window?: ShiftWindow | null,
    preset?: WindowPreset,
  ) => void;
  reset: () => void;
  /** The window that shows what the machine did at an instant. */
  showAt: (atMs: number) => void;
  shiftsOnDate: (date: DayKey, gatewayUid: string | undefined) => Promise<ReportShiftOption[]>;
  warmShiftsOnDate: (date: DayKey, gatewayUid: string | undefined) => void;
}

/** A window given outright; a shift unless it says otherwise. */
type ExplicitWindow = ShiftWindow & { isShift?: boolean };

interface Choice {
  preset: WindowPreset;
  date: DayKey;
  shiftIndex: number;
  explicit: ExplicitWindow | null;
}

interface Span {
  startMs: number;
  endMs: number;
  live: boolean;
  label: string;
  isShift: boolean;
}

/** A window that may still be running: its end is cut at now while it has not ended. */
function upToNow(startMs: number, limitMs: number, nowMs: number, label: string): Span {
  return { startMs, endMs: Math.min(limitMs, nowMs), live: limitMs > nowMs, label, isShift: true };
}

export function currentWindowOf(current: ShiftInstance | undefined, nowMs: number): Span {
  if (current)
    return upToNow(current.startMs, current.endMs, nowMs, `${current.label} (${current.window})`);
  const startMs = Math.floor(nowMs / HOUR_MS) * HOUR_MS - 8 * HOUR_MS;
  return { startMs, endMs: nowMs, live: true, label: NO_SHIFT_RUNNING_TEXT, isShift: false };
}

export function chosenWindowOf(
  config: FactoryShiftConfig,
  current: ShiftInstance | undefined,
  nowMs: number,
  choice: Choice,
): Span {
  if (choice.preset === "current") return currentWindowOf(current, nowMs);
  if (choice.explicit) {
    const { startMs, endMs, label, isShift = true } = choice.explicit;
    return { ...upToNow(startMs, endMs, nowMs, label), isShift };
  }
  if (choice.preset === "previous") {
    const previous = current ? previousShift(config, current) : undefined;
    if (previous) return { ...previous, live: false, isShift: true };
    const endMs = nowMs - 8 * HOUR_MS;
    return {
      startMs: endMs - 8 * HOUR_MS,
      endMs,
      live: false,
      label: NO_TIMETABLE_TEXT,
      isShift: false,
    };
  }
  const shift = config.shifts[choice.shiftIndex];
  const window = shift ? shiftWindowOnDate(config, choice.shiftIndex, choice.date) : undefined;
  if (!shift || !window)
    return {
      startMs: nowMs - 8 * HOUR_MS,
      endMs: nowMs,
      live: true,
      label: SHIFT_NOT_ON_TIMETABLE_TEXT,
      isShift: false,
    };
  const label = `${shift.label} (${formatShiftWindow(shift.start, shift.end)}) · ${choice.date}`;
  return upToNow(window.startMs, window.endMs, nowMs, label);
}

const CURRENT_CHOICE = (nowMs: number): Choice => ({
  preset: "current",
  date: todayKey(nowMs),
  shiftIndex: 0,
  explicit: null,
});

/**
 * The running window when it holds the instant (or the instant is still to come), else the
 * shift that held it; in a gap of the timetable, the 8 hours around it.
 */
function choiceShowing(
  config: FactoryShiftConfig,
  current: ShiftInstance | undefined,
  nowMs: number,
  atMs: number,
): Choice {
  if (atMs >= currentWindowOf(current, nowMs).startMs) return CURRENT_CHOICE(nowMs);
  const held = shiftHolding(config, atMs);
  if (held) return { preset: "date", ...held, explicit: null };
  const date = factoryDayKey(config, atMs);
  const startMs = Math.floor((atMs - 4 * HOUR_MS) / 60_000) * 60_000;
  return {
    preset: "date",
    date,
    shiftIndex: 0,
    explicit: {
      index: 0,
      label: `8 hours around ${clockTime(atMs)} · ${date}`,
      startMs,
      endMs: startMs + 8 * HOUR_MS,
      isShift: false,
    },
  };
}

export function useShiftWindowPicker(
  config: FactoryShiftConfig,
  current: ShiftInstance | undefined,
  nowMs: number,
  factoryId: string | undefined,
): ShiftWindowChoice {
  const [choice, setChoice] = useState<Choice>(() => CURRENT_CHOICE(nowMs));
  const latest = useRef({ config, current, nowMs });
  latest.current = { config, current, nowMs };
  const setPreset = useCallback(
    (preset: WindowPreset) => setChoice((previous) => ({ ...previous, preset, explicit: null })),
    [],
  );
  const applyDateShift = useCallback(
    (
      date: DayKey,
      shiftIndex: number,
      window?: ShiftWindow | null,
      preset: WindowPreset = "date",
    ) => setChoice({ preset, date, shiftIndex, explicit: window ?? null }),
    [],
  );
  const reset = useCallback(() => setChoice(CURRENT_CHOICE(Date.now())), []);
  const showAt = useCallback((atMs: number) => {
    const { config: timetable, current: running, nowMs: now } = latest.current;
    setChoice(choiceShowing(timetable, running, now, atMs));
  }, []);
  const shiftsOnDate = useCallback(
    async (date: DayKey, gatewayUid: string | undefined) => {
      if (!gatewayUid) throw new Error(CHOOSE_MACHINE_TEXT);
      return (await loadReportShiftOptions(gatewayUid, factoryId, date)).shifts;
    },
    [factoryId],
  );
  const warmShiftsOnDate = useCallback(
    (date: DayKey, gatewayUid: string | undefined) => {
      if (gatewayUid) prefetchReportShiftOptions(gatewayUid, factoryId, date);
    },
    [factoryId],
  );
  const span = chosenWindowOf(config, current, nowMs, choice);
  const currentSpan = currentWindowOf(current, nowMs);
  return useMemo(
    () => ({
      preset: choice.preset,
      ...span,
      currentStartMs: currentSpan.startMs,
      currentEndMs: currentSpan.endMs,
      date: choice.date,
      shiftIndex: choice.shiftIndex,
      setPreset,
      applyDateShift,
      reset,
      showAt,
      shiftsOnDate,
      warmShiftsOnDate,
    }),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the spans are values of this render
    [
      choice,
      span.startMs,
      span.endMs,
      span.label,
      span.live,
      currentSpan.startMs,
      currentSpan.endMs,
      setPreset,
      applyDateShift,
      reset,
      showAt,
      shiftsOnDate,
      warmShiftsOnDate,
    ],
  );
}
