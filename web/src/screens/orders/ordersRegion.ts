// The page of the Orders screen. Its orders are read only while the screen shows and the window
// is visible; the wizard, the alerts draft and the running action live here until closed.
import { useCallback, useMemo, useRef, useState } from "react";
import type { LiveMachine } from "../../fleet/liveMachine";
import { desiredRpmAt, type DesiredSpeed } from "../../fleet/registry/desiredSpeeds";
import { NO_ORDER_ASSIGNMENTS } from "../../production/orderAssignments";
import { definePage } from "../../workspace/viewModel/pages";
import type { PageStateContext, RegionContext } from "../../workspace/viewModel/types";
import { createOrderActions } from "./orderActions";
import { ordersClient, type OrdersClient } from "./ordersClient";
import { OrdersPage } from "./OrdersPage";
import { buildOrdersView, type OrdersView } from "./ordersView";
import type { AlertsDraft, OrdersActions, OrdersViewInputs } from "./orderViewTypes";
import type { OrderSources } from "./orderSources";
import { useOrders, type OrdersState } from "./useOrders";
import { CLOSED_WIZARD, type WizardSession } from "./wizardSubmit";

declare module "../../workspace/viewModel/types" {
  interface WorkspaceRegions {
    orders: OrdersView;
  }
}

export interface OrdersPageState {
  orders: OrdersState;
  session: WizardSession;
  alertsDraft: AlertsDraft | null;
  busyAction: string;
  bestRpmText: (nodeId: string) => string;
  actions: OrdersActions;
}

const NO_MACHINES: readonly LiveMachine[] = [];

/** The machine's desired ("best") speed now, as the text a planned-speed box starts with. */
function bestRpmTextOf(
  speeds: Readonly<Record<string, DesiredSpeed>>,
  nodeId: string,
  atMs: number,
): string {
  const rpm = desiredRpmAt(speeds[nodeId], atMs);
  return rpm !== undefined && rpm > 0 ? String(rpm) : "";
}

export function useOrdersPageState(
  ctx: PageStateContext,
  client: OrdersClient = ordersClient,
  sources?: OrderSources,
): OrdersPageState {
  const { factoryId, input } = ctx;
  const enabled = ctx.flags.isOrders && input.connection.visible;
  const orders = useOrders(factoryId, enabled, sources);
  const [session, setSession] = useState<WizardSession>(CLOSED_WIZARD);
  const [alertsDraft, setAlertsDraft] = useState<AlertsDraft | null>(null);
  const [busyAction, setBusyAction] = useState("");

  // The actions read the latest values through this, so they are made once.
  const live = useRef({
    factoryId,
    orders,
    session,
    alertsDraft,
    busyAction,
    machines: ctx.machines,
  });
  live.current = { factoryId, orders, session, alertsDraft, busyAction, machines: ctx.machines };
  const sessionRef = useRef(session);
  const busyRef = useRef(busyAction);
  const { setOrdersFilter } = ctx.ui;
  const filterRef = useRef(setOrdersFilter);
  filterRef.current = setOrdersFilter;
  const { openDialog, pushToast } = ctx.actions;
  const startOrderReport = input.reportStarters.onGenerateOrderReport;
  const reportRef = useRef(startOrderReport);
  reportRef.current = startOrderReport;

  const actions = useMemo(
    () =>
      createOrderActions({
        factoryId: () => live.current.factoryId,
        client,
        orders: () => live.current.orders,
        machines: () => live.current.machines,
        openDialog,
        pushToast,
        busyAction: () => busyRef.current,
        setBusyAction: (action) => {
          busyRef.current = action;
          setBusyAction(action);
        },
        session: () => sessionRef.current,
        setSession: (change) => {
          sessionRef.current = change(sessionRef.current);
          setSession(sessionRef.current);
        },
        alertsDraft: () => live.current.alertsDraft,
        setAlertsDraft,
        setFilter: (tab) => filterRef.current(tab),
        startOrderReport: (order) => reportRef.current(order),
      }),
    [client, openDialog, pushToast],
  );

  const speeds = input.desiredSpeeds;
  const bestRpmText = useCallback(
    (nodeId: string) => bestRpmTextOf(speeds, nodeId, Date.now()),
    [speeds],
  );
  return { orders, session, alertsDraft, busyAction, bestRpmText, actions };
}

/** Off its screen the region is built once from empty inputs, not every second. */
export function ordersInputs(ctx: RegionContext, state: OrdersPageState): OrdersViewInputs {
  const shown = ctx.flags.isOrders;
  return {
    orders: state.orders,
    machines: shown ? ctx.machines : NO_MACHINES,
    assignments: shown ? ctx.input.orderAssignments : NO_ORDER_ASSIGNMENTS,
    filter: ctx.ui.ordersFilter,
    session: state.session,
    alertsDraft: state.alertsDraft,
    busyAction: state.busyAction,
    nowMs: shown ? ctx.nowMs : 0,
    viewerEmail: ctx.input.user.email ?? "",
    bestRpmText: state.bestRpmText,
    actions: state.actions,
  };
}

export const ordersPage = definePage({
  key: "orders",
  useState: (ctx: PageStateContext) => useOrdersPageState(ctx),
  inputs: ordersInputs,
  build: buildOrdersView,
  screens: ["orders"],
  View: OrdersPage,
});
