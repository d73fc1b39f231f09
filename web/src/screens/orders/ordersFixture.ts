// The Orders screen's inputs at rest, for tests that build the view without React or a cloud.
import { readOrder, readProgress, type OrderProgress, type OrderRecord } from "./orderRecords";
import type { OrdersActions, OrdersViewInputs } from "./orderViewTypes";
import type { OrdersPageState } from "./ordersRegion";
import type { OrdersState } from "./useOrders";
import { CLOSED_WIZARD } from "./wizardSubmit";

const noop = () => {};

export function idleOrders(change: Partial<OrdersState> = {}): OrdersState {
  return {
    loading: false,
    orders: [],
    progress: {},
    progressLoading: {},
    progressFailed: {},
    error: null,
    progressError: null,
    openCapped: false,
    openId: null,
    openDetail: noop,
    detailProgress: null,
    detailProgressLoading: false,
    detailError: null,
    history: [],
    historyLoading: false,
    historyError: null,
    historyLoaded: false,
    historyCapped: false,
    loadHistory: noop,
    rolls: [],
    rollsLoading: false,
    rollsError: null,
    rollsLoaded: false,
    rollsOpen: false,
    loadRolls: noop,
    closeRolls: noop,
    events: [],
    eventsLoading: false,
    eventsError: null,
    eventsLoaded: false,
    eventsOpen: false,
    loadEvents: noop,
    closeEvents: noop,
    reload: noop,
    retryList: noop,
    ...change,
  };
}

export function idleOrderActions(): OrdersActions {
  return {
    onOpen: noop,
    onAction: noop,
    onRemoveMachine: noop,
    onEditPlannedRpm: noop,
    onToggleAlerts: noop,
    onAlertSwitch: noop,
    onAlertRule: noop,
    onSaveAlerts: noop,
    onDownloadSheet: noop,
    onFilter: noop,
    openWizard: noop,
    setWizard: noop,
    submitWizard: noop,
    closeWizard: noop,
    pickDueDate: noop,
    onRefresh: noop,
  };
}

export function idleOrdersPageState(): OrdersPageState {
  return {
    orders: idleOrders(),
    session: CLOSED_WIZARD,
    alertsDraft: null,
    busyAction: "",
    bestRpmText: () => "",
    actions: idleOrderActions(),
  };
}

export function viewInputs(change: Partial<OrdersViewInputs> = {}): OrdersViewInputs {
  return {
    orders: idleOrders(),
    machines: [],
    assignments: new Map(),
    filter: "active",
    session: CLOSED_WIZARD,
    alertsDraft: null,
    busyAction: "",
    nowMs: Date.UTC(2026, 5, 1, 12, 0),
    viewerEmail: "owner@example.com",
    bestRpmText: () => "",
    actions: idleOrderActions(),
    ...change,
  };
}

export const anOrder = (id: string, fields: Record<string, unknown> = {}): OrderRecord =>
  readOrder(id, {
    name: `Order ${id}`,
    order_no: 7,
    status: "active",
    unit: "kg",
    target_g: 500_000,
    sample_g: 24_500,
    sample_rev: 1200,
    machines: { N1: { gateway_uid: "GW1", member: true, seg_id: "s1" } },
    ...fields,
  });

export const someFigures = (fields: Record<string, unknown> = {}): OrderProgress =>
  readProgress({
    as_of_ms: Date.UTC(2026, 5, 1, 12, 0),
    produced_g: 100_000,
    target_g: 500_000,
    pct: 20,
    remaining_g: 400_000,
    machines: { N1: { phase: "active", produced_g: 100_000, share_pct: 100 } },
    ...fields,
  });
