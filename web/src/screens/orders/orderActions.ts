// What the Orders screen's buttons do: the cloud calls with their prompts, confirms and toasts.
// Pause, start-again and take-off failures are toasts; finish and cancel failures stay in their dialog.
import type { LiveMachine } from "../../fleet/liveMachine";
import { machineDisplayName } from "../../fleet/machineIdentity";
import type { ReportOrder } from "../../reports/reportRequests";
import { todayKey } from "../../runtime/time";
import type { PromptRequest } from "../../workspace/dialog/promptRequest";
import type { Toast } from "../../workspace/toasts";
import {
  DEFAULT_ORDER_RULE,
  normalizeOrderAlerts,
  normalizeOrderRule,
  orderRuleProblem,
} from "./orderAlerts";
import type { OrdersClient } from "./ordersClient";
import type { OrderRecord } from "./orderRecords";
import { resumeSummaryText } from "./orderTexts";
import { parseWeightInput, weightToGrams } from "./orderWeights";
import { orderWizardForAttach, orderWizardForEdit, parsePlannedRpm } from "./orderWizard";
import type { AlertsDraft, OrderAction, OrdersActions, OrderTab } from "./orderViewTypes";
import type { OrdersState } from "./useOrders";
import { CLOSED_WIZARD, sessionFor, submitOrderWizard, type WizardSession } from "./wizardSubmit";

export interface OrderActionDeps {
  factoryId: () => string;
  client: OrdersClient;
  orders: () => OrdersState;
  machines: () => readonly LiveMachine[];
  openDialog: (request: PromptRequest) => void;
  pushToast: (toast: Omit<Toast, "id">) => void;
  busyAction: () => string;
  setBusyAction: (action: string) => void;
  session: () => WizardSession;
  setSession: (change: (s: WizardSession) => WizardSession) => void;
  alertsDraft: () => AlertsDraft | null;
  setAlertsDraft: (change: (d: AlertsDraft | null) => AlertsDraft | null) => void;
  setFilter: (tab: OrderTab) => void;
  startOrderReport: (order: ReportOrder) => Promise<void>;
}

export const RPM_PROMPT_PROBLEM =
  "A planned speed has to be between 1 and 99.9 RPM. Leave the box empty for no planned speed.";

const messageOf = (error: unknown) =>
  error instanceof Error && error.message.trim() !== ""
    ? error.message
    : "Something went wrong. Check your connection and try again.";

