// Fake order sources for the hook's tests: listeners the test delivers to, reads it answers.
import { vi } from "vitest";
import type { DocumentDelivery, Fields, IdentifiedDelivery } from "../../runtime/documents";
import type { Identified, OrderSources } from "./orderSources";

interface Listener<T> {
  args: string[];
  next: (delivery: T) => void;
  fail: (error: unknown) => void;
  closed: boolean;
}

export function fakeOrderSources() {
  const lists: Listener<IdentifiedDelivery>[] = [];
  const details: Listener<DocumentDelivery>[] = [];
  const store = {
    progress: new Map<string, Fields>(),
    recent: [] as Identified[],
    logs: new Map<string, Identified[]>(),
    failReads: null as unknown,
  };
  const answer = <T>(value: () => T) =>
    store.failReads ? Promise.reject(store.failReads) : Promise.resolve(value());
  const listen =
    <T>(into: Listener<T>[]) =>
    (...all: unknown[]) => {
      const args = all.filter((a): a is string => typeof a === "string");
      const [next, fail] = all.filter((a) => typeof a === "function") as [
        (d: T) => void,
        (e: unknown) => void,
      ];
      const entry: Listener<T> = { args, next, fail, closed: false };
      into.push(entry);
      return () => {
        entry.closed = true;
      };
    };
  const sources: OrderSources = {
    listenOpenOrders: vi.fn(listen(lists)),
    listenProgress: vi.fn(listen(details)),
    readProgress: vi.fn((_f: string, id: string) => answer(() => store.progress.get(id) ?? null)),
    readRecentOrders: vi.fn(() => answer(() => store.recent)),
    readOrderLog: vi.fn((_f: string, id: string, log: string) =>
      answer(() => store.logs.get(`${id}/${log}`) ?? []),
    ),
  };
  const openList = () => lists.filter((l) => !l.closed).at(-1);
  const openDetail = () => details.filter((l) => !l.closed).at(-1);
  return {
    sources,
    store,
    deliverOrders: (docs: Identified[]) => openList()?.next({ docs, fromCache: false }),
    failList: (error: unknown) => openList()?.fail(error),
    deliverDetail: (data: Fields | null) =>
      openDetail()?.next({ data, exists: data !== null, fromCache: false }),
    failDetail: (error: unknown) => openDetail()?.fail(error),
    openDetailArgs: () => openDetail()?.args,
    lists,
  };
}

export const orderDoc = (id: string, fields: Fields = {}): Identified => ({
  id,
  name: `Order ${id}`,
  status: "active",
  unit: "kg",
  target_g: 500_000,
  updated_ms: 0,
  ...fields,
});
