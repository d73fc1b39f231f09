// What the speed chart shows of its window: the zoomed range, the pointer, the drag box and the
// overlay switches. A zoomed view always keeps enough readings to read, so a slice never
// empties out under the user's hand.
import { useCallback, useMemo, useState } from "react";
import { isRecord } from "../../../runtime/records";
import { readStoredJson, writeStoredJson } from "../../../runtime/storage";
import { medianReadingInterval } from "./speedChartModel";

export const OVERLAYS_STORAGE_KEY = "zuvo.app.chartOverlays.v1";
const READINGS_NEEDED = 6;
const MIN_SPAN_MS = 60_000;
const WHOLE_WITHIN_MS = 1_000;
const PAN_SHARE = 0.35;
const DRAG_DEAD_ZONE = 0.006;
const WRONG_WAY_COST_SPANS = 10;

export interface TimeRange {
  startMs: number;
  endMs: number;
}

export interface ChartZoomLimits {
  readingsMs: readonly number[];
  zoomable: boolean;
  need: number;
  minSpanMs: number;
  dataMidMs: number;
}

/** The window with the limits its readings set on zooming. */
export interface ChartBounds extends TimeRange {
  limits: ChartZoomLimits;
}

export function chartZoomLimits(
  times: readonly number[],
  windowStartMs: number,
  windowEndMs: number,
): ChartZoomLimits {
  const readingsMs = times
    .filter((ts) => Number.isFinite(ts) && ts >= windowStartMs && ts <= windowEndMs)
    .sort((a, b) => a - b);
  const zoomable = readingsMs.length > READINGS_NEEDED;
  const first = readingsMs[0];
  const last = readingsMs[readingsMs.length - 1];
  return {
    readingsMs,
    zoomable,
    need: READINGS_NEEDED,
    minSpanMs: zoomable
      ? Math.max(MIN_SPAN_MS, READINGS_NEEDED * medianReadingInterval(readingsMs))
      : Number.POSITIVE_INFINITY,
    dataMidMs: readingsMs.length > 0 ? (first + last) / 2 : (windowStartMs + windowEndMs) / 2,
  };
}

