// The machine screen's speed chart as drawing instructions: paths in a fixed 1000 x 240 space
// and positions as percentages, so the panel draws plain SVG and the work per pointer move stays
// bounded by thinning whatever the window holds.
import { activeFaultMessages } from "../../../fleet/faults";
import type { FaultInterval } from "../../../fleet/faultIntervals";
import type { HistoryPoint } from "../../../fleet/historyPoint";
import type { SpeedMeasurement } from "../../../fleet/liveMachine";
import type { RollRow } from "../../../production/rollEvents";
import { measuredBasisNote, measuredFraction } from "../../../production/runGrades";
import type { TimeSpan } from "../../../production/timeSpans";
import {
  clockTime,
  clockTimeWithSeconds,
  factoryDate,
  formatNumberOrDash,
  MISSING,
  thinPoints,
} from "../../../workspace/shared/viewText";
import {
  linePaths,
  OFFLINE_FILL,
  speedStatusWord,
  STOP_FILL,
  type PathPoint,
} from "../../../workspace/shared/speedReading";

const PLOT_WIDTH = 1000;
const PLOT_HEIGHT = 240;
const NAV_HEIGHT = 46;
const DRAWN_POINT_LIMIT = 1400;
const NAV_POINT_LIMIT = 500;
const REASON_MARK_LIMIT = 90;
const DEFAULT_INTERVAL_MS = 60_000;
const LIVE_TRAILING_ALLOWANCE_MS = 5 * 60_000;
const GAP_INTERVALS = 3;

export type ChartMode = "chart" | "loading" | "error" | "empty";

export interface SpeedChartInput {
  rows: readonly HistoryPoint[];
  windowStartMs: number;
  windowEndMs: number;
  viewStartMs: number;
  viewEndMs: number;
  rolls: readonly RollRow[];
  faultsByKey: Readonly<Record<string, readonly FaultInterval[]>>;
  /** Only when the stop breakdown is exact. */
  exactStopRanges?: readonly TimeSpan[] | null;
  exactThroughMs?: number | null;
  exactClocks?: { runMs: number; stopMs: number } | null;
  coverageClocks?: { pwrMs: number; offlineMs: number; unknownMs?: number } | null;
  faultLabel: (key: string) => string;
  isDspc: boolean;
  hoverFraction: number | null;
  dragFrom: number | null;
  dragTo: number | null;
  smooth: boolean;
  showStops: boolean;
  showRolls: boolean;
  showFaults: boolean;
  showAverage: boolean;
  peakRpm: number | null;
  ownerPeakRpm: number | null;
  live: boolean;
  heardNow: boolean;
  ready: boolean;
  error: string | null;
  recorderHistoryIncomplete: boolean;
}

export interface Glyph {
  digit: boolean;
  ch: string;
  y: string;
}

export interface ChartCursor {
  show: boolean;
  left: string;
  dotTop: string;
  time: string;
  date: string;
  rpm: string;
  state: string;
  stateInk: string;
  counter: string;
  faults: string;
  note: string;
  hasNote: boolean;
  timeGlyphs: Glyph[];
  rpmGlyphs: Glyph[];
  counterGlyphs: Glyph[];
}

export interface ChartBand {
  left: string;
  width: string;
  fill: string;
}

export interface ChartStat {
  label: string;
  value: string;
  sub: string;
  ink: string;
}

export interface SpeedChartModel {
  mode: ChartMode;
  emptyTitle: string;
  emptyBody: string;
  line: string;
  area: string;
  rawLine: string;
  hasRaw: boolean;
  bands: ChartBand[];
  grid: { top: string; label: string }[];
  ticks: { left: string; label: string; shift: string }[];
  rollPips: { left: string; label: string; ink: string; tip: string }[];
  faultPips: { left: string; ink: string; tip: string }[];
  avgTop: string;
  avgLabel: string;
  hasAvg: boolean;
  peakTop: string;
  peakLabel: string;
  hasPeak: boolean;
  bestSpeedTop: string;
  bestSpeedLabel: string;
  hasBestSpeed: boolean;
  cursor: ChartCursor;
  /** The readout at another pointer position, without building the rest again. */
  cursorAt: (fraction: number | null) => ChartCursor;
  selection: { show: boolean; left: string; width: string; label: string };
  nav: { line: string; area: string; left: string; right: string; width: string; zoomed: boolean };
  stats: ChartStat[];
  liveLeft: string;
  showLive: boolean;
  rangeLabel: string;
  unit: "RPM";
  metric: "rpm";
}

