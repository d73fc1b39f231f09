// The page of the Maintenance screen. Its state runs on every screen: the reminder list feeds the
// due count and the inbox, and a service log with unsaved changes keeps its details read.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { LiveMachine, MachineStatus } from "../../fleet/liveMachine";
import { machineDisplayName, machineKey, maintenanceMachineKey } from "../../fleet/machineIdentity";
import type { MaintenanceFormSource } from "../../workspace/form/formModal";
import { definePage } from "../../workspace/viewModel/pages";
import type { PageStateContext, RegionContext } from "../../workspace/viewModel/types";
import { maintenanceClient, type MaintenanceClient } from "./maintenanceClient";
import {
  partActionsRequest,
  reminderActionsRequest,
  type MaintenanceActionDeps,
} from "./maintenanceActions";
import { partTitle, type MachinePart, type MaintenanceAlert } from "./maintenanceRecords";
import { MaintenancePage } from "./MaintenancePage";
import {
  buildMaintenanceView,
  type MaintenanceView,
  type MaintenanceViewInputs,
} from "./maintenanceView";
import { useMaintenance, type MaintenanceState } from "./useMaintenance";
import { useServiceLogEditor, type ServiceLogEditor } from "./useServiceLogEditor";

declare module "../../workspace/viewModel/types" {
  interface WorkspaceRegions {
    maint: MaintenanceView;
  }
}

export interface MaintenancePageState {
  maintenance: MaintenanceState;
  /** The reminder and part forms' cloud calls and the records an edit opens with. */
  forms: MaintenanceFormSource;
  logEditor: ServiceLogEditor;
  /** The maintenance key of the machine shown. */
  focusKey: string | null;
  setFocusKey: (key: string) => void;
  openAddAlert: (alert?: MaintenanceAlert) => void;
  openBulkAlerts: () => void;
  openAddPart: (part?: MachinePart) => void;
  onAlertActions: (alert: MaintenanceAlert) => void;
  onPartActions: (part: MachinePart) => void;
}

const NO_MACHINES: readonly LiveMachine[] = [];
const NO_STATUSES: ReadonlyMap<string, MachineStatus> = new Map();

const maintenanceKeyOf = (machine: LiveMachine) =>
  maintenanceMachineKey(machine.gatewayUid, machine.nodeId);

