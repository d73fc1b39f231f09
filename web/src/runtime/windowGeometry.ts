import { isRecord } from "./records";
import { readStoredJson, writeStoredJson } from "./storage";
import { currentShellWindow, type Monitor, type ShellWindow } from "./shellWindow";
import type { Unlisten } from "./shell";

export const WINDOW_GEOMETRY_KEY = "zuvo.app.windowGeometry.v1";

export interface WindowGeometry {
  w: number;
  h: number;
  x: number;
  y: number;
  maximized: boolean;
  scaleFactor?: number;
}

export interface Area {
  x: number;
  y: number;
  w: number;
  h: number;
}

const MIN_LOGICAL_W = 320;
const MIN_LOGICAL_H = 200;
const PARKED = -32000;
const DEFAULT_LOGICAL_W = 1480;
const DEFAULT_LOGICAL_H = 940;
const DEFAULT_LOGICAL_INSET = 24;
const SAVE_DELAY_MS = 500;

function isPositiveScale(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value) && value > 0;
}

/** A stored geometry that can be placed again, or none. */
export function validateGeometry(value: unknown): WindowGeometry | null {
  if (typeof value !== "object" || value === null) return null;
  const v = value as Record<string, unknown>;
  const { w, h, x, y } = v;
  if (![w, h, x, y].every((n) => typeof n === "number" && Number.isFinite(n))) return null;
  const scale = isPositiveScale(v.scaleFactor) ? v.scaleFactor : 1;
  const geometry: WindowGeometry = {
    w: w as number,
    h: h as number,
    x: x as number,
    y: y as number,
    maximized: v.maximized === true,
  };
  if (geometry.w / scale < MIN_LOGICAL_W || geometry.h / scale < MIN_LOGICAL_H) return null;
  if (geometry.x === PARKED && geometry.y === PARKED) return null;
  if (isPositiveScale(v.scaleFactor)) geometry.scaleFactor = v.scaleFactor;
  return geometry;
}

/** Shrinks a wanted rectangle to 94 % by 90 % of the area at most and moves it inside. */
export function fitGeometryToArea(wanted: Area, area: Area): Area {
  const w = Math.min(wanted.w, Math.round(area.w * 0.94));
  const h = Math.min(wanted.h, Math.round(area.h * 0.9));
  const clamp = (v: number, lo: number, hi: number) => Math.max(lo, Math.min(v, hi));
  return {
    w,
    h,
    x: clamp(wanted.x, area.x, area.x + area.w - w),
    y: clamp(wanted.y, area.y, area.y + area.h - h),
  };
}

function monitorHolding(monitors: Monitor[], x: number, y: number): Monitor | undefined {
  return monitors.find((m) => {
    const left = m.position.x;
    const top = m.position.y;
    return (
      x >= left - 50 &&
      x < left + m.size.width - 100 &&
      y >= top - 50 &&
      y < top + m.size.height - 100
    );
  });
}

function readStoredGeometry(): WindowGeometry | null {
  return validateGeometry(
    readStoredJson<Record<string, unknown> | null>(WINDOW_GEOMETRY_KEY, null, {
      accept: isRecord,
    }),
  );
}

interface WindowState {
  visible: boolean;
  minimized: boolean;
  fullscreen: boolean;
  maximized: boolean;
  scale: number;
}

const sameState = (a: WindowState, b: WindowState) =>
  a.visible === b.visible &&
  a.minimized === b.minimized &&
  a.fullscreen === b.fullscreen &&
  a.maximized === b.maximized &&
  a.scale === b.scale;

const shownNormally = (s: WindowState) =>
  s.visible && !s.minimized && !s.fullscreen && !s.maximized;

/**
 * Restores the window's size and place at start, keeps it on a monitor, and
 * remembers it when the user moves or resizes it. Answers a disposer.
 */
