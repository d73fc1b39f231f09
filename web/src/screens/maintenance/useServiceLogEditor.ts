// Edits one machine's service log in place and saves the whole sheet at once. Drafts are kept per
// factory and machine; a save that would overwrite somebody else's newer log is refused.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { ApiReplyError } from "../../runtime/httpClient";
import type { PromptRequest } from "../../workspace/dialog/promptRequest";
import { maintenanceClient, type MaintenanceClient } from "./maintenanceClient";
import type { ServiceLog, SheetColumn, SheetRow } from "./maintenanceRecords";
import {
  addColumn,
  addRow,
  compactServiceLog,
  deleteColumn,
  deleteRow,
  deletionConsequences,
  newSheetId,
  pushUndo,
  sameCompactSheet,
  saveDeletions,
  setCell,
  setLabel,
  sheetIds,
  sheetOf,
  undoEntry,
  undoText,
  type Sheet,
  type SheetEdit,
  type UndoEntry,
} from "./serviceLogSheet";

export const LOG_CHANGED_TEXT =
  "Somebody else changed this service log while you were editing, so nothing was saved. Press Cancel to see their version, then make your changes again.";
export const KEEP_A_COLUMN_TEXT = "Keep at least one column.";
export const SAVE_FAILED_TEXT = "That did not save. Please try again.";

export interface LogMachine {
  key: string;
  name: string;
  gatewayUid: string;
  nodeId: string;
}

export interface ServiceLogEditorInput {
  factoryId: string;
  machine: LogMachine | null;
  stored: ServiceLog | null;
  ready: boolean;
  reload: () => void;
  openDialog: (request: PromptRequest) => void;
  notify: (title: string, body: string) => void;
  client?: MaintenanceClient;
}

export interface LogKeyEvent {
  key: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  nativeEvent?: { isComposing?: boolean };
  preventDefault: () => void;
}

export interface ServiceLogEditor {
  columns: SheetColumn[];
  rows: SheetRow[];
  editable: boolean;
  dirty: boolean;
  saving: boolean;
  error: string | null;
  undoText: string;
  setCell: (rowIndex: number, columnId: string, text: string) => void;
  setLabel: (columnIndex: number, text: string) => void;
  addRow: (index?: number, columnIndex?: number) => void;
  deleteRow: (index: number) => void;
  addColumn: (index?: number) => void;
  deleteColumn: (index: number) => void;
  undo: () => void;
  save: () => void;
  cancel: () => void;
  onKey: (event: LogKeyEvent, rowIndex: number, columnIndex: number) => void;
}

interface Draft {
  base: Sheet;
  draft: Sheet;
  undo: UndoEntry[];
  seen: ServiceLog | null;
  stamp: string;
}

/** Where the keyboard goes after the next render: a cell's `data-log-cell` position. */
type FocusTarget = { cell: string; select: boolean } | null;

export const logCellPosition = (rowIndex: number, columnIndex: number) =>
  `${rowIndex}:${columnIndex}`;

function focusCell(target: FocusTarget): void {
  if (!target || typeof document === "undefined") return;
  const element = document.querySelector<HTMLInputElement>(`[data-log-cell="${target.cell}"]`);
  element?.focus();
  if (target.select) element?.select?.();
}

const isDirty = (draft: Draft | undefined) =>
  draft !== undefined && !sameCompactSheet(draft.base, draft.draft);

function saveFailureText(error: unknown): string {
  return error instanceof Error && error.message.trim() !== "" ? error.message : SAVE_FAILED_TEXT;
}

const isLogChanged = (error: unknown) =>
  error instanceof ApiReplyError && (error.status === 409 || error.body.code === "LOG_CHANGED");

