// The builder's memory for one workspace: each block remembers its last answer and gives it
// back while the values it reads are the same, so a tick rebuilds only what reads the time.
import { linkStatesByKey } from "../../fleet/linkState";
import type { LiveMachine } from "../../fleet/liveMachine";
import { machineKey } from "../../fleet/machineIdentity";
import { statusesByKey, type StatusByKey } from "../../fleet/status";
import { skinThemeVars } from "../../theme/tokens";
import type { LiveMachine as FocusedMachine } from "../../fleet/liveMachine";
import { buildModalModel, CLOSED_MODAL } from "../dialog/modalModel";
import { FORM_MODAL_BUILDERS, type MaintenanceFormSource } from "../form/formModal";
import type { WorkerFormActions } from "../form/formSubmit";
import type { FormEngine } from "../form/useFormState";
import { countFleetStates, fleetSummaryText } from "../shared/fleetCounts";
import { toastView, type Toast } from "../toasts";
import type { ModalRequest } from "../useWorkspaceUiState";
import type { RegionMemos } from "./pages";
import { memoizeLast } from "./regions";

function linkStatesAt(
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
    trayText: memoizeLast(
      (machines: readonly LiveMachine[], statusByKey: StatusByKey, floorNowMs: number) =>
        fleetSummaryText(countFleetStates(machines, statusByKey, floorNowMs)),
    ),
    linkStates: memoizeLast(linkStatesAt),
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
      ) =>
        modal
          ? buildModalModel(modal, {
              builders: FORM_MODAL_BUILDERS,
              data: { form: { engine, factoryId, focused, workers, maintenance, close } },
            })
          : CLOSED_MODAL,
    ),
    themeVars: memoizeLast(skinThemeVars),
  };
}

export type WorkspaceMemo = ReturnType<typeof createWorkspaceMemo>;
