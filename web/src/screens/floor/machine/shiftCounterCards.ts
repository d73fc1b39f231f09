// The machine page's shift counter cards: counts per shift of the production day from the walk
// of the lifetime counter, and the lifetime total.
import type { HistoryPoint } from "../../../fleet/historyPoint";
import {
  shiftCountField,
  type LiveMachine,
  type ShiftCountField,
} from "../../../fleet/liveMachine";
import type { CounterHistoryState } from "../../../history/useShiftCounterHistory";
import type { ShiftInstance } from "../../../production/shiftCalendar";
import { formatShiftWindow } from "../../../production/shiftClock";
import type { FactoryShiftConfig } from "../../../production/shiftConfig";
import {
  lacksTotalCounter,
  shiftCounterValues,
  shiftSlotsOfDay,
  type ShiftCountRow,
  type ShiftSlot,
} from "../../../production/shiftCounters";
import { isFiniteNumber } from "../../../fleet/liveValues";
import { formatGroupedNumber, MISSING } from "../../../runtime/format";

export const LOADING_SHIFT_RECORDS = "Loading shift records…";
export const RUNNING_SHIFT_RETRYING = "Could not read this shift — trying again";
export const EARLIER_SHIFT_TAP_RETRY = "Could not read this shift — tap to try again";
export const TOTAL_SINCE_INSTALLED = "all time, since installed";
export const TOTAL_AFTER_RESTART = "counter now — the panel restarted";

const FALLBACK_LABELS = ["A Shift", "B Shift", "C Shift"] as const;

export interface ShiftCounterCard {
  key: string;
  label: string;
  window: string;
  value: string;
  loading: boolean;
  note: string;
  /** Set on an earlier shift whose records failed: a tap reads them again. */
  retry: (() => void) | null;
}

export interface ShiftCounterCardsInput {
  config: FactoryShiftConfig;
  current: ShiftInstance | undefined;
  nowMs: number;
  /** The earlier shifts of the day, from the counter history. */
  dayRows: readonly HistoryPoint[];
  dayState: CounterHistoryState;
  retryDay: () => void;
  /** The running shift's own history. */
  windowRows: readonly HistoryPoint[];
  windowLoading: boolean;
  windowFailed: boolean;
  liveTotalCount: number | null | undefined;
  liveCounter: number | null | undefined;
  liveCompletedRolls: number | null | undefined;
  /** The live record was heard through another gateway: its total is not this panel's own. */
  carried: boolean;
  silentAllShift: boolean;
  /** The panel's own shift counters, used only without a shift timetable. */
  panelShiftCounts: Pick<LiveMachine, ShiftCountField> | undefined;
}

function shiftIndexes(input: ShiftCounterCardsInput): number[] {
  const configured = input.config.shifts.length;
  if (configured > 0) return [0, 1, 2].filter((index) => index < configured);
  return [0, 1, 2].filter((index) => {
    const field = shiftCountField(index);
    const own = field && input.panelShiftCounts?.[field];
    return isFiniteNumber(own) && !(index === 2 && own === 0);
  });
}

function labelOf(input: ShiftCounterCardsInput, index: number): { label: string; window: string } {
  const { current } = input;
  if (current && current.index === index) return { label: current.label, window: current.window };
  const shift = input.config.shifts[index];
  if (shift)
    return {
      label: shift.label || FALLBACK_LABELS[index],
      window: formatShiftWindow(shift.start, shift.end),
    };
  return { label: FALLBACK_LABELS[index], window: "" };
}

function mergedRows(input: ShiftCounterCardsInput): HistoryPoint[] {
  const byTime = new Map<number, HistoryPoint>();
  for (const row of input.dayRows) byTime.set(row.ts, row);
  for (const row of input.windowRows) byTime.set(row.ts, row);
  return [...byTime.values()];
}

export interface ShiftCounters {
  cards: ShiftCounterCard[];
  /** The running shift's walk saw the counter drop: the panel restarted. */
  restartedThisShift: boolean;
}

const sawReset = (count: ShiftCountRow) => count.reset || count.resetUnmeasured;

export function buildShiftCounterCards(input: ShiftCounterCardsInput): ShiftCounters {
  const rows = mergedRows(input);
  const liveTotal = input.carried ? null : input.liveTotalCount;
  const slots: ShiftSlot[] = shiftSlotsOfDay(input.config, input.current, input.nowMs);
  const counts: ShiftCountRow[] = shiftCounterValues(slots, rows, {
    liveTotalCount: liveTotal,
    nowMs: input.nowMs,
  });
  const lacks = lacksTotalCounter({
    liveTotalCount: input.liveTotalCount,
    historyTotals: rows.map((row) => row.total),
    liveCounter: input.liveCounter,
    liveCompletedRolls: input.liveCompletedRolls,
  });
  const cards = shiftIndexes(input).map((index): ShiftCounterCard => {
    const slot = slots.find((s) => s.index === index);
    const count = counts[slots.findIndex((s) => s.index === index)];
    const running = slot?.isCurrent === true;
    const started = slot?.started === true;
    const known = count && count.value !== null;
    const noFigure = (input.silentAllShift && running) || !known || lacks;
    const historyLoading = running ? input.windowLoading : input.dayState === "loading";
    const failedEarlier = started && !running && input.dayState === "failed";
    let note = "";
    if (noFigure && started && !running && input.dayState === "idle") note = LOADING_SHIFT_RECORDS;
    else if (running && input.windowFailed) note = RUNNING_SHIFT_RETRYING;
    else if (failedEarlier) note = EARLIER_SHIFT_TAP_RETRY;
    return {
      key: String(index),
      ...labelOf(input, index),
      value: noFigure || !known ? MISSING : formatGroupedNumber(count.value as number),
      loading: noFigure && started && !input.silentAllShift && !lacks && historyLoading,
      note,
      retry: failedEarlier ? input.retryDay : null,
    };
  });
  const anyReset = counts.some(sawReset);
  const total = input.liveTotalCount;
  cards.push({
    key: "total",
    label: "Total",
    window: anyReset ? TOTAL_AFTER_RESTART : TOTAL_SINCE_INSTALLED,
    value:
      lacks || input.carried || !isFiniteNumber(total) || total <= 0
        ? MISSING
        : formatGroupedNumber(total),
    loading: false,
    note: "",
    retry: null,
  });
  const currentAt = slots.findIndex((slot) => slot.isCurrent);
  return { cards, restartedThisShift: currentAt >= 0 && sawReset(counts[currentAt]) };
}
