// Inputs of the Maintenance region with nothing loading and callbacks that do nothing, for tests
// and the benchmark to override.
import type { MaintenanceViewInputs } from "./maintenanceView";
import type { ServiceLogEditor } from "./useServiceLogEditor";

const noop = () => undefined;

export function idleLogEditor(fields: Partial<ServiceLogEditor> = {}): ServiceLogEditor {
  return {
    columns: [{ id: "c1", label: "" }],
    rows: [],
    editable: true,
    dirty: false,
    saving: false,
    error: null,
    undoText: "",
    setCell: noop,
    setLabel: noop,
    addRow: noop,
    deleteRow: noop,
    addColumn: noop,
    deleteColumn: noop,
    undo: noop,
    save: noop,
    cancel: noop,
    onKey: noop,
    ...fields,
  };
}

export function viewInputs(
  fields: Partial<MaintenanceViewInputs> & Pick<MaintenanceViewInputs, "machines" | "nowMs">,
): MaintenanceViewInputs {
  return {
    statusByKey: new Map(),
    byMachine: new Map(),
    dueCount: 0,
    accessories: [],
    loading: false,
    error: null,
    detailsLoading: false,
    detailsError: null,
    detailsStale: false,
    logEditor: idleLogEditor(),
    focusKey: null,
    setFocusKey: noop,
    partIndex: 0,
    setPartIndex: noop,
    query: "",
    setQuery: noop,
    openAddAlert: noop,
    openBulkAlerts: noop,
    openAddPart: noop,
    onAlertActions: noop,
    onPartActions: noop,
    onRefresh: noop,
    ...fields,
  };
}
