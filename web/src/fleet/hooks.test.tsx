import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { clearErrorLog, errorLogEntries } from "../runtime/errorLog";
import { CatchUpReadError, IngestAuthError, type IngestRevisionReader } from "./ingestRevisions";
import { useIngestCatchUpCheck } from "./useIngestCatchUpCheck";
import { useOnlineVisibility } from "./useOnlineVisibility";
import { useServerClockOffset, type ServerOffsetSource } from "./useServerClockOffset";
import { useTickingClock } from "./useTickingClock";

const T0 = Date.UTC(2026, 1, 5, 9, 0);

beforeEach(() => {
  vi.useFakeTimers({
    now: T0,
    toFake: ["Date", "setTimeout", "clearTimeout", "setInterval", "clearInterval", "performance"],
  });
  clearErrorLog();
});
afterEach(() => vi.useRealTimers());

function offsetSource() {
  let push: (value: unknown) => void = () => {};
  let fail: (error: unknown) => void = () => {};
  const unsubscribe = vi.fn();
  const source: ServerOffsetSource = (onValue, onError) => {
    push = onValue;
    fail = onError;
    return unsubscribe;
  };
  return {
    source,
    unsubscribe,
    push: (v: unknown) => act(() => push(v)),
    fail: () => act(() => fail(new Error("denied"))),
  };
}

describe("useServerClockOffset", () => {
  it("uses a trusted offset, refuses one beyond 10 minutes and logs the warning once", () => {
    const feed = offsetSource();
    const { result, unmount } = renderHook(() => useServerClockOffset(feed.source));
    expect(result.current).toEqual({
      offsetMs: 0,
      known: false,
      wrongByMs: null,
      measurement: null,
    });
    feed.push(9 * 60_000);
    expect(result.current).toMatchObject({ offsetMs: 540_000, known: true });
    feed.push(11 * 60_000);
    feed.push(12 * 60_000);
    expect(result.current).toMatchObject({ offsetMs: 0, known: false, wrongByMs: 720_000 });
    expect(errorLogEntries().map((entry) => entry.where)).toEqual(["Computer clock"]);
    expect(errorLogEntries()[0].message).toContain("about 11m behind the real time");
    feed.push(1_000);
    feed.push(11 * 60_000);
    expect(errorLogEntries()).toHaveLength(2);
    feed.fail();
    expect(result.current).toEqual({
      offsetMs: 0,
      known: true,
      wrongByMs: null,
      measurement: null,
    });
    unmount();
    expect(feed.unsubscribe).toHaveBeenCalledOnce();
  });
});

describe("useTickingClock", () => {
  it("ticks while enabled and freezes while disabled", () => {
    const { result, rerender } = renderHook(({ enabled }) => useTickingClock(1_000, enabled, 500), {
      initialProps: { enabled: true },
    });
    expect(result.current).toBe(T0 + 500);
    act(() => vi.advanceTimersByTime(3_000));
    expect(result.current).toBe(T0 + 3_500);
    rerender({ enabled: false });
    act(() => vi.advanceTimersByTime(5_000));
    expect(result.current).toBe(T0 + 3_500);
    rerender({ enabled: true });
    expect(result.current).toBe(T0 + 8_500);
  });
});

describe("useOnlineVisibility", () => {
  it("follows the online events and the shell's window visibility", async () => {
    let report: (visible: boolean) => void = () => {};
    const stop = vi.fn();
    const watch = (onVisible: (visible: boolean) => void) => ((report = onVisible), stop);
    const { result, unmount } = renderHook(() => useOnlineVisibility(watch));
    expect(result.current).toEqual({ online: true, visible: true });
    await act(async () => {});
    act(() => void window.dispatchEvent(new Event("offline")));
    act(() => report(false));
    expect(result.current).toEqual({ online: false, visible: false });
    act(() => void window.dispatchEvent(new Event("online")));
    expect(result.current.online).toBe(true);
    unmount();
    expect(stop).toHaveBeenCalledOnce();
  });

  it("stops a watch that answers after unmount, and works outside the shell", async () => {
    const stop = vi.fn();
    let answer: (stop: () => void) => void = () => {};
    const late = () => new Promise<() => void>((resolve) => (answer = resolve));
    const { unmount } = renderHook(() => useOnlineVisibility(late));
    unmount();
    await act(async () => answer(stop));
    expect(stop).toHaveBeenCalledOnce();
    const plain = renderHook(() => useOnlineVisibility());
    await act(async () => {});
    expect(plain.result.current.visible).toBe(true);
  });
});

