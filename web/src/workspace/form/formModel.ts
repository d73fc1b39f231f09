// A form's part of the workspace modal: every text, control and line the form body draws, from
// the engine's state alone.
import { alertTargetTotal } from "../../production/productionFigures";
import { formatGroupedNumber, MISSING } from "../../runtime/format";
import type { ModalModel } from "../dialog/modalModel";
import {
  cellPlaceholder,
  FORM_SHAPES,
  parseReminderMode,
  readThreshold,
  REMINDER_TYPES,
  reminderTypeLabel,
  type FormKind,
  type InputShape,
} from "./formKinds";
import type { FormContext } from "./formSubmit";
import type { FormEngine, FormState } from "./useFormState";
import type { FormControl, FormRowView, FormTypeMenu, FormView } from "./formView";

export interface FormModelInput {
  kind: FormKind;
  context: FormContext;
  /** The focused machine's display name, for the bulk counter tile. */
  machineName: string;
}

const MONO = "var(--font-mono)";
const UI = "var(--font-ui)";
const MISSING_RING = "0 0 0 1.5px var(--off)";
const CHOSEN_TINT = "color-mix(in srgb, var(--cy) 10%, transparent)";
const SPIN = "zuvoUpSpin 1.1s linear infinite";

export const FIELD_TYPE_HINT = "Choose Absolute or Add-on before you save.";
export const ROW_TYPE_HINT = "Choose Absolute or Add-on for this reminder.";

/** The frame of the kind's modal; the form model completes it. */
export function formFrame(kind: FormKind, editing: boolean): Partial<ModalModel> {
  const shape = FORM_SHAPES[kind];
  const edit = editing ? shape.edit : null;
  return {
    kind: "form",
    isForm: true,
    icon: shape.icon,
    width: shape.width,
    sub: shape.sub,
    title: edit?.title ?? shape.title,
    primary: edit?.main ?? shape.main,
  };
}

function typeMenu(
  engine: FormEngine,
  id: string,
  shape: InputShape,
  text: string,
  write: (text: string) => void,
  missingHint: string,
): FormTypeMenu {
  const { state } = engine;
  const mode = parseReminderMode(text);
  const open = state.menu === id;
  const missing = state.attempted && mode === null && missingHint !== "";
  return {
    type: "menu",
    label: shape.caption,
    id,
    text: mode === null ? shape.placeholder : reminderTypeLabel(mode),
    ink: mode === null ? "var(--ink3)" : "var(--ink)",
    open,
    chevronTransform: open ? "rotate(180deg)" : "none",
    toggle: () => engine.toggleMenu(id),
    options: REMINDER_TYPES.map((option) => {
      const chosen = option.mode === mode;
      return {
        label: option.label,
        explain: option.explain,
        chosen,
        background: chosen ? CHOSEN_TINT : "transparent",
        icon: chosen ? "check" : "",
        pick: () => write(option.label),
      };
    }),
    ring: missing ? MISSING_RING : "",
    hint: missing && !open ? missingHint : "",
  };
}

function control(
  engine: FormEngine,
  id: string,
  shape: InputShape,
  placeholder: string,
  value: string,
  write: (text: string) => void,
  missingHint: string,
): FormControl {
  if (shape.menu) return typeMenu(engine, id, shape, value, write, missingHint);
  return {
    type: "text",
    label: shape.caption,
    value,
    placeholder,
    fontFamily: shape.mono ? MONO : UI,
    onChange: write,
  };
}

function workerConflict(state: FormState, row: number, input: FormModelInput): string {
  const id = (state.grid[row]?.[0] ?? "").trim();
  if (!/^\d+$/.test(id)) return "";
  const number = Number(id);
  const taken =
    input.context.actions.workers?.isWorkerIdTaken(number) === true ||
    state.grid
      .slice(0, row)
      .some((cells) => /^\d+$/.test((cells[0] ?? "").trim()) && Number(cells[0]) === number);
  return taken ? `Worker ID ${id} is already in use.` : "";
}

function rowViews(engine: FormEngine, input: FormModelInput): FormRowView[] {
  const { kind } = input;
  const { state } = engine;
  const shape = FORM_SHAPES[kind];
  return state.grid.map((cells, row) => {
    const named = (cells[0] ?? "").trim() !== "";
    const views = shape.columns.map((column, col) => ({
      key: `${row}:${col}`,
      width: column.width,
      control: control(
        engine,
        `g${row}:${col}`,
        column,
        cellPlaceholder(kind, row, col),
        cells[col] ?? "",
        (text) => engine.setCell(row, col, text),
        named ? ROW_TYPE_HINT : "",
      ),
    }));
    const hint = views
      .map((view) => (view.control.type === "menu" ? view.control.hint : ""))
      .join("");
    return {
      key: String(row),
      cells: views,
      canRemove: state.grid.length > 1,
      remove: () => engine.removeRow(row),
      note: kind === "bulkWorker" ? workerConflict(state, row, input) : hint,
    };
  });
}

