import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { HOUR_MS, MINUTE_MS } from "../../../runtime/time";
import {
  chartZoomLimits,
  fitRange,
  OVERLAYS_STORAGE_KEY,
  readChartOverlays,
  useChartView,
  wheelFactor,
  zoomLabel,
  zoomedView,
  type ChartBounds,
} from "./chartView";

const T0 = Date.UTC(2026, 2, 2, 6, 0, 0);

/** A one-hour window with readings at the given minutes. */
function bounds(minutes: readonly number[], windowMinutes = 60): ChartBounds {
  const times = minutes.map((m) => T0 + m * MINUTE_MS);
  return {
    startMs: T0,
    endMs: T0 + windowMinutes * MINUTE_MS,
    limits: chartZoomLimits(times, T0, T0 + windowMinutes * MINUTE_MS),
  };
}

const everyMinute = Array.from({ length: 61 }, (_, i) => i);
const readingsIn = (b: ChartBounds, range: { startMs: number; endMs: number }) =>
  b.limits.readingsMs.filter((ts) => ts >= range.startMs && ts <= range.endMs).length;

describe("zoom limits and fitting", () => {
  it("six readings cannot be zoomed; with seven the narrowest view keeps six", () => {
    const six = bounds([0, 10, 20, 30, 40, 50]);
    expect(six.limits).toMatchObject({ zoomable: false, minSpanMs: Number.POSITIVE_INFINITY });
    expect(fitRange(six, { startMs: T0, endMs: T0 + MINUTE_MS })).toBeNull();
    const seven = bounds([0, 5, 10, 15, 20, 25, 30]);
    expect(seven.limits).toMatchObject({ zoomable: true, minSpanMs: 30 * MINUTE_MS, need: 6 });
    const narrow = fitRange(seven, { startMs: T0 + 14 * MINUTE_MS, endMs: T0 + 16 * MINUTE_MS });
    expect(narrow).not.toBeNull();
    expect(readingsIn(seven, narrow!)).toBeGreaterThanOrEqual(6);
  });

  it("a zoom into a stretch without readings widens or moves until it holds six", () => {
    const b = bounds([...Array.from({ length: 10 }, (_, i) => i), 50, 51, 52, 53, 54, 55]);
    const fitted = fitRange(b, { startMs: T0 + 25 * MINUTE_MS, endMs: T0 + 35 * MINUTE_MS });
    expect(fitted).not.toBeNull();
    expect(readingsIn(b, fitted!)).toBeGreaterThanOrEqual(6);
    expect(fitted!.endMs - fitted!.startMs).toBe(10 * MINUTE_MS);
  });

  it("a pan prefers the range ahead of it over a nearer one behind", () => {
    const b = bounds([...Array.from({ length: 10 }, (_, i) => i), 50, 51, 52, 53, 54, 55]);
    const request = { startMs: T0 + 12 * MINUTE_MS, endMs: T0 + 22 * MINUTE_MS };
    expect(fitRange(b, request)!.startMs).toBe(T0 + 4 * MINUTE_MS);
    expect(fitRange(b, request, 1)!.startMs).toBe(T0 + 45 * MINUTE_MS);
  });

  it("zooming out from half the window returns to the whole window and 1x", () => {
    const b = bounds(everyMinute);
    const half = { startMs: T0 + 15 * MINUTE_MS, endMs: T0 + 45 * MINUTE_MS };
    expect(zoomLabel(b, half)).toBe("2.0x");
    expect(zoomedView(b, half, 2)).toBeNull();
    expect(zoomLabel(b, null)).toBe("1x");
    expect(zoomLabel(b, { startMs: T0, endMs: T0 + 6 * MINUTE_MS })).toBe("10x");
  });

  it.each([
    [{ deltaY: 0, deltaMode: 0 }, 1],
    [{ deltaY: 250, deltaMode: 0 }, Math.exp(0.3)],
    [{ deltaY: 5000, deltaMode: 0 }, Math.exp(0.6)],
    [{ deltaY: -10, deltaMode: 1 }, Math.exp(-0.6 * (160 / 500))],
    [{ deltaY: -1, deltaMode: 2 }, Math.exp(-0.6 * (400 / 500))],
  ])("a wheel delta %o zooms by %f", (delta, factor) => {
    expect(wheelFactor(delta)).toBeCloseTo(factor, 10);
  });
});

