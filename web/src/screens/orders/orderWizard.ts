// The order wizard's state and rules: a new order in three steps, an order's details and weighed
// roll edited, more machines put on an order. Nothing is saved until the last step.
import { isValidDay } from "../../workspace/pickers/dayText";
import type { MachineAssignment, OrderDraftBody, SampleBody } from "./ordersClient";
import type { OrderField, OrderRecord, OrderUnit } from "./orderRecords";
import {
  MAX_SAMPLE_REV,
  NOUGHT_WEIGHT,
  parseWeightInput,
  readNumberText,
  sampleProblems,
  weightToGrams,
} from "./orderWeights";

export const MAX_WIZARD_ROWS = 20;
export const MAX_WIZARD_MACHINES = 50;
export const MIN_PLANNED_RPM = 1;
export const MAX_PLANNED_RPM = 99.9;
export const WIZARD_STEPS = ["The order", "The weighed roll", "The machines"] as const;
const NEW_ORDER_ROWS = ["Customer Name", "Order Number", "Fabric", "Colour"];
const CUSTOMER_EXAMPLE = "Arora Textiles";
const ROW_EXAMPLES: Readonly<Record<string, string>> = {
  "customer name": CUSTOMER_EXAMPLE,
  buyer: CUSTOMER_EXAMPLE,
  "order number": "PO-2417",
  fabric: "Single jersey 30s",
  colour: "Navy",
  color: "Navy",
};

/** An example of what goes beside a row's title; a title of the user's own gets the customer example. */
export function rowValuePlaceholder(label: string): string {
  return ROW_EXAMPLES[label.trim().toLowerCase()] ?? CUSTOMER_EXAMPLE;
}

export type WizardStep = 0 | 1 | 2;
export type CountingMode = "next_roll" | "now";

export interface WizardMachine {
  gateway_uid: string;
  slave_uid: string;
  plannedRpmText: string;
}

export interface OrderWizardState {
  step: WizardStep;
  name: string;
  fields: OrderField[];
  unit: OrderUnit;
  targetText: string;
  /** Kilograms. */
  sampleWeightText: string;
  sampleRevText: string;
  /** "YYYY-MM-DD" or "". */
  dueDate: string;
  notes: string;
  machines: WizardMachine[];
  mode: CountingMode;
  query: string;
  attachTo: string | null;
  attachName: string;
  editOrderId: string | null;
}

export const PLANNED_RPM_PROBLEM =
  "A planned speed has to be between 1 and 99.9 RPM. Leave it empty if you do not want one.";

export function emptyOrderWizard(): OrderWizardState {
  return {
    step: 0,
    name: "",
    fields: NEW_ORDER_ROWS.map((label) => ({ label, value: "" })),
    unit: "kg",
    targetText: "",
    sampleWeightText: "",
    sampleRevText: "",
    dueDate: "",
    notes: "",
    machines: [],
    mode: "next_roll",
    query: "",
    attachTo: null,
    attachName: "",
    editOrderId: null,
  };
}

export function orderWizardForAttach(orderId: string, orderName: string): OrderWizardState {
  return { ...emptyOrderWizard(), step: 2, attachTo: orderId, attachName: orderName };
}

/** Grams written in a unit with up to six decimals, trailing zeros dropped. */
export function gramsAsText(grams: number | null, unit: OrderUnit): string {
  if (grams === null || !(grams > 0)) return "";
  const amount = grams / (unit === "ton" ? 1_000_000 : 1000);
  const written = amount.toFixed(6).replace(/\.?0+$/, "");
  return written === "" ? "0" : written;
}

export function orderWizardForEdit(order: OrderRecord, step: 0 | 1): OrderWizardState {
  return {
    ...emptyOrderWizard(),
    step,
    name: order.name,
    fields:
      order.fields.length > 0 ? order.fields.map((f) => ({ ...f })) : [{ label: "", value: "" }],
    unit: order.unit,
    targetText: gramsAsText(order.target_g, order.unit),
    sampleWeightText: gramsAsText(order.sample_g, "kg"),
    sampleRevText: order.sample_rev !== null ? String(order.sample_rev) : "",
    dueDate: order.due_date ?? "",
    notes: order.notes,
    editOrderId: order.id,
  };
}

export function addRow(w: OrderWizardState): OrderWizardState {
  if (w.fields.length >= MAX_WIZARD_ROWS) return w;
  return { ...w, fields: [...w.fields, { label: "", value: "" }] };
}

export function removeRow(w: OrderWizardState, index: number): OrderWizardState {
  if (w.fields.length <= 1 || index < 0 || index >= w.fields.length) return w;
  return { ...w, fields: w.fields.filter((_, i) => i !== index) };
}

export function changeRow(
  w: OrderWizardState,
  index: number,
  change: Partial<OrderField>,
): OrderWizardState {
  if (index < 0 || index >= w.fields.length) return w;
  return { ...w, fields: w.fields.map((row, i) => (i === index ? { ...row, ...change } : row)) };
}

export function switchUnit(w: OrderWizardState, unit: OrderUnit): OrderWizardState {
  if (unit === w.unit) return w;
  const typed = parseWeightInput(w.targetText, w.unit).value;
  if (typed === null) return { ...w, unit };
  const grams = Math.round(typed * (w.unit === "ton" ? 1_000_000 : 1000));
  return { ...w, unit, targetText: gramsAsText(grams, unit) };
}

