import { describe, expect, it } from "vitest";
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
  sheetOf,
  undoEntry,
  undoText,
  UNDO_DEPTH,
  type Sheet,
  type UndoEntry,
} from "./serviceLogSheet";

const sheet: Sheet = {
  columns: [
    { id: "c1", label: " Job " },
    { id: "c2", label: "Who" },
    { id: "c3", label: "" },
  ],
  rows: [
    { id: "r1", values: { c1: "Oiled", c2: " Ravi ", c3: "" } },
    { id: "r2", values: { c1: "", c2: "" } },
    { id: "r3", values: { c3: "note only", stray: "x" } },
  ],
};

describe("the compact form", () => {
  it("trims labels and texts, fills missing texts and drops empty rows", () => {
    expect(compactServiceLog(sheet)).toEqual({
      columns: [
        { id: "c1", label: "Job" },
        { id: "c2", label: "Who" },
        { id: "c3", label: "" },
      ],
      rows: [
        { id: "r1", values: { c1: "Oiled", c2: "Ravi", c3: "" } },
        { id: "r3", values: { c1: "", c2: "", c3: "note only" } },
      ],
    });
  });

  it("a row typed into and cleared again leaves the sheet unchanged", () => {
    const added = addRow(sheet, "r9").sheet;
    const typed = setCell(added, 3, "c1", "new text");
    expect(sameCompactSheet(sheet, typed)).toBe(false);
    expect(sameCompactSheet(sheet, setCell(typed, 3, "c1", ""))).toBe(true);
  });

  it("a stored log without columns shows the three untitled columns", () => {
    for (const stored of [null, { columns: [], rows: [{ id: "r", values: {} }], updatedAt: "s" }])
      expect(sheetOf(stored)).toEqual({
        columns: ["col_0", "col_1", "col_2"].map((id) => ({ id, label: "" })),
        rows: [],
      });
  });
});

describe("structural edits and undo", () => {
  it("refuses deleting the only column", () => {
    const one: Sheet = { columns: [{ id: "c1", label: "Job" }], rows: [] };
    expect(deleteColumn(one, 0)).toBeNull();
  });

  it("undoing a column deletion brings back its texts in the rows that remain", () => {
    const removed = deleteColumn(sheet, 1)!;
    expect(removed.sheet.rows[0].values).toEqual({ c1: "Oiled", c3: "" });
    const withoutRow = deleteRow(removed.sheet, 1)!.sheet;
    const restored = undoEntry(withoutRow, removed.entry);
    expect(restored.columns.map((column) => column.id)).toEqual(["c1", "c2", "c3"]);
    expect(restored.rows.map((row) => [row.id, row.values.c2])).toEqual([
      ["r1", " Ravi "],
      ["r3", ""],
    ]);
    expect(undoEntry(restored, removed.entry)).toBe(restored);
  });

  it("adds rows and columns at a clamped index and undoes them", () => {
    const row = addRow(sheet, "r9", 99);
    expect(row.index).toBe(3);
    expect(row.sheet.rows[3]).toEqual({ id: "r9", values: { c1: "", c2: "", c3: "" } });
    expect(undoEntry(row.sheet, row.entry)).toEqual(sheet);
    const column = addColumn(sheet, "c9", 1);
    expect(column.sheet.columns.map((entry) => entry.id)).toEqual(["c1", "c9", "c2", "c3"]);
    expect(undoEntry(column.sheet, column.entry).columns).toEqual(sheet.columns);
    const deleted = deleteRow(sheet, 0)!;
    expect(undoEntry(deleted.sheet, deleted.entry)).toEqual(sheet);
  });

  it("keeps the newest 50 entries and names the newest", () => {
    let stack: UndoEntry[] = [];
    for (let n = 0; n <= UNDO_DEPTH; n += 1)
      stack = pushUndo(stack, { kind: "rowAdded", id: `r${n}` });
    expect(stack).toHaveLength(50);
    expect(stack[0]).toEqual({ kind: "rowAdded", id: "r1" });
    expect(undoText(stack)).toBe("Undo add row");
    expect(undoText(pushUndo(stack, deleteColumn(sheet, 0)!.entry))).toBe("Undo delete column");
    expect(undoText([])).toBe("");
  });

  it("new ids are free", () => {
    const now = 1_700_000_000_000;
    const stem = `row_${now.toString(36)}`;
    expect(newSheetId("row", new Set(), now)).toBe(stem);
    expect(newSheetId("row", new Set([stem, `${stem}_2`]), now)).toBe(`${stem}_3`);
    expect(newSheetId("column", new Set(), now)).toBe(`col_${now.toString(36)}`);
  });
});

describe("what a save deletes", () => {
  it.each([
    ["a filled row", deleteRow(sheet, 0)!.sheet, ["1 row and everything written in that row"]],
    ["an empty row", deleteRow(sheet, 1)!.sheet, []],
    [
      "two filled rows",
      deleteRow(deleteRow(sheet, 2)!.sheet, 0)!.sheet,
      ["2 rows and everything written in those rows"],
    ],
    [
      "a titled column",
      deleteColumn(sheet, 1)!.sheet,
      ['The "Who" column and everything written under it'],
    ],
    [
      "an untitled column with text",
      deleteColumn(sheet, 2)!.sheet,
      ["An untitled column and everything written under it"],
    ],
  ])("%s", (_, draft, expected) => {
    expect(deletionConsequences(saveDeletions(sheet, draft))).toEqual(expected);
  });

  it("an untitled, empty column goes without asking", () => {
    const base: Sheet = { columns: [...sheet.columns, { id: "c4", label: " " }], rows: sheet.rows };
    expect(deletionConsequences(saveDeletions(base, sheet))).toEqual([]);
  });
});