describe("the overlay switches", () => {
  afterEach(() => {
    localStorage.clear();
    vi.restoreAllMocks();
  });

  it.each([
    ["nothing stored", null, false],
    ["junk", "{nope", false],
    ["an array", "[true,true]", false],
    ["1 and text", JSON.stringify({ stops: 1, rolls: "true" }), false],
  ])("%s reads as off", (_, text, on) => {
    if (text !== null) localStorage.setItem(OVERLAYS_STORAGE_KEY, text);
    expect(Object.values(readChartOverlays()).some(Boolean)).toBe(on);
  });

  it("a literal true switches one on, and a toggle writes the whole record", () => {
    localStorage.setItem(OVERLAYS_STORAGE_KEY, JSON.stringify({ rolls: true, extra: 3 }));
    const { result } = renderHook(() => useChartView("k", bounds(everyMinute)));
    expect(result.current.showRolls).toBe(true);
    act(() => result.current.toggleStops());
    expect(JSON.parse(localStorage.getItem(OVERLAYS_STORAGE_KEY)!)).toEqual({
      stops: true,
      rolls: true,
      faults: false,
      avg: false,
      smooth: false,
    });
  });

  it("storage that throws leaves the switches off and toggling still works", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("refused");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("refused");
    });
    const { result } = renderHook(() => useChartView("k", bounds(everyMinute)));
    expect(result.current.smooth).toBe(false);
    act(() => result.current.toggleSmooth());
    expect(result.current.smooth).toBe(true);
  });
});

describe("the chart view state", () => {
  const plot = (fraction: number, button?: number) => ({
    clientX: 100 + fraction * 500,
    left: 100,
    width: 500,
    ...(button === undefined ? {} : { button }),
  });

  it("a drag under 0.6 % does nothing; a wider one zooms to it", () => {
    const b = bounds(everyMinute);
    const { result } = renderHook(() => useChartView("k", b));
    act(() => result.current.onDown(plot(0.5, 0)));
    act(() => result.current.onMove(plot(0.505)));
    expect(result.current.dragTo).toBeCloseTo(0.505);
    act(() => result.current.onUp());
    expect(result.current.view).toBeNull();
    act(() => result.current.onDown(plot(0.25)));
    act(() => result.current.onMove(plot(0.75)));
    act(() => result.current.onUp());
    expect(result.current.view).toEqual({
      startMs: T0 + 15 * MINUTE_MS,
      endMs: T0 + 45 * MINUTE_MS,
    });
    expect(result.current.zoomLabel).toBe("2.0x");
    expect(result.current.dragFrom).toBeNull();
  });

  it("a secondary button does not start a drag", () => {
    const { result } = renderHook(() => useChartView("k", bounds(everyMinute)));
    act(() => result.current.onDown(plot(0.2, 2)));
    expect(result.current.dragFrom).toBeNull();
  });

  it("zoom, pan, navigator and wheel move the view inside the window", () => {
    const b = bounds(everyMinute);
    const { result } = renderHook(() => useChartView("k", b));
    act(() => result.current.zoomIn());
    expect(result.current.view).toEqual({
      startMs: T0 + 15 * MINUTE_MS,
      endMs: T0 + 45 * MINUTE_MS,
    });
    act(() => result.current.pan(1));
    expect(result.current.view).toEqual({
      startMs: T0 + 25.5 * MINUTE_MS,
      endMs: T0 + 55.5 * MINUTE_MS,
    });
    act(() => result.current.pan(1));
    expect(result.current.view!.endMs).toBe(T0 + HOUR_MS);
    act(() => result.current.onNavClick(plot(0)));
    expect(result.current.view).toEqual({ startMs: T0, endMs: T0 + 30 * MINUTE_MS });
    act(() => result.current.onWheel(plot(0.5), { deltaY: -500, deltaMode: 0 }));
    const span = result.current.view!.endMs - result.current.view!.startMs;
    expect(span).toBeCloseTo(30 * MINUTE_MS * Math.exp(-0.6), -1);
    // the time under the pointer stays under it
    expect((result.current.view!.startMs + result.current.view!.endMs) / 2).toBeCloseTo(
      T0 + 15 * MINUTE_MS,
      -1,
    );
    act(() => result.current.zoomOut());
    act(() => result.current.zoomOut());
    expect(result.current.view).toBeNull();
  });

  it("a new window key clears the view, hover, drag and export menu", () => {
    const b = bounds(everyMinute);
    const { result, rerender } = renderHook(({ key }) => useChartView(key, b), {
      initialProps: { key: "a" },
    });
    act(() => {
      result.current.zoomIn();
      result.current.onMove(plot(0.4));
      result.current.onDown(plot(0.4));
      result.current.setExportOpen(true);
    });
    expect(result.current).toMatchObject({ exportOpen: true, dragFrom: 0.4 });
    rerender({ key: "b" });
    expect(result.current).toMatchObject({
      view: null,
      hoverFraction: null,
      dragFrom: null,
      dragTo: null,
      exportOpen: false,
    });
  });
});
