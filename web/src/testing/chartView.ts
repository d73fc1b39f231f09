// A chart view state that holds still, for models and panels built outside React.
import {
  chartZoomLimits,
  zoomLabel,
  type ChartBounds,
  type ChartViewState,
  type TimeRange,
} from "../screens/floor/chart/chartView";
import type { ChartActions } from "../workspace/actions/chartExports";

const noop = () => {};

export function chartBoundsOf(
  times: readonly number[],
  startMs: number,
  endMs: number,
): ChartBounds {
  return { startMs, endMs, limits: chartZoomLimits(times, startMs, endMs) };
}

export function fixedChartView(
  bounds: TimeRange,
  over: Partial<ChartViewState> = {},
): ChartViewState {
  const view = over.view ?? null;
  return {
    view,
    hoverFraction: null,
    dragFrom: null,
    dragTo: null,
    smooth: false,
    showStops: false,
    showRolls: false,
    showFaults: false,
    showAverage: false,
    exportOpen: false,
    setView: noop,
    zoomIn: noop,
    zoomOut: noop,
    reset: noop,
    pan: noop,
    onMove: noop,
    onLeave: noop,
    onDown: noop,
    onUp: noop,
    onWheel: noop,
    onNavClick: noop,
    toggleSmooth: noop,
    toggleStops: noop,
    toggleRolls: noop,
    toggleFaults: noop,
    toggleAverage: noop,
    setExportOpen: noop,
    zoomLabel: zoomLabel(bounds, view),
    ...over,
  };
}

export const IDLE_CHART_ACTIONS: ChartActions = {
  exportChart: async () => {},
  exportChartImage: async () => {},
  copyChartSummary: async () => {},
};

export const IDLE_CHART_WINDOW = {
  dayLabel: "5 Feb 2026",
  shiftLabel: "Day (6:00 AM–6:00 PM)",
  openDay: noop,
  openShift: noop,
  showLiveShift: false,
  liveShift: noop,
};