export function useMaintenancePageState(
  ctx: PageStateContext,
  client: MaintenanceClient = maintenanceClient,
): MaintenancePageState {
  const { machines, factoryId, ui, actions, input } = ctx;
  const focusMachine = useMemo(
    () => machines.find((machine) => machineKey(machine) === ctx.maintFocusKey) ?? null,
    [machines, ctx.maintFocusKey],
  );
  const gatewayUid = focusMachine?.gatewayUid ?? "";
  const nodeId = focusMachine?.nodeId ?? "";
  const name = focusMachine ? machineDisplayName(focusMachine) : "";
  const hasFocus = focusMachine !== null;
  const focused = useMemo(
    () => (hasFocus ? { gatewayUid, nodeId } : null),
    [hasFocus, gatewayUid, nodeId],
  );
  // The editor reports unsaved or saving changes after the maintenance read ran this render.
  const [logBusy, setLogBusy] = useState(false);
  const maintenance = useMaintenance(
    factoryId,
    focused,
    input.connection.visible,
    ctx.maintDetailsDemanded || logBusy,
    client,
  );
  const logMachine = useMemo(
    () =>
      focused ? { key: maintenanceMachineKey(gatewayUid, nodeId), name, gatewayUid, nodeId } : null,
    [focused, gatewayUid, nodeId, name],
  );
  const { pushToast, openDialog, setModal } = actions;
  const notify = useCallback(
    (title: string, body: string) => pushToast({ kind: "success", title, body }),
    [pushToast],
  );
  const { editor: logEditor, guardLeave } = useServiceLogEditor({
    factoryId,
    machine: logMachine,
    stored: maintenance.log,
    ready: focused !== null && !maintenance.detailsLoading && maintenance.detailsError === null,
    reload: maintenance.reload,
    openDialog,
    notify,
    client,
  });
  const busy = logEditor.dirty || logEditor.saving;
  useEffect(() => setLogBusy(busy), [busy]);

  const machinesRef = useRef(machines);
  machinesRef.current = machines;
  const { setMaintFocusKey, setMaintPart } = ui;
  const setFocusKey = useCallback(
    (key: string) => {
      const machine = machinesRef.current.find((m) => maintenanceKeyOf(m) === key);
      if (!machine) return;
      guardLeave(key, () => {
        setMaintFocusKey(machineKey(machine));
        setMaintPart(0);
      });
    },
    [guardLeave, setMaintFocusKey, setMaintPart],
  );

  const openAddAlert = useCallback(
    (alert?: MaintenanceAlert) =>
      setModal(alert ? { kind: "addAlert", alertId: alert.id } : { kind: "addAlert" }),
    [setModal],
  );
  const openBulkAlerts = useCallback(() => setModal({ kind: "bulkAlerts" }), [setModal]);
  const openAddPart = useCallback(
    (part?: MachinePart) =>
      setModal(part ? { kind: "addPart", accessoryId: part.id } : { kind: "addPart" }),
    [setModal],
  );
  const { reload } = maintenance;
  const deps = useMemo<MaintenanceActionDeps>(
    () => ({
      factoryId,
      client,
      reload,
      openDialog,
      openEditAlert: openAddAlert,
      openEditPart: openAddPart,
      resetPartIndex: () => setMaintPart(0),
    }),
    [factoryId, client, reload, openDialog, openAddAlert, openAddPart, setMaintPart],
  );
  const onAlertActions = useCallback(
    (alert: MaintenanceAlert) => openDialog(reminderActionsRequest(alert, deps)),
    [openDialog, deps],
  );
  const onPartActions = useCallback(
    (part: MachinePart) => openDialog(partActionsRequest(part, deps)),
    [openDialog, deps],
  );

  const { alerts, accessories } = maintenance;
  const forms = useMemo<MaintenanceFormSource>(
    () => ({ actions: client, alerts, parts: accessories, partTitle, reload }),
    [client, alerts, accessories, reload],
  );

  // The region reads these one by one, so the record itself may be new every render.
  return {
    maintenance,
    forms,
    logEditor,
    focusKey: logMachine?.key ?? null,
    setFocusKey,
    openAddAlert,
    openBulkAlerts,
    openAddPart,
    onAlertActions,
    onPartActions,
  };
}

/** Off its screen the region is built once from empty inputs, not every second. */
export function maintenanceInputs(
  ctx: RegionContext,
  state: MaintenancePageState,
): MaintenanceViewInputs {
  const shown = ctx.flags.isMaint;
  const { maintenance } = state;
  return {
    machines: shown ? ctx.machines : NO_MACHINES,
    statusByKey: shown ? ctx.statusByKey : NO_STATUSES,
    byMachine: maintenance.byMachine,
    dueCount: maintenance.dueCount,
    accessories: maintenance.accessories,
    loading: maintenance.loading,
    error: maintenance.error,
    detailsLoading: maintenance.detailsLoading,
    detailsError: maintenance.detailsError,
    detailsStale: maintenance.detailsStale,
    logEditor: state.logEditor,
    focusKey: state.focusKey,
    setFocusKey: state.setFocusKey,
    partIndex: ctx.ui.maintPart,
    setPartIndex: ctx.ui.setMaintPart,
    query: ctx.ui.maintQuery,
    setQuery: ctx.ui.setMaintQuery,
    openAddAlert: state.openAddAlert,
    openBulkAlerts: state.openBulkAlerts,
    openAddPart: state.openAddPart,
    onAlertActions: state.onAlertActions,
    onPartActions: state.onPartActions,
    onRefresh: maintenance.reload,
    nowMs: shown ? ctx.nowMs : 0,
  };
}

export const maintenancePage = definePage({
  key: "maint",
  useState: (ctx: PageStateContext) => useMaintenancePageState(ctx),
  inputs: maintenanceInputs,
  build: buildMaintenanceView,
  screens: ["maintenance"],
  View: MaintenancePage,
  forms: (state) => ({ maintenanceForms: state.forms }),
  inbox: (state) => ({
    alerts: state.maintenance.alerts,
    loading: state.maintenance.loading,
    error: state.maintenance.error,
  }),
});
