// The parts shelf and the service log of the focused machine, as the Maintenance screen draws them.
// Cells carry positions only; the page hands typing and keys to the editor with them.
import { columnPlaceholder, partTitle, type MachinePart } from "./maintenanceRecords";
import { logCellPosition, type ServiceLogEditor } from "./useServiceLogEditor";
import { compactServiceLog } from "./serviceLogSheet";

export interface DetailReadState {
  focused: boolean;
  detailsLoading: boolean;
  detailsError: string | null;
  detailsStale: boolean;
}

/** A machine is focused and its details arrived without error. */
export function detailsShown(read: DetailReadState): boolean {
  return read.focused && !read.detailsLoading && read.detailsError === null;
}

export interface PartTab {
  id: string;
  title: string;
  pressed: boolean;
  index: number;
}

export function partsShelf(
  parts: readonly MachinePart[],
  partIndex: number,
  read: DetailReadState,
) {
  const shown = detailsShown(read);
  const chosen = parts[partIndex] ?? null;
  return {
    parts: parts.map((part, index) => ({
      id: part.id,
      title: partTitle(part),
      pressed: index === partIndex,
      index,
    })),
    partsCount: parts.length > 0 ? String(parts.length) : "",
    showPartsLoading: read.focused && read.detailsLoading,
    showPartsError: read.detailsError !== null && !read.detailsStale,
    showPartsStale: read.detailsStale,
    showDetailActions: shown,
    showPartsEmpty: shown && parts.length === 0,
    partsEmptyText:
      "Keep each part's supplier, price and warranty here, so nobody has to find the receipt.",
    showPartDetail: chosen !== null,
    chosenPart: chosen,
    partTitle: chosen ? partTitle(chosen) : "",
    showPartActions: chosen !== null && shown,
    showPartReadOnly: chosen !== null && !shown,
    partTip: "Click to edit or delete this part",
    partRows: chosen
      ? chosen.columns.map((column) => ({
          id: column.id,
          label: column.label,
          value: chosen.values[column.id]?.trim() || "—",
        }))
      : [],
  };
}

export interface LogHeadCell {
  id: string;
  index: number;
  value: string;
  placeholder: string;
  cell: string;
  ariaLabel: string;
  readOnly: boolean;
  showDelete: boolean;
}

export interface LogRowView {
  id: string;
  index: number;
  number: number;
  cells: { columnId: string; value: string; cell: string; ariaLabel: string }[];
}

export function serviceLogRegion(editor: ServiceLogEditor, read: DetailReadState) {
  const shown = detailsShown(read);
  const { columns, rows, editable } = editor;
  const entries = compactServiceLog({ columns, rows }).rows.length;
  const titles = columns.map((column, index) => column.label.trim() || columnPlaceholder(index));
  return {
    logCount: entries === 0 ? "" : `${entries} ${entries === 1 ? "entry" : "entries"}`,
    logHead: columns.map<LogHeadCell>((column, index) => ({
      id: column.id,
      index,
      value: column.label,
      placeholder: columnPlaceholder(index),
      cell: logCellPosition(-1, index),
      ariaLabel: `Column ${index + 1} title`,
      readOnly: !editable,
      showDelete: columns.length > 1,
    })),
    logRows: rows.map<LogRowView>((row, index) => ({
      id: row.id,
      index,
      number: index + 1,
      cells: columns.map((column, columnIndex) => ({
        columnId: column.id,
        value: row.values[column.id] ?? "",
        cell: logCellPosition(index, columnIndex),
        ariaLabel: `${titles[columnIndex]}, row ${index + 1}`,
      })),
    })),
    showLogTable: read.focused && (shown || rows.length > 0),
    showLogEmpty: shown && rows.length === 0,
    showLogLoading: read.focused && read.detailsLoading,
    showLogError: read.detailsError !== null && !read.detailsStale,
    showLogStale: read.detailsStale,
    logEmptyText:
      "Nothing written down yet. Each service — what was done, when and by whom — goes in a row here.",
    logEmptyAdd: editable ? () => editor.addRow() : undefined,
    showLogCellTools: editable,
    showLogTools: editable || editor.saving,
    logAddRow: () => editor.addRow(),
    logAddColumn: () => editor.addColumn(),
    showLogUndo: editable && editor.undoText !== "",
    logUndoText: editor.undoText,
    logUndo: editor.undo,
    showLogDirty: editor.dirty,
    showLogHint: editable && !editor.dirty && editor.undoText === "",
    showLogSave: editor.dirty,
    logSave: editor.save,
    logSaveText: editor.saving ? "Saving…" : "Save log",
    logSaveOpacity: editor.saving ? 0.6 : 1,
    logSaving: editor.saving,
    logSaveSpin: editor.saving,
    logCancel: editor.cancel,
    showLogSaveError: editor.error !== null,
    logSaveError: editor.error ?? "",
    logGrid: `36px minmax(170px,1.6fr) repeat(${Math.max(0, columns.length - 1)},minmax(120px,1fr)) 56px`,
    logMinWidth: 262 + 120 * Math.max(0, columns.length - 1),
    logEditor: editor,
  };
}
