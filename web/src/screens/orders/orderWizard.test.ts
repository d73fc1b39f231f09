import { describe, expect, it, vi } from "vitest";
import { OrdersError, type OrdersClient } from "./ordersClient";
import { anOrder } from "./ordersFixture";
import {
  addRow,
  emptyOrderWizard,
  orderDraftPayload,
  orderWizardForAttach,
  orderWizardForEdit,
  parsePlannedRpm,
  removeRow,
  switchUnit,
  toggleMachine,
  wizardMachinesPayload,
  wizardProblems,
  wizardSample,
  type OrderWizardState,
} from "./orderWizard";
import { sessionFor, submitOrderWizard, type WizardSession } from "./wizardSubmit";

/** A wizard that passes every check, changed by `change`. */
const ready = (change: Partial<OrderWizardState> = {}): OrderWizardState => ({
  ...emptyOrderWizard(),
  name: "Navy rib",
  targetText: "500",
  sampleWeightText: "24.5",
  sampleRevText: "1200",
  ...change,
});

describe("wizard edits", () => {
  it("converts a readable target when the unit changes, and leaves anything else as typed", () => {
    expect(switchUnit(ready({ targetText: "1,500" }), "ton").targetText).toBe("1.5");
    expect(switchUnit(ready({ targetText: "1.5", unit: "ton" }), "kg").targetText).toBe("1500");
    const typed = switchUnit(ready({ targetText: "abc" }), "ton");
    expect([typed.unit, typed.targetText]).toEqual(["ton", "abc"]);
  });

  it("keeps between one and twenty rows", () => {
    let w = emptyOrderWizard();
    expect(w.fields.map((f) => f.label)).toEqual([
      "Customer Name",
      "Order Number",
      "Fabric",
      "Colour",
    ]);
    for (let i = 0; i < 30; i++) w = addRow(w);
    expect(w.fields).toHaveLength(20);
    let one = { ...w, fields: [{ label: "", value: "" }] };
    one = removeRow(one, 0);
    expect(one.fields).toHaveLength(1);
    expect(removeRow(w, 25).fields).toHaveLength(20);
  });

  it("takes at most fifty machines, prefilled with their best speed, and takes one back", () => {
    let w = ready();
    for (let i = 1; i <= 51; i++)
      w = toggleMachine(w, { gateway_uid: "G", slave_uid: `N${i}` }, i === 1 ? "22.5" : "");
    expect(w.machines).toHaveLength(50);
    expect(w.machines.some((m) => m.slave_uid === "N51")).toBe(false);
    expect(w.machines[0].plannedRpmText).toBe("22.5");
    w = toggleMachine(w, { gateway_uid: "G", slave_uid: "N1" }, "");
    expect(w.machines).toHaveLength(49);
  });

  it("prefills an edit from the order", () => {
    const w = orderWizardForEdit(
      anOrder("o1", { unit: "ton", target_g: 12_000_000, fields: [] }),
      1,
    );
    expect(w).toMatchObject({
      step: 1,
      targetText: "12",
      sampleWeightText: "24.5",
      sampleRevText: "1200",
      fields: [{ label: "", value: "" }],
      editOrderId: "o1",
    });
  });
});

