import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DocumentDelivery } from "../runtime/documents";
import { clearErrorLog, errorLogEntries } from "../runtime/errorLog";
import { MINUTE_MS } from "../runtime/time";
import { publishFactoryThresholds } from "./factoryThresholds";
import { DEFAULT_FLOOR_LIMITS } from "./notifyPrefs";
import {
  DESKTOP_NOTIFY_KEY,
  FLOOR_LIMITS_FACTORY_KEY,
  SOUND_ON_KEY,
  useLocalAppSettings,
} from "./useLocalAppSettings";
import { useNotificationSources } from "./useNotificationSources";

const writes = vi.hoisted(() => ({
  merge: vi.fn<(path: string, fields: Record<string, unknown>) => Promise<void>>(),
}));
vi.mock("../runtime/cloud", () => ({ cloudHandles: { auth: { currentUser: null } } }));
vi.mock("../runtime/documents", () => ({ mergeDocument: writes.merge, listenDocument: vi.fn() }));

const stored = (key: string): unknown => JSON.parse(localStorage.getItem(key) ?? "null");
const flush = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

afterEach(cleanup);

beforeEach(() => {
  localStorage.clear();
  clearErrorLog();
  writes.merge.mockReset();
  writes.merge.mockResolvedValue(undefined);
  publishFactoryThresholds({ factoryId: "", thresholds: null, known: false });
});

describe("useLocalAppSettings", () => {
  it("reads tolerant values and writes the sound switch and preferences back", () => {
    localStorage.setItem(SOUND_ON_KEY, '"off"');
    localStorage.setItem("zuvo.app.idleLockMinutes.v1", "2000.4");
    localStorage.setItem(DESKTOP_NOTIFY_KEY, "{not json");
    const { result } = renderHook(() => useLocalAppSettings());
    expect(result.current.soundOn).toBe(true);
    expect(result.current.idleLockMinutes).toBe(1440);
    act(() => result.current.toggleSound());
    expect(stored(SOUND_ON_KEY)).toBe(false);
    act(() => result.current.setInboxKind("fault", true));
    act(() => result.current.updateQuietHours({ from: "7:5", to: "late" }));
    expect(stored(DESKTOP_NOTIFY_KEY)).toMatchObject({
      inbox: { fault: true },
      quiet: { from: "07:05", to: "late" },
    });
    act(() => result.current.setIdleLockMinutes(-4));
    expect(result.current.idleLockMinutes).toBe(0);
  });

  it("the factory's limits override the local ones and become the local copy", () => {
    localStorage.setItem(DESKTOP_NOTIFY_KEY, JSON.stringify({ floor: { speedChangePct: 20 } }));
    const { result } = renderHook(() => useLocalAppSettings());
    act(() =>
      publishFactoryThresholds({
        factoryId: "f1",
        thresholds: { ...DEFAULT_FLOOR_LIMITS, unexplainedStopMs: 30 * MINUTE_MS },
        known: true,
      }),
    );
    expect(result.current.notify.floor.unexplainedStopMs).toBe(30 * MINUTE_MS);
    expect(result.current.notify.floor.speedChangePct).toBe(10);
    expect(stored(DESKTOP_NOTIFY_KEY)).toMatchObject({
      floor: { unexplainedStopMs: 30 * MINUTE_MS },
    });
    expect(stored(FLOOR_LIMITS_FACTORY_KEY)).toBe("f1");
    expect(writes.merge).not.toHaveBeenCalled();
  });

  it("copies changed local limits to a factory without any, once", async () => {
    localStorage.setItem(DESKTOP_NOTIFY_KEY, JSON.stringify({ floor: { speedChangePct: 20 } }));
    const { result } = renderHook(() => useLocalAppSettings());
    act(() => publishFactoryThresholds({ factoryId: "f1", thresholds: null, known: false }));
    expect(writes.merge).not.toHaveBeenCalled();
    act(() => publishFactoryThresholds({ factoryId: "f1", thresholds: null, known: true }));
    act(() => publishFactoryThresholds({ factoryId: "f1", thresholds: null, known: false }));
    act(() => publishFactoryThresholds({ factoryId: "f1", thresholds: null, known: true }));
    await flush();
    expect(writes.merge.mock.calls).toEqual([
      [
        "factory_configs/f1",
        { alert_thresholds: { stopped_minutes: 15, fault_minutes: 15, speed_change_pct: 20 } },
      ],
    ]);
    expect(stored(FLOOR_LIMITS_FACTORY_KEY)).toBe("f1");
    expect(result.current.notify.floor.speedChangePct).toBe(20);
  });

  it("another factory's local limits stand aside for the defaults and are not copied", async () => {
    localStorage.setItem(DESKTOP_NOTIFY_KEY, JSON.stringify({ floor: { speedChangePct: 20 } }));
    localStorage.setItem(FLOOR_LIMITS_FACTORY_KEY, '"f1"');
    const { result } = renderHook(() => useLocalAppSettings());
    act(() => publishFactoryThresholds({ factoryId: "f2", thresholds: null, known: true }));
    await flush();
    expect(result.current.notify.floor).toEqual(DEFAULT_FLOOR_LIMITS);
    expect(writes.merge).not.toHaveBeenCalled();
  });

  it("a change of the limits is kept locally, written to the factory, and a failure only logged", async () => {
    writes.merge.mockRejectedValue(new Error("offline"));
    const { result } = renderHook(() => useLocalAppSettings());
    act(() => publishFactoryThresholds({ factoryId: "f1", thresholds: null, known: true }));
    act(() =>
      result.current.updateFloorLimits({ slowFaultMs: 45 * MINUTE_MS, speedChangePct: 70 }),
    );
    await flush();
    expect(result.current.notify.floor).toEqual({
      ...DEFAULT_FLOOR_LIMITS,
      slowFaultMs: 45 * MINUTE_MS,
    });
    expect(writes.merge).toHaveBeenCalledWith("factory_configs/f1", {
      alert_thresholds: { stopped_minutes: 15, fault_minutes: 45, speed_change_pct: 10 },
    });
    expect(errorLogEntries().map((e) => e.where)).toEqual(["Alert limits (save)"]);
  });
});

