// The form kinds of the workspace modal: what each one is given by the screens that open it, the
// record an edit opens with, and the builders the modal dispatches to.
import type { LiveMachine } from "../../fleet/liveMachine";
import { machineDisplayName, maintenanceMachineKey } from "../../fleet/machineIdentity";
import { CLOSED_MODAL, type ModalBuilder } from "../dialog/modalModel";
import type { ModalRequest } from "../useWorkspaceUiState";
import {
  partSeed,
  reminderSeed,
  type FormKind,
  type FormSeed,
  type PartSeedRecord,
  type ReminderSeedRecord,
} from "./formKinds";
import { buildFormModel, formFrame } from "./formModel";
import type { FormContext, MaintenanceFormActions, WorkerFormActions } from "./formSubmit";
import type { FormEngine } from "./useFormState";

export interface FormReminderRecord extends ReminderSeedRecord {
  id: string;
  machineKey: string;
}

export interface FormPartRecord extends PartSeedRecord {
  id: string;
  title: string;
  values: Readonly<Record<string, string>>;
}

/** What the maintenance screen gives its three forms. */
export interface MaintenanceFormSource {
  actions: MaintenanceFormActions;
  /** The factory's reminders; an edit looks among the focused machine's. */
  alerts: readonly FormReminderRecord[];
  /** The focused machine's parts. */
  parts: readonly FormPartRecord[];
  /** A part's shown title. */
  partTitle: (part: FormPartRecord) => string;
  /** Re-reads the maintenance data after a save. */
  reload: () => void;
}

export interface FormModalData {
  engine: FormEngine;
  factoryId: string;
  /** The machine in maintenance focus. */
  focused: LiveMachine | null;
  workers: WorkerFormActions | null;
  maintenance: MaintenanceFormSource | null;
  close: () => void;
}

const noop = () => {};

function editedId(request: ModalRequest): string {
  if (request.kind === "addAlert") return request.alertId ?? "";
  if (request.kind === "addPart") return request.accessoryId ?? "";
  return "";
}

function focusedMaintenanceKey(focused: LiveMachine | null): string | null {
  return focused === null ? null : maintenanceMachineKey(focused.gatewayUid, focused.nodeId);
}

/** The edited record's texts, or none (an empty form) for a new record or one not read yet. */
export function formSeedFor(
  request: ModalRequest | null,
  maintenance: MaintenanceFormSource | null,
  focused: LiveMachine | null,
): FormSeed | null {
  if (request === null || maintenance === null) return null;
  const id = editedId(request);
  const key = focusedMaintenanceKey(focused);
  if (id === "" || key === null) return null;
  if (request.kind === "addAlert") {
    const alert = maintenance.alerts.find((a) => a.id === id && a.machineKey === key);
    return alert ? reminderSeed(alert) : null;
  }
  const part = maintenance.parts.find((p) => p.id === id);
  return part ? partSeed(maintenance.partTitle(part), part) : null;
}

export function formContextOf(request: ModalRequest, data: FormModalData): FormContext {
  const { focused, maintenance } = data;
  return {
    factoryId: data.factoryId,
    machine: focused && { gatewayUid: focused.gatewayUid, nodeId: focused.nodeId },
    totalCounter: focused ? focused.totalCount : null,
    editId: editedId(request),
    onDone: data.close,
    onReload: maintenance?.reload ?? noop,
    actions: { workers: data.workers, maintenance: maintenance?.actions ?? null },
  };
}

const formBuilder =
  (kind: FormKind): ModalBuilder<{ form: FormModalData }> =>
  (request, { form }) => {
    const context = formContextOf(request, form);
    const frame = {
      ...CLOSED_MODAL,
      display: "flex" as const,
      ...formFrame(kind, context.editId !== ""),
    };
    return buildFormModel(frame, form.engine, {
      kind,

      context,
      machineName: form.focused ? machineDisplayName(form.focused) : "",
    });
  };

export const FORM_MODAL_BUILDERS: Record<FormKind, ModalBuilder<{ form: FormModalData }>> = {
  addWorker: formBuilder("addWorker"),
  bulkWorker: formBuilder("bulkWorker"),
  addAlert: formBuilder("addAlert"),
  bulkAlerts: formBuilder("bulkAlerts"),
  addPart: formBuilder("addPart"),
};
