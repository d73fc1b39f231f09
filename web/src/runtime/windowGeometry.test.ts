import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  WINDOW_GEOMETRY_KEY,
  fitGeometryToArea,
  trackWindowGeometry,
  validateGeometry,
} from "./windowGeometry";
import type { Monitor, PhysicalPosition, PhysicalSize, ShellWindow } from "./shellWindow";

describe("validateGeometry", () => {
  it.each([
    ["a normal window", { w: 1400, h: 900, x: 10, y: 20, maximized: false }, true],
    [
      "scale kept when above 0",
      { w: 2800, h: 1800, x: 0, y: 0, maximized: true, scaleFactor: 2 },
      true,
    ],
    ["too small logically at scale 2", { w: 600, h: 900, x: 0, y: 0, scaleFactor: 2 }, false],
    ["exactly 320 by 200", { w: 320, h: 200, x: 0, y: 0 }, true],
    ["parked minimised", { w: 1400, h: 900, x: -32000, y: -32000 }, false],
    ["parked on one axis only", { w: 1400, h: 900, x: -32000, y: 0 }, true],
    ["a text number", { w: "1400", h: 900, x: 0, y: 0 }, false],
    ["not finite", { w: Infinity, h: 900, x: 0, y: 0 }, false],
    ["null", null, false],
  ])("%s", (_name, value, valid) => {
    expect(validateGeometry(value) !== null).toBe(valid);
  });

  it("drops a scale that is not a number above 0", () => {
    expect(validateGeometry({ w: 800, h: 600, x: 0, y: 0, scaleFactor: 0 })).toEqual({
      w: 800,
      h: 600,
      x: 0,
      y: 0,
      maximized: false,
    });
  });
});

describe("fitGeometryToArea", () => {
  it.each([
    [
      "larger than the work area",
      { w: 3000, h: 2000, x: 500, y: 300 },
      { x: 0, y: 0, w: 1920, h: 1040 },
      { w: 1805, h: 936, x: 115, y: 104 },
    ],
    [
      "fits already",
      { w: 1200, h: 800, x: 100, y: 50 },
      { x: 0, y: 0, w: 1920, h: 1040 },
      { w: 1200, h: 800, x: 100, y: 50 },
    ],
    [
      "left of a second monitor",
      { w: 1000, h: 700, x: 1500, y: -40 },
      { x: 1920, y: 0, w: 2560, h: 1400 },
      { w: 1000, h: 700, x: 1920, y: 0 },
    ],
  ])("%s", (_name, wanted, area, expected) => {
    expect(fitGeometryToArea(wanted, area)).toEqual(expected);
  });
});

const monitor = (x: number, width: number, height: number, scaleFactor: number): Monitor => ({
  name: `m${x}`,
  position: { x, y: 0 },
  size: { width, height },
  workArea: { position: { x, y: 0 }, size: { width, height: height - 40 } },
  scaleFactor,
});

/** A window that behaves like the shell's: its own changes raise events. */
function fakeWindow(init: { visible?: boolean; monitors?: Monitor[]; scale?: number } = {}) {
  const s = {
    visible: init.visible ?? true,
    minimized: false,
    fullscreen: false,
    maximized: false,
    scale: init.scale ?? 1,
    size: { width: 1000, height: 700 } as PhysicalSize,
    position: { x: 40, y: 40 } as PhysicalPosition,
    monitors: init.monitors ?? [monitor(0, 1920, 1080, 1)],
  };
  const handlers = {
    resized: [] as ((v: PhysicalSize) => void)[],
    moved: [] as ((v: PhysicalPosition) => void)[],
    focus: [] as ((v: boolean) => void)[],
  };
  const calls: string[] = [];
  const win: ShellWindow = {
    innerSize: async () => ({ ...s.size }),
    outerPosition: async () => ({ ...s.position }),
    scaleFactor: async () => s.scale,
    isVisible: async () => s.visible,
    isMinimized: async () => s.minimized,
    isMaximized: async () => s.maximized,
    isFullscreen: async () => s.fullscreen,
    currentMonitor: async () => s.monitors[0] ?? null,
    availableMonitors: async () => s.monitors,
    setSize: async (size) => {
      calls.push(`size ${size.width}x${size.height}`);
      s.size = size;
      handlers.resized.forEach((h) => h(size));
    },
    setPosition: async (p) => {
      calls.push(`move ${p.x},${p.y}`);
      s.position = p;
      handlers.moved.forEach((h) => h(p));
    },
    setFullscreen: async (f) => void (s.fullscreen = f),
    minimize: async () => void (s.minimized = true),
    maximize: async () => {
      calls.push("maximize");
      s.maximized = true;
    },
    toggleMaximize: async () => {
      calls.push("toggle");
      s.maximized = !s.maximized;
    },
    close: async () => {},
    onResized: async (h) => (
      handlers.resized.push(h),
      () => (handlers.resized = handlers.resized.filter((x) => x !== h))
    ),
    onMoved: async (h) => (
      handlers.moved.push(h),
      () => (handlers.moved = handlers.moved.filter((x) => x !== h))
    ),
    onFocusChanged: async (h) => (
      handlers.focus.push(h),
      () => (handlers.focus = handlers.focus.filter((x) => x !== h))
    ),
    onCloseRequested: async () => () => {},
  };
  const userMoves = (p: PhysicalPosition) => {
    s.position = p;
    handlers.moved.forEach((h) => h(p));
  };
  return { s, win, calls, handlers, userMoves };
}