interface Reading {
  ts: number;
  /** Null when not measured. */
  rpm: number | null;
  counter: number | undefined;
  total: number | undefined;
  state: number | undefined;
  faults: number | undefined;
  speedMeasurement: SpeedMeasurement | undefined;
}

type ReadingClass = "running" | "stopped" | "unknown";

const isNumber = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value);
const clamp01 = (value: number) => Math.min(1, Math.max(0, value));

/** A share of the plot as a CSS percentage, clamped to the plot. */
export const percent = (fraction: number) =>
  `${(clamp01(isNumber(fraction) ? fraction : 0) * 100).toFixed(3)}%`;

function classOf(reading: Reading): ReadingClass {
  const measurement = reading.speedMeasurement;
  if (measurement?.operationalRuleVersion === 2) {
    if (measurement.operationalStateEligible && measurement.operationalRunning === false)
      return "stopped";
    if (measurement.operationalStateEligible && measurement.operationalRunning === true)
      return "running";
    return "unknown";
  }
  if (reading.rpm === null) return "unknown";
  return reading.rpm > 0 || reading.state === 2 ? "running" : "stopped";
}

function runs(reading: Reading): boolean {
  const measurement = reading.speedMeasurement;
  if (measurement?.operationalRuleVersion === 2)
    return measurement.operationalStateEligible && measurement.operationalRunning === true;
  return (reading.rpm ?? 0) > 0 || reading.state === 2;
}

function readingsOf(rows: readonly HistoryPoint[]): Reading[] {
  const out: Reading[] = [];
  for (const row of rows) {
    if (!isNumber(row.ts)) continue;
    const measurement = row.speedMeasurement;
    const unmeasured =
      (measurement?.operationalRuleVersion === 2 && !measurement.operationalStateEligible) ||
      !isNumber(row.rpm);
    out.push({
      ts: row.ts,
      rpm: unmeasured ? null : Math.max(0, row.rpm as number),
      counter: row.counter,
      total: row.total,
      state: row.state,
      faults: row.faults,
      speedMeasurement: measurement,
    });
  }
  return out.sort((a, b) => a.ts - b.ts);
}

/** The median gap between readings (the upper middle one for an even count); a minute by default. */
export function medianReadingInterval(times: readonly number[]): number {
  if (times.length < 3) return DEFAULT_INTERVAL_MS;
  const gaps: number[] = [];
  for (let i = 1; i < times.length; i += 1) gaps.push(times[i] - times[i - 1]);
  gaps.sort((a, b) => a - b);
  const median = gaps[Math.floor(gaps.length / 2)];
  return median > 0 ? median : DEFAULT_INTERVAL_MS;
}

/** Valid ranges sorted, a range starting within 1 ms of the previous end joining it. */
export function mergeIntervals(ranges: readonly TimeSpan[]): TimeSpan[] {
  const valid = ranges
    .filter((r) => isNumber(r.startMs) && isNumber(r.endMs) && r.endMs > r.startMs)
    .sort((a, b) => a.startMs - b.startMs || a.endMs - b.endMs);
  const merged: TimeSpan[] = [];
  for (const range of valid) {
    const last = merged[merged.length - 1];
    if (last && range.startMs <= last.endMs + 1) last.endMs = Math.max(last.endMs, range.endMs);
    else merged.push({ startMs: range.startMs, endMs: range.endMs });
  }
  return merged;
}

