// The wizard's part of the Orders view model (`wiz`): every text, state and control it draws.
import type { LiveMachine } from "../../fleet/liveMachine";
import { machineDisplayName } from "../../fleet/machineIdentity";
import type { OrderAssignment } from "../../production/orderAssignments";
import {
  addRow,
  changeRow,
  lastStep,
  MAX_WIZARD_MACHINES,
  MAX_WIZARD_ROWS,
  removeRow,
  rowValuePlaceholder,
  setPlannedRpmText,
  switchUnit,
  toggleMachine,
  WIZARD_STEPS,
  wizardProblems,
  wizardSample,
  wizardTargetGrams,
  type CountingMode,
  type OrderWizardState,
  type WizardStep,
} from "./orderWizard";
import type { OrderUnit } from "./orderRecords";
import { sampleLine } from "./orderTexts";
import { formatOrderWeight } from "./orderWeights";
import type { WizardSession } from "./wizardSubmit";

export const DIMMED = 0.55;

export interface WizardViewInputs {
  session: WizardSession;
  machines: readonly LiveMachine[];
  assignments: ReadonlyMap<string, OrderAssignment>;
  bestRpmText: (nodeId: string) => string;
  /** A "YYYY-MM-DD" as the factory's date. */
  dayText: (day: string) => string;
  setWizard: (change: (w: OrderWizardState) => OrderWizardState) => void;
  submitWizard: (move: boolean) => void;
  closeWizard: () => void;
  pickDueDate: () => void;
}

export interface WizardStepView {
  n: number;
  label: string;
  done: boolean;
  current: boolean;
  go: () => void;
}

export interface WizardRowView {
  label: string;
  value: string;
  valuePlaceholder: string;
  setLabel: (text: string) => void;
  setValue: (text: string) => void;
  remove: () => void;
}

export interface PickerRowView {
  key: string;
  name: string;
  nodeId: string;
  note: string;
  noteIcon: string;
  noteInk: string;
  ticked: boolean;
  canPick: boolean;
  toggle: () => void;
  rpmText: string;
  setRpm: (text: string) => void;
}

export interface ChoiceView<K> {
  key: K;
  label: string;
  icon: string;
  pressed: boolean;
  choose: () => void;
}

export interface WizardView {
  show: true;
  title: string;
  sub: string;
  showSteps: boolean;
  steps: WizardStepView[];
  isDetails: boolean;
  isSample: boolean;
  isMachines: boolean;
  canBack: boolean;
  canNext: boolean;
  back: () => void;
  next: () => void;
  close: () => void;
  name: string;
  setName: (text: string) => void;
  rows: WizardRowView[];
  canRemoveRow: boolean;
  canAddRow: boolean;
  addRow: () => void;
  units: ChoiceView<OrderUnit>[];
  targetText: string;
  setTarget: (text: string) => void;
  targetNote: string;
  dueText: string;
  hasDue: boolean;
  pickDueDate: () => void;
  clearDue: () => void;
  notes: string;
  setNotes: (text: string) => void;
  sampleWeightText: string;
  setSampleWeight: (text: string) => void;
  sampleRevText: string;
  setSampleRev: (text: string) => void;
  samplePreview: string;
  query: string;
  setQuery: (text: string) => void;
  pickedCount: string;
  picker: PickerRowView[];
  pickerEmpty: string;
  modes: ChoiceView<CountingMode>[];
  modeNote: string;
  problems: string[];
  hasProblems: boolean;
  error: string;
  conflicts: string[];
  hasConflicts: boolean;
  conflictNote: string;
  moveLabel: string;
  moveIcon: string;
  moveSpin: boolean;
  move: () => void;
  submitLabel: string;
  submitIcon: string;
  submitSpin: boolean;
  canSubmit: boolean;
  submitOpacity: number;
  submit: () => void;
}

const MODE_NOTES: Record<CountingMode, string> = {
  next_roll:
    "Waits for the roll on the machine to finish, then counts every roll after it. This is the safe one.",
  now: "Counts the roll already on the machine from this moment. Part of that roll was knitted for something else.",
};

function pickerRows(
  w: OrderWizardState,
  input: WizardViewInputs,
  edit: (change: (w: OrderWizardState) => OrderWizardState) => void,
): PickerRowView[] {
  const query = w.query.trim().toLowerCase();
  const chosen = new Map(w.machines.map((m) => [m.slave_uid, m]));
  const rows: PickerRowView[] = [];
  for (const machine of input.machines) {
    const name = machineDisplayName(machine);
    const { nodeId, gatewayUid } = machine;
    if (
      query !== "" &&
      !name.toLowerCase().includes(query) &&
      !nodeId.toLowerCase().includes(query)
    )
      continue;
    const assignment = input.assignments.get(nodeId);
    const here = w.attachTo !== null && assignment?.orderId === w.attachTo;
    const picked = chosen.get(nodeId);
    const full = !picked && w.machines.length >= MAX_WIZARD_MACHINES;
    rows.push({
      key: `${gatewayUid}_${nodeId}`,
      name,
      nodeId,
      note: here ? "already on this order" : assignment ? `on ${assignment.name}` : "",
      noteIcon: here ? "check_circle" : assignment ? "warning" : "",
      noteInk: here ? "var(--ink3)" : "var(--off)",
      ticked: picked !== undefined,
      canPick: !here && !full,
      toggle: () => {
        if (!here)
          edit((s) =>
            toggleMachine(
              s,
              { gateway_uid: gatewayUid, slave_uid: nodeId },
              input.bestRpmText(nodeId),
            ),
          );
      },
      rpmText: picked?.plannedRpmText ?? "",
      setRpm: (text) => edit((s) => setPlannedRpmText(s, nodeId, text)),
    });
  }
  return rows;
}

