// What a form's main button does: the kind's checks in order, then its one cloud call. The calls
// are handed in by the screens that open the forms, so the engine knows no client.
import { maintenanceMachineKey } from "../../fleet/machineIdentity";
import { validateWorkerForm, type BulkCreateAnswer, type NewWorker } from "../../fleet/roster";
import { readThreshold, parseReminderMode, type FormKind, type ReminderMode } from "./formKinds";

/** `created` the new ids (or their number). */
export type BulkWorkersAnswer = BulkCreateAnswer;

export interface WorkerFormActions {
  createWorker(factoryId: string, worker: NewWorker): Promise<void>;
  createWorkersBulk(factoryId: string, workers: readonly NewWorker[]): Promise<BulkWorkersAnswer>;
  /** Whether a worker on the roster already has this id. */
  isWorkerIdTaken(workerId: number): boolean;
}

/** Which machine a written maintenance record belongs to. */
export interface FormMachine {
  gatewayUid: string;
  nodeId: string;
  machineKey: string;
}

export interface ReminderFields {
  name: string;
  mode: ReminderMode;
  threshold: number;
  pushEnabled: boolean;
}

export interface PartFields {
  title: string;
  columns: { id: string; label: string }[];
  values: Record<string, string>;
  id?: string;
}

export interface MaintenanceFormActions {
  upsertAlert(
    factoryId: string,
    machine: FormMachine,
    fields: ReminderFields & { currentTotal: number | null; alertId?: string },
  ): Promise<void>;
  /** `count` is what the cloud answered: anything but a number of 0 or more counts as unknown. */
  bulkCreateAlerts(
    factoryId: string,
    alerts: (FormMachine & ReminderFields)[],
  ): Promise<{ count?: unknown; errors: readonly string[] }>;
  upsertAccessory(factoryId: string, machine: FormMachine, part: PartFields): Promise<void>;
}

export interface FormActions {
  workers: WorkerFormActions | null;
  maintenance: MaintenanceFormActions | null;
}

export interface FormContext {
  factoryId: string;
  /** The machine in maintenance focus. */
  machine: { gatewayUid: string; nodeId: string } | null;
  totalCounter: number | null;
  /** The edited reminder's or part's id; empty when adding. */
  editId: string;
  onDone: () => void;
  onReload: () => void;
  actions: FormActions;
}

export interface FormValues {
  fields: readonly string[];
  grid: readonly (readonly string[])[];
  checked: boolean;
}

export const SAVE_FAILED = "That did not save. Please try again.";

/** A check that stopped the submit; its message is the form's result line. */
export class FormRefusal extends Error {}

function refuse(message: string): never {
  throw new FormRefusal(message);
}

const plural = (count: number, word: string) => `${count} ${word}${count === 1 ? "" : "s"}`;

const trimmedRows = (grid: FormValues["grid"]) => grid.map((row) => row.map((cell) => cell.trim()));

function workerActions(ctx: FormContext): WorkerFormActions {
  return ctx.actions.workers ?? refuse(SAVE_FAILED);
}

function maintenanceTarget(ctx: FormContext): {
  machine: FormMachine;
  actions: MaintenanceFormActions;
} {
  if (!ctx.machine) refuse("Pick a machine first.");
  const { gatewayUid, nodeId } = ctx.machine;
  const actions = ctx.actions.maintenance ?? refuse(SAVE_FAILED);
  return {
    machine: { gatewayUid, nodeId, machineKey: maintenanceMachineKey(gatewayUid, nodeId) },
    actions,
  };
}

function newWorker(id: string, name: string, phone: string): NewWorker {
  return { worker_id: Number(id.trim()), name: name.trim(), phone: phone.trim() };
}

async function addWorker(values: FormValues, ctx: FormContext): Promise<string> {
  const [id = "", name = "", phone = ""] = values.fields;
  const problem = validateWorkerForm({ workerId: id, name });
  if (problem) refuse(problem);
  await workerActions(ctx).createWorker(ctx.factoryId, newWorker(id, name, phone));
  return "Worker saved.";
}

function createdCount(created: unknown): number {
  if (Array.isArray(created)) return created.length;
  return typeof created === "number" && Number.isFinite(created) ? created : 0;
}

function conflictErrors(conflicts: unknown): string[] {
  if (!Array.isArray(conflicts)) return [];
  return conflicts.map((entry: unknown) => {
    const error =
      typeof entry === "object" && entry !== null && "error" in entry ? entry.error : "";
    return typeof error === "string" ? error : "";
  });
}

