// What every history dialog of a machine window shares: the window it shows, its three tabs, the
// words for "this shift" and the key its row selection is kept under.
import type { LiveMachine } from "../../fleet/liveMachine";
import { machineDisplayName, machineKey } from "../../fleet/machineIdentity";
import { formatDate, formatTime } from "../../runtime/format";

export type HistoryTab = "current" | "previous" | "date";

export interface HistoryDialogContext {
  machine: LiveMachine | null;
  nowMs: number;
  tab: HistoryTab;
  /** "previous" while that window is being looked up. */
  pendingTab: HistoryTab | null;
  setTab: (tab: HistoryTab) => void;
  /** Back to the current shift. */
  resetTimeline: () => void;
  windowLabel: string;
  windowStartMs: number;
  windowEndMs: number;
  /** The window is still running. */
  live: boolean;
}

export interface ShiftTab {
  label: string;
  pending: boolean;
  go: () => void;
}

export const RECORDS_FAILED_TEXT = "Could not load records for this shift";

const SHIFT_WORDS: Record<HistoryTab, string> = {
  current: "this shift",
  previous: "previous shift",
  date: "selected shift",
};

export const shiftWord = (tab: HistoryTab) => SHIFT_WORDS[tab];

/** "this shift" on the current tab, else "the previous shift" or "the selected shift". */
export const ofTheShift = (tab: HistoryTab) =>
  tab === "current" ? SHIFT_WORDS.current : `the ${SHIFT_WORDS[tab]}`;

export function shiftTabs(context: HistoryDialogContext): ShiftTab[] {
  const previousPending = context.pendingTab === "previous";
  return [
    { label: "Current shift", pending: false, go: () => context.setTab("current") },
    {
      label: previousPending ? "Loading previous shift…" : "Previous shift",
      pending: previousPending,
      go: () => context.setTab("previous"),
    },
    { label: "Date + shift", pending: false, go: () => context.setTab("date") },
  ];
}

const whenText = (instantMs: number) => `${formatDate(instantMs)}, ${formatTime(instantMs)}`;

export function windowRangeLine(context: HistoryDialogContext): string {
  const { windowLabel, windowStartMs, windowEndMs } = context;
  if (!(windowEndMs > windowStartMs)) return windowLabel;
  return `${windowLabel} · ${whenText(windowStartMs)} → ${whenText(windowEndMs)}`;
}

/** The key the history workspace keeps its row selection under. */
export function recordScope(context: HistoryDialogContext, reason: string): string {
  const key = context.machine ? machineKey(context.machine) : "";
  return [key, context.windowStartMs, context.tab, reason].join(":");
}

/** "A-07 / Rolls", or "Rolls" without a machine. */
export function dialogTitle(context: HistoryDialogContext, label: string): string {
  return context.machine ? `${machineDisplayName(context.machine)} / ${label}` : label;
}

/** The fields every history dialog model carries. */
export interface HistoryDialogFrame {
  display: "flex";
  recordScope: string;
  resetTimeline: () => void;
  sub: string;
  title: string;
  tabs: ShiftTab[];
  selectedTab: HistoryTab;
  hasTabs: true;
  rangeLine: string;
  countLine: string;
  emptyLine: string;
}

/** The frame of a dialog about `reason`, headed `sub` and titled with the machine and `label`. */
export function dialogFrame(
  context: HistoryDialogContext,
  reason: string,
  sub: string,
  label: string,
): Omit<HistoryDialogFrame, "countLine" | "emptyLine"> {
  return {
    display: "flex",
    recordScope: recordScope(context, reason),
    resetTimeline: context.resetTimeline,
    sub,
    title: dialogTitle(context, label),
    tabs: shiftTabs(context),
    selectedTab: context.tab,
    hasTabs: true,
    rangeLine: windowRangeLine(context),
  };
}

export interface LedgerTile {
  label: string;
  value: string;
  sub: string;
  ink: string;
}
