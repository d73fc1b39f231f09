// The "Speed history" panel: the chart model of the window's history and view, with the panel's
// switches, legend, controls and export menu. Controls act only while there is a chart to act on.
import type { MachineHistory } from "../../../history/useMachineHistory";
import type { ChartExportView } from "../../../workspace/actions/chartExports";
import type { ChartActions } from "../../../workspace/actions/chartExports";
import { faultKeyLabel } from "../../../workspace/shared/machineWords";
import { OFFLINE_FILL } from "../../../workspace/shared/speedReading";
import type { ChartBounds, ChartViewState, OverlayKey, PlotPointer, WheelDelta } from "./chartView";
import {
  buildSpeedChartModel,
  PLACEHOLDER_STATS,
  stopRangesOfRows,
  type SpeedChartModel,
} from "./speedChartModel";

const CHART_FAILED_TEXT = "Could not read this shift";
const WITHIN_MS = 1_000;

export interface ChartToggle {
  key: OverlayKey;
  label: string;
  icon: string;
  tip: string;
  on: boolean;
  toggle: () => void;
}

export interface ChartLegendItem {
  key: string;
  label: string;
  swatch: string;
}

export interface ChartExportItem {
  key: string;
  label: string;
  sub: string;
  run: () => void;
}

/** The panel header's window choice. */
export interface ChartWindowControls {
  dayLabel: string;
  shiftLabel: string;
  openDay: () => void;
  openShift: () => void;
  /** Shown when the window is not the running shift. */
  showLiveShift: boolean;
  liveShift: () => void;
}

export interface ChartPanelModel extends SpeedChartModel {
  isChart: boolean;
  isLoading: boolean;
  isBlank: boolean;
  blankIcon: string;
  toggles: ChartToggle[];
  legend: ChartLegendItem[];
  onMove: (pointer: PlotPointer) => void;
  /** The primary button is down on the plot. */
  dragging: boolean;
  onLeave: () => void;
  onDown: (pointer: PlotPointer) => void;
  onUp: () => void;
  onWheel: (pointer: PlotPointer, delta: WheelDelta) => void;
  onReset: () => void;
  onNavClick: (pointer: PlotPointer) => void;
  controlsEnabled: boolean;
  panEarlier: () => void;
  panLater: () => void;
  canZoomIn: boolean;
  zoomInTip: string;
  zoomIn: () => void;
  zoomOut: () => void;
  zoomLabel: string;
  zoomed: boolean;
  exportOpen: boolean;
  exportBusy: boolean;
  toggleExport: () => void;
  exportItems: ChartExportItem[];
  window: ChartWindowControls;
}

export interface ChartPanelInput {
  bounds: ChartBounds;
  view: ChartViewState;
  history: MachineHistory;
  windowLabel: string;
  isDspc: boolean;
  peakRpm: number | null;
  desiredRpm: number | null;
  live: boolean;
  heardNow: boolean;
  imageBusy: boolean;
  actions: ChartActions;
  window: ChartWindowControls;
}

const TOGGLES: readonly {
  key: OverlayKey;
  label: string;
  icon: string;
  on: string;
  off: string;
}[] = [
  {
    key: "stops",
    label: "Stopped",
    icon: "pause_circle",
    on: "Hide the minutes it was not running",
    off: "Shade the minutes it was not running",
  },
  {
    key: "rolls",
    label: "Rolls",
    icon: "inventory_2",
    on: "Hide where each roll ended",
    off: "Mark where each roll ended",
  },
  {
    key: "faults",
    label: "Stop reasons",
    icon: "warning",
    on: "Hide where each stop reason occurred",
    off: "Mark where each stop reason occurred",
  },
  {
    key: "avg",
    label: "Average",
    icon: "linear_scale",
    on: "Hide the average line",
    off: "Draw the average line",
  },
  {
    key: "smooth",
    label: "Smooth",
    icon: "waves",
    on: "Show every reading as it came",
    off: "Smooth the line — the real readings stay behind it",
  },
];

const ZOOM_IN_TIP = "Zoom in (or drag a box on the chart)";
export const ZOOM_LIMIT_TIP = "Zoomed in as far as this machine's readings allow";

const EXPORT_ITEMS = [
  { key: "csv", label: "Spreadsheet (CSV)", sub: "Every reading in view, one row each" },
  { key: "png", label: "Picture (PNG)", sub: "The chart as drawn, to send to someone" },
  { key: "copy", label: "Copy the figures", sub: "Average, max RPM, running time and stops" },
] as const;

/** The breakdown's own stop ranges, only when it is exact: recorded, of known positive length. */
function exactRanges(history: MachineHistory) {
  const breakdown = history.breakdown;
  if (!history.breakdownReady || !breakdown.exact) return null;
  return breakdown.buckets.flatMap((bucket) =>
    bucket.ranges
      .filter((r) => !r.blip && !r.durationUnknown && r.endMs > r.startMs)
      .map((r) => ({ startMs: r.startMs, endMs: r.endMs })),
  );
}

function switchesOf(view: ChartViewState): Record<OverlayKey, [boolean, () => void]> {
  return {
    stops: [view.showStops, view.toggleStops],
    rolls: [view.showRolls, view.toggleRolls],
    faults: [view.showFaults, view.toggleFaults],
    avg: [view.showAverage, view.toggleAverage],
    smooth: [view.smooth, view.toggleSmooth],
  };
}