function sourceDeps() {
  let next: (d: DocumentDelivery) => void = () => {};
  const listen = vi.fn((_path: string, onNext: (d: DocumentDelivery) => void) => {
    next = onNext;
    return () => {};
  });
  const write = vi.fn<(path: string, fields: Record<string, unknown>) => Promise<void>>();
  return {
    deps: { listen, write },
    push: (data: Record<string, unknown>) =>
      act(() => next({ data, exists: true, fromCache: false })),
  };
}

describe("useNotificationSources", () => {
  it("reads only boolean switches of known sources and writes a merge of one source", async () => {
    vi.setSystemTime(1_760_000_000_000);
    const fake = sourceDeps();
    fake.deps.write.mockResolvedValue(undefined);
    const { result } = renderHook(() => useNotificationSources("f1", "u1", 0, fake.deps));
    expect(result.current.loading).toBe(true);
    expect(fake.deps.listen.mock.calls[0][0]).toBe("factory_configs/f1/notification_prefs/u1");
    fake.push({
      source_settings: {
        maintenance: { enabled: true },
        orders: { enabled: "no" },
        weather: { enabled: false },
      },
    });
    expect(result.current).toMatchObject({ loading: false, enabled: { maintenance: true } });

    act(() => result.current.setEnabled("orders", true));
    expect(fake.deps.write).not.toHaveBeenCalled();
    act(() => result.current.setEnabled("maintenance", false));
    expect(result.current.enabled.maintenance).toBe(false);
    expect(fake.deps.write).toHaveBeenCalledWith("factory_configs/f1/notification_prefs/u1", {
      source_settings: { maintenance: { enabled: false } },
      updated_at: 1_760_000_000_000,
    });
    vi.useRealTimers();
  });

  it("a failed write returns to the last value read and shows the message", async () => {
    const fake = sourceDeps();
    fake.deps.write
      .mockRejectedValueOnce(new Error(""))
      .mockRejectedValueOnce(new Error("Quota exceeded"));
    const { result } = renderHook(() => useNotificationSources("f1", "u1", 0, fake.deps));
    fake.push({ source_settings: { connection: { enabled: true } } });
    act(() => result.current.setEnabled("connection", false));
    await flush();
    expect(result.current.enabled).toEqual({ connection: true });
    expect(result.current.error).toBe("Could not save the notification setting");
    act(() => result.current.setEnabled("connection", false));
    await flush();
    expect(result.current.error).toBe("Quota exceeded");
  });

  it("without a user nothing is read or written", () => {
    const fake = sourceDeps();
    const { result } = renderHook(() => useNotificationSources("f1", "", 0, fake.deps));
    act(() => result.current.setEnabled("orders", false));
    expect(result.current).toMatchObject({ loading: false, enabled: {} });
    expect(fake.deps.listen).not.toHaveBeenCalled();
    expect(fake.deps.write).not.toHaveBeenCalled();
  });
});