/** The one-alert form's line before there is a result: when the reminder will fire. */
export function reminderGuide(state: FormState, totalCounter: number | null): string {
  const mode = parseReminderMode(state.fields[1] ?? "");
  if (mode === null) return "Choose Absolute or Add-on to see when this will fire.";
  if (mode === "addon" && totalCounter === null)
    return "Pick a machine to see the counter reading this will fire at.";
  const fireAt = alertTargetTotal(mode, totalCounter, readThreshold(state.fields[2] ?? ""));
  if (fireAt === null) return "Enter a threshold to see when it will fire.";
  return `Will fire when the Total Counter reaches ${formatGroupedNumber(fireAt)}.`;
}

function counterTile(input: FormModelInput): FormView["counterTile"] {
  const kind = FORM_SHAPES[input.kind].counterTile;
  if (kind === "") return null;
  const total = input.context.totalCounter;
  return {
    label:
      kind === "one"
        ? "LIVE TOTAL COUNTER RIGHT NOW"
        : `LIVE TOTAL COUNTER · ${input.machineName || MISSING}`,
    value: total === null ? MISSING : formatGroupedNumber(total),
  };
}

function resultLine(state: FormState): Partial<ModalModel> {
  if (state.error !== "") {
    return {
      hasResult: true,
      hasGuide: false,
      note: state.error,
      noteInk: "var(--off)",
      resultRole: "alert",
      resultIcon: "error",
      // A new animation name restarts it, so a repeated failure nudges again.
      resultAnim: `${state.failures % 2 === 1 ? "zuvoNudgeA" : "zuvoNudgeB"} .36s ease-out`,
    };
  }
  if (state.ok !== "") {
    return {
      hasResult: true,
      hasGuide: false,
      note: state.ok,
      noteInk: "var(--run)",
      resultRole: "status",
      resultIcon: "check_circle",
      resultAnim: "zuvoFadeUp .2s ease-out",
    };
  }
  return {
    hasResult: false,
    hasGuide: true,
    note: "",
    resultRole: "status",
    resultIcon: "",
    resultAnim: "none",
  };
}

function mainButton(state: FormState, main: string): Partial<ModalModel> {
  if (state.busy) {
    return {
      primaryLabel: "Saving…",
      primaryIcon: "progress_activity",
      primarySpin: SPIN,
      primaryOpacity: 0.6,
      primaryBusy: true,
    };
  }
  const done = state.ok !== "";
  return {
    primaryLabel: done ? "Saved" : main,
    primaryIcon: done ? "check" : "",
    primarySpin: "none",
    primaryOpacity: 1,
    primaryBusy: false,
  };
}

/** Completes the kind's modal with the form's fields, rows, lines and main button. */
export function buildFormModel(
  model: ModalModel,
  engine: FormEngine,
  input: FormModelInput,
): ModalModel {
  const { state } = engine;
  const { kind, context } = input;
  const shape = FORM_SHAPES[kind];
  const fields = shape.fields.map((field, index) => ({
    key: String(index),
    caption: field.caption,
    control: control(
      engine,
      `f${index}`,
      field,
      field.placeholder,
      state.fields[index] ?? "",
      (text) => engine.setField(index, text),
      FIELD_TYPE_HINT,
    ),
  }));
  const rows = shape.columns.length > 0 ? rowViews(engine, input) : [];
  const form: FormView = {
    counterTile: counterTile(input),
    columns: shape.columns.some((column) => column.caption !== "")
      ? shape.columns.map(({ caption, width }) => ({ caption, width }))
      : [],
    fields,
    rows,
    check:
      shape.check === ""
        ? null
        : { label: shape.check, checked: state.checked, toggle: engine.toggleCheck },
    guideTitle: kind === "addAlert" ? shape.note : "",
    addRow: engine.addRow,
  };
  return {
    ...model,
    ...resultLine(state),
    ...mainButton(state, model.primary),
    formNote: kind === "addAlert" ? reminderGuide(state, context.totalCounter) : shape.note,
    fields,
    gridRows: rows,
    hasRows: rows.length > 0,
    counter: context.totalCounter,
    check: shape.check,
    submit: () => engine.submit(kind, context),
    form,
  };
}
