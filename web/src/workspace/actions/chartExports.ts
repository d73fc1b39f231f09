// The speed chart's exports: its readings as a spreadsheet, its picture, and its figures copied.
// The chart hands over what it shows; the actions add the machine, the factory and the time.
import type { HistoryPoint } from "../../fleet/historyPoint";
import type { LiveMachine } from "../../fleet/liveMachine";
import { machineDisplayName } from "../../fleet/machineIdentity";
import type { ChartPicture } from "../../history/exports/chartPng";
import { periodText, speedHistoryCsv } from "../../history/exports/csv";
import type { RunClock } from "../../production/runClock";
import { clipSpans, mergeSpans, type TimeSpan } from "../../production/timeSpans";
import type { SaveOutcome } from "../../runtime/saveFile";
import { dayKeyOf, factoryTimeZone } from "../../runtime/time";
import type { Toast } from "../toasts";
import { chartFigures, chartFiguresLine } from "./chartFigures";
import { saveOutcomeToast } from "./exportActions";

/** What the chart shows at the moment its export menu is used. */
export interface ChartExportView {
  windowLabel: string;
  viewStartMs: number;
  viewEndMs: number;
  /** The loaded history rows of the machine page's window. */
  rows: readonly HistoryPoint[];
  /** The view's stop bands: the exact stop ranges when the breakdown is exact, else from the readings. */
  stops: readonly TimeSpan[];
  /** The window's finished rolls: when each ended and its number. */
  rolls: readonly { ts: number; number: number }[];
  /** The window's run clock, only when the view is the whole window and the breakdown is exact. */
  clock: RunClock | null;
}

export interface ChartExportSources {
  /** The selected machine, else the first of the floor order. */
  subject: LiveMachine | undefined;
  factoryName: string;
  factoryId: string;
  serverNowMs: number;
}

export interface ChartExportHost {
  read: () => ChartExportSources;
  saveCsvFile: (fileName: string, text: string) => Promise<SaveOutcome>;
  savePngFile: (fileName: string, image: Blob) => Promise<SaveOutcome>;
  renderChartPng: (picture: ChartPicture) => Promise<Blob | null>;
  copyText: (text: string) => Promise<void>;
  /** The chart's export menu says "Drawing…" while this is on. */
  setImageBusy: (busy: boolean) => void;
  pushToast: (toast: Omit<Toast, "id">) => void;
  reportFailure: (title: string, error: unknown) => void;
}

export interface ChartActions {
  exportChart: (view: ChartExportView) => Promise<void>;
  exportChartImage: (view: ChartExportView) => Promise<void>;
  copyChartSummary: (view: ChartExportView) => Promise<void>;
}

export const NOTHING_TO_DRAW = "This window has no readings to put in a picture.";
export const NO_DRAWING_SURFACE = "This computer would not give the app a drawing surface.";

/** The rows whose time lies within the view, ends included. */
export function pointsInView(view: ChartExportView): HistoryPoint[] {
  return view.rows.filter((row) => row.ts >= view.viewStartMs && row.ts <= view.viewEndMs);
}

const fileName = (subject: string, nowMs: number, extension: string) =>
  `${subject}-speed-${dayKeyOf(nowMs)}.${extension}`;

/** The three lines "copy" puts on the clipboard. */
export function chartSummaryText(view: ChartExportView, subject: string, factory: string): string {
  const where = factory.trim() ? `${factory.trim()} · ` : "";
  return [
    `${where}${subject} — ${view.windowLabel}`,
    chartFiguresLine(chartFigures(pointsInView(view), view.clock)),
    `Times shown in factory time (${factoryTimeZone()})`,
  ].join("\n");
}

export function createChartActions(host: ChartExportHost): ChartActions {
  let drawing = false;
  const subjectOf = () => {
    const sources = host.read();
    return sources.subject ? { ...sources, name: machineDisplayName(sources.subject) } : null;
  };

  const exportChart = async (view: ChartExportView) => {
    const now = subjectOf();
    if (!now) return;
    try {
      const text = speedHistoryCsv(pointsInView(view), now.name, {
        factoryName: now.factoryName,
        factoryId: now.factoryId,
        period: periodText(view.windowLabel, view.viewStartMs, view.viewEndMs),
        generatedMs: now.serverNowMs,
      });
      const outcome = await host.saveCsvFile(fileName(now.name, now.serverNowMs, "csv"), text);
      host.pushToast(saveOutcomeToast("Speed chart", "chart spreadsheet", outcome));
    } catch (error) {
      host.reportFailure("Could not save the chart", error);
    }
  };

  const drawPicture = async (view: ChartExportView, name: string, factoryName: string) => {
    const inView = pointsInView(view);
    const figures = chartFigures(inView, view.clock);
    host.setImageBusy(true);
    try {
      return await host.renderChartPng({
        machineName: name,
        factoryName,
        shiftLabel: view.windowLabel,
        unit: "RPM",
        points: inView.flatMap((point) =>
          typeof point.rpm === "number" && Number.isFinite(point.rpm)
            ? [{ ts: point.ts, value: point.rpm }]
            : [],
        ),
        stops: clipSpans(mergeSpans(view.stops), view.viewStartMs, view.viewEndMs),
        rolls: view.rolls.filter(
          (roll) => roll.ts >= view.viewStartMs && roll.ts <= view.viewEndMs,
        ),
        viewStartMs: view.viewStartMs,
        viewEndMs: view.viewEndMs,
        averageValue: figures.average,
        summary: chartFiguresLine(figures),
      });
    } finally {
      host.setImageBusy(false);
    }
  };

  const exportChartImage = async (view: ChartExportView) => {
    if (drawing) return;
    const now = subjectOf();
    if (!now) return;
    const readings = pointsInView(view).filter(
      (point) => typeof point.rpm === "number" && Number.isFinite(point.rpm),
    );
    if (readings.length < 2) {
      host.reportFailure("Nothing to draw", new Error(NOTHING_TO_DRAW));
      return;
    }
    drawing = true;
    try {
      const image = await drawPicture(view, now.name, now.factoryName);
      if (!image) {
        host.reportFailure("Could not draw the picture", new Error(NO_DRAWING_SURFACE));
        return;
      }
      const outcome = await host.savePngFile(fileName(now.name, now.serverNowMs, "png"), image);
      host.pushToast(saveOutcomeToast("Speed chart", "chart picture", outcome));
    } catch (error) {
      host.reportFailure("Could not save the picture", error);
    } finally {
      drawing = false;
    }
  };

  const copyChartSummary = async (view: ChartExportView) => {
    const now = subjectOf();
    if (!now) return;
    try {
      await host.copyText(chartSummaryText(view, now.name, now.factoryName));
      host.pushToast({
        kind: "info",
        title: "Copied",
        body: "The chart's figures are on your clipboard.",
      });
    } catch (error) {
      host.reportFailure("Could not copy the figures", error);
    }
  };

  return { exportChart, exportChartImage, copyChartSummary };
}
