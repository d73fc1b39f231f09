import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MINUTE_MS, SECOND_MS } from "../../runtime/time";
import { useIdleLock } from "./useIdleLock";

function mount(minutes: number) {
  const onLock = vi.fn();
  const hook = renderHook(({ m }) => useIdleLock(m, onLock), { initialProps: { m: minutes } });
  return { onLock, setMinutes: (m: number) => hook.rerender({ m }), unmount: hook.unmount };
}

const advance = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

describe("useIdleLock", () => {
  beforeEach(() => vi.useFakeTimers({ now: 1_700_000_000_000 }));
  afterEach(() => vi.useRealTimers());

  it("locks between 5 min and 5 min 15 s after the last mouse move, and only once", () => {
    const { onLock } = mount(5);
    advance(2 * MINUTE_MS + 7 * SECOND_MS);
    window.dispatchEvent(new MouseEvent("mousemove"));
    advance(5 * MINUTE_MS - SECOND_MS);
    expect(onLock).not.toHaveBeenCalled();
    advance(16 * SECOND_MS);
    expect(onLock).toHaveBeenCalledTimes(1);
    advance(30 * MINUTE_MS);
    expect(onLock).toHaveBeenCalledTimes(1);
  });

  it.each(["mousedown", "keydown", "wheel", "touchstart"])("counts %s as activity", (name) => {
    const { onLock } = mount(1);
    for (let i = 0; i < 8; i += 1) {
      advance(30 * SECOND_MS);
      window.dispatchEvent(new Event(name));
    }
    expect(onLock).not.toHaveBeenCalled();
  });

  it("stops at once when set to never", () => {
    const { onLock, setMinutes } = mount(5);
    advance(4 * MINUTE_MS);
    setMinutes(0);
    advance(60 * MINUTE_MS);
    expect(onLock).not.toHaveBeenCalled();
  });

  it("re-arms from the unlock, not from the last activity before the lock", () => {
    const { onLock, setMinutes } = mount(5);
    advance(5 * MINUTE_MS + 15 * SECOND_MS);
    expect(onLock).toHaveBeenCalledTimes(1);
    setMinutes(0); // locked
    advance(20 * MINUTE_MS);
    setMinutes(5); // unlocked, no input since
    advance(4 * MINUTE_MS + 50 * SECOND_MS);
    expect(onLock).toHaveBeenCalledTimes(1);
    advance(30 * SECOND_MS);
    expect(onLock).toHaveBeenCalledTimes(2);
  });

  it("leaves no listener or timer behind when unmounted", () => {
    const { onLock, unmount } = mount(5);
    unmount();
    advance(60 * MINUTE_MS);
    expect(onLock).not.toHaveBeenCalled();
    expect(vi.getTimerCount()).toBe(0);
  });
});
