import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { GATEWAY_LAG_STORE_KEY } from "./feedClock";
import { fakeSources, feed, GTS, record, running } from "./liveFixtures";
import { type LiveFleetHookSources, useLiveFleet } from "./useLiveFleet";

function harness() {
  const sources = fakeSources();
  let report: (uid: string | null) => void = () => undefined;
  const hook: LiveFleetHookSources = {
    open: () => sources,
    watchUser: (next) => {
      report = next;
      return () => undefined;
    },
  };
  return { sources, hook, signIn: (uid: string | null) => act(() => report(uid)) };
}

const NOW = GTS + 41 * 5000 + 3000;

afterEach(() => {
  vi.useRealTimers();
  localStorage.clear();
});

describe("useLiveFleet", () => {
  it("listens to enabled gateways only, recovers on focus, network return and the counter, and stops on a user change", () => {
    const { sources, hook, signIn } = harness();
    const settings = { disabled_gateways: ["GW-B"] };
    const { result, rerender } = renderHook(
      ({ counter }) =>
        useLiveFleet({
          gatewayIds: ["GW-A", "GW-B"],
          settings,
          roster: [],
          nowMs: NOW,
          serverClock: { offsetMs: 0, known: true },
          recoveryCounter: counter,
          sources: hook,
        }),
      { initialProps: { counter: 0 } },
    );
    signIn("u1");
    expect(new Set(sources.open.map((l) => l.gatewayUid))).toEqual(new Set(["GW-A"]));
    expect(result.current.loading).toBe(true);
    act(() => {
      sources.current("GW-A", "record")!.deliver(record(41, { N1: running }), false);
      sources
        .current("GW-A", "feed")!
        .deliver(feed(41, { N1: { ...running, count1: 500 } }), false);
    });
    expect(result.current.loading).toBe(false);
    expect(result.current.machines.map((m) => [m.nodeId, m.count1])).toEqual([["N1", 500]]);
    expect(result.current.gatewaysOnline).toBe(1);
    const record1 = sources.current("GW-A", "record")!;
    act(() => {
      globalThis.dispatchEvent(new Event("focus"));
      globalThis.dispatchEvent(new Event("offline"));
      globalThis.dispatchEvent(new Event("online"));
    });
    expect(record1.handle.recovered).toEqual([false, true]);
    rerender({ counter: 1 });
    expect(record1.handle.recovered).toEqual([false, true, true]);
    signIn("u1");
    expect(record1.handle.recovered).toEqual([false, true, true, true]);
    const firstUsers = [...sources.open];
    signIn("u2");
    expect(firstUsers.every((l) => l.handle.stopped)).toBe(true);
    expect(sources.open.length).toBeGreaterThan(firstUsers.length);
    expect(result.current.machines).toEqual([]);
  });

  it("shows the first error by key and keeps the machines on screen", () => {
    const { sources, hook, signIn } = harness();
    const { result } = renderHook(() =>
      useLiveFleet({
        gatewayIds: ["GW-B", "GW-A"],
        settings: {},
        roster: [],
        nowMs: NOW,
        serverClock: { offsetMs: 0, known: true },
        sources: hook,
      }),
    );
    signIn("u1");
    act(() => {
      sources.current("GW-A", "record")!.deliver(record(41, { N1: running }), false);
      sources.current("GW-B", "feed")!.fail(new Error("feed down"));
      sources.current("GW-B", "record")!.fail(new Error("record down"));
    });
    expect(result.current.error).toBe("record down");
    expect(result.current.machines).toHaveLength(1);
    expect(result.current.loading).toBe(false);
  });

  it("measures no feed lag until the server clock is known", () => {
    // The computer's clock runs 11 minutes fast and the cloud's offset has not been trusted yet.
    vi.useFakeTimers({ now: GTS + 42 * 5000 + 660_000 });
    const { sources, hook, signIn } = harness();
    const { rerender } = renderHook(
      ({ known }) =>
        useLiveFleet({
          gatewayIds: ["GW-A"],
          settings: {},
          roster: [],
          nowMs: NOW,
          serverClock: { offsetMs: 0, known },
          recoveryCounter: 0,
          updateNowMs: NOW,
          sources: hook,
        }),
      { initialProps: { known: false } },
    );
    signIn("u1");
    const deliver = (revision: number) =>
      act(() => sources.current("GW-A", "feed")!.deliver(feed(revision, { N1: running }), false));
    deliver(41);
    deliver(42);
    expect(localStorage.getItem(GATEWAY_LAG_STORE_KEY)).toBeNull();
    vi.setSystemTime(GTS + 43 * 5000 + 2000);
    rerender({ known: true });
    deliver(43);
    expect(JSON.parse(localStorage.getItem(GATEWAY_LAG_STORE_KEY)!)["GW-A"].ms).toBe(2000);
  });
});
