// The stop-reason and rolls dialogs of the selected machine: their window comes from the history
// pop-up's own tab choice, their records from that window's machine history.
import { DEFAULT_LINK_STATE, type LinkState } from "../../fleet/linkState";
import type { LiveMachine } from "../../fleet/liveMachine";
import { isConnectedStatus, machineStatus } from "../../fleet/status";
import { operatorPresence } from "../../fleet/workerAbsence";
import type { HistoryDialogContext } from "../../history/dialogs/historyDialogContext";
import { reasonDialogModel, type ReasonHistory } from "../../history/dialogs/reasonDialogModel";
import { rollsDialogModel, type RollsSource } from "../../history/dialogs/rollsDialogModel";
import { historyLoadFlags } from "../../history/historyLoadFlags";
import { panelRestartedThisShift } from "../../history/machineHistoryFigures";
import { rollDetailUsable } from "../../history/stopBreakdown";
import type { LiveStopObservation } from "../../history/stopObservations";
import type { MachineHistory } from "../../history/useMachineHistory";
import type { ShiftInstance } from "../../production/shiftCalendar";
import { currentWindowOf } from "../viewModel/useShiftWindowPicker";
import type { PopupWindowModel } from "../viewModel/usePopupWindow";
import type { ModalBuilder, RecordsState } from "./modalModel";
import type { ModalRequest } from "../useWorkspaceUiState";

/** What only the machine page knows of the selected machine's running shift. */
export interface MachinePageFacts {
  observations: readonly LiveStopObservation[];
  /** The running shift's counter walk saw the panel restart. */
  panelRestarted: boolean;
}

const NO_PAGE_FACTS: MachinePageFacts = Object.freeze({
  observations: [],
  panelRestarted: false,
});

export interface HistoryDialogData {
  context: HistoryDialogContext;
  history: MachineHistory;
  link: LinkState;
  facts: MachinePageFacts;
}

/** The selected machine with the running shift's history and the pop-up's own window's. */
export interface HistorySubject {
  machine: LiveMachine | undefined;
  detail: MachineHistory;
  popupDetail: MachineHistory;
}

export interface HistoryDialogSources extends HistorySubject {
  popup: PopupWindowModel;
  currentShift: ShiftInstance | undefined;
  nowMs: number;
  link: LinkState | undefined;
  facts: MachinePageFacts | null;
}

export function historyDialogData(sources: HistoryDialogSources): HistoryDialogData {
  const { popup, nowMs } = sources;
  const shift = popup.window.shift;
  const current = currentWindowOf(sources.currentShift, nowMs);
  const span = shift
    ? {
        startMs: shift.startMs,
        endMs: shift.endMs,
        live: false,
        label: `${shift.label} · ${shift.date}`,
      }
    : current;
  return {
    context: {
      machine: sources.machine ?? null,
      nowMs,
      tab: popup.window.preset,
      pendingTab: popup.previousPending ? "previous" : null,
      setTab: popup.chooseTab,
      resetTimeline: popup.reset,
      windowLabel: span.label,
      windowStartMs: span.startMs,
      windowEndMs: span.endMs,
      live: span.live,
    },
    history: shift ? sources.popupDetail : sources.detail,
    link: sources.link ?? DEFAULT_LINK_STATE,
    facts: shift ? NO_PAGE_FACTS : (sources.facts ?? NO_PAGE_FACTS),
  };
}

function reasonHistoryOf(data: HistoryDialogData): ReasonHistory {
  const { history, context } = data;
  const flags = historyLoadFlags(history);
  const machine = context.machine;
  const connected =
    machine !== null && isConnectedStatus(machineStatus(machine, { nowMs: context.nowMs }));
  return {
    breakdown: history.breakdown,
    intervalsByKey: history.eventsByKey,
    observations: data.facts.observations,
    presence: machine ? operatorPresence(machine, connected) : "unknown",
    offlinePeriods: history.offlinePeriods,
    link: machine ? data.link : null,
    reasons: { loading: flags.reasonsLoading, failed: flags.reasonsFailed },
    history: {
      ready: history.historyReady,
      failed: flags.historyFailed,
      loading: flags.historyLoading,
      error: history.error,
    },
  };
}

function rollsSourceOf(data: HistoryDialogData): RollsSource {
  const { history } = data;
  const flags = historyLoadFlags(history);
  const breakdown = history.breakdown;
  return {
    rolls: history.rolls,
    loading: flags.rollsLoading,
    failed: flags.rollsFailed,
    ready: history.historyReady && history.rollsReady,
    panelRestarted: panelRestartedThisShift(data.facts.panelRestarted, history),
    rollDetailUsable: rollDetailUsable(breakdown),
    rollDetailComplete: breakdown.rollDetailComplete !== false,
  };
}

type Builder = ModalBuilder<{ history: HistoryDialogData | null }>;

const reasonBody: Builder = (request, { history }) =>
  request.kind === "reason" && history
    ? reasonDialogModel(request.key, request.label, history.context, reasonHistoryOf(history))
    : {};

const rollsBody: Builder = (_, { history }) =>
  history ? rollsDialogModel(history.context, rollsSourceOf(history)) : {};

export const HISTORY_DIALOG_BUILDERS = { reason: reasonBody, rolls: rollsBody };

/** The load state of what the open dialog lists: the minute history for offline, else its own part. */
export function historyRecordsOf(
  request: ModalRequest,
  data: HistoryDialogData | null,
): RecordsState | undefined {
  if (!data || (request.kind !== "reason" && request.kind !== "rolls")) return undefined;
  const flags = historyLoadFlags(data.history);
  if (request.kind === "rolls") return { pending: flags.rollsLoading, failed: flags.rollsFailed };
  if (request.key === "offline")
    return { pending: flags.historyLoading, failed: flags.historyFailed };
  return { pending: flags.reasonsLoading, failed: flags.reasonsFailed };
}