describe("wizardProblems", () => {
  it.each<[string, Partial<OrderWizardState>, string[]]>([
    ["a complete wizard", {}, []],
    ["no name", { name: " " }, ["The order needs a name."]],
    ["no target", { targetText: "" }, ["Type how much fabric this order is for."]],
    [
      "a target of nought",
      { targetText: "0" },
      ["The order needs a weight above zero, and below 1,000 tonnes."],
    ],
    [
      "a target in the wrong unit",
      { targetText: "2 t" },
      ["This box is in kilograms — type just the number."],
    ],
    [
      "too much fabric",
      { targetText: "1001", unit: "ton" },
      ["The order needs a weight above zero, and below 1,000 tonnes."],
    ],
    [
      "no weighed roll",
      { sampleWeightText: "", sampleRevText: "" },
      ["Weigh one roll and type what it weighed and how many revolutions it took."],
    ],
    [
      "an unreadable roll weight",
      { sampleWeightText: "24,5" },
      ["That is not a weight I can read — type it as a number, like 502.4."],
    ],
    ["a roll of nought", { sampleWeightText: "0" }, ["The sample roll needs a weight above zero."]],
    [
      "grams typed as kilograms",
      { sampleWeightText: "0.0245" },
      [
        "That works out at 0.020 g per revolution, which is too light to be a real roll. Was the weight typed in grams instead of kg?",
      ],
    ],
    ["grouped revolutions", { sampleRevText: "1,200" }, []],
    ["a fractional count, rounded", { sampleRevText: "1199.6" }, []],
    [
      "too many revolutions",
      { sampleRevText: "2,000,000" },
      ["Revolutions cannot be above 1000000."],
    ],
    [
      "a row without a title",
      {
        fields: [
          { label: "Buyer", value: "A" },
          { label: " ", value: "Navy" },
        ],
      },
      ["Give row 2 a title."],
    ],
    [
      "a date in another form",
      { dueDate: "2026/02/10" },
      ["Write the due date as year-month-day, like 2026-09-30 — or leave it empty."],
    ],
    [
      "a date that does not exist",
      { dueDate: "2026-02-30" },
      ["That date does not exist. Check the day and the month, or leave it empty."],
    ],
    [
      "an unreadable planned speed",
      { machines: [{ gateway_uid: "G", slave_uid: "N1", plannedRpmText: "120" }] },
      ["A planned speed has to be between 1 and 99.9 RPM. Leave it empty if you do not want one."],
    ],
  ])("%s", (_name, change, problems) => {
    expect(wizardProblems(ready(change))).toEqual(problems);
  });

  it("names the first row from 1, and lists problems in order", () => {
    const w = ready({ name: "", fields: [{ label: "", value: "Navy" }], dueDate: "2026-13-01" });
    expect(wizardProblems(w)).toEqual([
      "The order needs a name.",
      "Give row 1 a title.",
      "That date does not exist. Check the day and the month, or leave it empty.",
    ]);
  });

  it("checks only the machines when adding to an order", () => {
    const w = orderWizardForAttach("o1", "Navy");
    expect(wizardProblems(w)).toEqual(["Tick at least one machine."]);
    expect(wizardProblems(toggleMachine(w, { gateway_uid: "G", slave_uid: "N1" }, ""))).toEqual([]);
  });
});

describe("payloads", () => {
  it("sends whole grams of the weighed roll and the trimmed details", () => {
    const w = ready({
      name: " Navy rib ",
      fields: [
        { label: " Buyer ", value: " Arora " },
        { label: "Fabric", value: " " },
      ],
      sampleWeightText: "24.5004",
      dueDate: " 2026-09-30 ",
      notes: " van ",
    });
    expect(wizardSample(w)).toEqual({ sample_g: 24_500, sample_rev: 1200 });
    expect(orderDraftPayload(w)).toEqual({
      name: "Navy rib",
      fields: [{ label: "Buyer", value: "Arora" }],
      target: { value: 500, unit: "kg" },
      sample: { weight_value: 24.5, unit: "kg", revolutions: 1200 },
      due_date: "2026-09-30",
      notes: "van",
    });
    expect(orderDraftPayload(ready({ dueDate: "" })).due_date).toBeNull();
  });

  it("sends each machine with the mode and its planned speed", () => {
    const w = ready({
      mode: "now",
      machines: [
        { gateway_uid: "G", slave_uid: "N1", plannedRpmText: "22.46" },
        { gateway_uid: "G", slave_uid: "N2", plannedRpmText: " " },
      ],
    });
    expect(wizardMachinesPayload(w).machines).toEqual([
      { gateway_uid: "G", slave_uid: "N1", mode: "now", planned_rpm: 22.5, sample: null },
      { gateway_uid: "G", slave_uid: "N2", mode: "now", planned_rpm: null, sample: null },
    ]);
    expect([parsePlannedRpm("0.9"), parsePlannedRpm("99.94"), parsePlannedRpm("1,5")]).toEqual([
      null,
      99.9,
      null,
    ]);
  });
});

