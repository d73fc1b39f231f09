// The five data-entry forms of the workspace modal: their shapes, their seeds and the reading of
// the texts typed into them.

import { DEMO_WORKER_ID, MAX_WORKER_ID, MIN_WORKER_ID } from "../../fleet/roster";

export const FORM_KINDS = ["addWorker", "bulkWorker", "addAlert", "bulkAlerts", "addPart"] as const;
export type FormKind = (typeof FORM_KINDS)[number];

export function isFormKind(kind: string): kind is FormKind {
  return (FORM_KINDS as readonly string[]).includes(kind);
}

/** A text box, or a type menu when `menu` is set. */
export interface InputShape {
  caption: string;
  placeholder: string;
  mono: boolean;
  menu: boolean;
}

/** A table column; `width` is a CSS size, empty when the column fills the rest. */
export interface ColumnShape extends InputShape {
  width: string;
}

export interface FormShape {
  fields: readonly InputShape[];
  columns: readonly ColumnShape[];
  rows: number;
  /** Placeholders per row instead of per column (the part form's title and value pairs). */
  rowPlaceholders: readonly (readonly string[])[];
  width: string;
  icon: string;
  sub: string;
  title: string;
  main: string;
  /** The title and main button of a form that edits a stored record. */
  edit: { title: string; main: string } | null;
  note: string;
  counterTile: "" | "one" | "bulk";
  check: string;
}

const input = (caption: string, placeholder: string, mono = false, menu = false): InputShape => ({
  caption,
  placeholder,
  mono,
  menu,
});

const column = (
  caption: string,
  placeholder: string,
  width: string,
  mono = false,
  menu = false,
): ColumnShape => ({ ...input(caption, placeholder, mono, menu), width });

const NO_SHAPE = {
  fields: [],
  columns: [],
  rows: 0,
  rowPlaceholders: [],
  edit: null,
  counterTile: "",
  check: "",
} as const;

export const TYPE_PLACEHOLDER = "Choose type";

export const FORM_SHAPES: Readonly<Record<FormKind, FormShape>> = {
  addWorker: {
    ...NO_SHAPE,
    fields: [
      input("WORKER ID", "e.g. 42", true),
      input("FULL NAME", "Worker full name"),
      input("PHONE (OPTIONAL)", "Phone number", true),
    ],
    width: "480px",
    icon: "person_add",
    sub: "WORKERS",
    title: "Add worker",
    main: "Save worker",
    note: `Numeric code entered on the machine panel (${MIN_WORKER_ID}–${MAX_WORKER_ID}; ${DEMO_WORKER_ID} is the built-in demo code)`,
  },
  bulkWorker: {
    ...NO_SHAPE,
    columns: [
      column("ID", "", "84px", true),
      column("Name", "", ""),
      column("Phone", "", "150px", true),
    ],
    rows: 5,
    width: "760px",
    icon: "group_add",
    sub: "WORKERS",
    title: "Bulk add workers",
    main: "Create workers",
    note: "ID, name, and optional phone. Conflicts show live as you type.",
  },
  addAlert: {
    ...NO_SHAPE,
    fields: [
      input("NAME", "e.g. Needle Change"),
      input("TYPE", TYPE_PLACEHOLDER, false, true),
      input("THRESHOLD", "Number", true),
    ],
    width: "500px",
    icon: "add_alert",
    sub: "MAINTENANCE",
    title: "Maintenance alert",
    main: "Save alert",
    edit: { title: "Edit maintenance alert", main: "Update alert" },
    note: "Add-on example: total is 10,000 and you enter 500 → fires at 10,500. Absolute example: enter 50,000 → fires when the counter reaches 50,000.",
    counterTile: "one",
    check: "Also send a phone notification when this becomes due",
  },
  bulkAlerts: {
    ...NO_SHAPE,
    columns: [
      column("Name", "e.g. Needle Change", ""),
      column("Type", TYPE_PLACEHOLDER, "160px", false, true),
      column("Threshold", "Number", "110px", true),
    ],
    rows: 3,
    width: "740px",
    icon: "playlist_add",
    sub: "MAINTENANCE",
    title: "Bulk add alerts",
    main: "Create alerts",
    note: "Threshold uses the Total Counter. Add-on = more counts from now. Absolute = fire when the counter hits that number.",
    counterTile: "bulk",
  },
  addPart: {
    ...NO_SHAPE,
    fields: [input("ACCESSORY/PART NAME", "e.g. Spare needles")],
    columns: [column("", "", ""), column("", "", "")],
    rows: 3,
    rowPlaceholders: [
      ["e.g. Bought from", "e.g. Local shop"],
      ["e.g. Bought on", "e.g. 12 Jul 2026"],
      ["e.g. Warranty", "e.g. 1 year"],
    ],
    width: "620px",
    icon: "inventory_2",
    sub: "MAINTENANCE",
    title: "Add part",
    main: "Save part",
    edit: { title: "Edit part", main: "Update part" },
    note: "Name the part, then fill every field row — both the title and its value. Rows are yours; add as many as you need.",
  },
};

