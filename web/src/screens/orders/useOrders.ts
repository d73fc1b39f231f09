// The factory's orders: the open ones followed live, the others' figures polled every five
// minutes, the opened order's figures followed live, the finished ones, rolls and activity read on
// demand. A late answer is kept only for the factory, order and listener it was asked for.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { DocumentDelivery, IdentifiedDelivery } from "../../runtime/documents";
import {
  recoverOnReturn,
  subscribeWithRecovery,
  type RecoveryHandle,
} from "../../runtime/recovery";
import { orderReadError } from "./ordersClient";
import {
  readEvent,
  readOrder,
  readProgress,
  readRoll,
  isClosedStatus,
  type OrderEvent,
  type OrderProgress,
  type OrderRecord,
  type OrderRoll,
} from "./orderRecords";
import {
  CLOUD_ORDER_SOURCES,
  HISTORY_LIMIT,
  OPEN_ORDERS_LIMIT,
  type Identified,
  type OrderSources,
} from "./orderSources";

export const ORDER_PROGRESS_POLL_MS = 5 * 60_000;

export const READ_FAILED = {
  list: "Could not read your orders",
  figures: "Could not refresh the figures",
  detail: "Could not read this order's figures",
  history: "Could not read your finished orders",
  rolls: "Could not read this order's rolls",
  events: "Could not read this order's history",
} as const;

interface Panel<T> {
  list: T[];
  loading: boolean;
  error: string | null;
  loaded: boolean;
  open: boolean;
}

interface DetailFigures {
  id: string;
  progress: OrderProgress | null;
  arrived: boolean;
  settled: boolean;
  error: string | null;
}

interface OrdersData {
  factoryId: string;
  listArrived: boolean;
  orders: OrderRecord[];
  openCapped: boolean;
  error: string | null;
  progress: Record<string, OrderProgress>;
  marks: Record<string, "ready" | "error">;
  progressError: string | null;
  openId: string | null;
  detail: DetailFigures | null;
  history: {
    list: OrderRecord[];
    loading: boolean;
    error: string | null;
    loaded: boolean;
    capped: boolean;
  };
  rolls: Panel<OrderRoll>;
  events: Panel<OrderEvent>;
}

const closedPanel = <T>(): Panel<T> => ({
  list: [],
  loading: false,
  error: null,
  loaded: false,
  open: false,
});

function emptyData(factoryId: string): OrdersData {
  return {
    factoryId,
    listArrived: false,
    orders: [],
    openCapped: false,
    error: null,
    progress: {},
    marks: {},
    progressError: null,
    openId: null,
    detail: null,
    history: { list: [], loading: false, error: null, loaded: false, capped: false },
    rolls: closedPanel(),
    events: closedPanel(),
  };
}

export interface OrdersState {
  loading: boolean;
  orders: OrderRecord[];
  progress: Readonly<Record<string, OrderProgress>>;
  progressLoading: Readonly<Record<string, boolean>>;
  /** Orders whose figures were never read because the read failed. */
  progressFailed: Readonly<Record<string, boolean>>;
  error: string | null;
  progressError: string | null;
  openCapped: boolean;
  openId: string | null;
  openDetail: (id: string | null) => void;
  detailProgress: OrderProgress | null;
  detailProgressLoading: boolean;
  detailError: string | null;
  history: OrderRecord[];
  historyLoading: boolean;
  historyError: string | null;
  historyLoaded: boolean;
  historyCapped: boolean;
  loadHistory: () => void;
  rolls: OrderRoll[];
  rollsLoading: boolean;
  rollsError: string | null;
  rollsLoaded: boolean;
  rollsOpen: boolean;
  loadRolls: () => void;
  closeRolls: () => void;
  events: OrderEvent[];
  eventsLoading: boolean;
  eventsError: string | null;
  eventsLoaded: boolean;
  eventsOpen: boolean;
  loadEvents: () => void;
  closeEvents: () => void;
  reload: () => void;
  retryList: () => void;
}

const byNewest = (a: OrderRecord, b: OrderRecord) => b.updated_ms - a.updated_ms;
const ordersOf = (docs: readonly Identified[]) =>
  docs.map((entry) => readOrder(entry.id, entry)).sort(byNewest);

