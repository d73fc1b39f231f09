import { describe, expect, it, vi } from "vitest";
import { formatGroupedNumber } from "../../runtime/format";
import { CLOSED_MODAL, type ModalModel } from "../dialog/modalModel";
import type { FormKind } from "./formKinds";
import {
  buildFormModel,
  FIELD_TYPE_HINT,
  formFrame,
  reminderGuide,
  ROW_TYPE_HINT,
} from "./formModel";
import type { FormContext } from "./formSubmit";
import type { FormTypeMenu } from "./formView";
import { seededState, type FormEngine, type FormState } from "./useFormState";

function engine(kind: FormKind, change: Partial<FormState> = {}): FormEngine {
  return {
    state: { ...seededState(kind, null), ...change },
    setField: vi.fn(),
    setCell: vi.fn(),
    toggleCheck: vi.fn(),
    toggleMenu: vi.fn(),
    addRow: vi.fn(),
    removeRow: vi.fn(),
    reset: vi.fn(),
    submit: vi.fn(),
  };
}

const context = (over: Partial<FormContext> = {}): FormContext => ({
  factoryId: "f1",
  machine: { gatewayUid: "GW1", nodeId: "N7" },
  totalCounter: 10_000,
  editId: "",
  onDone: () => {},
  onReload: () => {},
  actions: { workers: null, maintenance: null },
  ...over,
});

function model(
  kind: FormKind,
  form: FormEngine,
  ctx = context(),
  machineName = "Line 7",
): ModalModel {
  const frame = {
    ...CLOSED_MODAL,
    display: "flex" as const,
    ...formFrame(kind, ctx.editId !== ""),
  };
  return buildFormModel(frame, form, { kind, context: ctx, machineName });
}

const menuOf = (m: ModalModel, field: number) => m.form!.fields[field].control as FormTypeMenu;
const rowMenu = (m: ModalModel, row: number) => m.form!.rows[row].cells[1].control as FormTypeMenu;

describe("guide line of the one-alert form", () => {
  it.each<[string, string, string, number | null, string]>([
    [
      "no type",
      "Choose type",
      "500",
      10_000,
      "Choose Absolute or Add-on to see when this will fire.",
    ],
    [
      "an add-on without a counter",
      "Add-on",
      "500",
      null,
      "Pick a machine to see the counter reading this will fire at.",
    ],
    ["an empty threshold", "Absolute", " ", 10_000, "Enter a threshold to see when it will fire."],
    [
      "a threshold that is no number",
      "Absolute",
      "soon",
      10_000,
      "Enter a threshold to see when it will fire.",
    ],
    ["a negative threshold", "Add-on", "-5", 10_000, "Enter a threshold to see when it will fire."],
    [
      "an absolute one",
      "Absolute",
      "50,000",
      null,
      `Will fire when the Total Counter reaches ${formatGroupedNumber(50_000)}.`,
    ],
    [
      "an add-on one",
      "add on",
      "500",
      10_000,
      `Will fire when the Total Counter reaches ${formatGroupedNumber(10_500)}.`,
    ],
  ])("%s", (_, type, threshold, total, line) => {
    const state = seededState("addAlert", {
      fields: ["Oil", type, threshold],
      grid: [],
      checked: true,
    });
    expect(reminderGuide(state, total)).toBe(line);
  });

  it("gives way to the result, and the other kinds show their note", () => {
    const failed = model("addAlert", engine("addAlert", { error: "No.", failures: 1 }));
    expect(failed).toMatchObject({ hasResult: true, hasGuide: false, note: "No." });
    const bulk = model("bulkAlerts", engine("bulkAlerts"));
    expect(bulk).toMatchObject({
      hasResult: false,
      hasGuide: true,
      formNote:
        "Threshold uses the Total Counter. Add-on = more counts from now. Absolute = fire when the counter hits that number.",
    });
  });
});