/** Each stopped reading covers one interval; the next running or unknown reading closes it. */
export function stopBandsFromReadings(
  readings: readonly Pick<Reading, "ts" | "rpm" | "state" | "speedMeasurement">[],
  intervalMs: number,
): TimeSpan[] {
  const out: TimeSpan[] = [];
  let open: TimeSpan | null = null;
  for (const reading of readings) {
    if (classOf(reading as Reading) === "stopped") {
      if (open) open.endMs = reading.ts + intervalMs;
      else open = { startMs: reading.ts, endMs: reading.ts + intervalMs };
    } else if (open) {
      open.endMs = reading.ts;
      out.push(open);
      open = null;
    }
  }
  if (open) out.push(open);
  return out;
}

/** The stops the readings of some rows show, at their own interval. */
export function stopRangesOfRows(rows: readonly HistoryPoint[]): TimeSpan[] {
  const readings = readingsOf(rows);
  return mergeIntervals(
    stopBandsFromReadings(readings, medianReadingInterval(readings.map((r) => r.ts))),
  );
}

/** "45s", "12m", "2h 05m". */
export function chartDuration(ms: number): string {
  const safe = Math.max(0, isNumber(ms) ? ms : 0);
  if (safe < 60_000) return `${Math.round(safe / 1000)}s`;
  if (safe < 3_600_000) return `${Math.round(safe / 60_000)}m`;
  const minutes = Math.round(safe / 60_000);
  return `${Math.floor(minutes / 60)}h ${String(minutes % 60).padStart(2, "0")}m`;
}

const NICE_STEPS = [1, 2, 5, 10, 15, 20, 25, 30, 40, 50, 60, 80, 100, 150, 200, 300, 500];

export function niceCeiling(value: number): number {
  if (!(isNumber(value) && value > 0)) return 10;
  const step = NICE_STEPS.find((nice) => nice >= value);
  return step ?? Math.ceil(value / 100) * 100;
}

const GRID_STEPS = [0.5, 1, 2, 2.5, 5, 10, 20, 25, 50, 100, 200, 250, 500];

/** Both ends of 3..6 count, so common tops keep whole-number labels. */
export function gridStep(top: number): number {
  return GRID_STEPS.find((step) => top / step >= 3 && top / step <= 6) ?? top / 4;
}

/** Centred 5-point moving average; a missing value inside a window makes it missing. */
function smoothValues(values: readonly (number | null)[]): (number | null)[] {
  if (values.length < 5) return [...values];
  return values.map((_, i) => {
    let sum = 0;
    let count = 0;
    for (let j = Math.max(0, i - 2); j <= Math.min(values.length - 1, i + 2); j += 1) {
      const value = values[j];
      if (value === null) return null;
      sum += value;
      count += 1;
    }
    return sum / count;
  });
}

/** Gaps between consecutive readings longer than the allowed number of intervals. */
function readingGaps(readings: readonly Reading[], intervalMs: number): TimeSpan[] {
  const gaps: TimeSpan[] = [];
  for (let i = 1; i < readings.length; i += 1) {
    const previous = readings[i - 1].ts;
    if (readings[i].ts - previous > GAP_INTERVALS * intervalMs)
      gaps.push({ startMs: previous + intervalMs, endMs: readings[i].ts });
  }
  return gaps;
}

/** Which points start a new run: the segment to them crosses a gap, or a neighbour is missing. */
function pathPoints(
  points: readonly Reading[],
  values: readonly (number | null)[],
  gaps: readonly TimeSpan[],
  x: (ts: number) => number,
  y: (value: number) => number,
): PathPoint[] {
  let gap = 0;
  return points.map((point, i) => {
    let crosses = false;
    if (i > 0) {
      const from = points[i - 1].ts;
      while (gap < gaps.length && gaps[gap].endMs <= from) gap += 1;
      crosses = gap < gaps.length && gaps[gap].startMs < point.ts;
    }
    const value = values[i];
    return {
      x: x(point.ts),
      y: value === null ? null : y(value),
      breaks: crosses || (i > 0 && values[i - 1] === null),
    };
  });
}