export function createOrderActions(deps: OrderActionDeps): OrdersActions {
  const info = (title: string, body: string) => deps.pushToast({ kind: "info", title, body });

  /** Runs one order action at a time; none without a factory. */
  const exclusive = async (key: string, run: (factoryId: string) => Promise<void>) => {
    const factoryId = deps.factoryId();
    if (factoryId === "" || deps.busyAction() !== "") return;
    deps.setBusyAction(key);
    try {
      await run(factoryId);
    } finally {
      deps.setBusyAction("");
    }
  };

  const nameOf = (order: OrderRecord) => (nodeId: string) => {
    const gateway = order.machines[nodeId]?.gateway_uid;
    const machine = deps
      .machines()
      .find((m) => m.nodeId === nodeId && (gateway === undefined || m.gatewayUid === gateway));
    return machine ? machineDisplayName(machine) : nodeId;
  };

  const afterClosing = () => {
    const o = deps.orders();
    o.reload();
    o.openDetail(null);
    if (o.historyLoaded) o.loadHistory();
  };

  const pause = (order: OrderRecord) =>
    exclusive("pause", async (factoryId) => {
      try {
        await deps.client.pause(factoryId, order.id);
      } catch (error) {
        deps.pushToast({ kind: "error", title: "That did not save", body: messageOf(error) });
        return;
      }
      deps.orders().reload();
      info(
        "Order paused",
        `${order.name} is paused. Nothing counts towards it until you press Start again.`,
      );
    });

  const resume = (order: OrderRecord) =>
    exclusive("resume", async (factoryId) => {
      let summary: string | null;
      try {
        summary = resumeSummaryText(await deps.client.resume(factoryId, order.id), nameOf(order));
      } catch (error) {
        deps.pushToast({ kind: "error", title: "That did not save", body: messageOf(error) });
        return;
      }
      deps.orders().reload();
      if (summary !== null) info("Order started again", summary);
    });

  const finish = (order: OrderRecord) =>
    deps.openDialog({
      kind: "prompt",
      title: "Mark this order finished",
      message: `Finish ${order.name}? Every machine stops counting towards it and nothing counts towards it afterwards. If the fabric has been on a scale, type what it actually weighed — it is kept beside what the app worked out, never instead of it. Leave the box empty if it was not weighed.`,
      label: "WEIGHED TOTAL IN KILOGRAMS (OPTIONAL)",
      value: "",
      placeholder: "e.g. 502.4",
      confirmLabel: "Mark finished",
      allowEmpty: true,
      successToast: {
        title: "Order finished",
        body: `${order.name} is finished and is now under Completed. Nothing counts towards it any more, and everything it made is kept.`,
      },
      onConfirm: async (answer) => {
        const typed = parseWeightInput(typeof answer === "string" ? answer : "", "kg");
        if (typed.problem !== null) throw new Error(typed.problem);
        const grams = weightToGrams(typed.value, "kg");
        const factoryId = deps.factoryId();
        if (factoryId === "") return;
        deps.setBusyAction("finish");
        try {
          await deps.client.complete(factoryId, order.id, grams);
        } finally {
          deps.setBusyAction("");
        }
        afterClosing();
      },
    });

  const cancel = (order: OrderRecord) =>
    deps.openDialog({
      kind: "confirm",
      danger: true,
      title: "Cancel this order",
      message: `Cancel ${order.name}? It stops for good and keeps the figures it has.`,
      consequences: [
        "Every machine on it stops counting towards it straight away.",
        "This cannot be undone — a cancelled order can never be started again.",
      ],
      confirmLabel: "Yes, cancel this order",
      successToast: {
        title: "Order cancelled",
        body: `${order.name} was cancelled and is now under Cancelled. Everything it made up to now is kept.`,
      },
      onConfirm: async () => {
        const factoryId = deps.factoryId();
        if (factoryId === "") return;
        deps.setBusyAction("cancel");
        try {
          await deps.client.cancel(factoryId, order.id);
        } finally {
          deps.setBusyAction("");
        }
        afterClosing();
      },
    });

  const openWizard: OrdersActions["openWizard"] = (wizard) =>
    deps.setSession(() => sessionFor(wizard));

  const onAction = (action: OrderAction, order: OrderRecord) => {
    if (deps.factoryId() === "" || deps.busyAction() !== "") return;
    switch (action) {
      case "pause":
        return void pause(order);
      case "resume":
        return void resume(order);
      case "finish":
        return finish(order);
      case "cancel":
        return cancel(order);
      case "add":
        return openWizard(orderWizardForAttach(order.id, order.name));
      case "edit":
        return openWizard(orderWizardForEdit(order, 0));
      case "editSample":
        return openWizard(orderWizardForEdit(order, 1));
    }
  };

  const onRemoveMachine = (order: OrderRecord, nodeId: string) =>
    void exclusive("remove", async (factoryId) => {
      try {
        await deps.client.removeMachine(factoryId, order.id, nodeId, "");
      } catch (error) {
        deps.pushToast({
          kind: "error",
          title: "That machine was not taken off",
          body: messageOf(error),
        });
        return;
      }
      deps.orders().reload();
    });

  const onEditPlannedRpm = (order: OrderRecord, nodeId: string, current: number | null) => {
    if (deps.factoryId() === "") return;
    deps.openDialog({
      kind: "prompt",
      title: "Planned speed",
      message: `The speed ${nameOf(order)(nodeId)} is expected to run at on ${order.name}. Running slower than this counts as lost time on the order's own figures. Leave the box empty for no planned speed.`,
      label: "PLANNED SPEED (RPM)",
      value: current !== null ? String(current) : "",
      placeholder: "e.g. 22.5",
      confirmLabel: current !== null ? "Save" : "Set planned speed",
      allowEmpty: true,
      onConfirm: async (answer) => {
        const text = typeof answer === "string" ? answer.trim() : "";
        const rpm = text === "" ? null : parsePlannedRpm(text);
        if (text !== "" && rpm === null) throw new Error(RPM_PROMPT_PROBLEM);
        await deps.client.setPlannedRpm(deps.factoryId(), order.id, nodeId, rpm);
        deps.orders().reload();
      },
    });
  };

  const editDraft = (change: (d: AlertsDraft) => AlertsDraft) =>
    deps.setAlertsDraft((d) => (d ? { ...change(d), error: null } : d));

  const onSaveAlerts = () => {
    const draft = deps.alertsDraft();
    const factoryId = deps.factoryId();
    if (!draft || draft.saving || factoryId === "") return;
    const problem = orderRuleProblem(draft.rule);
    if (problem !== null) {
      deps.setAlertsDraft((d) => (d ? { ...d, error: problem } : d));
      return;
    }
    deps.setAlertsDraft((d) => (d ? { ...d, saving: true, error: null } : d));
    deps.client
      .setAlerts(factoryId, draft.orderId, {
        presets: draft.presets,
        custom: normalizeOrderRule(draft.rule),
      })
      .then(
        () => {
          deps.orders().reload();
          deps.setAlertsDraft(() => null);
          info("Alerts saved", "This order will tell you the things you ticked.");
        },
        (error: unknown) =>
          deps.setAlertsDraft((d) => (d ? { ...d, saving: false, error: messageOf(error) } : d)),
      );
  };

  const onDownloadSheet = (order: OrderRecord) => {
    if (deps.factoryId() === "") return;
    const first = Object.values(order.machines).find((m) => m.gateway_uid !== "");
    if (!first) {
      info(
        "Nothing to report on yet",
        "This order has no machine on it, so there is nothing for a sheet to say.",
      );
      return;
    }
    void exclusive("sheet", () =>
      deps.startOrderReport({ id: order.id, name: order.name, gatewayUid: first.gateway_uid }),
    );
  };

  return {
    onOpen: (id) => {
      if (deps.factoryId() !== "") deps.orders().openDetail(id);
    },
    onAction,
    onRemoveMachine,
    onEditPlannedRpm,
    onToggleAlerts: (order) =>
      deps.setAlertsDraft((d) => {
        if (d?.orderId === order.id) return null;
        const stored = normalizeOrderAlerts(order.alerts);
        return {
          orderId: order.id,
          presets: stored.presets,
          rule: stored.custom ?? DEFAULT_ORDER_RULE,
          error: null,
          saving: false,
        };
      }),
    onAlertSwitch: (key, setting) =>
      editDraft((d) => ({ ...d, presets: { ...d.presets, [key]: setting } })),
    onAlertRule: (change) => editDraft((d) => ({ ...d, rule: { ...d.rule, ...change } })),
    onSaveAlerts,
    onDownloadSheet,
    onFilter: (tab) => {
      deps.setFilter(tab);
      const o = deps.orders();
      if ((tab === "completed" || tab === "cancelled") && (!o.historyLoaded || o.historyError))
        o.loadHistory();
    },
    openWizard,
    setWizard: (change) =>
      deps.setSession((s) => (s.wizard ? { ...s, wizard: change(s.wizard) } : s)),
    submitWizard: (move) =>
      void submitOrderWizard(move, {
        factoryId: deps.factoryId(),
        client: deps.client,
        knownOrders: () => [...deps.orders().orders, ...deps.orders().history],
        session: deps.session,
        update: deps.setSession,
        openOrder: (id) => deps.orders().openDetail(id),
        reload: () => deps.orders().reload(),
      }),
    closeWizard: () => deps.setSession(() => CLOSED_WIZARD),
    pickDueDate: () => {
      const wizard = deps.session().wizard;
      if (!wizard) return;
      const today = todayKey();
      deps.openDialog({
        kind: "date",
        title: "Wanted by",
        message: "The day this order should be finished, in your factory's own time.",
        value: wizard.dueDate || today,
        min: today,
        confirmLabel: "Use this day",
        onConfirm: (answer) => {
          if (typeof answer === "string" && answer !== "")
            deps.setSession((s) =>
              s.wizard ? { ...s, wizard: { ...s.wizard, dueDate: answer } } : s,
            );
        },
      });
    },
    onRefresh: () => {
      const o = deps.orders();
      o.reload();
      o.retryList();
      if (o.historyLoaded) o.loadHistory();
      if (o.rollsLoaded) o.loadRolls();
      if (o.eventsLoaded) o.loadEvents();
    },
  };
}
