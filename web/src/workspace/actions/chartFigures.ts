// The speed chart's figures in one line, shared by its picture and by "copy".
import type { HistoryPoint } from "../../fleet/historyPoint";
import type { RunClock } from "../../production/runClock";

export interface ChartFigures {
  /** Mean RPM of the running readings; null without any. */
  average: number | null;
  /** Highest RPM of the readings with one; null without any. */
  peak: number | null;
  runningPct: number;
  points: number;
}

export function chartFigures(
  points: readonly Pick<HistoryPoint, "rpm">[],
  clock?: Pick<RunClock, "runMs" | "pwrMs"> | null,
): ChartFigures {
  const speeds = points
    .map((point) => point.rpm)
    .filter((rpm): rpm is number => typeof rpm === "number" && Number.isFinite(rpm));
  const running = speeds.filter((rpm) => rpm > 0);
  const share =
    clock && clock.pwrMs > 0
      ? (clock.runMs / clock.pwrMs) * 100
      : points.length > 0
        ? (running.length / points.length) * 100
        : 0;
  return {
    average: running.length > 0 ? running.reduce((a, b) => a + b, 0) / running.length : null,
    peak: speeds.length > 0 ? speeds.reduce((a, b) => Math.max(a, b)) : null,
    runningPct: share,
    points: points.length,
  };
}

const rpmText = (value: number | null) => (value === null ? "—" : value.toFixed(1));

export function chartFiguresLine(figures: ChartFigures): string {
  return [
    `avg ${rpmText(figures.average)} RPM`,
    `max ${rpmText(figures.peak)} RPM`,
    `running ${Math.round(figures.runningPct)}%`,
    `${figures.points} reading${figures.points === 1 ? "" : "s"}`,
  ].join(" · ");
}
