// The workspace view model from the workspace's state and the shell's inputs. Pure: no hooks,
// no clock; time comes only from the inputs. It runs on every render of the shell, and the
// state's memory hands back every block whose values did not change.
import type { MachinePageFacts } from "../dialog/historyDialogBodies";
import type { ModalModel } from "../dialog/modalModel";
import type { ReportCfgData } from "../dialog/reportSetup/reportCfgBody";
import { buildPageRegions, type AnyWorkspacePage } from "./pages";
import { HISTORY_POPUP_KINDS, POPUP_KINDS } from "./popupKinds";
import { chartSubjectOf } from "./selection";
import type { RegionContext, WorkspaceInputs, WorkspaceRegions, WorkspaceViewModel } from "./types";
import { withOperatorSessions, type WorkspaceState } from "./useWorkspaceState";

/** The floor region tells whether Live shows the map because the factory has too many machines for cards. */
function liveCardsMovedOf(regions: Partial<WorkspaceRegions>): boolean {
  const floor = (regions as { floor?: { liveCardsMoved?: unknown } }).floor;
  return floor?.liveCardsMoved === true;
}

/** The set-up dialog's data, kept by the Reports page's region. */
function reportCfgDataOf(regions: Partial<WorkspaceRegions>): ReportCfgData | null {
  const rp = (regions as { rp?: { setup?: ReportCfgData | null } | null }).rp;
  return rp?.setup ?? null;
}

/** What the machine page knows of the running shift that the history dialogs show. */
function machinePageFactsOf(regions: Partial<WorkspaceRegions>): MachinePageFacts | null {
  const md = (regions as { md?: { historyDialog?: MachinePageFacts } | null }).md;
  return md?.historyDialog ?? null;
}

/** The open worker history, which the Workers page's region builds with its records. */
function workerHistoryOf(regions: Partial<WorkspaceRegions>): ModalModel | null {
  const wk = (regions as { wk?: { dialog?: ModalModel } | null }).wk;
  return wk?.dialog?.isWkHistory ? wk.dialog : null;
}

export function buildWorkspaceViewModel(
  state: WorkspaceState,
  shellInput: WorkspaceInputs,
  pages: readonly AnyWorkspacePage[],
): WorkspaceViewModel {
  const { ui, memo, actions, flags, currentShift } = state;
  const input = withOperatorSessions(shellInput, state.operatorSessions);
  const { nowMs, machines, shiftConfig } = input;
  const shiftRunning = shiftConfig.shifts.length === 0 ? undefined : currentShift !== undefined;
  const { floorNowMs } = input;
  const statusByKey = memo.statuses(machines, nowMs);
  // The tray runs on floor now, which passes screen now only while the window is hidden.
  const floorStatusByKey =
    floorNowMs === nowMs ? statusByKey : memo.floorStatuses(machines, floorNowMs);
  const fleetCounts = memo.fleetCounts(machines, floorStatusByKey, floorNowMs);
  const linkStates = memo.linkStates(
    machines,
    statusByKey,
    nowMs,
    input.gatewayLastSeenMs,
    input.gatewayUids,
    input.gatewaysOnline,
    shiftRunning === true,
  );

  const ctx: RegionContext = {
    input,
    nowMs,
    floorNowMs,
    factoryId: input.user.factoryId ?? "",
    view: ui.view,
    flags,
    ui,
    machines,
    ordered: state.ordered,
    selectedKey: state.selectedKey,
    maintFocusKey: state.maintFocusKey,
    maintDetailsDemanded: state.maintDetailsDemanded,
    statusByKey,
    linkStates,
    backAfterNotes: memo.backAfterNotes(machines, linkStates, nowMs),
    currentShift,
    shiftRunning,
    actions,
    alerts: state.alerts,
    reminders: state.reminders,
    remindersLoading: state.remindersLoading,
    remindersError: state.remindersError,
  };
  const regions = buildPageRegions(pages, ctx, state.pageStates, memo.regions);
  const paletteRows = memo.paletteRows(
    ui.palette,
    ui.query,
    state.ordered,
    statusByKey,
    nowMs,
    memo.paletteDismiss(ui.setPalette, ui.setQuery),
    state.paletteActs,
  );

  return {
    rootRef: state.rootRef,
    titleBar: state.titleBar,
    rail: state.rail,
    themeVars: memo.themeVars(input.skin, input.theme),
    view: ui.view,
    openScreen: actions.openScreen,
    selectedKey: state.selectedKey,
    chartSubject: chartSubjectOf(state.ordered, state.selectedKey),
    openMachine: actions.openMachine,
    openFleet: actions.openFleet,
    maintFocusKey: state.maintFocusKey,
    maintDetailsDemanded: state.maintDetailsDemanded,
    pushToast: ui.pushToast,
    toasts: memo.toasts(ui.toasts, ui.dismissToast),
    modal:
      workerHistoryOf(regions) ??
      memo.modal(
        ui.modal,
        state.form,
        ctx.factoryId,
        state.maintFocusMachine,
        state.forms.workerForms,
        state.forms.maintenanceForms,
        state.closeModal,
        reportCfgDataOf(regions),
        memo.historyDialog(
          state.historySubject,
          state.historyPopup,
          currentShift,
          nowMs,
          state.selectedKey === null ? undefined : linkStates.get(state.selectedKey),
          machinePageFactsOf(regions),
        ),
      ),
    closeModal: state.closeModal,
    isMachineDetailPopupOpen: ui.modal !== null && POPUP_KINDS.has(ui.modal.kind),
    isHistoryPopup: ui.modal !== null && HISTORY_POPUP_KINDS.has(ui.modal.kind),
    liveCardsMoved: liveCardsMovedOf(regions),
    trayText: memo.trayText(fleetCounts),
    faultedNow: fleetCounts.faulted,
    alerts: state.alerts,
    historyPopup: state.historyPopup,
    signOut: input.signOut,
    ...memo.paletteView(ui.palette, ui.query, paletteRows, ui.setPalette, ui.setQuery),
    staffVisit: input.user.staffSession !== undefined,
    ...flags,
    ...regions,
  };
}