describe("useIngestCatchUpCheck", () => {
  const flush = () =>
    act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });

  it("stores the answer with the smaller of the two offsets", async () => {
    const read = vi.fn<IngestRevisionReader>(async () => ({ live: 41, record: null }));
    const { result, rerender } = renderHook(({ offset }) => useIngestCatchUpCheck(offset, read), {
      initialProps: { offset: 2_000 },
    });
    act(() => result.current.check("GW1", 1));
    await flush();
    expect(result.current.answers.get("GW1")).toEqual({
      askedAtMs: T0 + 2_000,
      cloudRevision: 41,
      cloudRecordRevision: null,
    });
    rerender({ offset: 500 });
    expect(result.current.answers.get("GW1")?.askedAtMs).toBe(T0 + 500);
    act(() => result.current.check("GW1", 1));
    act(() => result.current.check(undefined, 2));
    expect(read).toHaveBeenCalledOnce();
  });

  it("confirms the offline state after a refused sign-in", async () => {
    const read = vi.fn<IngestRevisionReader>(async () => Promise.reject(new IngestAuthError()));
    const { result } = renderHook(() => useIngestCatchUpCheck(0, read));
    act(() => result.current.check("GW1", 1));
    await flush();
    expect(result.current.answers.get("GW1")).toMatchObject({
      cloudRevision: null,
      cloudRecordRevision: null,
    });
  });

  it("backs off 15 s, 30 s, 60 s after cloud failures and logs the third attempt", async () => {
    const read = vi.fn<IngestRevisionReader>(async () => Promise.reject(new CatchUpReadError(503)));
    const { result } = renderHook(() => useIngestCatchUpCheck(0, read));
    let token = 0;
    const ask = async () => {
      act(() => result.current.check("GW1", (token += 1)));
      await flush();
    };
    await ask();
    expect(read).toHaveBeenCalledTimes(1);
    act(() => vi.advanceTimersByTime(14_000));
    await ask();
    expect(read).toHaveBeenCalledTimes(1);
    act(() => vi.advanceTimersByTime(1_000));
    await ask();
    expect(read).toHaveBeenCalledTimes(2);
    act(() => vi.advanceTimersByTime(29_000));
    await ask();
    expect(read).toHaveBeenCalledTimes(2);
    act(() => vi.advanceTimersByTime(1_000));
    await ask();
    expect(read).toHaveBeenCalledTimes(3);
    expect(errorLogEntries()).toEqual([
      expect.objectContaining({
        where: "Offline alert check",
        message: "CatchUpReadError: Catch-up read failed: 503",
      }),
    ]);
    expect(result.current.answers.size).toBe(0);

    act(() => void window.dispatchEvent(new Event("online")));
    await ask();
    expect(read).toHaveBeenCalledTimes(4);
  });

  it("waits 15 s after other failures and ignores calls while a read is in flight", async () => {
    let settle: (error: Error) => void = () => {};
    const read = vi.fn<IngestRevisionReader>(
      () => new Promise((_resolve, reject) => (settle = reject)),
    );
    const { result } = renderHook(() => useIngestCatchUpCheck(0, read));
    act(() => result.current.check("GW1", 1));
    act(() => result.current.check("GW1", 2));
    expect(read).toHaveBeenCalledTimes(1);
    settle(new TypeError("Failed to fetch"));
    await flush();
    act(() => vi.advanceTimersByTime(15_000));
    act(() => result.current.check("GW1", 3));
    expect(read).toHaveBeenCalledTimes(2);
  });

  it("aborts a read after 20 seconds", async () => {
    let seen: AbortSignal | undefined;
    const read = vi.fn<IngestRevisionReader>((_gateway, signal) => {
      seen = signal;
      return new Promise(() => {});
    });
    const { result } = renderHook(() => useIngestCatchUpCheck(0, read));
    act(() => result.current.check("GW1", 1));
    act(() => vi.advanceTimersByTime(20_000));
    expect(seen?.aborted).toBe(true);
  });
});