function glyphsOf(text: string): Glyph[] {
  return [...text]
    .reverse()
    .map((ch) =>
      ch >= "0" && ch <= "9"
        ? { digit: true, ch, y: `-${Number(ch) * 10}%` }
        : { digit: false, ch: /\s/.test(ch) ? " " : ch, y: "0%" },
    );
}

const DASH_GLYPHS = glyphsOf(MISSING);

const RESTING_CURSOR: ChartCursor = {
  show: false,
  left: "0%",
  dotTop: "0%",
  time: MISSING,
  date: MISSING,
  rpm: MISSING,
  state: MISSING,
  stateInk: "var(--ink3)",
  counter: MISSING,
  faults: MISSING,
  note: "",
  hasNote: false,
  timeGlyphs: DASH_GLYPHS,
  rpmGlyphs: DASH_GLYPHS,
  counterGlyphs: DASH_GLYPHS,
};

export const PLACEHOLDER_STATS: ChartStat[] = ["AVERAGE", "MAX RPM", "RUNNING", "LONGEST STOP"].map(
  (label) => ({ label, value: MISSING, sub: "", ink: "var(--ink3)" }),
);

function blankModel(mode: ChartMode, emptyTitle: string, emptyBody: string): SpeedChartModel {
  return {
    mode,
    emptyTitle,
    emptyBody,
    line: "",
    area: "",
    rawLine: "",
    hasRaw: false,
    bands: [],
    grid: [],
    ticks: [],
    rollPips: [],
    faultPips: [],
    avgTop: "0%",
    avgLabel: "",
    hasAvg: false,
    peakTop: "0%",
    peakLabel: "",
    hasPeak: false,
    bestSpeedTop: "0%",
    bestSpeedLabel: "",
    hasBestSpeed: false,
    cursor: RESTING_CURSOR,
    cursorAt: () => RESTING_CURSOR,
    selection: { show: false, left: "0%", width: "0%", label: "" },
    nav: { line: "", area: "", left: "0%", right: "100%", width: "100%", zoomed: false },
    stats: PLACEHOLDER_STATS,
    liveLeft: "0%",
    showLive: false,
    rangeLabel: "",
    unit: "RPM",
    metric: "rpm",
  };
}

const CHART_TEXTS = {
  error: ["Could not read this shift", "Check the connection, then pick the shift again."],
  loading: ["Reading this shift…", "The machine's minute-by-minute history is on its way."],
  nothing: [
    "Nothing recorded for this shift",
    "This machine sent no readings in this shift. Pick another day or shift, or check the gateway is online.",
  ],
  slice: [
    "Nothing in this slice",
    "The machine sent no readings between those two moments. Reset the zoom to see the whole shift.",
  ],
} as const;

/** The readings the view draws: those inside it and one neighbour on each side. */
function drawnReadings(readings: readonly Reading[], lo: number, hi: number) {
  let first = 0;
  while (first < readings.length && readings[first].ts < lo) first += 1;
  let end = first;
  while (end < readings.length && readings[end].ts <= hi) end += 1;
  const inside = end - first;
  const before = first > 0;
  const after = end < readings.length;
  return {
    drawn: readings.slice(before ? first - 1 : first, after ? end + 1 : end),
    inside,
    bothNeighbours: before && after,
  };
}

function edgeGaps(input: SpeedChartInput, readings: readonly Reading[], intervalMs: number) {
  const gaps: TimeSpan[] = [];
  const first = readings[0].ts;
  const last = readings[readings.length - 1].ts;
  if (first - input.windowStartMs > GAP_INTERVALS * intervalMs)
    gaps.push({ startMs: input.windowStartMs, endMs: first });
  if (input.windowEndMs - last > GAP_INTERVALS * intervalMs) {
    const trailing = {
      startMs: Math.max(input.windowStartMs, last + intervalMs),
      endMs: input.windowEndMs,
    };
    const allowed =
      input.live &&
      input.heardNow &&
      trailing.endMs - trailing.startMs <= LIVE_TRAILING_ALLOWANCE_MS;
    if (!allowed) gaps.push(trailing);
  }
  return gaps;
}

