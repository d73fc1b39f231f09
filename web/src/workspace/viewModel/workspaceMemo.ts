// The builder's memory for one workspace: each block remembers its last answer and gives it
// back while the values it reads are the same, so a tick rebuilds only what reads the time.
import { linkStatesByKey } from "../../fleet/linkState";
import { createBackAfterNotes } from "../../production/backAfterNotes";
import type { LiveMachine } from "../../fleet/liveMachine";
import { machineKey } from "../../fleet/machineIdentity";
import { statusesByKey, type StatusByKey } from "../../fleet/status";
import { skinThemeVars } from "../../theme/tokens";
import type { LiveMachine as FocusedMachine } from "../../fleet/liveMachine";
import { buildModalModel, CLOSED_MODAL, type ModalPageData } from "../dialog/modalModel";
import {
  HISTORY_DIALOG_BUILDERS,
  historyDialogData,
  historyRecordsOf,
  type HistoryDialogData,
  type HistoryDialogSources,
  type HistorySubject,
} from "../dialog/historyDialogBodies";
import {
  FORM_MODAL_BUILDERS,
  type FormModalData,
  type MaintenanceFormSource,
} from "../form/formModal";
import type { WorkerFormActions } from "../form/formSubmit";
import type { FormEngine } from "../form/useFormState";
import {
  dismissPalette,
  paletteControls,
  paletteModel,
  type PaletteControls,
  type PaletteModel,
} from "../palette/paletteModel";
import { paletteResults, type PaletteItem, type PaletteSources } from "../palette/paletteResults";
import { countFleetStates, fleetSummaryText } from "../shared/fleetCounts";
import { reportCfgBody, type ReportCfgData } from "../dialog/reportSetup/reportCfgBody";
import { toastView, type Toast } from "../toasts";
import type { ModalRequest } from "../useWorkspaceUiState";
import type { RegionMemos } from "./pages";
import { memoizeLast } from "./regions";

type ModalData = {
  form: FormModalData;
  reportCfg: ReportCfgData | null;
  history: HistoryDialogData | null;
};

const MODAL_BODIES: ModalPageData<ModalData>["builders"] = {
  ...FORM_MODAL_BUILDERS,
  ...HISTORY_DIALOG_BUILDERS,
  reportCfg: (request, data) => reportCfgBody(request, data.reportCfg),
};
const NO_RESULTS: readonly PaletteItem[] = [];

export type PaletteActs = Omit<
  PaletteSources,
  "query" | "ordered" | "statusByKey" | "nowMs" | "dismiss"
>;

/** The palette's rows, built only while it is open; time is read when they are built. */
function paletteRows(
  open: boolean,
  query: string,
  ordered: readonly LiveMachine[],
  statusByKey: StatusByKey,
  nowMs: number,
  dismiss: () => void,
  acts: PaletteActs,
): readonly PaletteItem[] {
  if (!open) return NO_RESULTS;
  return paletteResults({ ...acts, query, ordered, statusByKey, nowMs, dismiss });
}

function paletteView(
  open: boolean,
  query: string,
  results: readonly PaletteItem[],
  setPalette: (open: boolean) => void,
  setQuery: (query: string) => void,
): { palette: PaletteModel } & PaletteControls {
  return {
    palette: paletteModel(open, query, results),
    ...paletteControls(setPalette, setQuery, () => results[0]),
  };
}

/** Every machine's link state, judged from the fleet's statuses and its gateways' last-seen times. */
export function linkStatesAt(
  machines: readonly LiveMachine[],
  statusByKey: StatusByKey,
  nowMs: number,
  gatewayLastSeenMs: Readonly<Record<string, number>>,
  gatewayUids: readonly string[],
  gatewaysOnline: number,
  shiftRunning: boolean,
) {
  return linkStatesByKey({
    machines,
    statusOf: (machine) => statusByKey.get(machineKey(machine)) ?? "offline",
    nowMs,
    keyOf: machineKey,
    gatewayLastSeenMs: new Map(Object.entries(gatewayLastSeenMs)),
    gatewayUids,
    gatewaysOnline,
    shiftRunning,
  });
}

export function createWorkspaceMemo() {
  return {
    regions: new Map() as RegionMemos,
    statuses: memoizeLast(statusesByKey),
    floorStatuses: memoizeLast(statusesByKey),
    fleetCounts: memoizeLast(countFleetStates),
    trayText: memoizeLast(fleetSummaryText),
    linkStates: memoizeLast(linkStatesAt),
    backAfterNotes: createBackAfterNotes(machineKey),
    toasts: memoizeLast((toasts: readonly Toast[], dismiss: (id: string) => void) =>
      toasts.map((t) => toastView(t, dismiss)),
    ),
    modal: memoizeLast(
      (
        modal: ModalRequest | null,
        engine: FormEngine,
        factoryId: string,
        focused: FocusedMachine | null,
        workers: WorkerFormActions | null,
        maintenance: MaintenanceFormSource | null,
        close: () => void,
        reportCfg: ReportCfgData | null,
        history: HistoryDialogData | null,
      ) =>
        modal
          ? buildModalModel(modal, {
              builders: MODAL_BODIES,
              records: historyRecordsOf(modal, history),
              data: {
                form: { engine, factoryId, focused, workers, maintenance, close },
                reportCfg,
                history,
              },
            })
          : CLOSED_MODAL,
    ),
    historyDialog: memoizeLast(
      (
        subject: HistorySubject | null,
        popup: HistoryDialogSources["popup"],
        currentShift: HistoryDialogSources["currentShift"],
        nowMs: number,
        link: HistoryDialogSources["link"],
        facts: HistoryDialogSources["facts"],
      ) =>
        subject ? historyDialogData({ ...subject, popup, currentShift, nowMs, link, facts }) : null,
    ),
    themeVars: memoizeLast(skinThemeVars),
    paletteDismiss: memoizeLast(dismissPalette),
    paletteRows: memoizeLast(paletteRows),
    paletteView: memoizeLast(paletteView),
  };
}

export type WorkspaceMemo = ReturnType<typeof createWorkspaceMemo>;