describe("result line and main button", () => {
  it("nudges each failure with the other animation, and fades a success in", () => {
    const anims = [1, 2, 3].map(
      (failures) => model("addWorker", engine("addWorker", { error: "No.", failures })).resultAnim,
    );
    expect(anims).toEqual([
      "zuvoNudgeA .36s ease-out",
      "zuvoNudgeB .36s ease-out",
      "zuvoNudgeA .36s ease-out",
    ]);
    const failed = model("addWorker", engine("addWorker", { error: "No.", failures: 1 }));
    expect(failed).toMatchObject({
      resultRole: "alert",
      resultIcon: "error",
      noteInk: "var(--off)",
    });
    const saved = model("addWorker", engine("addWorker", { ok: "Worker saved." }));
    expect(saved).toMatchObject({
      hasResult: true,
      note: "Worker saved.",
      resultRole: "status",
      resultIcon: "check_circle",
      noteInk: "var(--run)",
      resultAnim: "zuvoFadeUp .2s ease-out",
    });
  });

  it.each<[string, Partial<FormState>, string, Partial<ModalModel>]>([
    [
      "idle",
      {},
      "",
      { primaryLabel: "Save alert", primaryIcon: "", primaryOpacity: 1, primaryBusy: false },
    ],
    [
      "busy",
      { busy: true },
      "",
      {
        primaryLabel: "Saving…",
        primaryIcon: "progress_activity",
        primarySpin: "zuvoUpSpin 1.1s linear infinite",
        primaryOpacity: 0.6,
        primaryBusy: true,
      },
    ],
    ["saved", { ok: "Alert saved." }, "", { primaryLabel: "Saved", primaryIcon: "check" }],
    [
      "editing",
      {},
      "a1",
      {
        primaryLabel: "Update alert",
        title: "Edit maintenance alert",
        icon: "add_alert",
        width: "500px",
      },
    ],
  ])("main button %s", (_, change, editId, expected) => {
    expect(model("addAlert", engine("addAlert", change), context({ editId }))).toMatchObject(
      expected,
    );
  });

  it("submits the kind with its context", () => {
    const form = engine("addPart");
    const ctx = context({ editId: "p1" });
    const m = model("addPart", form, ctx);
    expect(m).toMatchObject({
      title: "Edit part",
      primaryLabel: "Update part",
      sub: "MAINTENANCE",
    });
    m.submit();
    expect(form.submit).toHaveBeenCalledWith("addPart", ctx);
  });
});

describe("type menus", () => {
  it("shows the chosen type normalised, turns the chevron while open and tints the chosen option", () => {
    const form = engine("addAlert", { fields: ["Oil", "add-on", ""], menu: "f1" });
    const menu = menuOf(model("addAlert", form), 1);
    expect(menu).toMatchObject({
      text: "Add-on",
      ink: "var(--ink)",
      open: true,
      chevronTransform: "rotate(180deg)",
    });
    expect(menu.options.map((o) => [o.label, o.chosen, o.icon, o.background])).toEqual([
      ["Absolute", false, "", "transparent"],
      ["Add-on", true, "check", "color-mix(in srgb, var(--cy) 10%, transparent)"],
    ]);
    menu.options[0].pick();
    expect(form.setField).toHaveBeenCalledWith(1, "Absolute");
    menu.toggle();
    expect(form.toggleMenu).toHaveBeenCalledWith("f1");
  });

  it("marks a missing choice only after a submit was tried, with the line while closed", () => {
    const before = menuOf(model("addAlert", engine("addAlert")), 1);
    expect(before).toMatchObject({ text: "Choose type", ink: "var(--ink3)", ring: "", hint: "" });
    const after = menuOf(model("addAlert", engine("addAlert", { attempted: true })), 1);
    expect(after).toMatchObject({ ring: "0 0 0 1.5px var(--off)", hint: FIELD_TYPE_HINT });
    const open = menuOf(model("addAlert", engine("addAlert", { attempted: true, menu: "f1" })), 1);
    expect(open).toMatchObject({ ring: "0 0 0 1.5px var(--off)", hint: "" });
  });

  it("marks only the named bulk rows that miss a type", () => {
    const grid = [
      ["Oil", "", "5"],
      ["", "", "5"],
      ["Belts", "Absolute", "5"],
    ];
    const form = engine("bulkAlerts", { grid, attempted: true });
    const m = model("bulkAlerts", form);
    expect([0, 1, 2].map((row) => rowMenu(m, row).hint)).toEqual([ROW_TYPE_HINT, "", ""]);
    expect(m.form!.rows.map((row) => row.note)).toEqual([ROW_TYPE_HINT, "", ""]);
    rowMenu(m, 1).options[1].pick();
    expect(form.setCell).toHaveBeenCalledWith(1, 1, "Add-on");
    expect(rowMenu(m, 1).id).toBe("g1:1");
  });
});