function stopRanges(input: SpeedChartInput, drawn: readonly Reading[], intervalMs: number) {
  const exact = input.exactStopRanges;
  if (!exact) return mergeIntervals(stopBandsFromReadings(drawn, intervalMs));
  const through = input.exactThroughMs;
  const later = isNumber(through) ? drawn.filter((r) => r.ts > through) : [];
  if (!isNumber(through) || later.length === 0) return mergeIntervals(exact);
  const clipped = exact.map((r) => ({ startMs: r.startMs, endMs: Math.min(r.endMs, through) }));
  const openAtThrough = exact.some((r) => r.startMs < through && r.endMs >= through);
  return mergeIntervals([
    ...clipped,
    ...stopBandsFromReadings(later, intervalMs),
    ...(openAtThrough ? [{ startMs: through, endMs: later[0].ts }] : []),
  ]);
}

function clipped(spans: readonly TimeSpan[], lo: number, hi: number): TimeSpan[] {
  return spans
    .map((s) => ({ startMs: Math.max(lo, s.startMs), endMs: Math.min(hi, s.endMs) }))
    .filter((s) => s.endMs > s.startMs);
}

function rollTip(roll: RollRow, input: SpeedChartInput): string {
  const set = roll.set > 0 ? `, set ${roll.set}` : "";
  const lasted = roll.endedMs - roll.startedMs;
  const duration =
    !roll.durationUnknown && lasted > 0 ? ` — ${chartDuration(lasted)} on the machine` : "";
  const n = roll.n;
  if (roll.inProgress) {
    if (roll.inProgressKnown === false) return `Roll ${n} state at shift end is unknown${set}`;
    if (input.live && input.heardNow)
      return `Roll ${n} in progress${duration ? `${duration} so far` : ""}${set}`;
    if (input.live) return `Roll ${n} was in progress when last received${set}`;
    return `Roll ${n} was in progress when the shift ended at ${clockTime(roll.endedMs)}${duration}${set}`;
  }
  return `${roll.complete ? "Roll" : "Part roll"} ${n} ended at ${clockTime(roll.endedMs)}${duration}${set}`;
}

function rpmText(rpm: number | null): string {
  if (rpm === null) return MISSING;
  return rpm > 0 ? rpm.toFixed(1) : "0";
}

function tickLabels(times: readonly number[]): string[] {
  const plain = times.map(clockTime);
  const repeats = plain.some((label, i) => i > 0 && label === plain[i - 1]);
  return repeats ? times.map(clockTimeWithSeconds) : plain;
}