const stored = () => JSON.parse(localStorage.getItem(WINDOW_GEOMETRY_KEY) ?? "null");

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

describe("trackWindowGeometry", () => {
  it("outside the shell answers a disposer that does nothing", async () => {
    const dispose = await trackWindowGeometry(null);
    expect(() => dispose()).not.toThrow();
  });

  it("shrinks a stored geometry larger than the monitor into its work area", async () => {
    localStorage.setItem(
      WINDOW_GEOMETRY_KEY,
      JSON.stringify({ w: 3000, h: 2000, x: 500, y: 300, maximized: false }),
    );
    const f = fakeWindow({ visible: false });
    await trackWindowGeometry(f.win);
    expect(f.calls).toEqual(["size 1805x936", "move 115,104"]);
  });

  it("halves a geometry stored at scale 2 when restored at scale 1", async () => {
    localStorage.setItem(
      WINDOW_GEOMETRY_KEY,
      JSON.stringify({ w: 2000, h: 1200, x: 100, y: 60, maximized: false, scaleFactor: 2 }),
    );
    const f = fakeWindow();
    await trackWindowGeometry(f.win);
    expect(f.calls).toEqual(["size 1000x600", "move 100,60"]);
  });

  it("reopens a window that quit maximised at its normal size, then maximises it", async () => {
    localStorage.setItem(
      WINDOW_GEOMETRY_KEY,
      JSON.stringify({ w: 1300, h: 800, x: 30, y: 30, maximized: true }),
    );
    const f = fakeWindow();
    await trackWindowGeometry(f.win);
    expect(f.calls).toEqual(["size 1300x800", "move 30,30", "maximize"]);
  });

  it("a window hidden at start maximises once it is shown normally", async () => {
    localStorage.setItem(
      WINDOW_GEOMETRY_KEY,
      JSON.stringify({ w: 1300, h: 800, x: 30, y: 30, maximized: true }),
    );
    const f = fakeWindow({ visible: false });
    await trackWindowGeometry(f.win);
    expect(f.calls).not.toContain("maximize");
    f.s.visible = true;
    f.handlers.focus.forEach((h) => h(true));
    await vi.advanceTimersByTimeAsync(0);
    expect(f.calls).toContain("maximize");
  });

  it("its own placing does not count as a user move", async () => {
    localStorage.setItem(
      WINDOW_GEOMETRY_KEY,
      JSON.stringify({ w: 1300, h: 800, x: 30, y: 30, maximized: false }),
    );
    const f = fakeWindow();
    const setItem = vi.spyOn(Storage.prototype, "setItem");
    await trackWindowGeometry(f.win);
    await vi.advanceTimersByTimeAsync(2_000);
    expect(setItem).not.toHaveBeenCalled();
  });

  it("moving in small steps saves once, 500 ms after the last move", async () => {
    const f = fakeWindow({ scale: 1.5 });
    await trackWindowGeometry(f.win);
    const setItem = vi.spyOn(Storage.prototype, "setItem");
    for (let i = 1; i <= 5; i += 1) {
      f.userMoves({ x: 40 + i * 10, y: 40 });
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(setItem).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(399);
    expect(setItem).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(setItem).toHaveBeenCalledTimes(1);
    expect(stored()).toEqual({ w: 1000, h: 700, x: 90, y: 40, maximized: false, scaleFactor: 1.5 });
  });

  it("a maximised window keeps the stored normal size", async () => {
    localStorage.setItem(
      WINDOW_GEOMETRY_KEY,
      JSON.stringify({ w: 1300, h: 800, x: 30, y: 30, maximized: false }),
    );
    const f = fakeWindow();
    await trackWindowGeometry(f.win);
    f.s.maximized = true;
    f.s.size = { width: 1920, height: 1040 };
    f.userMoves({ x: 0, y: 0 });
    await vi.advanceTimersByTimeAsync(500);
    expect(stored()).toEqual({ w: 1300, h: 800, x: 30, y: 30, maximized: true });
  });

  it("a parked window found on focus is placed again", async () => {
    const f = fakeWindow();
    await trackWindowGeometry(f.win);
    f.s.position = { x: -32000, y: -32000 };
    f.handlers.focus.forEach((h) => h(true));
    await vi.advanceTimersByTimeAsync(0);
    expect(f.calls).toEqual(["size 1480x936", "move 24,24"]);
  });

  it("the disposer stops saving", async () => {
    const f = fakeWindow();
    const dispose = await trackWindowGeometry(f.win);
    f.userMoves({ x: 200, y: 40 });
    dispose();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(stored()).toBeNull();
    expect(f.handlers.moved).toHaveLength(0);
  });
});
