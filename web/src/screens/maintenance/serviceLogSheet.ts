// The service log as an editable sheet: its compact form (what is saved and compared), new ids,
// the structural edits with their undo entries, and what a save would delete.
import {
  defaultLogColumns,
  type ServiceLog,
  type SheetColumn,
  type SheetRow,
} from "./maintenanceRecords";

export const UNDO_DEPTH = 50;

export interface Sheet {
  columns: SheetColumn[];
  rows: SheetRow[];
}

export type UndoEntry =
  | { kind: "rowAdded"; id: string }
  | { kind: "rowDeleted"; index: number; row: SheetRow }
  | { kind: "columnAdded"; id: string }
  | { kind: "columnDeleted"; index: number; column: SheetColumn; values: Record<string, string> };

/** The sheet shown for a stored log; a log without columns starts from the three untitled ones. */
export function sheetOf(stored: ServiceLog | null): Sheet {
  if (!stored || stored.columns.length === 0) return { columns: defaultLogColumns(), rows: [] };
  return { columns: stored.columns, rows: stored.rows };
}

export function compactServiceLog(sheet: Sheet): Sheet {
  const columns = sheet.columns.map((column) => ({ id: column.id, label: column.label.trim() }));
  const rows = sheet.rows.flatMap((row) => {
    const values: Record<string, string> = {};
    for (const column of columns) values[column.id] = (row.values[column.id] ?? "").trim();
    return Object.values(values).some((value) => value !== "") ? [{ id: row.id, values }] : [];
  });
  return { columns, rows };
}

export function sameCompactSheet(a: Sheet, b: Sheet): boolean {
  return JSON.stringify(compactServiceLog(a)) === JSON.stringify(compactServiceLog(b));
}

export function newSheetId(
  kind: "row" | "column",
  taken: ReadonlySet<string>,
  nowMs: number,
): string {
  const stem = `${kind.slice(0, 3)}_${nowMs.toString(36)}`;
  let id = stem;
  for (let suffix = 2; taken.has(id); suffix += 1) id = `${stem}_${suffix}`;
  return id;
}

export function sheetIds(sheet: Sheet): Set<string> {
  return new Set([...sheet.columns.map((column) => column.id), ...sheet.rows.map((row) => row.id)]);
}

const clampIndex = (index: number | undefined, length: number) =>
  index === undefined ? length : Math.max(0, Math.min(length, Math.trunc(index)));

function withInserted<T>(list: readonly T[], index: number, item: T): T[] {
  return [...list.slice(0, index), item, ...list.slice(index)];
}

/** The sheet with one cell changed, or the same sheet when the text is already there. */
export function setCell(sheet: Sheet, rowIndex: number, columnId: string, text: string): Sheet {
  const row = sheet.rows[rowIndex];
  if (!row || (row.values[columnId] ?? "") === text) return sheet;
  const rows = [...sheet.rows];
  rows[rowIndex] = { id: row.id, values: { ...row.values, [columnId]: text } };
  return { ...sheet, rows };
}

export function setLabel(sheet: Sheet, columnIndex: number, text: string): Sheet {
  const column = sheet.columns[columnIndex];
  if (!column || column.label === text) return sheet;
  const columns = [...sheet.columns];
  columns[columnIndex] = { id: column.id, label: text };
  return { ...sheet, columns };
}

export interface SheetEdit {
  sheet: Sheet;
  entry: UndoEntry;
  index: number;
}

export function addRow(sheet: Sheet, id: string, index?: number): SheetEdit {
  const at = clampIndex(index, sheet.rows.length);
  const values = Object.fromEntries(sheet.columns.map((column) => [column.id, ""]));
  return {
    sheet: { ...sheet, rows: withInserted(sheet.rows, at, { id, values }) },
    entry: { kind: "rowAdded", id },
    index: at,
  };
}

export function deleteRow(sheet: Sheet, index: number): SheetEdit | null {
  const row = sheet.rows[index];
  if (!row) return null;
  return {
    sheet: { ...sheet, rows: sheet.rows.filter((_, at) => at !== index) },
    entry: { kind: "rowDeleted", index, row },
    index,
  };
}