/** Rows added past the part form's examples keep the last example pair. */
export function cellPlaceholder(kind: FormKind, row: number, col: number): string {
  const shape = FORM_SHAPES[kind];
  const examples = shape.rowPlaceholders;
  if (examples.length === 0) return shape.columns[col]?.placeholder ?? "";
  return examples[Math.min(row, examples.length - 1)]?.[col] ?? "";
}

/** What a form opens with: the edited record's texts, or empty texts in the kind's shape. */
export interface FormSeed {
  fields: string[];
  grid: string[][];
  checked: boolean;
}

export function emptySeed(kind: FormKind): FormSeed {
  const shape = FORM_SHAPES[kind];
  return {
    fields: shape.fields.map(() => ""),
    grid: Array.from({ length: shape.rows }, () => shape.columns.map(() => "")),
    checked: kind === "addAlert",
  };
}

export function seedSignature(kind: FormKind, seed: FormSeed): string {
  return JSON.stringify([kind, seed.fields, seed.grid, seed.checked]);
}

export type ReminderMode = "absolute" | "addon";

export interface ReminderType {
  label: string;
  mode: ReminderMode;
  explain: string;
}

export const REMINDER_TYPES: readonly ReminderType[] = [
  {
    label: "Absolute",
    mode: "absolute",
    explain:
      "Fires when the total counter reaches the number you enter. Enter 50,000 and it fires at 50,000.",
  },
  {
    label: "Add-on",
    mode: "addon",
    explain:
      "Fires after that many more counts from now. Total is 10,000, you enter 500, so it fires at 10,500.",
  },
];

const ADD_ON = /add[ -]?on/i;

export function parseReminderMode(text: string): ReminderMode | null {
  if (text.toLowerCase().includes("absolute")) return "absolute";
  return ADD_ON.test(text) ? "addon" : null;
}

export function reminderTypeLabel(mode: ReminderMode): string {
  return mode === "absolute" ? "Absolute" : "Add-on";
}

/** A threshold as typed: thousands commas, blanks and units are dropped; none when nothing is left. */
export function readThreshold(text: string): number | null {
  const cleaned = text.replace(/[^0-9.-]/g, "");
  if (cleaned === "") return null;
  const value = Number(cleaned);
  return Number.isFinite(value) ? value : null;
}

/** The parts of a stored reminder an edit form opens with. */
export interface ReminderSeedRecord {
  name: string;
  mode: ReminderMode;
  threshold: number | null;
  pushEnabled: boolean;
}

export function reminderSeed(alert: ReminderSeedRecord): FormSeed {
  return {
    fields: [
      alert.name,
      reminderTypeLabel(alert.mode),
      alert.threshold === null ? "" : String(alert.threshold),
    ],
    grid: [],
    checked: alert.pushEnabled,
  };
}

/** A stored part's columns and values; `title` is the part's shown title. */
export interface PartSeedRecord {
  columns: readonly { id: string; label: string }[];
  values: Readonly<Record<string, string>>;
}

export function partSeed(title: string, part: PartSeedRecord): FormSeed {
  const grid = part.columns.map((col) => [col.label, part.values[col.id] ?? ""]);
  return { fields: [title], grid, checked: false };
}
