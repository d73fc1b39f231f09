import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CLOUD_GRACE_MS, useCloudReachable, type CloudLinkSource } from "./useCloudReachable";

function fakeLink() {
  let report: (connected: boolean) => void = () => {};
  const stop = vi.fn();
  const source: CloudLinkSource = (onConnected) => {
    report = onConnected;
    return stop;
  };
  return { source, stop, say: (connected: boolean) => act(() => report(connected)) };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("useCloudReachable", () => {
  it("turns unreachable only once the link has stayed down for the grace, and back at once", () => {
    const link = fakeLink();
    const { result } = renderHook(() => useCloudReachable(link.source));
    link.say(true);
    link.say(false);
    act(() => vi.advanceTimersByTime(CLOUD_GRACE_MS - 1));
    expect(result.current).toBe(true);
    act(() => vi.advanceTimersByTime(1));
    expect(result.current).toBe(false);
    link.say(true);
    expect(result.current).toBe(true);
  });

  it("forgets a short drop, and says unreachable when the link never came up", () => {
    const link = fakeLink();
    const { result, unmount } = renderHook(() => useCloudReachable(link.source));
    link.say(false);
    act(() => vi.advanceTimersByTime(CLOUD_GRACE_MS / 2));
    link.say(true);
    act(() => vi.advanceTimersByTime(CLOUD_GRACE_MS * 2));
    expect(result.current).toBe(true);
    link.say(false);
    act(() => vi.advanceTimersByTime(CLOUD_GRACE_MS));
    expect(result.current).toBe(false);
    unmount();
    expect(link.stop).toHaveBeenCalledOnce();
  });

  it("counts the cloud as reachable without a source", () => {
    expect(renderHook(() => useCloudReachable(undefined)).result.current).toBe(true);
  });
});
