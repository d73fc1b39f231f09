// Where the orders hook reads from: the document store, bound here; tests hand in their own.
import {
  listenDocument,
  listenFieldIn,
  readDocument,
  readNewestInRange,
  type DocumentDelivery,
  type Fields,
  type IdentifiedDelivery,
} from "../../runtime/documents";
import type { Unsubscribe } from "../../runtime/recovery";

export const OPEN_ORDERS_LIMIT = 50;
export const HISTORY_LIMIT = 50;
const PANEL_LIMIT = 100;

export type Identified = Fields & { id: string };

export interface OrderSources {
  listenOpenOrders(
    factoryId: string,
    next: (d: IdentifiedDelivery) => void,
    fail: (e: unknown) => void,
  ): Unsubscribe;
  readProgress(factoryId: string, orderId: string): Promise<Fields | null>;
  listenProgress(
    factoryId: string,
    orderId: string,
    next: (d: DocumentDelivery) => void,
    fail: (e: unknown) => void,
  ): Unsubscribe;
  /** The factory's orders with the newest `updated_ms`, newest first. */
  readRecentOrders(factoryId: string): Promise<Identified[]>;
  /** An order's rolls or events, newest first. */
  readOrderLog(factoryId: string, orderId: string, log: "rolls" | "events"): Promise<Identified[]>;
}

const ordersPath = (factoryId: string) => ["factory_configs", factoryId, "orders"];
const progressPath = (factoryId: string, orderId: string) =>
  [...ordersPath(factoryId), orderId, "progress", "current"].join("/");

export const CLOUD_ORDER_SOURCES: OrderSources = {
  listenOpenOrders: (factoryId, next, fail) =>
    listenFieldIn(
      {
        path: ordersPath(factoryId),
        field: "status",
        values: ["active", "paused"],
        limit: OPEN_ORDERS_LIMIT,
      },
      next,
      fail,
    ),
  readProgress: (factoryId, orderId) => readDocument(progressPath(factoryId, orderId)),
  listenProgress: (factoryId, orderId, next, fail) =>
    listenDocument(progressPath(factoryId, orderId), next, fail),
  readRecentOrders: (factoryId) =>
    readNewestInRange({ path: ordersPath(factoryId), field: "updated_ms", limit: HISTORY_LIMIT }),
  readOrderLog: (factoryId, orderId, log) =>
    readNewestInRange({
      path: [...ordersPath(factoryId), orderId, log],
      field: "ts_ms",
      limit: PANEL_LIMIT,
    }),
};