export async function trackWindowGeometry(
  win: ShellWindow | null = currentShellWindow(),
): Promise<() => void> {
  if (!win) return () => {};
  let stopped = false;
  let busy = false;
  let applying: { w: number; h: number; x: number; y: number } | null = null;
  let generation = 0;
  let saveTimer: ReturnType<typeof setTimeout> | null = null;
  let pendingMaximize = false;
  const unlisteners: Unlisten[] = [];

  const cancelSave = () => {
    if (saveTimer !== null) clearTimeout(saveTimer);
    saveTimer = null;
  };

  const dispose = () => {
    stopped = true;
    cancelSave();
    for (const off of unlisteners.splice(0)) off();
  };

  const readState = async (): Promise<WindowState> => {
    const [visible, minimized, fullscreen, maximized, scale] = await Promise.all([
      win.isVisible(),
      win.isMinimized(),
      win.isFullscreen(),
      win.isMaximized(),
      win.scaleFactor(),
    ]);
    return { visible, minimized, fullscreen, maximized, scale };
  };

  const readGeometry = async (state: WindowState): Promise<WindowGeometry> => {
    const [size, position] = await Promise.all([win.innerSize(), win.outerPosition()]);
    const geometry: WindowGeometry = {
      w: size.width,
      h: size.height,
      x: position.x,
      y: position.y,
      maximized: state.maximized,
    };
    if (isPositiveScale(state.scale)) geometry.scaleFactor = state.scale;
    return geometry;
  };

  const place = async (
    geometry: WindowGeometry | null,
    allowHidden: boolean,
    expected: number | null,
    leaveMaximized: boolean,
  ) => {
    const monitors = await win.availableMonitors();
    const monitor =
      (geometry ? monitorHolding(monitors, geometry.x, geometry.y) : undefined) ??
      (await win.currentMonitor()) ??
      monitors[0];
    if (!monitor) return false;
    const rect = monitor.workArea ?? monitor;
    const area = {
      x: rect.position.x,
      y: rect.position.y,
      w: rect.size.width,
      h: rect.size.height,
    };
    const scale = isPositiveScale(monitor.scaleFactor) ? monitor.scaleFactor : 1;
    const wanted = geometry
      ? {
          w: Math.round(
            geometry.scaleFactor ? (geometry.w * scale) / geometry.scaleFactor : geometry.w,
          ),
          h: Math.round(
            geometry.scaleFactor ? (geometry.h * scale) / geometry.scaleFactor : geometry.h,
          ),
          x: geometry.x,
          y: geometry.y,
        }
      : {
          w: Math.round(DEFAULT_LOGICAL_W * scale),
          h: Math.round(DEFAULT_LOGICAL_H * scale),
          x: area.x + Math.round(DEFAULT_LOGICAL_INSET * scale),
          y: area.y + Math.round(DEFAULT_LOGICAL_INSET * scale),
        };
    const fitted = fitGeometryToArea(wanted, area);
    const guard = async () => {
      if (stopped || (expected !== null && generation !== expected)) return false;
      const s = await readState();
      return (
        !stopped &&
        !s.minimized &&
        !s.fullscreen &&
        (allowHidden || s.visible) &&
        (expected === null || generation === expected)
      );
    };
    applying = fitted;
    try {
      if (!(await guard())) return false;
      if (leaveMaximized) {
        await win.toggleMaximize();
        if (!(await guard())) return false;
      }
      await win.setSize({ width: fitted.w, height: fitted.h });
      if (!(await guard())) return false;
      await win.setPosition({ x: fitted.x, y: fitted.y });
      return await guard();
    } finally {
      applying = null;
    }
  };

  const maximizeIfShownNormally = async () => {
    if (!pendingMaximize) return;
    if (shownNormally(await readState())) {
      pendingMaximize = false;
      await win.maximize();
    }
  };

  /** Reads state, geometry, state; answers them only when nothing moved in between. */
  const steadyReading = async (gen: number) => {
    const first = await readState();
    if (!first.visible || first.minimized || first.fullscreen) return null;
    const geometry = await readGeometry(first);
    const second = await readState();
    if (!sameState(first, second) || generation !== gen || stopped) return null;
    return { state: first, geometry };
  };

  const check = async () => {
    if (stopped || busy) return;
    busy = true;
    try {
      const gen = ++generation;
      cancelSave();
      const reading = await steadyReading(gen);
      if (!reading) return;
      if (!validateGeometry(reading.geometry)) {
        const stored = readStoredGeometry();
        await place(stored, false, gen, reading.state.maximized);
        if (stored?.maximized || reading.state.maximized) await win.maximize();
      }
      await maximizeIfShownNormally();
    } finally {
      busy = false;
    }
  };

  const save = async () => {
    if (stopped || busy) return;
    const gen = ++generation;
    cancelSave();
    const reading = await steadyReading(gen);
    if (!reading) return;
    if (!validateGeometry(reading.geometry)) {
      await check();
      return;
    }
    const stored = readStoredGeometry();
    writeStoredJson(
      WINDOW_GEOMETRY_KEY,
      reading.state.maximized && stored ? { ...stored, maximized: true } : reading.geometry,
    );
  };

  const guarded = (work: () => Promise<void>) => () => {
    work().catch(() => {});
  };

  const scheduleSave = () => {
    if (stopped) return;
    cancelSave();
    saveTimer = setTimeout(guarded(save), SAVE_DELAY_MS);
  };

  try {
    const stored = readStoredGeometry();
    if (stored) {
      busy = true;
      try {
        await place(stored, true, null, false);
        if (stored.maximized) {
          if (shownNormally(await readState())) await win.maximize();
          else pendingMaximize = true;
        }
      } finally {
        busy = false;
      }
    }
    if (stopped) return dispose;
    const own = (matches: (a: { w: number; h: number; x: number; y: number }) => boolean) =>
      busy && applying !== null && matches(applying);
    unlisteners.push(
      await win.onResized((size) => {
        if (!own((a) => a.w === size.width && a.h === size.height)) scheduleSave();
      }),
      await win.onMoved((position) => {
        if (!own((a) => a.x === position.x && a.y === position.y)) scheduleSave();
      }),
      await win.onFocusChanged((focused) => {
        cancelSave();
        if (focused)
          guarded(async () => {
            await check();
            await save();
          })();
      }),
    );
    if (stopped) dispose();
    else await check();
  } catch {
    dispose();
  }
  return dispose;
}