function fakeClient() {
  const fn = () => vi.fn(async (..._args: unknown[]) => undefined);
  return {
    create: vi.fn(async (..._args: unknown[]) => "new1"),
    update: fn(),
    setSample: fn(),
    assignMachines: fn(),
    removeMachine: fn(),
    setPlannedRpm: fn(),
    setAlerts: fn(),
    pause: fn(),
    resume: vi.fn(async () => ({ resumed: 0, skipped: [] })),
    complete: fn(),
    cancel: fn(),
  } satisfies OrdersClient;
}

function harness(wizard: OrderWizardState, known = [anOrder("o1")]) {
  let session: WizardSession = sessionFor(wizard);
  const client = fakeClient();
  const opened: string[] = [];
  const deps = {
    factoryId: "f1",
    client,
    knownOrders: () => known,
    session: () => session,
    update: (change: (s: WizardSession) => WizardSession) => {
      session = change(session);
    },
    openOrder: (id: string) => opened.push(id),
    reload: vi.fn(),
  };
  return { client, opened, deps, session: () => session };
}

describe("submit", () => {
  it("makes the order once: a conflict, then a move to that same order", async () => {
    const w = toggleMachine(ready(), { gateway_uid: "G", slave_uid: "N1" }, "");
    const h = harness(w);
    const conflict = new OrdersError("Busy", 409, [
      { slave_uid: "N1", order_id: "o9", order_name: "White" },
    ]);
    h.client.assignMachines.mockRejectedValueOnce(conflict);
    await submitOrderWizard(false, h.deps);
    expect(h.client.create).toHaveBeenCalledTimes(1);
    expect(h.session()).toMatchObject({ busy: false, error: null, createdId: "new1" });
    expect(h.session().conflicts).toEqual(conflict.conflicts);
    expect(h.opened).toEqual([]);

    await submitOrderWizard(true, h.deps);
    expect(h.client.create).toHaveBeenCalledTimes(1);
    expect(h.client.assignMachines).toHaveBeenLastCalledWith("f1", "new1", expect.any(Array), true);
    expect(h.session().wizard).toBeNull();
    expect(h.opened).toEqual(["new1"]);
    expect(h.deps.reload).toHaveBeenCalled();
  });

  it("keeps every input and shows the cloud's sentence on any other refusal", async () => {
    const h = harness(ready());
    h.client.create.mockRejectedValueOnce(new OrdersError("No such gateway.", 404, []));
    await submitOrderWizard(false, h.deps);
    expect(h.session()).toMatchObject({ error: "No such gateway.", conflicts: [], busy: false });
    expect(h.session().wizard?.name).toBe("Navy rib");
  });

  it("edits the details, and sends the weighed roll only when it changed", async () => {
    const order = anOrder("o1");
    const same = harness(orderWizardForEdit(order, 0), [order]);
    await submitOrderWizard(false, same.deps);
    expect(same.client.update).toHaveBeenCalledWith(
      "f1",
      "o1",
      expect.objectContaining({ name: "Order o1" }),
    );
    expect(same.client.setSample).not.toHaveBeenCalled();
    expect(same.client.assignMachines).not.toHaveBeenCalled();

    const changed = harness({ ...orderWizardForEdit(order, 1), sampleWeightText: "25" }, [order]);
    await submitOrderWizard(false, changed.deps);
    expect(changed.client.setSample).toHaveBeenCalledWith("f1", "o1", "", {
      weight_value: 25,
      unit: "kg",
      revolutions: 1200,
    });
    const unknown = harness(orderWizardForEdit(order, 0), []);
    await submitOrderWizard(false, unknown.deps);
    expect(unknown.client.setSample).toHaveBeenCalled();
  });

  it("puts machines on the order it was opened for", async () => {
    const w = toggleMachine(
      orderWizardForAttach("o1", "Navy"),
      { gateway_uid: "G", slave_uid: "N2" },
      "",
    );
    const h = harness(w);
    await submitOrderWizard(false, h.deps);
    expect(h.client.create).not.toHaveBeenCalled();
    expect(h.client.assignMachines).toHaveBeenCalledWith("f1", "o1", expect.any(Array), false);
    expect(h.opened).toEqual(["o1"]);
  });
});