export function buildSpeedChartModel(input: SpeedChartInput): SpeedChartModel {
  if (input.error && !input.recorderHistoryIncomplete)
    return blankModel("error", ...CHART_TEXTS.error);
  if (!input.ready) return blankModel("loading", ...CHART_TEXTS.loading);
  const readings = readingsOf(input.rows);
  if (readings.length === 0) return blankModel("empty", ...CHART_TEXTS.nothing);

  const lo = Math.min(input.viewStartMs, input.viewEndMs);
  const hi = Math.max(input.viewStartMs, input.viewEndMs);
  const span = Math.max(1, hi - lo);
  const { drawn, inside, bothNeighbours } = drawnReadings(readings, lo, hi);
  if (inside === 0 && !bothNeighbours) return blankModel("empty", ...CHART_TEXTS.slice);
  const thinned = thinPoints(drawn, DRAWN_POINT_LIMIT);
  const intervalMs = medianReadingInterval(readings.map((r) => r.ts));
  const edges = edgeGaps(input, readings, intervalMs);
  const stops = stopRanges(input, drawn, intervalMs);

  let largest = 0;
  for (const point of thinned) if (point.rpm !== null && point.rpm > largest) largest = point.rpm;
  const top = niceCeiling(
    Math.max(
      1.15 * largest,
      isNumber(input.peakRpm) ? input.peakRpm : 0,
      isNumber(input.ownerPeakRpm) ? input.ownerPeakRpm : 0,
      5,
    ),
  );
  const yOf = (value: number) => 1 - clamp01(value / top);
  const xOf = (ts: number) => (ts - lo) / span;

  const raw = thinned.map((point) => point.rpm);
  const values = input.smooth ? smoothValues(raw) : raw;
  const gaps = readingGaps(drawn, intervalMs);
  const plotX = (ts: number) => xOf(ts) * PLOT_WIDTH;
  const plotY = (value: number) => yOf(value) * PLOT_HEIGHT;
  const paths = linePaths(pathPoints(thinned, values, gaps, plotX, plotY), PLOT_HEIGHT);
  const rawLine = input.smooth
    ? linePaths(pathPoints(thinned, raw, gaps, plotX, plotY), PLOT_HEIGHT).line
    : "";

  const band = (span_: TimeSpan, fill: string): ChartBand => ({
    left: percent(xOf(span_.startMs)),
    width: percent((span_.endMs - span_.startMs) / span),
    fill,
  });
  const stopsInView = clipped(stops, lo, hi);
  const offlineInView = clipped([...gaps, ...edges], lo, hi);
  const offlineMs = offlineInView.reduce((sum, s) => sum + s.endMs - s.startMs, 0);
  const bands = [
    ...(input.showStops ? stopsInView.map((s) => band(s, STOP_FILL)) : []),
    ...offlineInView.map((s) => band(s, OFFLINE_FILL)),
  ];

  const step = gridStep(top);
  const grid: SpeedChartModel["grid"] = [];
  for (let i = 0; i * step <= top + 1e-9; i += 1) {
    const value = i * step;
    grid.push({
      top: percent(yOf(value)),
      label: step >= 1 ? String(Math.round(value)) : value.toFixed(1),
    });
  }

  const tickCount = span > 6 * 3_600_000 ? 6 : span > 45 * 60_000 ? 5 : 4;
  const tickTimes = Array.from({ length: tickCount }, (_, i) => lo + (span * i) / (tickCount - 1));
  const labels = tickLabels(tickTimes);
  const ticks = tickTimes.map((_, i) => ({
    left: percent(i / (tickCount - 1)),
    label: labels[i],
    shift: i === 0 ? "0%" : i === tickCount - 1 ? "-100%" : "-50%",
  }));

  const rollMarks = input.showRolls
    ? input.rolls
        .filter((roll) => roll.endedMs >= lo && roll.endedMs <= hi)
        .map((roll) => ({ ts: roll.endedMs, tip: rollTip(roll, input), roll }))
    : [];
  const rollPips = rollMarks.map(({ ts, tip, roll }) => ({
    left: percent(xOf(ts)),
    label: String(roll.n),
    ink: roll.complete ? "var(--run)" : "var(--stop)",
    tip,
  }));
  const reasonMarks: { ts: number; tip: string }[] = [];
  if (input.showFaults)
    for (const [key, episodes] of Object.entries(input.faultsByKey)) {
      if (key === "roll_complete") continue;
      for (const episode of episodes) {
        const onset = episode.onsetMs;
        if (!isNumber(onset) || onset < lo || onset > hi || episode.continuation) continue;
        reasonMarks.push({ ts: onset, tip: `${input.faultLabel(key)} at ${clockTime(onset)}` });
      }
    }
  reasonMarks.sort((a, b) => a.ts - b.ts);
  const shownReasons = thinPoints(reasonMarks, REASON_MARK_LIMIT);
  const faultPips = shownReasons.map((mark) => ({
    left: percent(xOf(mark.ts)),
    ink: "var(--off)",
    tip: mark.tip,
  }));

  let known = 0;
  let running = 0;
  let runSum = 0;
  let runCount = 0;
  let peak = 0;
  for (const reading of drawn) {
    const cls = classOf(reading);
    if (cls !== "unknown") known += 1;
    const isRunning = runs(reading);
    if (isRunning && cls !== "unknown") running += 1;
    if (isRunning && reading.rpm !== null && reading.rpm > 0) {
      runSum += reading.rpm;
      runCount += 1;
    }
    if (reading.rpm !== null && reading.rpm > peak) peak = reading.rpm;
  }
  const average = runCount > 0 ? runSum / runCount : null;
  const peakInView = peak > 0 ? peak : null;
  const desired =
    isNumber(input.ownerPeakRpm) && input.ownerPeakRpm > 0 ? input.ownerPeakRpm : null;

  const marks = [...rollMarks, ...shownReasons];
  const cursorAt = (fraction: number | null) =>
    hoverCursor(fraction, input.isDspc, thinned, marks, lo, span, xOf, yOf);
  const cursor = cursorAt(input.hoverFraction);

  let selection = blankModel("chart", "", "").selection;
  if (input.dragFrom !== null && input.dragTo !== null) {
    const from = Math.min(clamp01(input.dragFrom), clamp01(input.dragTo));
    const to = Math.max(clamp01(input.dragFrom), clamp01(input.dragTo));
    if (to - from > 0.004)
      selection = {
        show: true,
        left: percent(from),
        width: percent(to - from),
        label: `${clockTime(lo + span * from)} – ${clockTime(lo + span * to)} · ${chartDuration(span * (to - from))}`,
      };
  }

  const windowSpan = Math.max(1, input.windowEndMs - input.windowStartMs);
  const navPoints = thinPoints(readings, NAV_POINT_LIMIT);
  let navLargest = 0;
  for (const r of readings) if (r.rpm !== null && r.rpm > navLargest) navLargest = r.rpm;
  const navScale = niceCeiling(1.1 * Math.max(navLargest, 5));
  const navPaths = linePaths(
    pathPoints(
      navPoints,
      navPoints.map((r) => r.rpm),
      readingGaps(readings, intervalMs),
      (ts) => ((ts - input.windowStartMs) / windowSpan) * PLOT_WIDTH,
      (value) => (1 - Math.min(1, value / navScale)) * NAV_HEIGHT,
    ),
    NAV_HEIGHT,
  );
  const navLeft = (lo - input.windowStartMs) / windowSpan;

  const whole = lo <= input.windowStartMs && hi >= input.windowEndMs;
  const exactClocks = input.exactClocks;
  const clockShare =
    whole && exactClocks && exactClocks.runMs + exactClocks.stopMs > 0
      ? (exactClocks.runMs / (exactClocks.runMs + exactClocks.stopMs)) * 100
      : null;
  const runningPct = clockShare ?? (known > 0 ? (running / known) * 100 : 0);
  const runningShown = !input.recorderHistoryIncomplete && (clockShare !== null || known > 0);
  const coverage = whole
    ? (input.coverageClocks ?? null)
    : { pwrMs: span - offlineMs, offlineMs, unknownMs: 0 };
  const coverageParts = coverage && { unknownMs: 0, ...coverage };
  const measured = coverageParts ? measuredFraction(coverageParts) : null;
  const runningInk =
    !runningShown || (measured !== null && measured < 0.5)
      ? "var(--ink3)"
      : runningPct >= 80
        ? "var(--run)"
        : runningPct >= 50
          ? "var(--cy)"
          : "var(--stop)";
  const longest = stopsInView.reduce((most, s) => Math.max(most, s.endMs - s.startMs), 0);

  const newest = readings[readings.length - 1].ts;
  const endGap = edges.some((gap) => gap.endMs >= input.windowEndMs);

  return {
    ...blankModel("chart", "", ""),
    line: paths.line,
    area: paths.area,
    rawLine,
    hasRaw: input.smooth,
    bands,
    grid,
    ticks,
    rollPips,
    faultPips,
    avgTop: percent(yOf(average ?? 0)),
    avgLabel: average === null ? "" : `avg ${average.toFixed(1)} RPM`,
    hasAvg: input.showAverage && average !== null,
    peakTop: percent(yOf(peakInView ?? 0)),
    peakLabel: peakInView === null ? "" : `peak ${peakInView.toFixed(1)} RPM`,
    hasPeak: peakInView !== null,
    bestSpeedTop: percent(yOf(desired ?? 0)),
    bestSpeedLabel: desired === null ? "" : `desired ${desired} rpm`,
    hasBestSpeed: desired !== null,
    cursor,
    cursorAt,
    selection,
    nav: {
      line: navPaths.line,
      area: navPaths.area,
      left: percent(navLeft),
      right: percent(Math.min(1, navLeft + span / windowSpan)),
      width: percent(Math.min(1, span / windowSpan)),
      zoomed: span / windowSpan < 0.995,
    },
    stats: [
      {
        label: "AVERAGE",
        value: average === null ? MISSING : average.toFixed(1),
        sub: "RPM while running",
        ink: "var(--cy)",
      },
      {
        label: "MAX RPM",
        value: peakInView === null ? MISSING : peakInView.toFixed(1),
        sub: "fastest in view",
        ink: "var(--run)",
      },
      {
        label: "RUNNING",
        value: runningShown ? `${Math.round(runningPct)}%` : MISSING,
        sub: (coverageParts && measuredBasisNote(coverageParts)) || "of the time in view",
        ink: runningInk,
      },
      {
        label: "LONGEST STOP",
        value: input.recorderHistoryIncomplete
          ? MISSING
          : longest > 0
            ? chartDuration(longest)
            : "none",
        sub: "in view",
        ink: longest > 0 ? "var(--stop)" : "var(--ink3)",
      },
    ],
    liveLeft: percent(xOf(newest)),
    showLive: input.live && !endGap && newest >= lo && newest <= hi,
    rangeLabel: `${clockTime(lo)} – ${clockTime(hi)}`,
  };
}

