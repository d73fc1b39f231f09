import { describe, expect, it, vi } from "vitest";
import type { PromptRequest } from "../../workspace/dialog/promptRequest";
import { createOrderActions, type OrderActionDeps } from "./orderActions";
import { OrdersError, type OrdersClient } from "./ordersClient";
import { anOrder, idleOrders } from "./ordersFixture";
import type { AlertsDraft } from "./orderViewTypes";
import { CLOSED_WIZARD, type WizardSession } from "./wizardSubmit";

function setup() {
  const client = {
    create: vi.fn(async () => "o1"),
    update: vi.fn(async () => undefined),
    setSample: vi.fn(async () => undefined),
    assignMachines: vi.fn(async () => undefined),
    removeMachine: vi.fn(async () => undefined),
    setPlannedRpm: vi.fn(async () => undefined),
    setAlerts: vi.fn(async () => undefined),
    pause: vi.fn(async () => undefined),
    resume: vi.fn(async () => ({
      resumed: 1,
      skipped: [] as { slave_uid: string; order_id: string; order_name: string }[],
    })),
    complete: vi.fn(async () => undefined),
    cancel: vi.fn(async () => undefined),
  } satisfies OrdersClient;
  const hook = idleOrders({
    reload: vi.fn(),
    openDetail: vi.fn(),
    loadHistory: vi.fn(),
    historyLoaded: true,
  });
  const dialogs: PromptRequest[] = [];
  const toasts: { title: string; body: string }[] = [];
  let busy = "";
  let session: WizardSession = CLOSED_WIZARD;
  let draft: AlertsDraft | null = null;
  const deps: OrderActionDeps = {
    factoryId: () => "f1",
    client,
    orders: () => hook,
    machines: () => [{ gatewayUid: "GW1", nodeId: "N2", machineName: "Knit 2" } as never],
    openDialog: (r) => dialogs.push(r),
    pushToast: (t) => toasts.push(t),
    busyAction: () => busy,
    setBusyAction: (a) => {
      busy = a;
    },
    session: () => session,
    setSession: (c) => {
      session = c(session);
    },
    alertsDraft: () => draft,
    setAlertsDraft: (c) => {
      draft = c(draft);
    },
    setFilter: vi.fn(),
    startOrderReport: vi.fn(),
  };
  return {
    actions: createOrderActions(deps),
    client,
    hook,
    dialogs,
    toasts,
    deps,
    session: () => session,
    draft: () => draft,
  };
}

const order = anOrder("o1", { name: "Navy" });

describe("finishing and cancelling", () => {
  it.each([
    ["502.4", 502_400],
    ["502.4 kg", 502_400],
    ["", null],
  ])("finishes with %j typed as %s grams", async (typed, grams) => {
    const t = setup();
    t.actions.onAction("finish", order);
    const prompt = t.dialogs[0];
    expect(prompt).toMatchObject({
      kind: "prompt",
      title: "Mark this order finished",
      allowEmpty: true,
    });
    await prompt.onConfirm?.(typed);
    expect(t.client.complete).toHaveBeenCalledWith("f1", "o1", grams);
    expect(t.hook.openDetail).toHaveBeenCalledWith(null);
    expect(t.hook.loadHistory).toHaveBeenCalled();
    expect(prompt.successToast).toMatchObject({ title: "Order finished" });
  });

  it("refuses an unreadable weight in the prompt and sends nothing", async () => {
    const t = setup();
    t.actions.onAction("finish", order);
    await expect(t.dialogs[0].onConfirm?.("502,4")).rejects.toThrow(
      "That is not a weight I can read — type it as a number, like 502.4.",
    );
    expect(t.client.complete).not.toHaveBeenCalled();
  });

  it("asks before cancelling; a closed dialog sends nothing, a failure stays in the dialog", async () => {
    const t = setup();
    t.actions.onAction("cancel", order);
    expect(t.dialogs[0]).toMatchObject({
      kind: "confirm",
      danger: true,
      title: "Cancel this order",
      confirmLabel: "Yes, cancel this order",
    });
    expect(t.client.cancel).not.toHaveBeenCalled();
    t.client.cancel.mockRejectedValueOnce(
      new OrdersError("This order is already closed.", 409, []),
    );
    await expect(t.dialogs[0].onConfirm?.(undefined)).rejects.toThrow(
      "This order is already closed.",
    );
    expect(t.toasts).toEqual([]);
  });
});

