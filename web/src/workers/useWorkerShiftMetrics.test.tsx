import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { clearWorkerServiceCache, WORKER_SERVICE_CACHE_KEY } from "../runtime/workerServiceCache";
import { figuresFor, signIn, T } from "../testing/workerSessions";
import { MINUTE_MS } from "../runtime/time";
import type { FetchFigures } from "./workerFigures";
import { REFRESH_FAILED, useWorkerShiftMetrics } from "./useWorkerShiftMetrics";
import {
  matchSessionMetrics,
  sessionFingerprint,
  type WorkerSession,
  type WorkerSessionMetrics,
} from "./workerSession";

interface Ask {
  id: string;
  signal: AbortSignal;
  answer: (metrics: WorkerSessionMetrics | null) => Promise<void>;
  refuse: () => Promise<void>;
}

/** Every request waits until the test answers it. */
function fakeFetch() {
  const asks: Ask[] = [];
  const fetchFigures: FetchFigures = (_factoryId, session, signal) =>
    new Promise((resolve, reject) => {
      asks.push({
        id: session.id,
        signal,
        answer: (metrics) => act(async () => resolve(metrics)),
        refuse: () => act(async () => reject(new Error("Could not read worker figures"))),
      });
    });
  const open = () => asks.filter((ask) => !ask.signal.aborted);
  return { fetchFigures, asks, open };
}

const NOW = T + 10 * 3_600_000;
const done = (id: string, over: Partial<WorkerSession> = {}) =>
  signIn({ id, status: "completed", end_time: T + 3_600_000, ...over });
const metricsOf = (session: WorkerSession, over: Record<string, unknown> = {}) =>
  matchSessionMetrics(session, figuresFor(session, { computed_at_ms: NOW - MINUTE_MS, ...over }))!;

