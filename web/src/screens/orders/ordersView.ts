// The Orders screen's region of the workspace view model: the hero, the list of the chosen tab,
// the opened order's detail and the wizard. Built on every render from the hook's values.
import { detailOf, type GoneDetailView, type OrderDetailView } from "./orderDetailView";
import {
  chipOf,
  dayKeyText,
  dueInkOf,
  dueOf,
  figuresOf,
  headlineOf,
  machinesLine,
  stateOf,
  type Headline,
  type StateChip,
} from "./orderFigures";
import { isClosedStatus, type OrderRecord } from "./orderRecords";
import { extraText, rollsLine, stalenessOf } from "./orderTexts";
import type { OrderTab, OrdersViewInputs } from "./orderViewTypes";
import { emptyOrderWizard } from "./orderWizard";
import type { OrdersState } from "./useOrders";
import { buildWizardView, type ChoiceView, type WizardView } from "./wizardView";

const TABS: readonly { key: OrderTab; label: string; title: string; text: string }[] = [
  {
    key: "active",
    label: "Active",
    title: "No orders yet",
    text: "An order is a job for a customer — so many kilograms of one fabric. Weigh one roll, tell the app how many revolutions it took, and it will count the weight your machines make towards the order for you.",
  },
  {
    key: "paused",
    label: "Paused",
    title: "Nothing paused",
    text: "Pausing an order stops it counting without ending it. Machines are freed for other work and the weight already made is kept.",
  },
  {
    key: "completed",
    label: "Completed",
    title: "No finished orders",
    text: "An order moves here when you mark it complete. The weight it made, its rolls and its timeline are all kept.",
  },
  {
    key: "cancelled",
    label: "Cancelled",
    title: "No cancelled orders",
    text: "A cancelled order stops counting and keeps everything it made, so you can still see what happened.",
  },
];

const ELSEWHERE = {
  title: "Nothing in this list",
  text: "Your orders are all under one of the other tabs — try those.",
};

export const tabOf = (filter: string): OrderTab =>
  TABS.find((tab) => tab.key === filter)?.key ?? "active";

export interface OrderCardView extends StateChip, Headline {
  id: string;
  name: string;
  no: string;
  extra: string;
  hasExtra: boolean;
  rolls: string;
  hasRolls: boolean;
  machines: string;
  due: string;
  dueInk: string;
  hasDue: boolean;
  note: string;
  hasNote: boolean;
  pressed: boolean;
  tip: string;
  delay: string;
  go: () => void;
}

function cardOf(order: OrderRecord, index: number, input: OrdersViewInputs): OrderCardView {
  const o = input.orders;
  const figures = figuresOf(o, order);
  const closed = isClosedStatus(order.status);
  const chip = chipOf(order, figures, input.nowMs, order.status === "active");
  const opened = o.openId === order.id;
  const extra = closed ? null : extraText(figures.progress, order.unit);
  const due = dueOf(order, figures.progress);
  const stale = !closed && !figures.missing ? stalenessOf(figures.progress, input.nowMs) : null;
  return {
    id: order.id,
    name: order.name,
    no: `#${order.order_no}`,
    ...chip,
    ...headlineOf(order, figures, chip.key === "missing" ? "active" : chip.key),
    extra: extra ?? "",
    hasExtra: extra !== null,
    rolls: figures.progress ? rollsLine(figures.progress, closed) : "",
    hasRolls: figures.progress !== null,
    machines: machinesLine(order, figures),
    due: due.text ?? "",
    dueInk: dueInkOf(due.status),
    hasDue: due.text !== null,
    note: stale?.text ?? "",
    hasNote: stale !== null,
    pressed: opened,
    tip: opened ? "Click to close this order" : `Open ${order.name}`,
    delay: `${Math.min(index, 8) * 45}ms`,
    go: () => input.actions.onOpen(opened ? null : order.id),
  };
}

export interface OrdersView {
  refresh: () => void;
  refreshTip: string;
  refreshSpin: string;
  refreshInk: string;
  openCount: string;
  openWord: string;
  countLine: string;
  openCapNote: string;
  hasOpenCapNote: boolean;
  newLabel: string;
  newOrder: () => void;
  filters: (ChoiceView<OrderTab> & { shadow: string; ink: string })[];
  showLoading: boolean;
  showError: boolean;
  errorText: string;
  showStale: boolean;
  staleNote: string;
  showFigures: boolean;
  figuresNote: string;
  cards: OrderCardView[];
  showCards: boolean;
  showEmpty: boolean;
  emptyTitle: string;
  emptyText: string;
  showHistory: boolean;
  historyLoading: boolean;
  historyError: string;
  hasHistoryError: boolean;
  historyEmpty: string;
  historyNote: string;
  hasHistoryNote: boolean;
  loadHistory: () => void;
  detail: OrderDetailView | GoneDetailView | null;
  wiz: WizardView | null;
  showNothing: boolean;
  /** Where the stacked layout of a narrow window goes back to the list from. */
  backLabel: string;
  back: () => void;
  nothingTitle: string;
  nothingText: string;
}