export function buildWizardView(input: WizardViewInputs): WizardView | null {
  const { session } = input;
  const w = session.wizard;
  if (!w) return null;
  const { busy } = session;
  const edit = (change: (s: OrderWizardState) => OrderWizardState) => {
    if (!busy) input.setWizard(change);
  };
  const set = (change: Partial<OrderWizardState>) => edit((s) => ({ ...s, ...change }));
  const adding = w.attachTo !== null;
  const editing = w.editOrderId !== null;
  const last = lastStep(w);
  const goTo = (step: WizardStep) => set({ step });
  const labels = editing ? WIZARD_STEPS.slice(0, 2) : WIZARD_STEPS;
  const problems = wizardProblems(w);
  const conflicts = session.conflicts.map((c) => {
    const machine = input.machines.find((m) => m.nodeId === c.slave_uid);
    const name = machine ? machineDisplayName(machine) : c.slave_uid;
    return `${name} is already counting for ${c.order_name || "another order"}`;
  });
  const targetGrams = wizardTargetGrams(w);
  const sample = wizardSample(w);
  const canSubmit = problems.length === 0 && !busy && conflicts.length === 0;
  const picker = w.step === 2 ? pickerRows(w, input, edit) : [];
  const picked = w.machines.length;
  return {
    show: true,
    title: adding ? "Add machines" : editing ? "Edit order" : "A new order",
    sub: adding
      ? w.attachName
      : editing
        ? "Changes save when you finish — the machines on this order are unaffected."
        : "Three steps. Nothing is saved until the last one.",
    showSteps: !adding,
    steps: adding
      ? []
      : labels.map((label, i) => ({
          n: i + 1,
          label,
          done: i < w.step,
          current: i === w.step,
          go: () => goTo(i as WizardStep),
        })),
    isDetails: w.step === 0,
    isSample: w.step === 1,
    isMachines: w.step === 2 && !editing,
    canBack: !adding && w.step > 0,
    canNext: !adding && w.step < last,
    back: () => {
      if (!adding && w.step > 0) goTo((w.step - 1) as WizardStep);
    },
    next: () => {
      if (!adding && w.step < last) goTo((w.step + 1) as WizardStep);
    },
    close: () => {
      if (!busy) input.closeWizard();
    },
    name: w.name,
    setName: (name) => set({ name }),
    rows: w.fields.map((row, i) => ({
      label: row.label,
      value: row.value,
      valuePlaceholder: rowValuePlaceholder(row.label),
      setLabel: (label) => edit((s) => changeRow(s, i, { label })),
      setValue: (value) => edit((s) => changeRow(s, i, { value })),
      remove: () => edit((s) => removeRow(s, i)),
    })),
    canRemoveRow: w.fields.length > 1,
    canAddRow: w.fields.length < MAX_WIZARD_ROWS,
    addRow: () => edit(addRow),
    units: (["kg", "ton"] as const).map((unit) => ({
      key: unit,
      label: unit === "kg" ? "kg" : "tonnes",
      icon: "",
      pressed: w.unit === unit,
      choose: () => edit((s) => switchUnit(s, unit)),
    })),
    targetText: w.targetText,
    setTarget: (targetText) => set({ targetText }),
    targetNote: targetGrams !== null ? `that is ${formatOrderWeight(targetGrams, w.unit)}` : "",
    dueText: w.dueDate !== "" ? input.dayText(w.dueDate) : "Any time",
    hasDue: w.dueDate !== "",
    pickDueDate: () => {
      if (!busy) input.pickDueDate();
    },
    clearDue: () => set({ dueDate: "" }),
    notes: w.notes,
    setNotes: (notes) => set({ notes }),
    sampleWeightText: w.sampleWeightText,
    setSampleWeight: (sampleWeightText) => set({ sampleWeightText }),
    sampleRevText: w.sampleRevText,
    setSampleRev: (sampleRevText) => set({ sampleRevText }),
    samplePreview:
      targetGrams !== null && sample.sample_g > 0 && sample.sample_rev > 0
        ? (sampleLine(sample, targetGrams) ?? "")
        : "",
    query: w.query,
    setQuery: (query) => set({ query }),
    pickedCount: `${picked} machine${picked === 1 ? "" : "s"} chosen`,
    picker,
    pickerEmpty:
      picker.length === 0 && w.query.trim() !== "" ? `No machine called “${w.query.trim()}”` : "",
    modes: (["next_roll", "now"] as const).map((mode) => ({
      key: mode,
      label: mode === "next_roll" ? "From the next roll" : "Straight away",
      icon: mode === "next_roll" ? "hourglass_top" : "bolt",
      pressed: w.mode === mode,
      choose: () => set({ mode }),
    })),
    modeNote: MODE_NOTES[w.mode],
    problems,
    hasProblems: problems.length > 0,
    error: session.error ?? "",
    conflicts,
    hasConflicts: conflicts.length > 0,
    conflictNote:
      "Moving a machine stops it counting for the other order straight away. Nothing it has already made is lost.",
    moveLabel: busy ? "Moving…" : "Move them to this order",
    moveIcon: busy ? "progress_activity" : "swap_horiz",
    moveSpin: busy,
    move: () => input.submitWizard(true),
    submitLabel: busy
      ? "Saving…"
      : adding
        ? "Put them on this order"
        : editing
          ? "Save changes"
          : "Make this order",
    submitIcon: busy ? "progress_activity" : "check",
    submitSpin: busy,
    canSubmit,
    submitOpacity: canSubmit ? 1 : DIMMED,
    submit: () => {
      if (canSubmit) input.submitWizard(false);
    },
  };
}
