import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { HistoryPoint } from "../../../fleet/historyPoint";
import {
  chartBoundsOf,
  fixedChartView,
  IDLE_CHART_ACTIONS,
  IDLE_CHART_WINDOW,
} from "../../../testing/chartView";
import { machineHistoryOf } from "../../../testing/machineHistory";
import type { MachineHistory } from "../../../history/useMachineHistory";
import { MINUTE_MS } from "../../../runtime/time";
import { buildChartPanelModel, ZOOM_LIMIT_TIP, type ChartPanelInput } from "./chartPanelModel";
import type { ChartViewState } from "./chartView";
import { READOUT_IDLE_TEXT, SpeedChartPanel } from "./SpeedChartPanel";

afterEach(cleanup);

const T0 = Date.UTC(2026, 2, 2, 6, 0, 0);
const END = T0 + 60 * MINUTE_MS;
const rows: HistoryPoint[] = Array.from({ length: 61 }, (_, i) => ({
  ts: T0 + i * MINUTE_MS,
  rpm: i % 10 === 0 ? 0 : 20,
  state: 1,
  counter: i,
  faults: 0,
}));
const bounds = chartBoundsOf(
  rows.map((r) => r.ts),
  T0,
  END,
);

function panel(
  view: Partial<ChartViewState> = {},
  over: Partial<ChartPanelInput> = {},
  history: MachineHistory = machineHistoryOf({ startMs: T0, endMs: END, history: rows }),
) {
  const input: ChartPanelInput = {
    bounds,
    view: fixedChartView(bounds, view),
    history,
    windowLabel: "A Shift (6:00 AM–2:00 PM)",
    isDspc: false,
    peakRpm: null,
    desiredRpm: null,
    live: false,
    heardNow: true,
    imageBusy: false,
    actions: IDLE_CHART_ACTIONS,
    window: IDLE_CHART_WINDOW,
    ...over,
  };
  const chart = buildChartPanelModel(input);
  render(<SpeedChartPanel chart={chart} />);
  return chart;
}

