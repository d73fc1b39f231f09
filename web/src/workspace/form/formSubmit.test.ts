import { describe, expect, it, vi } from "vitest";
import { emptySeed, parseReminderMode, readThreshold, type FormKind } from "./formKinds";
import {
  submitForm,
  type FormContext,
  type FormValues,
  type MaintenanceFormActions,
  type WorkerFormActions,
} from "./formSubmit";

function fakeWorkers(answer: Awaited<ReturnType<WorkerFormActions["createWorkersBulk"]>> = {}) {
  return {
    createWorker: vi.fn(async () => {}),
    createWorkersBulk: vi.fn(async () => answer),
    isWorkerIdTaken: () => false,
  } satisfies WorkerFormActions;
}

function fakeMaintenance(bulk: { count?: unknown; errors: string[] } = { count: 0, errors: [] }) {
  return {
    upsertAlert: vi.fn(async () => {}),
    bulkCreateAlerts: vi.fn(async () => bulk),
    upsertAccessory: vi.fn(async () => {}),
  } satisfies MaintenanceFormActions;
}

function context(over: Partial<FormContext> = {}): FormContext {
  return {
    factoryId: "f1",
    machine: { gatewayUid: " GW1 ", nodeId: "N7" },
    totalCounter: 10_000,
    editId: "",
    onDone: () => {},
    onReload: () => {},
    actions: { workers: fakeWorkers(), maintenance: fakeMaintenance() },
    ...over,
  };
}

const fields = (...texts: string[]): FormValues => ({ fields: texts, grid: [], checked: true });
const grid = (...rows: string[][]): FormValues => ({ fields: [], grid: rows, checked: false });
const part = (name: string, ...rows: string[][]): FormValues => ({
  fields: [name],
  grid: rows,
  checked: false,
});

async function refusal(kind: FormKind, values: FormValues, ctx = context()): Promise<string> {
  const error = await submitForm(kind, values, ctx).then(
    () => null,
    (e: unknown) => e,
  );
  return error instanceof Error ? error.message : `no refusal: ${String(error)}`;
}

