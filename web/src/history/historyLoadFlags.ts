// What a machine window's screens show while its parts load or after they failed: one set of
// rules for the machine page and the history dialogs.
import type { MachineHistory } from "./useMachineHistory";

export type HistoryLoadState = Pick<
  MachineHistory,
  | "loading"
  | "ready"
  | "historyReady"
  | "historyPending"
  | "historyFailed"
  | "breakdownFailed"
  | "faultsFailed"
  | "rollsReady"
  | "recorderHistoryIncomplete"
  | "error"
> &
  Partial<Pick<MachineHistory, "breakdownPending" | "faultsPending">>;

export interface HistoryLoadFlags {
  historyFailed: boolean;
  historyLoading: boolean;
  reasonsFailed: boolean;
  reasonsLoading: boolean;
  rollsFailed: boolean;
  rollsLoading: boolean;
  clocksLoading: boolean;
  breakdownPending: boolean;
}

export function historyLoadFlags(history: HistoryLoadState): HistoryLoadFlags {
  const { ready, error } = history;
  const hasError = error !== null;
  const historyFailed =
    !history.historyReady &&
    (history.historyFailed || (hasError && !history.recorderHistoryIncomplete));
  const reasonsFailed = !ready && (history.breakdownFailed || history.faultsFailed || hasError);
  const historyLoading =
    !historyFailed && !history.historyReady && (history.historyPending || history.loading);
  const fallbackPending = !ready && history.loading && !hasError;
  const breakdownPending = history.breakdownPending ?? fallbackPending;
  const faultsPending = history.faultsPending ?? fallbackPending;
  const rollsFailed =
    !history.rollsReady && (history.breakdownFailed || history.historyFailed || hasError);
  return {
    historyFailed,
    historyLoading,
    reasonsFailed,
    reasonsLoading: !reasonsFailed && !ready && (breakdownPending || faultsPending),
    rollsFailed,
    rollsLoading:
      !rollsFailed && !history.rollsReady && (breakdownPending || history.historyPending),
    clocksLoading: historyLoading || breakdownPending,
    breakdownPending,
  };
}
