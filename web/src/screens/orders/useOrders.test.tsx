import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeOrderSources, orderDoc } from "./orderFixtures";
import { ORDER_PROGRESS_POLL_MS, useOrders } from "./useOrders";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

/** A store error as the SDK raises it. */
const coded = (code: string) => Object.assign(new Error(code), { code });

interface Props {
  factoryId: string | null;
  enabled: boolean;
}

function mount(
  fake: ReturnType<typeof fakeOrderSources>,
  first: Props = { factoryId: "f1", enabled: true },
) {
  return renderHook((p: Props) => useOrders(p.factoryId, p.enabled, fake.sources), {
    initialProps: first,
  });
}

describe("the open orders", () => {
  it("lists what the query returns, newest change first, and marks the cap", async () => {
    const fake = fakeOrderSources();
    const { result } = mount(fake);
    expect(result.current.loading).toBe(true);
    const sixty = Array.from({ length: 60 }, (_, i) =>
      orderDoc(`o${i}`, { updated_ms: (i * 7) % 60 }),
    );
    // The store answers at most 50, in its own order.
    act(() => fake.deliverOrders(sixty.slice(0, 50)));
    expect(result.current.loading).toBe(false);
    expect(result.current.orders).toHaveLength(50);
    expect(result.current.openCapped).toBe(true);
    const stamps = result.current.orders.map((o) => o.updated_ms);
    expect(stamps).toEqual([...stamps].sort((a, b) => b - a));

    act(() =>
      fake.deliverOrders([orderDoc("a", { updated_ms: 5 }), orderDoc("b", { updated_ms: 9 })]),
    );
    expect(result.current.orders.map((o) => o.id)).toEqual(["b", "a"]);
    expect(result.current.openCapped).toBe(false);
  });

  it("words a listener failure, keeps the list and starts again on retry", async () => {
    const fake = fakeOrderSources();
    const { result } = mount(fake);
    act(() => fake.failList(coded("permission-denied")));
    expect(result.current.loading).toBe(false);
    expect(result.current.error).toMatch(/do not have access/);
    act(() => result.current.retryList());
    act(() => fake.deliverOrders([orderDoc("a")]));
    expect(result.current.error).toBeNull();
    act(() => fake.failList(new Error("boom")));
    expect(result.current.error).toBe("Could not read your orders");
    expect(result.current.orders).toHaveLength(1);
  });

  it("listens again when the window comes back into use after a failure", async () => {
    const fake = fakeOrderSources();
    const { result } = mount(fake);
    act(() => fake.failList(coded("unavailable")));
    expect(fake.sources.listenOpenOrders).toHaveBeenCalledTimes(1);
    act(() => void window.dispatchEvent(new Event("focus")));
    await waitFor(() => expect(fake.sources.listenOpenOrders).toHaveBeenCalledTimes(2));
    act(() => fake.deliverOrders([orderDoc("a")]));
    expect(result.current.error).toBeNull();
  });

  it("listens to nothing while disabled, and clears everything for another factory", async () => {
    const fake = fakeOrderSources();
    const { result, rerender } = mount(fake, { factoryId: "f1", enabled: false });
    expect(fake.sources.listenOpenOrders).not.toHaveBeenCalled();
    expect(result.current.loading).toBe(false);
    rerender({ factoryId: "f1", enabled: true });
    act(() => fake.deliverOrders([orderDoc("a")]));
    act(() => result.current.openDetail("a"));
    rerender({ factoryId: "f2", enabled: true });
    expect(result.current.orders).toEqual([]);
    expect(result.current.openId).toBeNull();
    expect(result.current.loading).toBe(true);
  });
});