describe("form checks", () => {
  const noMachine = context({ machine: null, totalCounter: null });
  it.each<[string, FormKind, FormValues, FormContext, string]>([
    ["worker without id", "addWorker", fields(" ", "Asha"), context(), "Worker ID is required."],
    [
      "worker id out of range",
      "addWorker",
      fields("1000", "Asha"),
      context(),
      "Worker ID must be a whole number from 1 to 999.",
    ],
    [
      "worker id 0",
      "addWorker",
      fields("0", "Asha"),
      context(),
      "Worker ID must be a whole number from 1 to 999.",
    ],
    [
      "the demo code",
      "addWorker",
      fields("999", "Asha"),
      context(),
      "999 is the built-in Demo Worker and cannot be reused.",
    ],
    ["worker without name", "addWorker", fields("42", "  "), context(), "Full name is required."],
    [
      "empty bulk",
      "bulkWorker",
      grid(["", "", "555"], [" ", " ", ""]),
      context(),
      "Fill in at least one worker.",
    ],
    [
      "bulk row without name",
      "bulkWorker",
      grid(["12", "Ravi", ""], ["13", "", ""]),
      context(),
      "Full name is required.",
    ],
    [
      "alert without machine",
      "addAlert",
      fields("Oil", "Absolute", "5"),
      noMachine,
      "Pick a machine first.",
    ],
    [
      "alert without name",
      "addAlert",
      fields(" ", "Absolute", "5"),
      context(),
      "Give the alert a name.",
    ],
    [
      "alert without type",
      "addAlert",
      fields("Oil", "Choose type", "5"),
      context(),
      "Choose Absolute or Add-on.",
    ],
    [
      "alert with zero threshold",
      "addAlert",
      fields("Oil", "Add-on", "0"),
      context(),
      "Threshold must be a number above zero.",
    ],
    [
      "alert with no number",
      "addAlert",
      fields("Oil", "add on", "lots"),
      context(),
      "Threshold must be a number above zero.",
    ],
    [
      "alert with a negative threshold",
      "addAlert",
      fields("Oil", "ABSOLUTE", "-40"),
      context(),
      "Threshold must be a number above zero.",
    ],
    [
      "bulk alerts without machine",
      "bulkAlerts",
      grid(["Oil", "Absolute", "5"]),
      noMachine,
      "Pick a machine first.",
    ],
    [
      "bulk alerts with only nameless rows",
      "bulkAlerts",
      grid(["", "Absolute", "5"], [" ", "", ""]),
      context(),
      "Fill in at least one alert.",
    ],
    [
      "bulk alert without type",
      "bulkAlerts",
      grid(["Oil", "Absolute", "5"], [" Belts ", "", "5"]),
      context(),
      'Choose Absolute or Add-on for "Belts".',
    ],
    [
      "bulk alert without threshold",
      "bulkAlerts",
      grid(["Oil", "Add-on", ""], ["Belts", "", "5"]),
      context(),
      '"Oil" needs a threshold above zero.',
    ],
    [
      "part without machine",
      "addPart",
      part("Needles", ["From", "Shop"]),
      noMachine,
      "Pick a machine first.",
    ],
    [
      "part without name",
      "addPart",
      part("  ", ["From", "Shop"]),
      context(),
      "Give the part a name.",
    ],
    [
      "part without rows",
      "addPart",
      part("Needles", [" ", ""], ["", ""]),
      context(),
      "Add at least one field row — a name on the left.",
    ],
    [
      "part row without value",
      "addPart",
      part("Needles", ["From", "Shop"], [" Warranty ", " "]),
      context(),
      '"Warranty" has no value yet — fill it in or remove the row.',
    ],
    [
      "part row without title",
      "addPart",
      part("Needles", ["", "1 year"], ["From", ""]),
      context(),
      "One row has a value but no field title.",
    ],
  ])("%s: %s", async (_, kind, values, ctx, message) => {
    expect(await refusal(kind, values, ctx)).toBe(message);
    const { workers, maintenance } = ctx.actions;
    expect(workers?.createWorker).not.toHaveBeenCalled();
    expect(workers?.createWorkersBulk).not.toHaveBeenCalled();
    expect(maintenance?.upsertAlert).not.toHaveBeenCalled();
    expect(maintenance?.bulkCreateAlerts).not.toHaveBeenCalled();
    expect(maintenance?.upsertAccessory).not.toHaveBeenCalled();
  });
});