export function useServiceLogEditor(input: ServiceLogEditorInput): {
  editor: ServiceLogEditor;
  guardLeave: (nextKey: string, goOn: () => void) => void;
} {
  const { factoryId, machine, stored, ready } = input;
  const draftKey = machine ? `${factoryId}|${machine.key}` : "";
  const [drafts, setDrafts] = useState<ReadonlyMap<string, Draft>>(new Map());
  const [errors, setErrors] = useState<ReadonlyMap<string, string>>(new Map());
  const [saving, setSaving] = useState(false);
  const [focusTarget, setFocusTarget] = useState<FocusTarget>(null);
  const latest = useRef(input);
  latest.current = input;
  const savingNow = useRef(false);

  const held = drafts.get(draftKey);
  const heldDirty = isDirty(held);
  const current = held && (held.seen === stored || heldDirty) ? held : undefined;
  const sheet = current?.draft ?? sheetOf(stored);
  const editable =
    ready && !saving && machine !== null && machine.gatewayUid !== "" && machine.nodeId !== "";

  useEffect(() => {
    focusCell(focusTarget);
  }, [focusTarget]);

  const putDraft = useCallback((key: string, draft: Draft | null) => {
    setDrafts((map) => {
      const next = new Map(map);
      if (draft) next.set(key, draft);
      else next.delete(key);
      return next;
    });
  }, []);

  const setError = useCallback((key: string, text: string | null) => {
    setErrors((map) => {
      if ((map.get(key) ?? null) === text) return map;
      const next = new Map(map);
      if (text === null) next.delete(key);
      else next.set(key, text);
      return next;
    });
  }, []);

  const state = useRef({ current, sheet, editable, draftKey, stored });
  state.current = { current, sheet, editable, draftKey, stored };

  /** Applies an edit to the draft, starting one from the shown sheet when there is none. */
  const edit = useCallback(
    (change: (sheet: Sheet) => { sheet: Sheet; entry?: UndoEntry } | null) => {
      const now = state.current;
      if (!now.editable) return false;
      const draft: Draft = now.current ?? {
        base: now.sheet,
        draft: now.sheet,
        undo: [],
        seen: now.stored,
        stamp: now.stored?.updatedAt ?? "",
      };
      const changed = change(draft.draft);
      setError(now.draftKey, null);
      if (!changed || changed.sheet === draft.draft) return false;
      putDraft(now.draftKey, {
        ...draft,
        draft: changed.sheet,
        undo: changed.entry ? pushUndo(draft.undo, changed.entry) : draft.undo,
      });
      return true;
    },
    [putDraft, setError],
  );

  const structural = useCallback(
    (change: (sheet: Sheet) => SheetEdit | null, focus?: (done: SheetEdit) => FocusTarget) => {
      let done: SheetEdit | null = null;
      const applied = edit((sheet) => (done = change(sheet)));
      if (applied && done && focus) setFocusTarget(focus(done));
    },
    [edit],
  );

  const insertRow = useCallback(
    (index?: number, columnIndex = 0) =>
      structural(
        (sheet) => addRow(sheet, newSheetId("row", sheetIds(sheet), Date.now()), index),
        (done) => ({ cell: logCellPosition(done.index, columnIndex), select: false }),
      ),
    [structural],
  );

  const runSave = useCallback(
    async (key: string, draft: Draft, compact: Sheet) => {
      const { factoryId: factory, machine: owner, client = maintenanceClient } = latest.current;
      if (!owner || savingNow.current) return;
      savingNow.current = true;
      setSaving(true);
      const target = { gatewayUid: owner.gatewayUid, nodeId: owner.nodeId, machineKey: owner.key };
      try {
        const fresh = await client.getLog(factory, owner.key);
        if ((fresh?.updatedAt ?? "") !== draft.stamp) {
          setError(key, LOG_CHANGED_TEXT);
          latest.current.reload();
          return;
        }
        const saved = await client.saveLog(factory, target, compact, draft.stamp);
        putDraft(key, {
          base: compact,
          draft: compact,
          undo: [],
          seen: draft.seen,
          stamp: saved?.updatedAt ?? "",
        });
        latest.current.notify("Service log saved", `${owner.name}'s service log is saved.`);
        latest.current.reload();
      } catch (error) {
        if (isLogChanged(error)) {
          setError(key, LOG_CHANGED_TEXT);
          latest.current.reload();
        } else setError(key, saveFailureText(error));
      } finally {
        savingNow.current = false;
        setSaving(false);
      }
    },
    [putDraft, setError],
  );

  const save = useCallback(() => {
    const { current: draft, draftKey: key } = state.current;
    if (!draft || !isDirty(draft) || savingNow.current) return;
    const compact = compactServiceLog(draft.draft);
    if (compact.columns.length === 0) {
      setError(key, KEEP_A_COLUMN_TEXT);
      return;
    }
    const consequences = deletionConsequences(saveDeletions(draft.base, draft.draft));
    if (consequences.length === 0) {
      void runSave(key, draft, compact);
      return;
    }
    const name = latest.current.machine?.name;
    latest.current.openDialog({
      kind: "confirm",
      danger: true,
      title: "Delete these for good?",
      message: `Saving will permanently remove this from ${name ? `${name}'s` : "this machine's"} service log:`,
      consequences,
      confirmLabel: "Save and delete",
      onConfirm: () => void runSave(key, draft, compact),
    });
  }, [runSave, setError]);

  const cancel = useCallback(() => {
    const { current: draft, draftKey: key } = state.current;
    if (savingNow.current || !draft) return;
    const dropDraft = () => {
      putDraft(key, null);
      setError(key, null);
    };
    if (!isDirty(draft)) {
      dropDraft();
      return;
    }
    latest.current.openDialog({
      kind: "confirm",
      danger: true,
      title: "Throw away your changes?",
      message: "The changes you made to this service log have not been saved.",
      confirmLabel: "Throw away",
      onConfirm: dropDraft,
    });
  }, [putDraft, setError]);

  const undo = useCallback(() => {
    const draft = state.current.current;
    const newest = draft?.undo[draft.undo.length - 1];
    if (!draft || !newest || !state.current.editable) return;
    putDraft(state.current.draftKey, {
      ...draft,
      draft: undoEntry(draft.draft, newest),
      undo: draft.undo.slice(0, -1),
    });
  }, [putDraft]);

  const onKey = useCallback(
    (event: LogKeyEvent, rowIndex: number, columnIndex: number) => {
      if (event.nativeEvent?.isComposing || event.ctrlKey || event.metaKey || event.altKey) return;
      const step =
        event.key === "Enter"
          ? event.shiftKey
            ? -1
            : 1
          : event.key === "ArrowDown"
            ? 1
            : event.key === "ArrowUp"
              ? -1
              : 0;
      if (step === 0) return;
      event.preventDefault();
      const { sheet: shown, editable: canEdit } = state.current;
      const target = rowIndex + step;
      if (target < -1) return;
      if (target >= shown.rows.length) {
        if (event.key !== "Enter" || !canEdit) return;
        const row = shown.rows[rowIndex];
        if (row && shown.columns.every((column) => (row.values[column.id] ?? "").trim() === ""))
          return;
        insertRow(undefined, columnIndex);
        return;
      }
      setFocusTarget({ cell: logCellPosition(target, columnIndex), select: true });
    },
    [insertRow],
  );

  const guardLeave = useCallback(
    (nextKey: string, goOn: () => void) => {
      const { current: draft, draftKey: key } = state.current;
      const owner = latest.current.machine;
      if (!owner || nextKey === owner.key || !isDirty(draft)) {
        goOn();
        return;
      }
      latest.current.openDialog({
        kind: "confirm",
        danger: true,
        title: "Leave without saving?",
        message: `The changes you made to ${owner.name || "this machine"}'s service log have not been saved.`,
        confirmLabel: "Leave without saving",
        onConfirm: () => {
          putDraft(key, null);
          setError(key, null);
          goOn();
        },
      });
    },
    [putDraft, setError],
  );

  const editor = useMemo<ServiceLogEditor>(
    () => ({
      columns: sheet.columns,
      rows: sheet.rows,
      editable,
      dirty: isDirty(current),
      saving,
      error: errors.get(draftKey) ?? null,
      undoText: undoText(current?.undo ?? []),
      setCell: (rowIndex, columnId, text) =>
        edit((shown) => ({ sheet: setCell(shown, rowIndex, columnId, text) })),
      setLabel: (columnIndex, text) =>
        edit((shown) => ({ sheet: setLabel(shown, columnIndex, text) })),
      addRow: insertRow,
      deleteRow: (index) => structural((shown) => deleteRow(shown, index)),
      addColumn: (index) =>
        structural(
          (shown) => addColumn(shown, newSheetId("column", sheetIds(shown), Date.now()), index),
          (done) => ({ cell: logCellPosition(-1, done.index), select: false }),
        ),
      deleteColumn: (index) => structural((shown) => deleteColumn(shown, index)),
      undo,
      save,
      cancel,
      onKey,
    }),
    [
      sheet,
      editable,
      current,
      saving,
      errors,
      draftKey,
      edit,
      insertRow,
      structural,
      undo,
      save,
      cancel,
      onKey,
    ],
  );
  return { editor, guardLeave };
}