describe("figures", () => {
  it("polls every five minutes and keeps the last figures when a poll fails", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const fake = fakeOrderSources();
    fake.store.progress.set("a", { produced_g: 1000, as_of_ms: 1 });
    const { result } = mount(fake);
    act(() => fake.deliverOrders([orderDoc("a"), orderDoc("b")]));
    expect(result.current.progressLoading).toEqual({ a: true, b: true });
    await waitFor(() => expect(result.current.progress.a?.produced_g).toBe(1000));
    expect(result.current.progress.b).toBeUndefined();
    expect(result.current.progressLoading).toEqual({ a: false, b: false });

    fake.store.failReads = { code: "unavailable" };
    await act(async () => vi.advanceTimersByTimeAsync(ORDER_PROGRESS_POLL_MS));
    expect(fake.sources.readProgress).toHaveBeenCalledTimes(4);
    expect(result.current.progressError).toMatch(/No connection to the cloud/);
    expect(result.current.progress.a?.produced_g).toBe(1000);
    expect(result.current.progressLoading.a).toBe(false);
  });

  it("marks figures that never arrived as failed, not loading", async () => {
    const fake = fakeOrderSources();
    fake.store.failReads = new Error("x");
    const { result } = mount(fake);
    act(() => fake.deliverOrders([orderDoc("a")]));
    await waitFor(() => expect(result.current.progressError).toBe("Could not refresh the figures"));
    expect(result.current.progressLoading.a).toBe(false);
    expect(result.current.progressFailed.a).toBe(true);
    expect(result.current.progress.a).toBeUndefined();
  });

  it("follows the opened order live while the others poll", async () => {
    const fake = fakeOrderSources();
    fake.store.progress.set("a", { produced_g: 10 });
    fake.store.progress.set("b", { produced_g: 20 });
    const { result } = mount(fake);
    act(() => fake.deliverOrders([orderDoc("a"), orderDoc("b")]));
    await waitFor(() => expect(result.current.progress.a?.produced_g).toBe(10));
    vi.mocked(fake.sources.readProgress).mockClear();

    act(() => result.current.openDetail("a"));
    // Until the listener answers, the polled figures stand in.
    expect(result.current.detailProgress?.produced_g).toBe(10);
    expect(fake.openDetailArgs()).toEqual(["f1", "a"]);
    await waitFor(() => expect(fake.sources.readProgress).toHaveBeenCalled());
    expect(vi.mocked(fake.sources.readProgress).mock.calls.map((c) => c[1])).toEqual(["b"]);

    act(() => fake.deliverDetail({ produced_g: 15 }));
    expect(result.current.detailProgress?.produced_g).toBe(15);
    act(() => fake.deliverDetail({ produced_g: 16 }));
    expect(result.current.detailProgress?.produced_g).toBe(16);
    act(() => fake.failDetail(coded("internal")));
    expect(result.current.detailProgress?.produced_g).toBe(16);
    expect(result.current.detailError).toMatch(/could not answer this just now/);
  });

  it("shows the opened order loading until its listener settles", () => {
    const fake = fakeOrderSources();
    const { result, rerender } = mount(fake);
    act(() => fake.deliverOrders([orderDoc("a")]));
    act(() => result.current.openDetail("a"));
    expect(result.current.detailProgressLoading).toBe(true);
    act(() => fake.deliverDetail(null));
    expect(result.current.detailProgressLoading).toBe(false);
    expect(result.current.detailProgress).toBeNull();
    rerender({ factoryId: "f1", enabled: false });
    expect(result.current.openId).toBeNull();
  });
});

describe("on demand", () => {
  it("reads the history of the newest 50 and keeps the finished and cancelled ones", async () => {
    const fake = fakeOrderSources();
    fake.store.recent = [
      ...Array.from({ length: 48 }, (_, i) => orderDoc(`x${i}`, { updated_ms: 100 + i })),
      orderDoc("done", { status: "completed", updated_ms: 50 }),
      orderDoc("gone", { status: "cancelled", updated_ms: 60 }),
    ];
    const { result } = mount(fake);
    act(() => result.current.loadHistory());
    expect(result.current.historyLoading).toBe(true);
    await waitFor(() => expect(result.current.historyLoaded).toBe(true));
    expect(result.current.history.map((o) => o.id)).toEqual(["gone", "done"]);
    expect(result.current.historyCapped).toBe(true);

    fake.store.failReads = new Error("x");
    act(() => result.current.loadHistory());
    await waitFor(() =>
      expect(result.current.historyError).toBe("Could not read your finished orders"),
    );
    expect(result.current.history).toHaveLength(2);
  });

  it("reads the opened order's rolls and activity, and forgets them on close or another order", async () => {
    const fake = fakeOrderSources();
    fake.store.logs.set("a/rolls", [{ id: "r1", ts_ms: 5, type: "completed" }]);
    const { result } = mount(fake);
    act(() => fake.deliverOrders([orderDoc("a"), orderDoc("b")]));
    act(() => result.current.openDetail("a"));
    act(() => result.current.loadRolls());
    expect(result.current.rollsOpen).toBe(true);
    await waitFor(() => expect(result.current.rollsLoaded).toBe(true));
    expect(result.current.rolls.map((r) => r.id)).toEqual(["r1"]);
    expect(fake.sources.readOrderLog).toHaveBeenCalledWith("f1", "a", "rolls");

    fake.store.failReads = new Error("x");
    act(() => result.current.loadEvents());
    await waitFor(() =>
      expect(result.current.eventsError).toBe("Could not read this order's history"),
    );
    act(() => result.current.closeRolls());
    expect([result.current.rollsOpen, result.current.rolls]).toEqual([false, []]);
    act(() => result.current.openDetail("b"));
    expect([result.current.eventsOpen, result.current.eventsError]).toEqual([false, null]);
  });
});