describe("workers", () => {
  it("creates one worker with the id as a number and trimmed texts", async () => {
    const ctx = context();
    await expect(
      submitForm("addWorker", fields(" 42 ", " Asha Rao ", " 98 7 "), ctx),
    ).resolves.toBe("Worker saved.");
    expect(ctx.actions.workers?.createWorker).toHaveBeenCalledWith("f1", {
      worker_id: 42,
      name: "Asha Rao",
      phone: "98 7",
    });
  });

  it("sends only the filled rows of a bulk form: rows 2 and 4 give two workers", async () => {
    const workers = fakeWorkers({ created: ["12", "14"], conflicts: [] });
    const ctx = context({ actions: { workers, maintenance: null } });
    const values = grid(
      ["", "", ""],
      ["12", " Ravi ", ""],
      // A phone number alone is no worker.
      ["", "", "98450"],
      [" 14", "Meena", "55"],
      ["", "", ""],
    );
    await expect(submitForm("bulkWorker", values, ctx)).resolves.toBe("2 workers created.");
    expect(workers.createWorkersBulk).toHaveBeenCalledWith("f1", [
      { worker_id: 12, name: "Ravi", phone: "" },
      { worker_id: 14, name: "Meena", phone: "55" },
    ]);
  });

  it.each<[string, Awaited<ReturnType<WorkerFormActions["createWorkersBulk"]>>, string]>([
    ["one created", { created: ["12"] }, "1 worker created."],
    ["a created count", { created: 2, conflicts: [] }, "2 workers created."],
    [
      "some conflicts",
      { created: ["12"], conflicts: [{ worker_id: 14, error: "Worker ID 14 is already in use." }] },
      "1 worker created, 1 already existed.",
    ],
  ])("answers %s", async (_, answer, text) => {
    const ctx = context({ actions: { workers: fakeWorkers(answer), maintenance: null } });
    await expect(
      submitForm("bulkWorker", grid(["12", "Ravi", ""], ["14", "Meena", ""]), ctx),
    ).resolves.toBe(text);
  });

  it.each<[string, Awaited<ReturnType<WorkerFormActions["createWorkersBulk"]>>, string]>([
    [
      "nothing created: the first conflict",
      { created: [], conflicts: [{ worker_id: 12, error: "Worker ID 12 is already in use." }] },
      "Worker ID 12 is already in use.",
    ],
    [
      "an answer without a count",
      {},
      "None of those workers could be created — the ids or names are already in use.",
    ],
    [
      "conflicts without sentences",
      { created: "3", conflicts: [{}] },
      "None of those workers could be created — the ids or names are already in use.",
    ],
  ])("refuses %s", async (_, answer, message) => {
    const ctx = context({ actions: { workers: fakeWorkers(answer), maintenance: null } });
    expect(await refusal("bulkWorker", grid(["12", "Ravi", ""]), ctx)).toBe(message);
  });
});

describe("maintenance alerts", () => {
  it("reads a threshold typed with a thousands comma as 1500", async () => {
    const ctx = context();
    await expect(
      submitForm("addAlert", fields(" Needle change ", "Add-on", "1,500"), ctx),
    ).resolves.toBe("Alert saved.");
    expect(ctx.actions.maintenance?.upsertAlert).toHaveBeenCalledWith(
      "f1",
      { gatewayUid: " GW1 ", nodeId: "N7", machineKey: "GW1_N7" },
      {
        name: "Needle change",
        mode: "addon",
        threshold: 1500,
        pushEnabled: true,
        currentTotal: 10_000,
      },
    );
  });

  it("updates the edited alert with its id and the switch as set", async () => {
    const ctx = context({ editId: "a9", totalCounter: null });
    const values = { ...fields("Oil", "Absolute", "50000 counts"), checked: false };
    await expect(submitForm("addAlert", values, ctx)).resolves.toBe("Alert updated.");
    expect(ctx.actions.maintenance?.upsertAlert).toHaveBeenCalledWith("f1", expect.anything(), {
      name: "Oil",
      mode: "absolute",
      threshold: 50_000,
      pushEnabled: false,
      currentTotal: null,
      alertId: "a9",
    });
  });

  it("skips a bulk row without a name even when it has a type and a threshold", async () => {
    const maintenance = fakeMaintenance({ count: 2, errors: [] });
    const ctx = context({ actions: { workers: null, maintenance } });
    const values = grid(
      ["Oil", "Absolute", "50,000"],
      ["", "Add-on", "500"],
      [" Belts", "add-on", "2 000"],
    );
    await expect(submitForm("bulkAlerts", values, ctx)).resolves.toBe("2 alerts created.");
    const machine = { gatewayUid: " GW1 ", nodeId: "N7", machineKey: "GW1_N7" };
    expect(maintenance.bulkCreateAlerts).toHaveBeenCalledWith("f1", [
      { ...machine, name: "Oil", mode: "absolute", threshold: 50_000, pushEnabled: false },
      { ...machine, name: "Belts", mode: "addon", threshold: 2000, pushEnabled: false },
    ]);
  });

  it.each<[string, { count?: unknown; errors: string[] }, string]>([
    ["a count", { count: 3, errors: [] }, "3 alerts created."],
    ["a rounded count", { count: 0.6, errors: [] }, "1 alert created, 2 could not be saved."],
    [
      "no count: rows less errors",
      { count: "x", errors: ["Bad"] },
      "2 alerts created, 1 could not be saved.",
    ],
  ])("counts %s", async (_, answer, text) => {
    const ctx = context({ actions: { workers: null, maintenance: fakeMaintenance(answer) } });
    const values = grid(["A", "Absolute", "1"], ["B", "Absolute", "2"], ["C", "Absolute", "3"]);
    await expect(submitForm("bulkAlerts", values, ctx)).resolves.toBe(text);
  });

  it.each<[string, { count?: unknown; errors: string[] }, string]>([
    [
      "none made: the first error",
      { count: 0, errors: ["Threshold too big.", "Other"] },
      "Threshold too big.",
    ],
    ["none made, no errors", { count: 0, errors: [] }, "No alerts were created."],
    ["every row failed", { errors: ["One", "Two"] }, "One"],
  ])("refuses %s", async (_, answer, message) => {
    const ctx = context({ actions: { workers: null, maintenance: fakeMaintenance(answer) } });
    expect(
      await refusal("bulkAlerts", grid(["A", "Absolute", "1"], ["B", "Absolute", "2"]), ctx),
    ).toBe(message);
  });
});