export function useOrders(
  factoryId: string | null,
  enabled: boolean,
  sources: OrderSources = CLOUD_ORDER_SOURCES,
): OrdersState {
  const factory = factoryId ?? "";
  const [stored, setData] = useState<OrdersData>(() => emptyData(factory));
  const data = stored.factoryId === factory ? stored : emptyData(factory);
  const live = factory !== "" && enabled;
  const [listRun, setListRun] = useState(0);
  const [reloads, setReloads] = useState(0);
  const current = useRef({ factory, data, sources });
  current.current = { factory, data, sources };
  const handles = useRef(new Set<RecoveryHandle>());
  const follow = useCallback((handle: RecoveryHandle) => {
    handles.current.add(handle);
    return () => {
      handles.current.delete(handle);
      handle.stop();
    };
  }, []);

  // A failed listener tries again when the window comes back into use.
  useEffect(() => recoverOnReturn(() => [...handles.current]), []);

  /** Changes the data only while it still belongs to `asked`. */
  const updateFor = useCallback(
    (asked: string, change: (d: OrdersData) => OrdersData) =>
      setData((d) => {
        const base =
          d.factoryId === asked ? d : asked === current.current.factory ? emptyData(asked) : null;
        return base ? change(base) : d;
      }),
    [],
  );

  useEffect(() => {
    setData((d) => (d.factoryId === factory ? d : emptyData(factory)));
  }, [factory]);

  // The open orders.
  useEffect(() => {
    if (!live) return undefined;
    let active = true;
    const handle = subscribeWithRecovery<IdentifiedDelivery>(
      (next, fail) => sources.listenOpenOrders(factory, next, fail),
      (delivery) => {
        updateFor(factory, (d) => ({
          ...d,
          listArrived: true,
          orders: ordersOf(delivery.docs),
          openCapped: delivery.docs.length >= OPEN_ORDERS_LIMIT,
          error: null,
        }));
        return !delivery.fromCache;
      },
      (error) =>
        updateFor(factory, (d) => ({
          ...d,
          listArrived: true,
          error: orderReadError(error, READ_FAILED.list),
        })),
      () => active,
    );
    const stop = follow(handle);
    return () => {
      active = false;
      stop();
    };
  }, [live, factory, sources, listRun, updateFor, follow]);

  // Disabling closes the opened order.
  useEffect(() => {
    if (!enabled)
      updateFor(factory, (d) => (d.openId === null ? d : { ...d, openId: null, detail: null }));
  }, [enabled, factory, updateFor]);

  // The other open orders' figures.
  const openId = data.openId;
  const polledIds = data.orders
    .map((order) => order.id)
    .filter((id) => id !== openId)
    .sort()
    .join("\n");
  useEffect(() => {
    if (!live || polledIds === "") return undefined;
    const ids = polledIds.split("\n");
    let active = true;
    const poll = () => {
      updateFor(factory, (d) => {
        const marks = { ...d.marks };
        for (const id of ids) if (marks[id] === "error") delete marks[id];
        return { ...d, progressError: null, marks };
      });
      Promise.all(ids.map((id) => sources.readProgress(factory, id))).then(
        (docs) => {
          if (!active) return;
          updateFor(factory, (d) => {
            const open = new Set(d.orders.map((order) => order.id));
            const progress: Record<string, OrderProgress> = {};
            for (const [id, figures] of Object.entries(d.progress))
              if (open.has(id)) progress[id] = figures;
            const marks = { ...d.marks };
            ids.forEach((id, i) => {
              const doc = docs[i];
              if (doc) progress[id] = readProgress(doc);
              else delete progress[id];
              marks[id] = "ready";
            });
            return { ...d, progress, marks };
          });
        },
        (error: unknown) => {
          if (!active) return;
          updateFor(factory, (d) => {
            const marks = { ...d.marks };
            for (const id of ids) if (marks[id] !== "ready") marks[id] = "error";
            return { ...d, marks, progressError: orderReadError(error, READ_FAILED.figures) };
          });
        },
      );
    };
    poll();
    const timer = setInterval(poll, ORDER_PROGRESS_POLL_MS);
    return () => {
      active = false;
      clearInterval(timer);
    };
  }, [live, factory, polledIds, openId, reloads, sources, updateFor]);

  // The opened order's figures, live.
  useEffect(() => {
    if (!live || openId === null) return undefined;
    let active = true;
    updateFor(factory, (d) => ({
      ...d,
      detail:
        d.detail?.id === openId
          ? { ...d.detail, settled: false }
          : { id: openId, progress: null, arrived: false, settled: false, error: null },
    }));
    const settle = (change: (detail: DetailFigures) => DetailFigures) =>
      updateFor(factory, (d) => (d.detail?.id === openId ? { ...d, detail: change(d.detail) } : d));
    const handle = subscribeWithRecovery<DocumentDelivery>(
      (next, fail) => sources.listenProgress(factory, openId, next, fail),
      (delivery) => {
        settle((detail) => ({
          ...detail,
          progress: delivery.data ? readProgress(delivery.data) : null,
          arrived: true,
          settled: true,
          error: null,
        }));
        return !delivery.fromCache;
      },
      (error) =>
        settle((detail) => ({
          ...detail,
          settled: true,
          error: orderReadError(error, READ_FAILED.detail),
        })),
      () => active,
    );
    const stop = follow(handle);
    return () => {
      active = false;
      stop();
    };
  }, [live, factory, openId, reloads, sources, updateFor, follow]);

  const openDetail = useCallback(
    (id: string | null) =>
      updateFor(current.current.factory, (d) => ({
        ...d,
        openId: id,
        detail: d.detail?.id === id ? d.detail : null,
        rolls: closedPanel(),
        events: closedPanel(),
      })),
    [updateFor],
  );

  const loadHistory = useCallback(() => {
    const { factory: asked, sources: from } = current.current;
    if (asked === "") return;
    updateFor(asked, (d) => ({ ...d, history: { ...d.history, loading: true, error: null } }));
    from.readRecentOrders(asked).then(
      (docs) => {
        const recent = ordersOf(docs);
        updateFor(asked, (d) => ({
          ...d,
          history: {
            list: recent.filter((order) => isClosedStatus(order.status)),
            loading: false,
            error: null,
            loaded: true,
            capped: docs.length >= HISTORY_LIMIT,
          },
        }));
      },
      (error: unknown) =>
        updateFor(asked, (d) => ({
          ...d,
          history: {
            ...d.history,
            loading: false,
            error: orderReadError(error, READ_FAILED.history),
          },
        })),
    );
  }, [updateFor]);

  const loadLog = useCallback(
    <K extends "rolls" | "events">(log: K) => {
      const { factory: asked, sources: from, data: now } = current.current;
      const id = now.openId;
      if (asked === "" || id === null) return;
      const read = log === "rolls" ? readRoll : readEvent;
      const mine = (d: OrdersData) => d.openId === id && d[log].open;
      updateFor(asked, (d) =>
        d.openId === id ? { ...d, [log]: { ...d[log], open: true, loading: true } } : d,
      );
      from.readOrderLog(asked, id, log).then(
        (docs) =>
          updateFor(asked, (d) =>
            mine(d)
              ? {
                  ...d,
                  [log]: {
                    ...d[log],
                    list: docs.map((entry) => read(entry.id, entry)),
                    loading: false,
                    loaded: true,
                    error: null,
                  },
                }
              : d,
          ),
        (error: unknown) =>
          updateFor(asked, (d) =>
            mine(d)
              ? {
                  ...d,
                  [log]: {
                    ...d[log],
                    loading: false,
                    error: orderReadError(error, READ_FAILED[log]),
                  },
                }
              : d,
          ),
      );
    },
    [updateFor],
  );
  const loadRolls = useCallback(() => loadLog("rolls"), [loadLog]);
  const loadEvents = useCallback(() => loadLog("events"), [loadLog]);
  const closeRolls = useCallback(
    () => updateFor(current.current.factory, (d) => ({ ...d, rolls: closedPanel() })),
    [updateFor],
  );
  const closeEvents = useCallback(
    () => updateFor(current.current.factory, (d) => ({ ...d, events: closedPanel() })),
    [updateFor],
  );
  const reload = useCallback(() => setReloads((n) => n + 1), []);
  const retryList = useCallback(() => setListRun((n) => n + 1), []);

  return useMemo(() => {
    const progressLoading: Record<string, boolean> = {};
    const progressFailed: Record<string, boolean> = {};
    for (const { id } of data.orders) {
      progressLoading[id] = enabled && !data.progress[id] && !data.marks[id];
      progressFailed[id] = !data.progress[id] && data.marks[id] === "error";
    }
    const detail = data.detail?.id === data.openId ? data.detail : null;
    const detailProgress =
      detail?.arrived === true
        ? detail.progress
        : data.openId !== null
          ? (data.progress[data.openId] ?? null)
          : null;
    return {
      loading: live && !data.listArrived,
      orders: data.orders,
      progress: data.progress,
      progressLoading,
      progressFailed,
      error: data.error,
      progressError: data.progressError,
      openCapped: data.openCapped,
      openId: data.openId,
      openDetail,
      detailProgress,
      detailProgressLoading:
        data.openId !== null && detailProgress === null && !(detail?.settled ?? false),
      detailError: detail?.error ?? null,
      history: data.history.list,
      historyLoading: data.history.loading,
      historyError: data.history.error,
      historyLoaded: data.history.loaded,
      historyCapped: data.history.capped,
      loadHistory,
      rolls: data.rolls.list,
      rollsLoading: data.rolls.loading,
      rollsError: data.rolls.error,
      rollsLoaded: data.rolls.loaded,
      rollsOpen: data.rolls.open,
      loadRolls,
      closeRolls,
      events: data.events.list,
      eventsLoading: data.events.loading,
      eventsError: data.events.error,
      eventsLoaded: data.events.loaded,
      eventsOpen: data.events.open,
      loadEvents,
      closeEvents,
      reload,
      retryList,
    };
  }, [
    data,
    enabled,
    live,
    openDetail,
    loadHistory,
    loadRolls,
    closeRolls,
    loadEvents,
    closeEvents,
    reload,
    retryList,
  ]);
}