function hoverCursor(
  hoverFraction: number | null,
  isDspc: boolean,
  thinned: readonly Reading[],
  marks: readonly { ts: number; tip: string }[],
  lo: number,
  span: number,
  xOf: (ts: number) => number,
  yOf: (value: number) => number,
): ChartCursor {
  if (hoverFraction === null || thinned.length === 0) return RESTING_CURSOR;
  const target = lo + span * clamp01(hoverFraction);
  const inView = thinned.filter((r) => r.ts >= lo && r.ts <= lo + span);
  const pool = inView.length > 0 ? inView : thinned;
  let best = pool[0];
  for (const reading of pool)
    if (Math.abs(reading.ts - target) < Math.abs(best.ts - target)) best = reading;
  let note = "";
  let noteDistance = 0.012 * span;
  for (const mark of marks) {
    const distance = Math.abs(mark.ts - best.ts);
    if (distance <= noteDistance) {
      note = mark.tip;
      noteDistance = distance;
    }
  }
  const status = speedStatusWord(best.state, best.rpm, best.speedMeasurement);
  const time = clockTimeWithSeconds(best.ts);
  const rpm = rpmText(best.rpm);
  const counter = formatNumberOrDash(best.counter);
  const active = activeFaultMessages(best.faults, isDspc);
  return {
    show: true,
    left: percent(xOf(best.ts)),
    dotTop: percent(best.rpm === null ? 0 : yOf(best.rpm)),
    time,
    date: factoryDate(best.ts),
    rpm,
    state: status.word,
    stateInk: status.ink,
    counter,
    faults: best.faults === undefined ? MISSING : active.length > 0 ? active.join(" · ") : "none",
    note,
    hasNote: note !== "",
    timeGlyphs: glyphsOf(time),
    rpmGlyphs: glyphsOf(rpm),
    counterGlyphs: glyphsOf(counter),
  };
}
