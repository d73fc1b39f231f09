// How a speed reading reads and how a speed line is drawn, shared by every chart of speed over time:
// the state word, the band fills and the line with its area.
import type { SpeedMeasurement } from "../../fleet/liveMachine";
import { isFiniteNumber } from "../../fleet/liveValues";

export const STOP_FILL = "rgba(245,158,11,.13)";
export const OFFLINE_FILL =
  "repeating-linear-gradient(45deg,rgba(130,145,165,.30),rgba(130,145,165,.30) 3px,transparent 3px,transparent 8px)";

export interface StatusWord {
  word: string;
  ink: string;
}

/** The word a reading's state reads as, from the panel state, the RPM and the speed measurement. */
export function speedStatusWord(
  state: number | null | undefined,
  rpm: number | null | undefined,
  measurement: SpeedMeasurement | undefined,
): StatusWord {
  if (measurement?.operationalRuleVersion === 2) {
    if (!measurement.operationalStateEligible || measurement.operationalRunning === null)
      return { word: "Status unavailable", ink: "var(--ink3)" };
    return measurement.operationalRunning
      ? { word: "Running", ink: "var(--run)" }
      : { word: "Stopped", ink: "var(--off)" };
  }
  if (!isFiniteNumber(rpm)) return { word: "Speed unavailable", ink: "var(--stop)" };
  if (state === 2) return { word: "Inching", ink: "var(--flt)" };
  return rpm > 0 ? { word: "Running", ink: "var(--run)" } : { word: "Stopped", ink: "var(--off)" };
}

export interface PathPoint {
  x: number;
  /** Null draws nothing and breaks the line. */
  y: number | null;
  /** The line lifts before this point. */
  breaks: boolean;
}

const xy = (point: PathPoint) => `${point.x.toFixed(1)},${(point.y as number).toFixed(1)}`;

/** The line as "M"/"L" commands and, per unbroken run of two or more points, its closed area. */
export function linePaths(points: readonly PathPoint[], baseline: number) {
  const runs: PathPoint[][] = [];
  let run: PathPoint[] | null = null;
  for (const point of points) {
    if (point.y === null) {
      run = null;
      continue;
    }
    if (!run || point.breaks) {
      run = [];
      runs.push(run);
    }
    run.push(point);
  }
  const base = baseline.toFixed(1);
  const commands = (points: PathPoint[]) =>
    points.map((point, i) => `${i === 0 ? "M" : "L"}${xy(point)}`).join(" ");
  const area = runs
    .filter((points) => points.length >= 2)
    .map((points) => {
      const first = points[0].x.toFixed(1);
      const last = points[points.length - 1].x.toFixed(1);
      return `${commands(points)} L${last},${base} L${first},${base} Z`;
    })
    .join(" ");
  return { line: runs.map(commands).join(" "), area };
}
