import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { getFactoryThresholds } from "../alerts/factoryThresholds";
import type { CollectionDelivery, DocumentDelivery, Fields } from "../runtime/documents";
import { clearErrorLog, errorLogEntries } from "../runtime/errorLog";
import { factoryTimeZone } from "../runtime/time";
import type { FactorySettingsSources } from "./factorySettingsSources";
import { useFactorySettings } from "./useFactorySettings";

vi.mock("../runtime/cloud", () => ({ cloudHandles: { auth: { currentUser: null } } }));

const denied = () =>
  Object.assign(new Error("Missing or insufficient permissions."), { code: "permission-denied" });

interface Channel<T> {
  next: (delivery: T) => void;
  fail: (error: unknown) => void;
  closed: boolean;
}

/** Listeners by path, fired by hand; a function call answers when the test settles it. */
function fakeSources() {
  const docs = new Map<string, Channel<DocumentDelivery>[]>();
  const lists = new Map<string, Channel<CollectionDelivery>[]>();
  const pending: { shift: ((v: Fields | null) => void)[]; workers: ((v: unknown[]) => void)[] } = {
    shift: [],
    workers: [],
  };
  const open = <T,>(
    map: Map<string, Channel<T>[]>,
    path: string,
    next: (d: T) => void,
    fail: (e: unknown) => void,
  ) => {
    const channel: Channel<T> = { next, fail, closed: false };
    map.set(path, [...(map.get(path) ?? []), channel]);
    return () => {
      channel.closed = true;
    };
  };
  const sources: FactorySettingsSources = {
    listenDocument: (path, next, fail) => open(docs, path, next, fail),
    listenCollection: (path, next, fail) => open(lists, path, next, fail),
    fetchShiftConfig: vi.fn(
      () => new Promise<Fields | null>((resolve) => pending.shift.push(resolve)),
    ),
    listWorkers: vi.fn(() => new Promise<unknown[]>((resolve) => pending.workers.push(resolve))),
  };
  const latest = <T,>(map: Map<string, Channel<T>[]>, path: string) => {
    const list = map.get(path) ?? [];
    return list[list.length - 1];
  };
  const doc = (path: string) => ({
    push: (data: Fields | null) =>
      act(() => latest(docs, path).next({ data, exists: data !== null, fromCache: false })),
    fail: (error: unknown) => act(() => latest(docs, path).fail(error)),
    opened: () => (docs.get(path) ?? []).length,
  });
  return {
    sources,
    pending,
    factory: doc("factory_configs/demo-factory"),
    timetable: doc("factory_configs/demo-factory/shift_config/current"),
    roster: {
      push: (records: Fields[]) =>
        act(() =>
          latest(lists, "factory_configs/demo-factory/operators").next({
            docs: records,
            fromCache: false,
          }),
        ),
      fail: (error: unknown) =>
        act(() => latest(lists, "factory_configs/demo-factory/operators").fail(error)),
    },
  };
}

const TIMETABLE = {
  timezone: "America/New_York",
  shifts: [{ name: "A", start: "07:00", end: "19:00" }],
};

afterEach(cleanup);

beforeEach(() => clearErrorLog());