/** Index of the first time at or after `ts`. */
function lowerBound(times: readonly number[], ts: number): number {
  let lo = 0;
  let hi = times.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (times[mid] < ts) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

const countIn = (times: readonly number[], range: TimeRange) =>
  lowerBound(times, range.endMs + 0.5) - lowerBound(times, range.startMs);

function inside(bounds: TimeRange, startMs: number, span: number): TimeRange {
  const start = Math.min(Math.max(startMs, bounds.startMs), bounds.endMs - span);
  return { startMs: start, endMs: start + span };
}

function clampSpan(bounds: ChartBounds, span: number): number {
  const windowSpan = bounds.endMs - bounds.startMs;
  return Math.min(windowSpan, Math.max(MIN_SPAN_MS, bounds.limits.minSpanMs, span));
}

/**
 * The request fitted into the window so that it holds enough readings; null for the whole
 * window. For a pan, a range behind the pan's direction costs far more than one ahead.
 */
export function fitRange(
  bounds: ChartBounds,
  request: TimeRange,
  panDirection = 0,
): TimeRange | null {
  const { limits } = bounds;
  if (!limits.zoomable) return null;
  const windowSpan = bounds.endMs - bounds.startMs;
  const times = limits.readingsMs;
  let span = clampSpan(bounds, Math.abs(request.endMs - request.startMs));
  let range = inside(bounds, (request.startMs + request.endMs) / 2 - span / 2, span);
  for (;;) {
    if (span >= windowSpan - WHOLE_WITHIN_MS) return null;
    if (countIn(times, range) >= READINGS_NEEDED) return range;
    const candidates: TimeRange[] = [];
    const from = lowerBound(times, range.startMs);
    if (from + READINGS_NEEDED - 1 < times.length)
      candidates.push(inside(bounds, times[from + READINGS_NEEDED - 1] - span, span));
    const to = lowerBound(times, range.endMs + 0.5) - 1;
    if (to - READINGS_NEEDED + 1 >= 0)
      candidates.push(inside(bounds, times[to - READINGS_NEEDED + 1], span));
    let best: TimeRange | null = null;
    let bestCost = Number.POSITIVE_INFINITY;
    for (const candidate of candidates) {
      if (countIn(times, candidate) < READINGS_NEEDED) continue;
      const moved = candidate.startMs - range.startMs;
      const wrongWay = panDirection !== 0 && Math.sign(moved) === -Math.sign(panDirection);
      const cost = Math.abs(moved) + (wrongWay ? WRONG_WAY_COST_SPANS * windowSpan : 0);
      if (cost < bestCost) {
        best = candidate;
        bestCost = cost;
      }
    }
    if (best) return best;
    const mid = (range.startMs + range.endMs) / 2;
    span = Math.min(windowSpan, span * 1.5);
    range = inside(bounds, mid - span / 2, span);
  }
}

/** The zoomed view, or null when it is the whole window or lies outside it. */
function effectiveView(bounds: TimeRange, view: TimeRange | null): TimeRange | null {
  if (!view) return null;
  const overlaps = view.startMs < bounds.endMs && view.endMs > bounds.startMs;
  const shorter = view.endMs - view.startMs < bounds.endMs - bounds.startMs;
  return overlaps && shorter ? view : null;
}

const coversWindow = (bounds: TimeRange, range: TimeRange | null) =>
  range === null || range.endMs - range.startMs >= bounds.endMs - bounds.startMs - WHOLE_WITHIN_MS;

export function zoomLabel(bounds: TimeRange, view: TimeRange | null): string {
  const windowSpan = bounds.endMs - bounds.startMs;
  const viewSpan = view ? view.endMs - view.startMs : windowSpan;
  const ratio = viewSpan > 0 ? windowSpan / viewSpan : 1;
  if (ratio < 1.05) return "1x";
  return ratio >= 10 ? `${Math.round(ratio)}x` : `${ratio.toFixed(1)}x`;
}

/** The new view after zooming the current one by `factor` around its middle. */
export function zoomedView(
  bounds: ChartBounds,
  view: TimeRange | null,
  factor: number,
): TimeRange | null {
  const current = view ?? bounds;
  const mid = view ? (view.startMs + view.endMs) / 2 : bounds.limits.dataMidMs;
  const span = clampSpan(bounds, (current.endMs - current.startMs) * factor);
  const fitted = fitRange(bounds, { startMs: mid - span / 2, endMs: mid + span / 2 });
  return coversWindow(bounds, fitted) ? null : fitted;
}

function pannedView(
  bounds: ChartBounds,
  view: TimeRange | null,
  direction: -1 | 1,
): TimeRange | null {
  const current = view ?? bounds;
  const shift = (current.endMs - current.startMs) * PAN_SHARE * direction;
  return fitRange(
    bounds,
    { startMs: current.startMs + shift, endMs: current.endMs + shift },
    direction,
  );
}

export interface WheelDelta {
  deltaY: number;
  /** 0 pixels, 1 lines, 2 pages. */
  deltaMode: number;
}

export function wheelFactor(delta: WheelDelta): number {
  const scale = delta.deltaMode === 1 ? 16 : delta.deltaMode === 2 ? 400 : 1;
  const pixels = Number.isFinite(delta.deltaY) ? delta.deltaY * scale : 0;
  if (pixels === 0) return 1;
  return Math.exp(0.6 * Math.min(1, Math.max(-1, pixels / 500)));
}

/** The wheel zooms around the time under the pointer, which stays under it. */
function wheeledView(
  bounds: ChartBounds,
  view: TimeRange | null,
  fraction: number,
  delta: WheelDelta,
): TimeRange | null {
  const current = view ?? bounds;
  const span = current.endMs - current.startMs;
  const next = clampSpan(bounds, span * wheelFactor(delta));
  const anchor = current.startMs + span * fraction;
  const range = inside(bounds, anchor - fraction * next, next);
  return coversWindow(bounds, range) ? null : range;
}

/** Where the pointer is over the plot, 0..1. */
export interface PlotPointer {
  clientX: number;
  left: number;
  width: number;
  /** Absent for a pointer that does not say. */
  button?: number;
}

export const plotFraction = (pointer: PlotPointer) =>
  pointer.width > 0
    ? Math.min(1, Math.max(0, (pointer.clientX - pointer.left) / pointer.width))
    : 0;

export interface ChartOverlays {
  stops: boolean;
  rolls: boolean;
  faults: boolean;
  avg: boolean;
  smooth: boolean;
}

export type OverlayKey = keyof ChartOverlays;

/** Only a stored literal true switches an overlay on. */
export function readChartOverlays(): ChartOverlays {
  const stored = readStoredJson<Record<string, unknown>>(
    OVERLAYS_STORAGE_KEY,
    {},
    {
      accept: isRecord,
    },
  );
  return {
    stops: stored.stops === true,
    rolls: stored.rolls === true,
    faults: stored.faults === true,
    avg: stored.avg === true,
    smooth: stored.smooth === true,
  };
}

interface ViewState {
  key: string;
  view: TimeRange | null;
  hoverFraction: number | null;
  dragFrom: number | null;
  dragTo: number | null;
  exportOpen: boolean;
}

const freshView = (key: string): ViewState => ({
  key,
  view: null,
  hoverFraction: null,
  dragFrom: null,
  dragTo: null,
  exportOpen: false,
});

export interface ChartViewState {
  view: TimeRange | null;
  hoverFraction: number | null;
  dragFrom: number | null;
  dragTo: number | null;
  smooth: boolean;
  showStops: boolean;
  showRolls: boolean;
  showFaults: boolean;
  showAverage: boolean;
  exportOpen: boolean;
  setView: (view: TimeRange | null) => void;
  zoomIn: () => void;
  zoomOut: () => void;
  reset: () => void;
  pan: (direction: -1 | 1) => void;
  onMove: (pointer: PlotPointer) => void;
  onLeave: () => void;
  onDown: (pointer: PlotPointer) => void;
  onUp: () => void;
  onWheel: (pointer: PlotPointer, delta: WheelDelta) => void;
  onNavClick: (pointer: PlotPointer) => void;
  toggleSmooth: () => void;
  toggleStops: () => void;
  toggleRolls: () => void;
  toggleFaults: () => void;
  toggleAverage: () => void;
  setExportOpen: (open: boolean) => void;
  zoomLabel: string;
}

/**
 * One view state per window key: another machine, window or zone starts from the whole window.
 */
export function useChartView(windowKey: string, bounds: ChartBounds): ChartViewState {
  const [stored, setStored] = useState<ViewState>(() => freshView(windowKey));
  const state = stored.key === windowKey ? stored : freshView(windowKey);
  const [overlays, setOverlays] = useState<ChartOverlays>(readChartOverlays);

  const update = useCallback(
    (change: (state: ViewState) => Partial<ViewState>) =>
      setStored((previous) => {
        const base = previous.key === windowKey ? previous : freshView(windowKey);
        return { ...base, ...change(base) };
      }),
    [windowKey],
  );
  const { startMs, endMs, limits } = bounds;
  const fixed = useMemo(() => ({ startMs, endMs, limits }), [startMs, endMs, limits]);
  const view = effectiveView(fixed, state.view);

  const toggle = useCallback(
    (key: OverlayKey) =>
      setOverlays((previous) => {
        const next = { ...previous, [key]: !previous[key] };
        writeStoredJson(OVERLAYS_STORAGE_KEY, next);
        return next;
      }),
    [],
  );

  const operations = useMemo(() => {
    const current = (s: ViewState) => effectiveView(fixed, s.view);
    return {
      setView: (next: TimeRange | null) => update(() => ({ view: next })),
      zoomIn: () => update((s) => ({ view: zoomedView(fixed, current(s), 0.5) })),
      zoomOut: () => update((s) => ({ view: zoomedView(fixed, current(s), 2) })),
      reset: () => update((s) => ({ ...freshView(s.key) })),
      pan: (direction: -1 | 1) =>
        update((s) => ({ view: pannedView(fixed, current(s), direction) })),
      onMove: (pointer: PlotPointer) =>
        update((s) => {
          const fraction = plotFraction(pointer);
          return s.dragFrom === null
            ? { hoverFraction: fraction }
            : { hoverFraction: fraction, dragTo: fraction };
        }),
      onLeave: () => update(() => ({ hoverFraction: null, dragFrom: null, dragTo: null })),
      onDown: (pointer: PlotPointer) => {
        if (pointer.button !== undefined && pointer.button !== 0) return;
        const fraction = plotFraction(pointer);
        update(() => ({ dragFrom: fraction, dragTo: fraction }));
      },
      onUp: () =>
        update((s) => {
          if (s.dragFrom === null || s.dragTo === null) return { dragFrom: null, dragTo: null };
          const ended = { dragFrom: null, dragTo: null };
          if (Math.abs(s.dragTo - s.dragFrom) < DRAG_DEAD_ZONE) return ended;
          const shown = current(s) ?? fixed;
          const span = shown.endMs - shown.startMs;
          const from = Math.min(s.dragFrom, s.dragTo);
          const to = Math.max(s.dragFrom, s.dragTo);
          const fitted = fitRange(fixed, {
            startMs: shown.startMs + span * from,
            endMs: shown.startMs + span * to,
          });
          return { ...ended, view: fitted };
        }),
      onWheel: (pointer: PlotPointer, delta: WheelDelta) =>
        update((s) => ({ view: wheeledView(fixed, current(s), plotFraction(pointer), delta) })),
      onNavClick: (pointer: PlotPointer) =>
        update((s) => {
          const shown = current(s);
          if (!shown) return {};
          const mid = fixed.startMs + (fixed.endMs - fixed.startMs) * plotFraction(pointer);
          const half = (shown.endMs - shown.startMs) / 2;
          return { view: fitRange(fixed, { startMs: mid - half, endMs: mid + half }) };
        }),
      setExportOpen: (open: boolean) => update(() => ({ exportOpen: open })),
      toggleSmooth: () => toggle("smooth"),
      toggleStops: () => toggle("stops"),
      toggleRolls: () => toggle("rolls"),
      toggleFaults: () => toggle("faults"),
      toggleAverage: () => toggle("avg"),
    };
  }, [fixed, update, toggle]);

  return {
    ...operations,
    view,
    hoverFraction: state.hoverFraction,
    dragFrom: state.dragFrom,
    dragTo: state.dragTo,
    exportOpen: state.exportOpen,
    smooth: overlays.smooth,
    showStops: overlays.stops,
    showRolls: overlays.rolls,
    showFaults: overlays.faults,
    showAverage: overlays.avg,
    zoomLabel: zoomLabel(fixed, view),
  };
}