describe("pause and start again", () => {
  it("toasts the outcome, and a failure as a toast", async () => {
    const t = setup();
    t.actions.onAction("pause", order);
    await vi.waitFor(() => expect(t.toasts).toHaveLength(1));
    expect(t.toasts[0]).toMatchObject({
      title: "Order paused",
      body: "Navy is paused. Nothing counts towards it until you press Start again.",
    });
    t.client.pause.mockRejectedValueOnce(new OrdersError("This order is already paused.", 409, []));
    t.actions.onAction("pause", order);
    await vi.waitFor(() => expect(t.toasts).toHaveLength(2));
    expect(t.toasts[1]).toMatchObject({
      kind: "error",
      title: "That did not save",
      body: "This order is already paused.",
    });
  });

  it("names the machines that stayed on other orders", async () => {
    const t = setup();
    t.client.resume.mockResolvedValueOnce({
      resumed: 1,
      skipped: [{ slave_uid: "N2", order_id: "o2", order_name: "White rib" }],
    });
    t.actions.onAction(
      "resume",
      anOrder("o1", { machines: { N2: { gateway_uid: "GW1", member: true } } }),
    );
    await vi.waitFor(() => expect(t.toasts).toHaveLength(1));
    expect(t.toasts[0].body).toBe(
      'Started again with 1 machine. Knit 2 stayed off — it is on "White rib" now.',
    );
  });

  it("runs one action at a time", async () => {
    const t = setup();
    let release = () => {};
    t.client.pause.mockImplementationOnce(
      () => new Promise<undefined>((done) => (release = () => done(undefined))),
    );
    t.actions.onAction("pause", order);
    t.actions.onAction("pause", order);
    t.actions.onAction("cancel", order);
    expect(t.client.pause).toHaveBeenCalledTimes(1);
    expect(t.dialogs).toEqual([]);
    release();
  });
});

describe("machines, speeds, alerts and the sheet", () => {
  it("refuses a planned speed out of range in the prompt", async () => {
    const t = setup();
    t.actions.onEditPlannedRpm(order, "N1", null);
    expect(t.dialogs[0]).toMatchObject({
      title: "Planned speed",
      confirmLabel: "Set planned speed",
    });
    await expect(t.dialogs[0].onConfirm?.("120")).rejects.toThrow(/between 1 and 99.9 RPM/);
    await t.dialogs[0].onConfirm?.("");
    expect(t.client.setPlannedRpm).toHaveBeenCalledWith("f1", "o1", "N1", null);
  });

  it("checks the rule before saving alerts, then saves and closes", async () => {
    const t = setup();
    t.actions.onToggleAlerts(order);
    expect(t.draft()?.presets.target_reached).toEqual({ on: true, delivery: "notify" });
    t.actions.onAlertRule({ on: true, value: "lots" });
    t.actions.onSaveAlerts();
    expect(t.draft()?.error).toBe("Type a number for the rule to watch for.");
    expect(t.client.setAlerts).not.toHaveBeenCalled();
    t.actions.onAlertRule({ value: "80" });
    expect(t.draft()?.error).toBeNull();
    t.actions.onSaveAlerts();
    await vi.waitFor(() => expect(t.draft()).toBeNull());
    expect(t.client.setAlerts).toHaveBeenCalledWith(
      "f1",
      "o1",
      expect.objectContaining({ custom: expect.objectContaining({ on: true, value: 80 }) }),
    );
    expect(t.toasts[0].title).toBe("Alerts saved");
  });

  it("starts the order sheet on the first machine's gateway, or says there is nothing yet", () => {
    const t = setup();
    t.actions.onDownloadSheet(anOrder("o1", { name: "Navy", machines: {} }));
    expect(t.toasts[0].title).toBe("Nothing to report on yet");
    t.actions.onDownloadSheet(order);
    expect(t.deps.startOrderReport).toHaveBeenCalledWith({
      id: "o1",
      name: "Navy",
      gatewayUid: "GW1",
    });
  });

  it("holds the sheet as the running action while it is fetched, and runs no other meanwhile", async () => {
    const t = setup();
    let fetched = () => {};
    vi.mocked(t.deps.startOrderReport).mockImplementation(
      () => new Promise<void>((resolve) => (fetched = resolve)),
    );
    t.actions.onDownloadSheet(order);
    expect(t.deps.busyAction()).toBe("sheet");
    t.actions.onAction("pause", order);
    t.actions.onDownloadSheet(order);
    expect(t.client.pause).not.toHaveBeenCalled();
    expect(t.deps.startOrderReport).toHaveBeenCalledTimes(1);
    fetched();
    await vi.waitFor(() => expect(t.deps.busyAction()).toBe(""));
  });

  it("reads the history on a history tab it has not read", () => {
    const t = setup();
    t.hook.historyLoaded = false;
    t.actions.onFilter("completed");
    expect(t.hook.loadHistory).toHaveBeenCalledTimes(1);
    t.actions.onFilter("paused");
    expect(t.hook.loadHistory).toHaveBeenCalledTimes(1);
  });
});