export function addColumn(sheet: Sheet, id: string, index?: number): SheetEdit {
  const at = clampIndex(index, sheet.columns.length);
  return {
    sheet: { ...sheet, columns: withInserted(sheet.columns, at, { id, label: "" }) },
    entry: { kind: "columnAdded", id },
    index: at,
  };
}

function withoutColumn(rows: SheetRow[], columnId: string): SheetRow[] {
  return rows.map((row) => {
    const values = { ...row.values };
    delete values[columnId];
    return { id: row.id, values };
  });
}

/** Refused (none) for the only column. */
export function deleteColumn(sheet: Sheet, index: number): SheetEdit | null {
  const column = sheet.columns[index];
  if (!column || sheet.columns.length <= 1) return null;
  const values: Record<string, string> = {};
  for (const row of sheet.rows) values[row.id] = row.values[column.id] ?? "";
  return {
    sheet: {
      columns: sheet.columns.filter((_, at) => at !== index),
      rows: withoutColumn(sheet.rows, column.id),
    },
    entry: { kind: "columnDeleted", index, column, values },
    index,
  };
}

export function pushUndo(stack: readonly UndoEntry[], entry: UndoEntry): UndoEntry[] {
  return [...stack, entry].slice(-UNDO_DEPTH);
}

export function undoEntry(sheet: Sheet, entry: UndoEntry): Sheet {
  switch (entry.kind) {
    case "rowAdded":
      return { ...sheet, rows: sheet.rows.filter((row) => row.id !== entry.id) };
    case "rowDeleted":
      if (sheet.rows.some((row) => row.id === entry.row.id)) return sheet;
      return {
        ...sheet,
        rows: withInserted(sheet.rows, clampIndex(entry.index, sheet.rows.length), entry.row),
      };
    case "columnAdded":
      if (sheet.columns.length <= 1 || !sheet.columns.some((column) => column.id === entry.id))
        return sheet;
      return {
        columns: sheet.columns.filter((column) => column.id !== entry.id),
        rows: withoutColumn(sheet.rows, entry.id),
      };
    case "columnDeleted": {
      if (sheet.columns.some((column) => column.id === entry.column.id)) return sheet;
      const columnId = entry.column.id;
      return {
        columns: withInserted(
          sheet.columns,
          clampIndex(entry.index, sheet.columns.length),
          entry.column,
        ),
        rows: sheet.rows.map((row) =>
          row.id in entry.values
            ? { id: row.id, values: { ...row.values, [columnId]: entry.values[row.id] } }
            : row,
        ),
      };
    }
  }
}

const UNDO_TEXTS: Record<UndoEntry["kind"], string> = {
  rowAdded: "Undo add row",
  rowDeleted: "Undo delete row",
  columnAdded: "Undo add column",
  columnDeleted: "Undo delete column",
};

export function undoText(stack: readonly UndoEntry[]): string {
  const newest = stack[stack.length - 1];
  return newest ? UNDO_TEXTS[newest.kind] : "";
}

export interface SaveDeletions {
  rows: number;
  columns: SheetColumn[];
}

/** What saving the draft would remove from the base: filled rows, and columns with a title or any text. */
export function saveDeletions(base: Sheet, draft: Sheet): SaveDeletions {
  const compactBase = compactServiceLog(base);
  const rowIds = new Set(draft.rows.map((row) => row.id));
  const columnIds = new Set(draft.columns.map((column) => column.id));
  return {
    rows: compactBase.rows.filter((row) => !rowIds.has(row.id)).length,
    columns: compactBase.columns.filter(
      (column) =>
        !columnIds.has(column.id) &&
        (column.label !== "" || compactBase.rows.some((row) => row.values[column.id] !== "")),
    ),
  };
}

export function deletionConsequences(deletions: SaveDeletions): string[] {
  const lines: string[] = [];
  if (deletions.rows === 1) lines.push("1 row and everything written in that row");
  else if (deletions.rows > 1)
    lines.push(`${deletions.rows} rows and everything written in those rows`);
  for (const column of deletions.columns)
    lines.push(
      column.label === ""
        ? "An untitled column and everything written under it"
        : `The "${column.label}" column and everything written under it`,
    );
  return lines;
}
