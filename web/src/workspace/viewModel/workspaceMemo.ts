// The builder's memory for one workspace: each block remembers its last answer and gives it
// back while the values it reads are the same, so a tick rebuilds only what reads the time.
import { linkStatesByKey } from "../../fleet/linkState";
import type { LiveMachine } from "../../fleet/liveMachine";
import { machineKey } from "../../fleet/machineIdentity";
import { statusesByKey, type StatusByKey } from "../../fleet/status";
import { skinThemeVars } from "../../theme/tokens";
import { buildModalModel, CLOSED_MODAL } from "../dialog/modalModel";
import { countFleetStates, fleetSummaryText } from "../shared/fleetCounts";
import { reportCfgBody, type ReportCfgData } from "../reportsPage/reportCfgBody";
import { toastView, type Toast } from "../toasts";
import type { ModalRequest } from "../useWorkspaceUiState";
import type { RegionMemos } from "./pages";
import { memoizeLast } from "./regions";

const MODAL_BODIES = { reportCfg: reportCfgBody };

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
    modal: memoizeLast((modal: ModalRequest | null, reportCfg: ReportCfgData | null) =>
      modal ? buildModalModel(modal, { builders: MODAL_BODIES, data: reportCfg }) : CLOSED_MODAL,
    ),
    themeVars: memoizeLast(skinThemeVars),
  };
}

export type WorkspaceMemo = ReturnType<typeof createWorkspaceMemo>;