describe("parts", () => {
  it("numbers the kept rows' columns in order and keys the values by them", async () => {
    const ctx = context({ editId: "p3" });
    const values = part(
      " Spare needles ",
      ["Bought from", " Local shop "],
      ["", " "],
      ["Warranty", "1 year"],
    );
    await expect(submitForm("addPart", values, ctx)).resolves.toBe("Part updated.");
    expect(ctx.actions.maintenance?.upsertAccessory).toHaveBeenCalledWith(
      "f1",
      { gatewayUid: " GW1 ", nodeId: "N7", machineKey: "GW1_N7" },
      {
        title: "Spare needles",
        columns: [
          { id: "c0", label: "Bought from" },
          { id: "c1", label: "Warranty" },
        ],
        values: { c0: "Local shop", c1: "1 year" },
        id: "p3",
      },
    );
  });

  it("saves a new part without an id", async () => {
    const ctx = context();
    await expect(submitForm("addPart", part("Belt", ["Size", "M"]), ctx)).resolves.toBe(
      "Part saved.",
    );
    expect(ctx.actions.maintenance?.upsertAccessory).toHaveBeenCalledWith("f1", expect.anything(), {
      title: "Belt",
      columns: [{ id: "c0", label: "Size" }],
      values: { c0: "M" },
    });
  });
});

describe("reading the typed texts", () => {
  it.each([
    ["Absolute", "absolute"],
    ["fires at an ABSOLUTE count", "absolute"],
    ["Add-on", "addon"],
    ["addon", "addon"],
    ["ADD ON", "addon"],
    ["add  on", null],
    ["Choose type", null],
    ["", null],
  ])("reads %j as %s", (text, mode) => {
    expect(parseReminderMode(text)).toBe(mode);
  });

  it.each([
    ["1,500", 1500],
    [" 2 000 counts", 2000],
    ["-40", -40],
    ["", null],
    ["lots", null],
    ["1.2.3", null],
  ])("reads the threshold %j as %s", (text, value) => {
    expect(readThreshold(text)).toBe(value);
  });

  it("opens each kind empty in its shape", () => {
    expect(emptySeed("addAlert")).toEqual({ fields: ["", "", ""], grid: [], checked: true });
    expect(emptySeed("bulkWorker").grid).toHaveLength(5);
    expect(emptySeed("bulkAlerts").grid).toEqual([
      ["", "", ""],
      ["", "", ""],
      ["", "", ""],
    ]);
    expect(emptySeed("addPart")).toEqual({
      fields: [""],
      grid: [
        ["", ""],
        ["", ""],
        ["", ""],
      ],
      checked: false,
    });
  });
});