/** `aheadMs`: how far the cloud's clock is ahead of the computer's; `at` moves the cloud's. */
function mount(
  sessions: WorkerSession[],
  fake = fakeFetch(),
  active = true,
  user = "u1",
  aheadMs = 0,
) {
  vi.setSystemTime(NOW - aheadMs);
  const serverNow = () => Date.now() + aheadMs;
  const hook = renderHook(
    (props: { sessions: WorkerSession[]; active: boolean; user: string }) =>
      useWorkerShiftMetrics(
        props.user,
        "F",
        props.sessions,
        serverNow,
        props.active,
        fake.fetchFigures,
      ),
    { initialProps: { sessions, active, user } },
  );
  const at = (ms: number, over: Partial<{ sessions: WorkerSession[]; active: boolean }> = {}) => {
    vi.setSystemTime(ms - aheadMs);
    hook.rerender({ sessions, active, user, ...over });
  };
  return { ...hook, fake, at };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOW);
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("useWorkerShiftMetrics", () => {
  it("runs at most four requests and starts the next as one finishes", async () => {
    const list = ["a", "b", "c", "d", "e"].map((id) => done(id));
    const { fake, result } = mount(list);
    expect(fake.asks.map((ask) => ask.id)).toEqual(["a", "b", "c", "d"]);
    expect(result.current.get("e")).toEqual({ metrics: null, loading: true, error: null });
    await fake.asks[1].answer(metricsOf(list[1]));
    expect(fake.asks.map((ask) => ask.id)).toEqual(["a", "b", "c", "d", "e"]);
    expect(result.current.get("b")?.metrics?.session_id).toBe("b");
  });

  it.each([
    ["a finished sign-in with settled figures", done("s"), {}, 60 * MINUTE_MS],
    ["a finished sign-in with partial figures", done("s"), { partial: true }, 5 * MINUTE_MS],
    ["a sign-in still open", signIn({ id: "s" }), { partial: true }, 15 * MINUTE_MS],
  ])("%s is asked again after its refresh age", async (_name, session, over, age) => {
    const { fake, at } = mount([session]);
    await fake.asks[0].answer(metricsOf(session, over));
    at(NOW + age - MINUTE_MS);
    expect(fake.asks).toHaveLength(1);
    at(NOW + age);
    expect(fake.asks).toHaveLength(2);
  });

  it("keeps the last figures through a failed refresh and tries again a minute later", async () => {
    const session = done("s");
    const { fake, result, at } = mount([session]);
    await fake.asks[0].answer(metricsOf(session));
    at(NOW + 60 * MINUTE_MS);
    await fake.asks[1].refuse();
    expect(result.current.get("s")).toMatchObject({ error: REFRESH_FAILED, loading: false });
    expect(result.current.get("s")?.metrics?.session_id).toBe("s");
    at(NOW + 60 * MINUTE_MS + 30_000);
    expect(fake.asks).toHaveLength(2);
    at(NOW + 61 * MINUTE_MS);
    expect(fake.asks).toHaveLength(3);
    await fake.asks[2].answer(metricsOf(session, { computed_at_ms: NOW + 61 * MINUTE_MS }));
    expect(result.current.get("s")?.error).toBeNull();
  });

  it("marks a sign-in without figures as withheld, and never replaces figures with poorer ones", async () => {
    const a = done("a");
    const b = done("b");
    const { fake, result, at } = mount([a, b]);
    await fake.asks[0].answer(null);
    expect(result.current.get("a")).toEqual({ metrics: null, loading: false, error: null });
    await fake.asks[1].answer(metricsOf(b, { computed_at_ms: NOW }));
    at(NOW + 60 * MINUTE_MS);
    // Newer but without records: the figures with records stay.
    await fake.asks[3].answer(metricsOf(b, { computed_at_ms: NOW + 1, has_records: false }));
    expect(result.current.get("b")?.metrics?.has_records).toBe(true);
    at(NOW + 120 * MINUTE_MS);
    // Older: ignored too.
    await fake
      .open()
      .find((ask) => ask.id === "b")!
      .answer(metricsOf(b, { computed_at_ms: 1 }));
    expect(result.current.get("b")?.metrics?.computed_at_ms).toBe(NOW);
  });

  it("starts from the stored copy and the document's own figures, ignoring junk and strangers", () => {
    const a = done("a");
    const b = done("b");
    const c = done("c", {
      service_metrics: metricsOf(done("c"), { computed_at_ms: NOW - 2 * MINUTE_MS }),
    });
    localStorage.setItem(
      WORKER_SERVICE_CACHE_KEY,
      JSON.stringify({
        scope: JSON.stringify(["u1", "F"]),
        entries: [
          [sessionFingerprint(a), figuresFor(a, { computed_at_ms: NOW - MINUTE_MS })],
          [sessionFingerprint(b), figuresFor(done("other"), { computed_at_ms: NOW - MINUTE_MS })],
          [sessionFingerprint(c), "junk"],
        ],
      }),
    );
    const { fake, result } = mount([a, b, c]);
    expect(result.current.get("a")?.metrics?.session_id).toBe("a");
    expect(result.current.get("b")).toEqual({ metrics: null, loading: true, error: null });
    expect(result.current.get("c")?.metrics?.computed_at_ms).toBe(NOW - 2 * MINUTE_MS);
    expect(fake.asks.map((ask) => ask.id)).toEqual(["b"]);
  });

  it("stores answers for the next start, and nothing from a save prepared before a sign-out", async () => {
    const a = done("a");
    const first = mount([a]);
    await first.fake.asks[0].answer(metricsOf(a));
    const stored = JSON.parse(localStorage.getItem(WORKER_SERVICE_CACHE_KEY) ?? "{}");
    expect(stored.entries.map(([key]: [string]) => key)).toEqual([sessionFingerprint(a)]);
    first.unmount();
    const again = mount([a]);
    expect(again.result.current.get("a")?.metrics?.session_id).toBe("a");
    expect(again.fake.asks).toHaveLength(0);
    again.unmount();

    const b = done("b");
    const second = mount([b]);
    clearWorkerServiceCache();
    await second.fake.asks[0].answer(metricsOf(b));
    expect(localStorage.getItem(WORKER_SERVICE_CACHE_KEY)).toBeNull();
  });

  it("aborts its requests when it stops or the user changes, and drops their answers", async () => {
    const a = done("a");
    const { fake, result, rerender } = mount([a]);
    rerender({ sessions: [a], active: false, user: "u1" });
    expect(fake.asks[0].signal.aborted).toBe(true);
    expect(result.current.get("a")).toEqual({ metrics: null, loading: false, error: null });
    await fake.asks[0].answer(metricsOf(a));
    expect(result.current.get("a")?.metrics).toBeNull();

    rerender({ sessions: [a], active: true, user: "u1" });
    expect(fake.asks).toHaveLength(2);
    rerender({ sessions: [a], active: true, user: "u2" });
    expect(fake.asks[1].signal.aborted).toBe(true);
    await fake.asks[1].answer(metricsOf(a));
    expect(fake.asks).toHaveLength(3);
    expect(result.current.get("a")?.metrics).toBeNull();
  });

  it("judges the figures on the cloud's clock when the computer's is ten minutes behind", async () => {
    const behind = 10 * MINUTE_MS;
    const a = done("a");
    const b = done("b");
    localStorage.setItem(
      WORKER_SERVICE_CACHE_KEY,
      JSON.stringify({
        scope: JSON.stringify(["u1", "F"]),
        entries: [[sessionFingerprint(a), figuresFor(a, { computed_at_ms: NOW - MINUTE_MS })]],
      }),
    );
    const { fake, result, at } = mount([a, b], fakeFetch(), true, "u1", behind);
    expect(result.current.get("a")?.metrics?.computed_at_ms).toBe(NOW - MINUTE_MS);
    expect(fake.asks.map((ask) => ask.id)).toEqual(["b"]);
    await fake.asks[0].answer(metricsOf(b, { computed_at_ms: NOW }));
    const stored = JSON.parse(localStorage.getItem(WORKER_SERVICE_CACHE_KEY) ?? "{}");
    expect(stored.entries.map(([key]: [string]) => key)).toEqual([
      sessionFingerprint(a),
      sessionFingerprint(b),
    ]);
    at(NOW + 58 * MINUTE_MS);
    expect(fake.asks).toHaveLength(1);
    at(NOW + 59 * MINUTE_MS);
    at(NOW + 60 * MINUTE_MS);
    expect(fake.asks.map((ask) => ask.id)).toEqual(["b", "a", "b"]);
  });

  it("asks nothing for scheduled or cancelled sign-ins", () => {
    const { fake, result } = mount([
      signIn({ id: "x", status: "scheduled" }),
      signIn({ id: "y", status: "cancelled" }),
    ]);
    expect(fake.asks).toHaveLength(0);
    expect(result.current.size).toBe(0);
  });
});
