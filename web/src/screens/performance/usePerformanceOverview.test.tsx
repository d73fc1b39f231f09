import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { OVERVIEW_TIMEOUT_MS } from "./performanceClient";
import {
  CONTEXT_CHANGED_TEXT,
  SLOW_BUILD_TEXT,
  usePerformanceOverview,
  type OverviewContext,
} from "./usePerformanceOverview";

const fake = vi.hoisted(() => ({
  auth: {
    currentUser: { uid: "u1", refreshToken: "r1", getIdToken: async () => "token-1" } as object,
  },
}));
vi.mock("../../runtime/cloud", () => ({ cloudHandles: { auth: fake.auth } }));

const NOW = Date.UTC(2026, 11, 15, 4, 30);
const context = (offsetMs = 0): OverviewContext => ({
  now: NOW,
  measurement: { offsetMs, clientMs: NOW - offsetMs, monotonicMs: 0 },
  timezone: "Asia/Kolkata",
  monotonicNow: () => 0,
});
const ANSWER = {
  ok: true,
  lastMonthLabel: "November 2026",
  lastMonth: { label: "November 2026", production: { completedRolls: 5 } },
};
const reply = (status: number, body: unknown) =>
  new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });

let fetchMock: ReturnType<typeof vi.fn>;
const render = (ctx: OverviewContext = context()) =>
  renderHook((props: { ctx: OverviewContext }) => usePerformanceOverview("f1", props.ctx), {
    initialProps: { ctx },
  });
const settle = () => act(async () => void (await vi.advanceTimersByTimeAsync(0)));

beforeEach(() => {
  vi.useFakeTimers();
  fetchMock = vi.fn();
  vi.stubGlobal("fetch", fetchMock);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("usePerformanceOverview", () => {
  it("gives up after 95 s without a second try and says the first build can be slow", async () => {
    fetchMock.mockImplementation(
      (_url: string, init: RequestInit) =>
        new Promise((_, reject) =>
          init.signal?.addEventListener("abort", () =>
            reject(new DOMException("The operation was aborted.", "AbortError")),
          ),
        ),
    );
    const { result } = render();
    await settle();
    expect(result.current.loading).toBe(true);
    await act(async () => void (await vi.advanceTimersByTimeAsync(OVERVIEW_TIMEOUT_MS)));
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(result.current).toMatchObject({ loading: false, error: SLOW_BUILD_TEXT });
  });

  it("tries a failed read once more", async () => {
    fetchMock
      .mockResolvedValueOnce(reply(500, { error: "Busy" }))
      .mockResolvedValueOnce(reply(200, ANSWER));
    const { result } = render();
    await settle();
    expect(fetchMock).toHaveBeenCalledTimes(2);
    expect(result.current.error).toBeNull();
    expect(result.current.overview?.last?.rolls).toBe(5);

    fetchMock.mockResolvedValue(new Response("<html>", { status: 502 }));
    act(() => result.current.reload());
    await settle();
    expect(fetchMock).toHaveBeenCalledTimes(4);
    expect(result.current.error).toBe("Could not load performance");
    expect(result.current.overview?.last?.rolls).toBe(5);
  });

  it("shares a running read with a second opening", async () => {
    let answer: (r: Response) => void = () => undefined;
    fetchMock.mockImplementation(() => new Promise<Response>((resolve) => (answer = resolve)));
    const { result } = render();
    await settle();
    act(() => result.current.reload());
    await settle();
    expect(fetchMock).toHaveBeenCalledTimes(1);
    answer(reply(200, ANSWER));
    await settle();
    expect(result.current.overview?.lastMonthLabel).toBe("November 2026");
  });

  it("drops an answer that arrives after the month guard changed", async () => {
    let answer: (r: Response) => void = () => undefined;
    fetchMock.mockImplementation(() => new Promise<Response>((resolve) => (answer = resolve)));
    const { result, rerender } = render();
    await settle();
    rerender({ ctx: context(60_000) });
    answer(reply(200, ANSWER));
    await settle();
    expect(result.current).toMatchObject({ loading: false, error: CONTEXT_CHANGED_TEXT });
    expect(result.current.overview).toBeNull();
  });
});