async function bulkWorkers(values: FormValues, ctx: FormContext): Promise<string> {
  const rows = trimmedRows(values.grid).filter(([id = "", name = ""]) => id !== "" || name !== "");
  if (rows.length === 0) refuse("Fill in at least one worker.");
  for (const [workerId = "", name = ""] of rows) {
    const problem = validateWorkerForm({ workerId, name });
    if (problem) refuse(problem);
  }
  const workers = rows.map(([id = "", name = "", phone = ""]) => newWorker(id, name, phone));
  const answer = await workerActions(ctx).createWorkersBulk(ctx.factoryId, workers);
  const created = createdCount(answer.created);
  const conflicts = conflictErrors(answer.conflicts);
  if (created === 0) {
    refuse(
      conflicts[0] ||
        "None of those workers could be created — the ids or names are already in use.",
    );
  }
  const made = plural(created, "worker");
  return conflicts.length === 0
    ? `${made} created.`
    : `${made} created, ${conflicts.length} already existed.`;
}

function threshold(text: string, refusal: string): number {
  const value = readThreshold(text);
  return value !== null && value > 0 ? value : refuse(refusal);
}

async function addAlert(values: FormValues, ctx: FormContext): Promise<string> {
  const { machine, actions } = maintenanceTarget(ctx);
  const [rawName = "", type = "", limit = ""] = values.fields;
  const name = rawName.trim();
  if (name === "") refuse("Give the alert a name.");
  const mode = parseReminderMode(type) ?? refuse("Choose Absolute or Add-on.");
  const fields = {
    name,
    mode,
    threshold: threshold(limit, "Threshold must be a number above zero."),
    pushEnabled: values.checked,
    currentTotal: ctx.totalCounter,
  };
  await actions.upsertAlert(
    ctx.factoryId,
    machine,
    ctx.editId ? { ...fields, alertId: ctx.editId } : fields,
  );
  return ctx.editId ? "Alert updated." : "Alert saved.";
}

async function bulkAlerts(values: FormValues, ctx: FormContext): Promise<string> {
  const { machine, actions } = maintenanceTarget(ctx);
  const rows = trimmedRows(values.grid).filter(([name = ""]) => name !== "");
  if (rows.length === 0) refuse("Fill in at least one alert.");
  const alerts = rows.map(([name = "", type = "", limit = ""]) => ({
    ...machine,
    name,
    mode: parseReminderMode(type) ?? refuse(`Choose Absolute or Add-on for "${name}".`),
    threshold: threshold(limit, `"${name}" needs a threshold above zero.`),
    pushEnabled: false,
  }));
  const answer = await actions.bulkCreateAlerts(ctx.factoryId, alerts);
  const count = answer.count;
  const made =
    typeof count === "number" && Number.isFinite(count) && count >= 0
      ? Math.round(count)
      : alerts.length - answer.errors.length;
  if (made <= 0) refuse(answer.errors[0] || "No alerts were created.");
  const failed = alerts.length - made;
  return failed > 0
    ? `${plural(made, "alert")} created, ${failed} could not be saved.`
    : `${plural(made, "alert")} created.`;
}

async function addPart(values: FormValues, ctx: FormContext): Promise<string> {
  const { machine, actions } = maintenanceTarget(ctx);
  const title = (values.fields[0] ?? "").trim();
  if (title === "") refuse("Give the part a name.");
  const rows = trimmedRows(values.grid).filter(([label = "", value = ""]) => label || value);
  if (rows.length === 0) refuse("Add at least one field row — a name on the left.");
  const part: PartFields = { title, columns: [], values: {} };
  rows.forEach(([label = "", value = ""], index) => {
    if (value === "") refuse(`"${label}" has no value yet — fill it in or remove the row.`);
    if (label === "") refuse("One row has a value but no field title.");
    const id = `c${index}`;
    part.columns.push({ id, label });
    part.values[id] = value;
  });
  await actions.upsertAccessory(
    ctx.factoryId,
    machine,
    ctx.editId ? { ...part, id: ctx.editId } : part,
  );
  return ctx.editId ? "Part updated." : "Part saved.";
}

const SUBMITS: Record<FormKind, (values: FormValues, ctx: FormContext) => Promise<string>> = {
  addWorker,
  bulkWorker: bulkWorkers,
  addAlert,
  bulkAlerts,
  addPart,
};

/** The success text, or a refusal whose message is the check's or the cloud's sentence. */
export function submitForm(kind: FormKind, values: FormValues, ctx: FormContext): Promise<string> {
  return SUBMITS[kind](values, ctx);
}
