// The `maint` region of the workspace view model: everything the Maintenance screen draws, built
// from the live machines, the reminder list, the focused machine's details and the log editor.
import { machineKey, maintenanceMachineKey } from "../../fleet/machineIdentity";
import type { LiveMachine, MachineStatus } from "../../fleet/liveMachine";
import { partsShelf, serviceLogRegion, detailsShown, type DetailReadState } from "./detailRegions";
import { alertCountText, focusCard, reminderRows, type ReminderRow } from "./focusedMachine";
import type { MachinePart, MaintenanceAlert } from "./maintenanceRecords";
import { machinePicker, maintenanceHero } from "./maintenanceSide";
import { floorReminders } from "./reminderForecasts";
import type { ServiceLogEditor } from "./useServiceLogEditor";

export const STALE_LIST_NOTE = "Could not refresh — showing the last list read from the cloud.";

export interface MaintenanceViewInputs {
  machines: readonly LiveMachine[];
  /** Each machine's status by live key, judged once per tick. */
  statusByKey: ReadonlyMap<string, MachineStatus>;
  byMachine: ReadonlyMap<string, readonly MaintenanceAlert[]>;
  dueCount: number;
  accessories: readonly MachinePart[];
  loading: boolean;
  error: string | null;
  detailsLoading: boolean;
  detailsError: string | null;
  detailsStale: boolean;
  logEditor: ServiceLogEditor;
  focusKey: string | null;
  setFocusKey: (key: string) => void;
  partIndex: number;
  setPartIndex: (index: number) => void;
  query: string;
  setQuery: (query: string) => void;
  openAddAlert: (alert?: MaintenanceAlert) => void;
  openBulkAlerts: () => void;
  openAddPart: (part?: MachinePart) => void;
  onAlertActions: (alert: MaintenanceAlert) => void;
  onPartActions: (part: MachinePart) => void;
  onRefresh: () => void;
  nowMs: number;
}

function focusedMachine(machines: readonly LiveMachine[], focusKey: string | null) {
  if (focusKey !== null)
    for (const machine of machines)
      if (maintenanceMachineKey(machine.gatewayUid, machine.nodeId) === focusKey) return machine;
  return machines[0] ?? null;
}

export function buildMaintenanceView(inputs: MaintenanceViewInputs) {
  const { machines, byMachine, loading, error } = inputs;
  const floor = floorReminders(machines, byMachine, inputs.nowMs);
  const noReminders = byMachine.size === 0;
  const read = { loading, error };
  const showLoading = loading && noReminders && error === null;
  const showError = error !== null && !loading && noReminders;
  const showStale = error !== null && !loading && !noReminders;

  const machine = focusedMachine(machines, inputs.focusKey);
  const key = machine ? maintenanceMachineKey(machine.gatewayUid, machine.nodeId) : null;
  const detailRead: DetailReadState = {
    focused: machine !== null,
    detailsLoading: inputs.detailsLoading,
    detailsError: inputs.detailsError,
    detailsStale: inputs.detailsStale,
  };
  const shown = detailsShown(detailRead);
  const alerts = key !== null ? (byMachine.get(key) ?? []) : [];
  const rows: ReminderRow[] = machine ? reminderRows(machine, alerts) : [];
  const status = machine ? (inputs.statusByKey.get(machineKey(machine)) ?? "unknown") : "unknown";
  const picker = machinePicker(machines, floor, read, key, inputs.query);

  return {
    openAddAlert: () => inputs.openAddAlert(),
    openBulkAlerts: inputs.openBulkAlerts,
    openAddPart: shown ? () => inputs.openAddPart() : undefined,
    refresh: inputs.onRefresh,
    refreshInk: loading ? "var(--cy)" : "var(--ink2)",
    ...maintenanceHero(read, inputs.dueCount, floor, machines.length),
    dueChips: floor.dueChips.map((chip) => {
      const target = chip.focusKey;
      return {
        ...chip,
        onClick: target === null ? inputs.onRefresh : () => inputs.setFocusKey(target),
      };
    }),
    showDue: floor.dueChips.length > 0,
    upcoming: floor.upcoming.map((entry) => ({
      ...entry,
      onClick: () => inputs.setFocusKey(entry.focusKey),
    })),
    showUpcoming: floor.upcoming.length > 0,
    machineCount: machines.length,
    showSearch: picker.showSearch,
    query: inputs.query,
    onQuery: inputs.setQuery,
    clearQuery: () => inputs.setQuery(""),
    showClear: inputs.query !== "",
    picker: picker.rows,
    pick: inputs.setFocusKey,
    pickerEmpty: picker.pickerEmpty,
    ...(machine
      ? focusCard(machine, status)
      : {
          focusName: "",
          focusSub: "",
          focusTotal: "",
          focusStatus: "",
          focusStatusIcon: "",
          focusStatusInk: "",
          focusStatusChip: "",
        }),
    alertCount: alertCountText(showLoading, showError, alerts.length),
    showLoading,
    showError,
    errorText: error ?? "",
    staleNote: STALE_LIST_NOTE,
    showStale,
    rows: rows.map((row) => ({ ...row, onClick: () => inputs.onAlertActions(row.alert) })),
    showRows: rows.length > 0,
    showEmpty: machine !== null && rows.length === 0 && !showLoading && !showError,
    emptyTitle: "No service reminder on this machine yet",
    emptyText:
      "A reminder fires when the total counter reaches a number you choose — needles, oil, a belt. Add one here, or set the same reminder on every machine at once with Bulk.",
    showNoMachines: machines.length === 0 && !loading,
    ...partsShelf(inputs.accessories, inputs.partIndex, detailRead),
    onPartTab: inputs.setPartIndex,
    partActions: () => {
      const part = inputs.accessories[inputs.partIndex];
      if (part) inputs.onPartActions(part);
    },
    ...serviceLogRegion(inputs.logEditor, detailRead),
  };
}

export type MaintenanceView = ReturnType<typeof buildMaintenanceView>;