describe("fields, rows and tiles", () => {
  it("draws mono fields in the mono face and keeps the captions and placeholders", () => {
    const m = model("addWorker", engine("addWorker"));
    expect(
      m.form!.fields.map((f) => [
        f.caption,
        f.control.type === "text" && f.control.placeholder,
        f.control.type === "text" && f.control.fontFamily,
      ]),
    ).toEqual([
      ["WORKER ID", "e.g. 42", "var(--font-mono)"],
      ["FULL NAME", "Worker full name", "var(--font-ui)"],
      ["PHONE (OPTIONAL)", "Phone number", "var(--font-mono)"],
    ]);
    expect(m).toMatchObject({ hasRows: false, width: "480px", icon: "person_add", sub: "WORKERS" });
    expect(m.form!.counterTile).toBeNull();
    expect(m.form!.check).toBeNull();
  });

  it("gives the remove button only while there is more than one row", () => {
    const many = model("addPart", engine("addPart"));
    expect(many.form!.rows.map((r) => r.canRemove)).toEqual([true, true, true]);
    expect(
      many.form!.rows[2].cells.map((c) => c.control.type === "text" && c.control.placeholder),
    ).toEqual(["e.g. Warranty", "e.g. 1 year"]);
    const one = model("addPart", engine("addPart", { grid: [["From", "Shop"]] }));
    expect(one.form!.rows.map((r) => r.canRemove)).toEqual([false]);
    expect(one.hasRows).toBe(true);
  });

  it.each<[FormKind, number | null, string, { label: string; value: string } | null]>([
    [
      "addAlert",
      1_234_567,
      "Line 7",
      { label: "LIVE TOTAL COUNTER RIGHT NOW", value: formatGroupedNumber(1_234_567) },
    ],
    ["bulkAlerts", 42, "Line 7", { label: "LIVE TOTAL COUNTER · Line 7", value: "42" }],
    ["bulkAlerts", null, "", { label: "LIVE TOTAL COUNTER · —", value: "—" }],
    ["addPart", 42, "Line 7", null],
  ])("counter tile of %s at %s", (kind, total, name, tile) => {
    const m = model(kind, engine(kind), context({ totalCounter: total }), name);
    expect(m.form!.counterTile).toEqual(tile);
  });

  it("gives the one-alert form its ticked check box", () => {
    const form = engine("addAlert");
    const m = model("addAlert", form);
    expect(m.form!.check).toMatchObject({
      label: "Also send a phone notification when this becomes due",
      checked: true,
    });
    m.form!.check!.toggle();
    expect(form.toggleCheck).toHaveBeenCalled();
  });

  it("shows a taken worker id under its bulk row, from the roster and from the rows above", () => {
    const taken = new Set([7]);
    const workers = {
      createWorker: async () => {},
      createWorkersBulk: async () => ({}),
      isWorkerIdTaken: (id: number) => taken.has(id),
    };
    const grid = [
      ["7", "Asha", ""],
      ["12", "Ravi", ""],
      [" 012", "Meena", ""],
      ["x", "", ""],
      ["", "", ""],
    ];
    const m = model(
      "bulkWorker",
      engine("bulkWorker", { grid }),
      context({ actions: { workers, maintenance: null } }),
    );
    expect(m.form!.rows.map((r) => r.note)).toEqual([
      "Worker ID 7 is already in use.",
      "",
      "Worker ID 012 is already in use.",
      "",
      "",
    ]);
    expect(m.form!.columns).toEqual([
      { caption: "ID", width: "84px" },
      { caption: "Name", width: "" },
      { caption: "Phone", width: "150px" },
    ]);
  });
});