export function buildChartPanelModel(input: ChartPanelInput): ChartPanelModel {
  const { bounds, view, history } = input;
  const shown = view.view ?? bounds;
  const exact = history.breakdownReady && history.breakdown.exact;
  const clocks = history.clocks;
  const failed = history.historyFailed;
  const chart = buildSpeedChartModel({
    rows: history.history,
    windowStartMs: bounds.startMs,
    windowEndMs: bounds.endMs,
    viewStartMs: shown.startMs,
    viewEndMs: shown.endMs,
    rolls: history.rolls,
    faultsByKey: history.eventsByKey,
    exactStopRanges: exactRanges(history),
    exactThroughMs: exact ? history.breakdown.measuredThroughMs : null,
    exactClocks: exact && clocks ? { runMs: clocks.runMs, stopMs: clocks.stopMs } : null,
    coverageClocks: clocks
      ? { pwrMs: clocks.pwrMs, offlineMs: clocks.offlineMs, unknownMs: clocks.unknownMs }
      : null,
    faultLabel: (key) => faultKeyLabel(key, input.isDspc),
    isDspc: input.isDspc,
    hoverFraction: view.hoverFraction,
    dragFrom: view.dragFrom,
    dragTo: view.dragTo,
    smooth: view.smooth,
    showStops: view.showStops,
    showRolls: view.showRolls,
    showFaults: view.showFaults,
    showAverage: view.showAverage,
    peakRpm: input.peakRpm,
    ownerPeakRpm: input.desiredRpm,
    live: input.live,
    heardNow: input.heardNow,
    ready: history.historyReady,
    // a failed stop or fault read leaves the readings drawable
    error: failed ? CHART_FAILED_TEXT : history.historyReady ? null : history.error,
    recorderHistoryIncomplete: !failed && history.recorderHistoryIncomplete,
  });
  const isChart = chart.mode === "chart";
  const isLoading = chart.mode === "loading";
  const switches = switchesOf(view);
  const span = shown.endMs - shown.startMs;
  const canZoomIn = isChart && bounds.limits.zoomable && span > bounds.limits.minSpanMs + WITHIN_MS;
  const only = (run: () => void) => () => {
    if (isChart) run();
  };

  const exportView = (): ChartExportView => ({
    windowLabel: input.windowLabel,
    viewStartMs: shown.startMs,
    viewEndMs: shown.endMs,
    rows: history.history,
    stops: exactRanges(history) ?? stopRangesOfRows(history.history),
    rolls: history.rolls
      .filter((roll) => !roll.inProgress)
      .map((roll) => ({ ts: roll.endedMs, number: roll.n })),
    clock: exact && view.view === null ? clocks : null,
  });
  const runExport = (key: (typeof EXPORT_ITEMS)[number]["key"]) => () => {
    if (!isChart) return;
    view.setExportOpen(false);
    const shownView = exportView();
    if (key === "csv") void input.actions.exportChart(shownView);
    else if (key === "png") void input.actions.exportChartImage(shownView);
    else void input.actions.copyChartSummary(shownView);
  };

  return {
    ...chart,
    stats: isChart ? chart.stats : PLACEHOLDER_STATS,
    isChart,
    isLoading,
    isBlank: !isChart && !isLoading,
    blankIcon: chart.mode === "error" ? "cloud_off" : isLoading ? "hourglass_top" : "search_off",
    toggles: TOGGLES.map((t) => {
      const [on, toggle] = switches[t.key];
      return { key: t.key, label: t.label, icon: t.icon, tip: on ? t.on : t.off, on, toggle };
    }),
    legend: [
      { key: "speed", label: chart.unit, swatch: "var(--cy)" },
      ...(view.showStops
        ? [{ key: "stops", label: "Stopped", swatch: "rgba(245,158,11,.45)" }]
        : []),
      { key: "offline", label: "Offline", swatch: OFFLINE_FILL },
      ...(view.showRolls ? [{ key: "rolls", label: "Roll ended", swatch: "var(--run)" }] : []),
      ...(view.showFaults ? [{ key: "faults", label: "Stop reason", swatch: "var(--off)" }] : []),
    ],
    onMove: view.onMove,
    dragging: view.dragFrom !== null,
    onLeave: view.onLeave,
    onDown: (pointer) => {
      if (isChart) view.onDown(pointer);
    },
    onUp: view.onUp,
    onWheel: (pointer, delta) => {
      if (isChart) view.onWheel(pointer, delta);
    },
    onReset: view.reset,
    onNavClick: (pointer) => {
      if (isChart) view.onNavClick(pointer);
    },
    controlsEnabled: isChart,
    panEarlier: only(() => view.pan(-1)),
    panLater: only(() => view.pan(1)),
    canZoomIn,
    zoomInTip: canZoomIn || !isChart ? ZOOM_IN_TIP : ZOOM_LIMIT_TIP,
    zoomIn: () => {
      if (canZoomIn) view.zoomIn();
    },
    zoomOut: only(view.zoomOut),
    zoomLabel: view.zoomLabel,
    zoomed: view.view !== null,
    exportOpen: view.exportOpen && !input.imageBusy,
    exportBusy: input.imageBusy,
    toggleExport: () => {
      if (isChart && !input.imageBusy) view.setExportOpen(!view.exportOpen);
    },
    exportItems: EXPORT_ITEMS.map((item) => ({ ...item, run: runExport(item.key) })),
    window: input.window,
  };
}
