import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { clearErrorLog, errorLogEntries } from "../runtime/errorLog";
import { T } from "../testing/workerSessions";
import {
  SESSIONS_DENIED,
  SESSIONS_UNREADABLE,
  TOO_MANY_OPEN_SESSIONS,
  TOO_MANY_SESSIONS,
  useWorkerSessions,
  type SessionDelivery,
  type SessionDoc,
  type WorkerSessionSources,
} from "./useWorkerSessions";

vi.mock("../runtime/cloud", () => ({ cloudHandles: { auth: { currentUser: null } } }));

interface Channel {
  args: unknown[];
  next: (d: SessionDelivery) => void;
  fail: (e: unknown) => void;
  closed: boolean;
}

/** Both queries' listeners, fired by hand. */
function fakeSources() {
  const recent: Channel[] = [];
  const open: Channel[] = [];
  const listen =
    (list: Channel[], args: unknown[]) => (next: Channel["next"], fail: Channel["fail"]) => {
      const channel: Channel = { args, next, fail, closed: false };
      list.push(channel);
      return () => {
        channel.closed = true;
      };
    };
  const sources: WorkerSessionSources = {
    listenRecent: (factoryId, fromMs, limit) => listen(recent, [factoryId, fromMs, limit]),
    listenOpen: (factoryId, limit) => listen(open, [factoryId, limit]),
  };
  const channel = (list: Channel[]) => ({
    push: (docs: SessionDoc[], channelAt = list.length - 1) =>
      act(() => list[channelAt].next({ docs, fromCache: false })),
    fail: (error: unknown) => act(() => list[list.length - 1].fail(error)),
    list,
  });
  return { sources, recent: channel(recent), open: channel(open) };
}

const doc = (id: string, startMs: number, over: Record<string, unknown> = {}): SessionDoc => ({
  id,
  data: {
    worker_id: 12,
    gateway_uid: "GW1",
    slave_uid: "N1",
    start_time: startMs,
    end_time: null,
    status: "active",
    ...over,
  },
});

const many = (count: number, over: Record<string, unknown> = {}) =>
  Array.from({ length: count }, (_, i) =>
    doc(`s${i}`, T - i * 1000, { slave_uid: `N${i}`, ...over }),
  );

const withCode = (code: string, message: string) => Object.assign(new Error(message), { code });

afterEach(cleanup);
beforeEach(() => clearErrorLog());

describe("useWorkerSessions", () => {
  it("asks both queries with their limits and loads until both answered", () => {
    const fake = fakeSources();
    const { result } = renderHook(() => useWorkerSessions("F", T - 5, true, fake.sources));
    expect(fake.recent.list[0].args).toEqual(["F", T - 5, 4001]);
    expect(fake.open.list[0].args).toEqual(["F", 501]);
    expect(result.current.loading).toBe(true);
    fake.recent.push([doc("a", T)]);
    expect(result.current.loading).toBe(true);
    fake.open.push([]);
    expect(result.current.loading).toBe(false);
    expect(result.current.sessions.map((s) => s.id)).toEqual(["a"]);
  });

  it("merges the open sign-ins that the look-back misses, newest first", () => {
    const fake = fakeSources();
    const { result } = renderHook(() => useWorkerSessions("F", T - 5, true, fake.sources));
    const oldOpen = doc("old", T - 40 * 86_400_000, { slave_uid: "N9" });
    fake.recent.push([doc("b", T), doc("a", T - 100, { status: "completed", end_time: T })]);
    fake.open.push([doc("b", T), oldOpen]);
    expect(result.current.sessions.map((s) => s.id)).toEqual(["b", "a", "old"]);
    fake.open.push([doc("b", T), doc("late", T + 50, { slave_uid: "N8" })]);
    expect(result.current.sessions.map((s) => s.id)).toEqual(["late", "b", "a"]);
    // Open sign-ins by machine: the latest start wins on one machine.
    fake.recent.push([doc("b", T), doc("c", T + 10, { worker_id: 13 })]);
    const active = [...result.current.activeByNode].map(([key, s]) => [key, s.id]);
    expect(Object.fromEntries(active)).toEqual({
      [JSON.stringify(["GW1", "N1"])]: "c",
      [JSON.stringify(["GW1", "N8"])]: "late",
    });
  });

  it.each([
    ["exactly 4,000 recent", 4000, 0, null],
    ["4,001 recent", 4001, 0, TOO_MANY_SESSIONS],
    ["exactly 500 open", 0, 500, null],
    ["501 open", 0, 501, TOO_MANY_OPEN_SESSIONS],
    ["both over: the recent query's sentence", 4001, 501, TOO_MANY_SESSIONS],
  ])("%s", (_name, recentCount, openCount, error) => {
    const fake = fakeSources();
    const { result } = renderHook(() => useWorkerSessions("F", T - 5, true, fake.sources));
    fake.recent.push(many(recentCount));
    fake.open.push(many(openCount));
    expect(result.current.error).toBe(error);
    expect(result.current.loading).toBe(false);
    if (error === null) expect(result.current.sessions).toHaveLength(recentCount + openCount);
    else {
      expect(result.current.sessions).toEqual([]);
      expect(result.current.activeByNode.size).toBe(0);
    }
  });

  it.each([
    ["permission-denied", SESSIONS_DENIED],
    ["unavailable", SESSIONS_UNREADABLE],
  ])("a listener failing with %s shows its sentence and logs the cloud's", (code, sentence) => {
    const fake = fakeSources();
    const { result } = renderHook(() => useWorkerSessions("F", T - 5, true, fake.sources));
    fake.recent.push([doc("a", T)]);
    fake.open.fail(withCode(code, "the cloud's own words"));
    expect(result.current).toMatchObject({ error: sentence, sessions: [], loading: false });
    expect(errorLogEntries().at(-1)?.message).toContain("the cloud's own words");
  });

  it("drops everything when the arguments change and never shows the old answers", () => {
    const fake = fakeSources();
    const { result, rerender } = renderHook(
      ({ from, on }) => useWorkerSessions("F", from, on, fake.sources),
      { initialProps: { from: T - 5, on: true } },
    );
    fake.recent.push([doc("a", T)]);
    fake.open.fail(withCode("unavailable", "x"));
    rerender({ from: T - 10, on: true });
    expect(fake.recent.list[0].closed).toBe(true);
    expect(fake.open.list[0].closed).toBe(true);
    expect(result.current).toMatchObject({ loading: true, error: null, sessions: [] });
    // A late answer of the closed listener changes nothing.
    act(() => fake.recent.list[0].next({ docs: [doc("stale", T)], fromCache: false }));
    expect(result.current.sessions).toEqual([]);
    fake.recent.push([doc("b", T)]);
    fake.open.push([]);
    expect(result.current.sessions.map((s) => s.id)).toEqual(["b"]);

    rerender({ from: T - 10, on: false });
    expect(fake.recent.list[1].closed).toBe(true);
    expect(fake.recent.list).toHaveLength(2);
    expect(result.current).toMatchObject({ loading: false, error: null, sessions: [] });
  });

  it("listens to nothing without a factory, and closes the listeners on unmount", () => {
    const fake = fakeSources();
    const none = renderHook(() => useWorkerSessions("", T, true, fake.sources));
    expect(fake.recent.list).toHaveLength(0);
    expect(none.result.current.loading).toBe(false);
    const some = renderHook(() => useWorkerSessions("F", undefined, true, fake.sources));
    expect(fake.recent.list[0].args).toEqual(["F", undefined, 4001]);
    some.unmount();
    expect(fake.recent.list[0].closed && fake.open.list[0].closed).toBe(true);
  });
});