/** Chooses a machine, or takes it back when already chosen; a 51st is not taken. */
export function toggleMachine(
  w: OrderWizardState,
  machine: { gateway_uid: string; slave_uid: string },
  bestRpmText: string,
): OrderWizardState {
  if (w.machines.some((m) => m.slave_uid === machine.slave_uid))
    return { ...w, machines: w.machines.filter((m) => m.slave_uid !== machine.slave_uid) };
  if (w.machines.length >= MAX_WIZARD_MACHINES) return w;
  return { ...w, machines: [...w.machines, { ...machine, plannedRpmText: bestRpmText }] };
}

export function setPlannedRpmText(
  w: OrderWizardState,
  slaveUid: string,
  text: string,
): OrderWizardState {
  return {
    ...w,
    machines: w.machines.map((m) =>
      m.slave_uid === slaveUid ? { ...m, plannedRpmText: text } : m,
    ),
  };
}

/** A speed rounded to one decimal, from 1 to 99.9; null when empty or out of range. */
export function parsePlannedRpm(text: string): number | null {
  const value = readNumberText(text, true);
  if (value === null) return null;
  const rpm = Math.round(value * 10) / 10;
  return rpm >= MIN_PLANNED_RPM && rpm <= MAX_PLANNED_RPM ? rpm : null;
}

const rpmTextFails = (m: WizardMachine) =>
  m.plannedRpmText.trim() !== "" && parsePlannedRpm(m.plannedRpmText) === null;

/** The weighed roll as typed: grams (not rounded) and revolutions (rounded), null when unreadable. */
function typedSample(w: OrderWizardState) {
  const weight = parseWeightInput(w.sampleWeightText, "kg");
  const rev = readNumberText(w.sampleRevText, true);
  return {
    weight,
    grams: weight.value === null ? null : weight.value * 1000,
    rev: rev === null ? null : Math.round(rev),
  };
}

/** The weighed roll as sent: whole grams and revolutions, 0 when unreadable. */
export function wizardSample(w: OrderWizardState): { sample_g: number; sample_rev: number } {
  const { grams, rev } = typedSample(w);
  return { sample_g: grams === null ? 0 : Math.round(grams), sample_rev: rev ?? 0 };
}

export function wizardTargetGrams(w: OrderWizardState): number | null {
  return weightToGrams(parseWeightInput(w.targetText, w.unit).value, w.unit);
}

const DAY_FORM = /^\d{4}-\d{2}-\d{2}$/;

export function wizardProblems(w: OrderWizardState): string[] {
  const rpmProblem = w.machines.some(rpmTextFails) ? [PLANNED_RPM_PROBLEM] : [];
  if (w.attachTo !== null)
    return w.machines.length === 0 ? ["Tick at least one machine."] : rpmProblem;
  const problems: string[] = [];
  if (w.name.trim() === "") problems.push("The order needs a name.");

  const target = parseWeightInput(w.targetText, w.unit);
  if (w.targetText.trim() === "") problems.push("Type how much fabric this order is for.");
  else if (target.problem !== null && target.problem !== NOUGHT_WEIGHT)
    problems.push(target.problem);
  else if (weightToGrams(target.value, w.unit) === null)
    problems.push("The order needs a weight above zero, and below 1,000 tonnes.");

  const sample = typedSample(w);
  const weightProblem = sample.weight.problem;
  if (weightProblem !== null && weightProblem !== NOUGHT_WEIGHT) problems.push(weightProblem);
  else if ((sample.grams === null && weightProblem === null) || sample.rev === null)
    problems.push("Weigh one roll and type what it weighed and how many revolutions it took.");
  else if (sample.rev > MAX_SAMPLE_REV)
    problems.push(`Revolutions cannot be above ${MAX_SAMPLE_REV}.`);
  // The typed grams, before rounding: the sentence must quote what the user typed.
  else problems.push(...sampleProblems({ sample_g: sample.grams ?? 0, sample_rev: sample.rev }));

  w.fields.forEach((row, i) => {
    if (row.value.trim() !== "" && row.label.trim() === "")
      problems.push(`Give row ${i + 1} a title.`);
  });

  const due = w.dueDate.trim();
  if (due !== "" && !DAY_FORM.test(due))
    problems.push("Write the due date as year-month-day, like 2026-09-30 — or leave it empty.");
  else if (due !== "" && !isValidDay(due))
    problems.push("That date does not exist. Check the day and the month, or leave it empty.");

  return [...problems, ...rpmProblem];
}

export function sampleBody(w: OrderWizardState): SampleBody {
  const { sample_g, sample_rev } = wizardSample(w);
  return { weight_value: sample_g / 1000, unit: "kg", revolutions: sample_rev };
}

export function orderDraftPayload(w: OrderWizardState): OrderDraftBody {
  const due = w.dueDate.trim();
  return {
    name: w.name.trim(),
    fields: w.fields
      .map((row) => ({ label: row.label.trim(), value: row.value.trim() }))
      .filter((row) => row.value !== ""),
    target: { value: parseWeightInput(w.targetText, w.unit).value ?? 0, unit: w.unit },
    sample: sampleBody(w),
    due_date: due === "" ? null : due,
    notes: w.notes.trim(),
  };
}

export function wizardMachinesPayload(w: OrderWizardState): { machines: MachineAssignment[] } {
  return {
    machines: w.machines.map((m) => ({
      gateway_uid: m.gateway_uid,
      slave_uid: m.slave_uid,
      mode: w.mode,
      planned_rpm: m.plannedRpmText.trim() === "" ? null : parsePlannedRpm(m.plannedRpmText),
      sample: null,
    })),
  };
}

/** The last step the wizard can reach: the weighed roll when editing, else the machines. */
export const lastStep = (w: OrderWizardState): WizardStep => (w.editOrderId !== null ? 1 : 2);