function countLineOf(o: OrdersState, nowMs: number): string {
  if (o.loading && o.orders.length === 0 && o.error === null) return "Reading orders";
  if (o.error !== null && o.orders.length === 0) return "Orders unavailable";
  const active = o.orders.filter((order) => order.status === "active");
  const figures = active.map((order) => ({ order, figures: figuresOf(o, order) }));
  const paused = o.orders.filter((order) => order.status === "paused").length;
  const counting = figures.some((f) => f.figures.failed)
    ? "Counting unavailable"
    : figures.some((f) => f.figures.loading)
      ? "Reading figures"
      : `${figures.filter((f) => stateOf(f.order, f.figures.progress, nowMs).key === "counting").length} counting`;
  return `${counting} · ${paused} paused`;
}

export function buildOrdersView(input: OrdersViewInputs): OrdersView {
  const o = input.orders;
  const { actions } = input;
  const tab = tabOf(input.filter);
  const openTab = tab === "active" || tab === "paused";
  const listed = openTab
    ? o.orders.filter((order) => order.status === tab)
    : o.history.filter((order) => order.status === tab);
  const cards = listed.map((order, i) => cardOf(order, i, input));
  const none = o.orders.length === 0;
  const tabText = TABS.find((t) => t.key === tab) ?? TABS[0];
  const othersHold = o.orders.length > 0 || o.history.length > 0;
  const empty = othersHold ? ELSEWHERE : tabText;

  const opened =
    o.openId === null
      ? null
      : (o.orders.find((order) => order.id === o.openId) ??
        o.history.find((order) => order.id === o.openId) ??
        null);
  const detail: OrdersView["detail"] =
    o.openId === null
      ? null
      : opened
        ? detailOf(opened, input)
        : {
            show: false,
            gone: true,
            goneTitle: "This order was closed somewhere else",
            goneText:
              "Somebody finished or cancelled it while this was open — on the phone, or on another screen. Open the Completed or Cancelled tab to see how it ended.",
            close: () => actions.onOpen(null),
          };
  const wiz = buildWizardView({
    session: input.session,
    machines: input.machines,
    assignments: input.assignments,
    bestRpmText: input.bestRpmText,
    dayText: dayKeyText,
    setWizard: actions.setWizard,
    submitWizard: actions.submitWizard,
    closeWizard: actions.closeWizard,
    pickDueDate: actions.pickDueDate,
  });
  return {
    refresh: actions.onRefresh,
    refreshTip: o.loading ? "Reading your orders from the cloud" : "Re-read your orders",
    refreshSpin: o.loading ? "zuvoUpSpin 1.1s linear infinite" : "none",
    refreshInk: o.loading ? "var(--cy)" : "var(--ink3)",
    openCount: none && (o.loading || o.error !== null) ? "—" : String(o.orders.length),
    openWord: o.orders.length === 1 ? "OPEN ORDER" : "OPEN ORDERS",
    countLine: countLineOf(o, input.nowMs),
    openCapNote:
      "Only the first 50 open orders are shown here. Complete or cancel one to bring another into view.",
    hasOpenCapNote: o.openCapped && openTab,
    newLabel: "New order",
    newOrder: () => actions.openWizard(emptyOrderWizard()),
    filters: TABS.map((t) => ({
      key: t.key,
      label: t.label,
      icon: "",
      pressed: t.key === tab,
      shadow: t.key === tab ? "0 1px 3px rgba(0,0,0,.25)" : "none",
      ink: t.key === tab ? "var(--ink)" : "var(--ink3)",
      choose: () => actions.onFilter(t.key),
    })),
    showLoading: o.loading && none && o.error === null,
    showError: o.error !== null && !o.loading && none,
    errorText: o.error ?? "",
    showStale: o.error !== null && !o.loading && !none,
    staleNote: "Could not refresh — showing the last list read from the cloud.",
    showFigures: o.progressError !== null,
    figuresNote: o.progressError
      ? `${o.progressError} — the figures below are the last ones read.`
      : "",
    cards,
    showCards: cards.length > 0,
    showEmpty: openTab && cards.length === 0 && !o.loading && !(o.error !== null && none),
    emptyTitle: empty.title,
    emptyText: empty.text,
    showHistory: !openTab,
    historyLoading: o.historyLoading,
    historyError: o.historyError ?? "",
    hasHistoryError: o.historyError !== null,
    historyEmpty:
      !openTab && o.historyLoaded && cards.length === 0 && !o.historyCapped ? empty.text : "",
    historyNote:
      "Only the 50 most recently changed orders were checked. Anything finished before those is not listed here.",
    hasHistoryNote: !openTab && o.historyCapped,
    loadHistory: o.loadHistory,
    detail,
    wiz,
    showNothing: o.openId === null && wiz === null,
    backLabel: "Back to the orders",
    back: wiz ? actions.closeWizard : () => actions.onOpen(null),
    nothingTitle: "Pick an order",
    nothingText:
      "Open an order on the left to see what it has made, which machines are on it, and when it will finish.",
  };
}
