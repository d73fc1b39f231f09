import { describe, expect, it } from "vitest";
import { partsShelf, serviceLogRegion, type DetailReadState } from "./detailRegions";
import type { MachinePart } from "./maintenanceRecords";
import type { ServiceLogEditor } from "./useServiceLogEditor";
import { idleLogEditor } from "./viewInputsFixture";

const LOADED: DetailReadState = {
  focused: true,
  detailsLoading: false,
  detailsError: null,
  detailsStale: false,
};
const STALE: DetailReadState = { ...LOADED, detailsError: "offline", detailsStale: true };
const NONE: DetailReadState = {
  focused: false,
  detailsLoading: false,
  detailsError: null,
  detailsStale: false,
};

const editor = (fields: Partial<ServiceLogEditor> = {}) =>
  idleLogEditor({
    columns: [
      { id: "c1", label: "Job" },
      { id: "c2", label: "" },
      { id: "c3", label: "" },
    ],
    rows: [
      { id: "r1", values: { c1: "Oiled" } },
      { id: "r2", values: { c1: " " } },
    ],
    ...fields,
  });

describe("the service log region", () => {
  it("labels cells by position and title, and counts only filled rows", () => {
    const log = serviceLogRegion(editor(), LOADED);
    expect(log.logCount).toBe("1 entry");
    expect(log.logHead.map((cell) => [cell.cell, cell.placeholder, cell.ariaLabel])).toEqual([
      ["-1:0", "e.g. Name", "Column 1 title"],
      ["-1:1", "e.g. Date", "Column 2 title"],
      ["-1:2", "e.g. Who", "Column 3 title"],
    ]);
    expect(log.logRows[1].cells.map((cell) => [cell.cell, cell.ariaLabel])).toEqual([
      ["1:0", "Job, row 2"],
      ["1:1", "e.g. Date, row 2"],
      ["1:2", "e.g. Who, row 2"],
    ]);
    expect(log).toMatchObject({
      showLogTable: true,
      showLogHint: true,
      showLogCellTools: true,
      logGrid: "36px minmax(170px,1.6fr) repeat(2,minmax(120px,1fr)) 56px",
      logMinWidth: 502,
    });
  });

  it("a read-only log shows its cells without tools or hint", () => {
    const log = serviceLogRegion(editor({ editable: false }), STALE);
    expect(log).toMatchObject({
      showLogTable: true,
      showLogStale: true,
      showLogError: false,
      showLogCellTools: false,
      showLogTools: false,
      showLogHint: false,
      logEmptyAdd: undefined,
    });
    expect(log.logHead.every((cell) => cell.readOnly)).toBe(true);
  });

  it("with no machine focused shows no table", () => {
    const log = serviceLogRegion(editor({ rows: [], editable: false }), NONE);
    expect(log).toMatchObject({ showLogTable: false, showLogEmpty: false, showLogLoading: false });
  });

  it("a save in progress keeps the tools and dims the button", () => {
    const log = serviceLogRegion(editor({ editable: false, saving: true, dirty: true }), LOADED);
    expect(log).toMatchObject({
      showLogTools: true,
      showLogSave: true,
      logSaveText: "Saving…",
      logSaveOpacity: 0.6,
      showLogUndo: false,
    });
  });
});

describe("the parts shelf", () => {
  const parts: MachinePart[] = [
    {
      id: "p1",
      title: "Belt",
      columns: [
        { id: "s", label: "Supplier" },
        { id: "w", label: "Warranty" },
      ],
      values: { s: "Acme" },
    },
    { id: "p2", title: "", columns: [], values: { col_0: "Cam" } },
  ];

  it("shows the chosen part's rows, with actions only when details are shown", () => {
    const shelf = partsShelf(parts, 0, LOADED);
    expect(shelf.parts.map((tab) => [tab.title, tab.pressed])).toEqual([
      ["Belt", true],
      ["Cam", false],
    ]);
    expect(shelf.partRows.map((row) => [row.label, row.value])).toEqual([
      ["Supplier", "Acme"],
      ["Warranty", "—"],
    ]);
    expect(shelf).toMatchObject({
      showPartActions: true,
      showPartReadOnly: false,
      partsCount: "2",
    });
    expect(partsShelf(parts, 1, STALE)).toMatchObject({
      partTitle: "Cam",
      showPartActions: false,
      showPartReadOnly: true,
      showPartsStale: true,
      showPartsError: false,
      showDetailActions: false,
    });
  });

  it("empty and loading states", () => {
    expect(partsShelf([], 0, LOADED)).toMatchObject({
      showPartsEmpty: true,
      showPartDetail: false,
      partsCount: "",
    });
    expect(partsShelf([], 0, { ...LOADED, detailsLoading: true })).toMatchObject({
      showPartsEmpty: false,
      showPartsLoading: true,
    });
    expect(partsShelf([], 0, { ...LOADED, detailsError: "offline" })).toMatchObject({
      showPartsError: true,
      showPartsEmpty: false,
    });
  });
});