describe("useFactorySettings", () => {
  it("follows the three listeners, sets the zone and publishes the limits", () => {
    const fake = fakeSources();
    const { result } = renderHook(() => useFactorySettings("demo-factory", 0, fake.sources));
    expect(result.current).toMatchObject({ loading: true, shiftPlan: "loading", config: null });
    expect(getFactoryThresholds()).toEqual({
      factoryId: "demo-factory",
      thresholds: null,
      known: false,
    });

    fake.factory.push({ timezone: "Asia/Kolkata", alert_thresholds: { stopped_minutes: 30 } });
    fake.timetable.push(TIMETABLE);
    expect(result.current.loading).toBe(true);
    fake.roster.push([
      { worker_id: 4, name: "Ravi" },
      { worker_id: 2, name: "Asha", status: "deleted" },
    ]);

    expect(result.current).toMatchObject({ loading: false, shiftPlan: "ready", error: null });
    expect(result.current.operators.map((w) => w.worker_id)).toEqual([4]);
    expect(result.current.shiftConfig.shifts.map((s) => `${s.start}-${s.end}`)).toEqual([
      "07:00-19:00",
    ]);
    expect(factoryTimeZone()).toBe("America/New_York");
    expect(getFactoryThresholds()).toEqual({
      factoryId: "demo-factory",
      thresholds: { unexplainedStopMs: 30 * 60_000, slowFaultMs: 15 * 60_000, speedChangePct: 10 },
      known: true,
    });

    fake.timetable.push({ ...TIMETABLE, timezone: "Europe/London" });
    expect(factoryTimeZone()).toBe("Europe/London");
  });

  it("a refused timetable falls back once, and a later live snapshot wins over a late answer", async () => {
    const fake = fakeSources();
    const { result } = renderHook(() => useFactorySettings("demo-factory", 0, fake.sources));
    fake.factory.push({});
    fake.timetable.fail(denied());
    expect(result.current.shiftPlan).toBe("loading");
    expect(fake.sources.fetchShiftConfig).toHaveBeenCalledTimes(1);
    expect(fake.sources.fetchShiftConfig).toHaveBeenCalledWith("demo-factory");

    act(() => {
      window.dispatchEvent(new Event("focus"));
    });
    await act(() => new Promise((resolve) => setTimeout(resolve, 5)));
    expect(fake.timetable.opened()).toBe(2);
    fake.timetable.push(TIMETABLE);
    await act(async () =>
      fake.pending.shift[0]({ shifts: [{ name: "A", start: "01:00", end: "02:00" }] }),
    );
    expect(result.current.shiftConfig.shifts[0].start).toBe("07:00");
    expect(result.current.shiftPlan).toBe("ready");

    fake.timetable.fail(denied());
    expect(fake.sources.fetchShiftConfig).toHaveBeenCalledTimes(1);
    expect(result.current.shiftPlan).toBe("unavailable");
    expect(result.current.shiftConfig.shifts[0].start).toBe("07:00");
  });

  it("the fallback's timetable stands when no live snapshot came; its failure is logged", async () => {
    const fake = fakeSources();
    const { result } = renderHook(() => useFactorySettings("demo-factory", 0, fake.sources));
    fake.factory.push({});
    fake.timetable.fail(denied());
    await act(async () =>
      fake.pending.shift[0]({ shifts: [{ name: "A", start: "05:00", end: "13:00" }] }),
    );
    expect(result.current).toMatchObject({ shiftPlan: "ready", error: null });
    expect(result.current.shiftConfig.shifts[0].start).toBe("05:00");

    const other = fakeSources();
    other.sources.fetchShiftConfig = vi.fn(async () =>
      Promise.reject(new Error("Request failed (503)")),
    );
    const second = renderHook(() => useFactorySettings("demo-factory", 0, other.sources));
    other.factory.push({});
    await act(async () => other.timetable.fail(denied()));
    expect(second.result.current.shiftPlan).toBe("unavailable");
    expect(errorLogEntries().map((e) => e.where)).toEqual(["Shift timetable"]);
    expect(errorLogEntries()[0].message).toContain("Request failed (503)");
  });

  it("a refused roster lists workers through the function; the error shows settings first", async () => {
    const fake = fakeSources();
    const { result } = renderHook(() => useFactorySettings("demo-factory", 0, fake.sources));
    fake.roster.fail(denied());
    fake.factory.fail(new Error("Settings read failed"));
    fake.timetable.push(null);
    expect(result.current.error).toBe("Settings read failed");
    expect(getFactoryThresholds()).toMatchObject({ known: false });
    await act(async () =>
      fake.pending.workers[0]([
        { worker_id: 9, name: "B" },
        { worker_id: 3, name: "A" },
      ]),
    );
    expect(result.current.operators.map((w) => w.worker_id)).toEqual([3, 9]);
    expect(result.current.config).toBeNull();
    expect(result.current.shiftConfig.shifts.map((s) => s.name)).toEqual(["A", "B", "C"]);
  });

  it("a non-permission error does not call the functions", () => {
    const fake = fakeSources();
    renderHook(() => useFactorySettings("demo-factory", 0, fake.sources));
    fake.timetable.fail(new Error("unavailable"));
    fake.roster.fail(new Error("unavailable"));
    expect(fake.sources.fetchShiftConfig).not.toHaveBeenCalled();
    expect(fake.sources.listWorkers).not.toHaveBeenCalled();
  });

  it("a raised recovery counter reopens failed listeners", () => {
    vi.useFakeTimers();
    try {
      const fake = fakeSources();
      const { rerender } = renderHook(
        ({ count }) => useFactorySettings("demo-factory", count, fake.sources),
        { initialProps: { count: 0 } },
      );
      fake.factory.fail(new Error("unavailable"));
      rerender({ count: 1 });
      act(() => vi.runOnlyPendingTimers());
      expect(fake.factory.opened()).toBe(2);
    } finally {
      vi.useRealTimers();
    }
  });

  it("without a factory nothing opens and nothing is loading", () => {
    const fake = fakeSources();
    const { result } = renderHook(() => useFactorySettings("", 0, fake.sources));
    expect(result.current).toMatchObject({ loading: false, operators: [], config: null });
    expect(fake.factory.opened()).toBe(0);
    expect(getFactoryThresholds()).toEqual({ factoryId: "", thresholds: null, known: false });
  });
});