describe("the speed history panel", () => {
  it("draws the chart with its toggles, legend and idle readout", () => {
    const toggleStops = vi.fn();
    panel({ showStops: true, toggleStops });
    const stopped = screen.getByRole("button", { name: /Stopped/ });
    expect(stopped.getAttribute("aria-pressed")).toBe("true");
    expect(stopped.title).toBe("Hide the minutes it was not running");
    const rolls = screen.getByRole("button", { name: /Rolls/ });
    expect(rolls.getAttribute("aria-pressed")).toBe("false");
    expect(rolls.title).toBe("Mark where each roll ended");
    fireEvent.click(stopped);
    expect(toggleStops).toHaveBeenCalledOnce();
    expect(screen.getByText("SHOW ON CHART")).toBeTruthy();
    expect(screen.getByText(READOUT_IDLE_TEXT)).toBeTruthy();
    const plot = screen.getByTestId("chart-plot");
    expect(plot.getAttribute("data-wheel-zoom")).toBe("true");
    expect(plot.querySelector("svg")?.getAttribute("viewBox")).toBe("0 0 1000 240");
    // stops are shaded, so the legend names them
    expect(screen.getByText("Stopped", { selector: ".zuvo-chart-legend span" })).toBeTruthy();
  });

  it("outside the chart mode every control is disabled and nothing runs", () => {
    const zoomIn = vi.fn();
    const pan = vi.fn();
    const chart = panel(
      { zoomIn, pan },
      {},
      machineHistoryOf({ startMs: T0, endMs: END, history: rows }, { historyFailed: true }),
    );
    expect(chart.blankIcon).toBe("cloud_off");
    const blank = screen.getByTestId("chart-blank");
    expect(within(blank).getByText("Could not read this shift")).toBeTruthy();
    for (const name of ["Earlier (←)", "Later (→)", "Zoom in", "Zoom out", "Export"])
      expect(
        (
          screen.getByRole("button", {
            name: new RegExp(name.replace(/[()]/g, "\\$&")),
          }) as HTMLButtonElement
        ).disabled,
      ).toBe(true);
    chart.zoomIn();
    chart.panEarlier();
    expect(zoomIn).not.toHaveBeenCalled();
    expect(pan).not.toHaveBeenCalled();
    expect(chart.stats.map((s) => s.value)).toEqual(["—", "—", "—", "—"]);
  });

  it("while loading the skeleton says so", () => {
    panel(
      {},
      {},
      machineHistoryOf({ startMs: T0, endMs: END, history: null }, { historyPending: true }),
    );
    expect(screen.getByRole("status", { name: "Loading RPM history" })).toBeTruthy();
  });

  it("the export menu runs each action over the view, and is shut while a picture is drawn", () => {
    const exportChart = vi.fn(async () => {});
    const setExportOpen = vi.fn();
    const view = { startMs: T0 + 10 * MINUTE_MS, endMs: T0 + 20 * MINUTE_MS };
    const chart = panel(
      { exportOpen: true, setExportOpen, view },
      { actions: { ...IDLE_CHART_ACTIONS, exportChart } },
    );
    fireEvent.click(screen.getByRole("menuitem", { name: /Spreadsheet \(CSV\)/ }));
    expect(setExportOpen).toHaveBeenCalledWith(false);
    expect(exportChart).toHaveBeenCalledWith(
      expect.objectContaining({ viewStartMs: view.startMs, viewEndMs: view.endMs, clock: null }),
    );
    expect(chart.zoomed).toBe(true);
    cleanup();

    const busy = panel({ exportOpen: true, setExportOpen }, { imageBusy: true });
    expect(screen.queryByRole("menu")).toBeNull();
    expect(screen.getByText("Drawing…")).toBeTruthy();
    setExportOpen.mockClear();
    busy.toggleExport();
    expect(setExportOpen).not.toHaveBeenCalled();
  });

  it("zoom in says so when the readings allow no closer view", () => {
    const zoomIn = vi.fn();
    const narrow = { startMs: T0, endMs: T0 + 6 * MINUTE_MS };
    const chart = panel({ view: narrow, zoomIn });
    expect(chart.canZoomIn).toBe(false);
    expect(screen.getByRole("button", { name: "Zoom in" }).title).toBe(ZOOM_LIMIT_TIP);
    chart.zoomIn();
    expect(zoomIn).not.toHaveBeenCalled();
  });

  it("a hover shows the readout; a drag shows the selection", () => {
    panel({ hoverFraction: 0.55, dragFrom: 0.2, dragTo: 0.6 });
    const readout = screen.getByTestId("chart-readout");
    expect(within(readout).getByText("STATE").nextSibling?.textContent).toBe("Running");
    expect(screen.getByTestId("chart-selection").textContent).toMatch(/ · 24m$/);
  });

  it("a plain hover reads the chart inside the panel; only a drag reaches the view state", async () => {
    const onMove = vi.fn();
    panel({ onMove });
    const plot = screen.getByTestId("chart-plot");
    plot.getBoundingClientRect = () => ({ left: 0, width: 1000, top: 0, height: 240 }) as DOMRect;
    fireEvent.pointerMove(plot, { clientX: 550 });
    await screen.findByTestId("chart-readout");
    expect(onMove).not.toHaveBeenCalled();
    cleanup();
    const dragging = vi.fn();
    panel({ onMove: dragging, dragFrom: 0.2, dragTo: 0.2 });
    const dragged = screen.getByTestId("chart-plot");
    dragged.getBoundingClientRect = () =>
      ({ left: 0, width: 1000, top: 0, height: 240 }) as DOMRect;
    fireEvent.pointerMove(dragged, { clientX: 550 });
    await screen.findByTestId("chart-readout");
    expect(dragging).toHaveBeenCalledWith(expect.objectContaining({ width: 1000 }));
  });
});
