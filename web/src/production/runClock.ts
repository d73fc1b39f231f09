// A machine's run clock for one window, integrated from its minute history.
import { hasActiveFault, hasRollCompleteBits } from "../fleet/faults";
import type { HistoryPoint } from "../fleet/historyPoint";
import type { PanelOfflineReport } from "./panelOffline";
import {
  clipSpans,
  mergeSpans,
  overlapMs,
  subtractSpans,
  totalSpanMs,
  type TimeSpan,
} from "./timeSpans";

export const SAMPLE_GAP_MS = 180_000;
export const DEFAULT_GAP_CAP_MS = 3_600_000;
export const NOTE_THRESHOLD_MS = 300_000;
export const SPEED_FLOOR_RPM = 5;

/** All durations in ms. */
export interface RunClock {
  runMs: number;
  stopMs: number;
  unknownMs: number;
  pwrMs: number;
  measurementComplete: boolean;
  speedUnmeasuredRunMs: number;
  offlineMs: number;
  doffWaitMs: number;
  faultStopMs: number;
  idleStopMs: number;
  effPct: number | null;
  speedRunMs: number;
  speedRevolutions: number;
  speedShare: number | null;
  sampleEndTs: number;
  lastRpm: number;
  peakRpmUsed?: number;
  anchorMs?: number;
  hasSamples?: boolean;
  sweptToMs?: number;
}

export type ClockSample = Pick<
  HistoryPoint,
  "ts" | "rpm" | "state" | "faults" | "speedMeasurement"
>;

export interface RunClockOptions {
  windowStartMs?: number;
  windowEndMs?: number;
  panelOffline?: PanelOfflineReport | null;
  isDspc?: boolean;
  peakRpm?: number;
}

const isNumber = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value);

export function isValidWindow(startMs: unknown, endMs: unknown): startMs is number {
  return isNumber(startMs) && isNumber(endMs) && endMs > startMs;
}

/** min(100, round(run ÷ (run + stop) × share × 100)); null when only unknown time exists, else 0. */
export function runEfficiencyPct(
  runMs: number,
  stopMs: number,
  unknownMs: number,
  share: number | null | undefined,
): number | null {
  if (runMs + stopMs > 0)
    return Math.min(100, Math.round((runMs / (runMs + stopMs)) * (share ?? 1) * 100));
  return unknownMs > 0 ? null : 0;
}

/** Revolutions made ÷ revolutions possible at the desired speed, capped at 1. */
export function speedShareOf(
  revolutions: number,
  speedRunMs: number,
  desiredRpm: number | null | undefined,
): number | null {
  if (!isNumber(desiredRpm) || desiredRpm <= 0 || !(speedRunMs > 0)) return null;
  return Math.min(1, revolutions / (desiredRpm * (speedRunMs / 60_000)));
}

/** Powered, idle, speed share and efficiency from the clock's own durations. */
export function settleClock(clock: RunClock): RunClock {
  const pwrMs = clock.runMs + clock.stopMs + clock.unknownMs;
  const speedShare = speedShareOf(clock.speedRevolutions, clock.speedRunMs, clock.peakRpmUsed);
  return {
    ...clock,
    pwrMs,
    speedShare,
    effPct: runEfficiencyPct(clock.runMs, clock.stopMs, clock.unknownMs, speedShare),
    idleStopMs: Math.max(0, clock.stopMs - clock.doffWaitMs - clock.faultStopMs),
  };
}

export function emptyRunClock(): RunClock {
  return {
    runMs: 0,
    stopMs: 0,
    unknownMs: 0,
    pwrMs: 0,
    measurementComplete: true,
    speedUnmeasuredRunMs: 0,
    offlineMs: 0,
    doffWaitMs: 0,
    faultStopMs: 0,
    idleStopMs: 0,
    effPct: 0,
    speedRunMs: 0,
    speedRevolutions: 0,
    speedShare: null,
    sampleEndTs: 0,
    lastRpm: 0,
  };
}

/** Silences longer than the gap: before the first, between and after the last sample; the whole window without samples. */
export function sampleGaps(
  sampleMs: readonly number[],
  startMs: number,
  endMs: number,
  gapMs: number,
): TimeSpan[] {
  const inside = sampleMs.filter((at) => at >= startMs && at <= endMs).sort((a, b) => a - b);
  if (inside.length === 0) return [{ startMs, endMs }];
  const gaps: TimeSpan[] = [];
  let previous = startMs;
  for (const at of [...inside, endMs]) {
    if (at - previous > gapMs) gaps.push({ startMs: previous, endMs: at });
    previous = at;
  }
  return gaps;
}

/**
 * The window's offline stretches with the panel's report: its offline windows joined
 * with the sample gaps its records do not cover. Null without a report, a valid window
 * or a sample inside it.
 */
export function offlineWindows(
  sampleMs: readonly number[],
  startMs: number,
  endMs: number,
  gapMs: number,
  report: PanelOfflineReport | null | undefined,
): TimeSpan[] | null {
  if (!report || !isValidWindow(startMs, endMs)) return null;
  if (!sampleMs.some((at) => at >= startMs && at <= endMs)) return null;
  const uncovered = subtractSpans(sampleGaps(sampleMs, startMs, endMs, gapMs), report.spans);
  return mergeSpans(clipSpans([...report.windows, ...uncovered], startMs, endMs));
}

export interface OfflineGap extends TimeSpan {
  fromWindowStart: boolean;
  toWindowEnd: boolean;
}

export function offlineGapsInWindow(
  samples: readonly ClockSample[],
  startMs: number,
  endMs: number,
  report: PanelOfflineReport | null | undefined,
): OfflineGap[] {
  if (!isValidWindow(startMs, endMs)) return [];
  const times = samples.map((sample) => sample.ts);
  const gaps =
    offlineWindows(times, startMs, endMs, SAMPLE_GAP_MS, report) ??
    sampleGaps(times, startMs, endMs, SAMPLE_GAP_MS);
  return gaps.map((gap) => ({
    ...gap,
    fromWindowStart: gap.startMs === startMs,
    toWindowEnd: gap.endMs === endMs,
  }));
}

interface StretchState {
  kind: "unknown" | "run" | "stop";
  speedUnmeasured: boolean;
}

function stretchStateOf(sample: ClockSample): StretchState {
  const speed = sample.speedMeasurement;
  const rpmKnown = isNumber(sample.rpm);
  if (speed) {
    if (!speed.operationalStateEligible || speed.operationalRunning === null)
      return { kind: "unknown", speedUnmeasured: false };
    if (speed.operationalRunning)
      return { kind: "run", speedUnmeasured: speed.rpmQuality !== "measured" || !rpmKnown };
    return { kind: "stop", speedUnmeasured: false };
  }
  const running = (rpmKnown && (sample.rpm as number) > 0) || sample.state === 2;
  return { kind: running ? "run" : "stop", speedUnmeasured: running && !rpmKnown };
}

/**
 * Integrates the given samples. Callers pass only the samples of the window: without a
 * panel report every sample given is integrated, including any outside the window.
 */
export function integrateRunClock(
  samples: readonly ClockSample[],
  options: RunClockOptions = {},
): RunClock {
  const { windowStartMs: start, windowEndMs: end, panelOffline, isDspc = false } = options;
  const validWindow = isValidWindow(start, end);
  const sorted = [...samples].sort((a, b) => a.ts - b.ts);
  const times = sorted.map((sample) => sample.ts);
  const offline = validWindow
    ? offlineWindows(times, start, end as number, SAMPLE_GAP_MS, panelOffline)
    : null;
  const used = offline
    ? sorted.filter((sample) => sample.ts >= (start as number) && sample.ts <= (end as number))
    : sorted;
  const gapCap = validWindow ? (end as number) - start : DEFAULT_GAP_CAP_MS;
  const clock = emptyRunClock();
  if (isNumber(options.peakRpm) && options.peakRpm > 0) clock.peakRpmUsed = options.peakRpm;

  for (let i = 1; i < used.length; i += 1) {
    const previous = used[i - 1];
    const gap = used[i].ts - previous.ts;
    if (gap <= 0) continue;
    let counted = gap;
    if (offline) {
      counted = gap - overlapMs(previous.ts, used[i].ts, offline);
      if (gap > SAMPLE_GAP_MS || counted <= 0) {
        clock.unknownMs += Math.max(0, counted);
        continue;
      }
    } else if (gap > SAMPLE_GAP_MS) {
      clock.offlineMs += Math.min(gap, gapCap);
      continue;
    }
    const state = stretchStateOf(previous);
    if (state.kind === "unknown") {
      clock.unknownMs += counted;
      clock.measurementComplete = false;
    } else if (state.kind === "run") {
      clock.runMs += counted;
      if (state.speedUnmeasured) {
        clock.speedUnmeasuredRunMs += counted;
        clock.measurementComplete = false;
      } else if ((previous.rpm as number) >= SPEED_FLOOR_RPM) {
        clock.speedRunMs += counted;
        clock.speedRevolutions += (previous.rpm as number) * (counted / 60_000);
      }
    } else {
      clock.stopMs += counted;
      if (hasRollCompleteBits(previous.faults)) clock.doffWaitMs += counted;
      else if (hasActiveFault(previous.faults, isDspc)) clock.faultStopMs += counted;
    }
  }

  if (offline) {
    clock.offlineMs = totalSpanMs(offline);
    const first = used[0].ts;
    const last = used[used.length - 1].ts;
    const edges = clipSpans(
      [
        { startMs: start as number, endMs: first },
        { startMs: last, endMs: end as number },
      ],
      start as number,
      end as number,
    );
    const covered = edges.flatMap((edge) =>
      clipSpans(panelOffline?.spans ?? [], edge.startMs, edge.endMs),
    );
    clock.unknownMs += totalSpanMs(subtractSpans(mergeSpans(covered), offline));
  } else if (validWindow) {
    const inside = sorted.filter((sample) => sample.ts >= start && sample.ts <= (end as number));
    if (inside.length === 0) {
      clock.offlineMs = (end as number) - start;
    } else {
      const leading = sorted[0].ts - start;
      const trailing = (end as number) - sorted[sorted.length - 1].ts;
      if (leading > SAMPLE_GAP_MS) clock.offlineMs += leading;
      if (trailing > SAMPLE_GAP_MS) clock.offlineMs += trailing;
    }
  }

  clock.speedRevolutions = Math.round(clock.speedRevolutions * 10) / 10;
  const lastSample = used[used.length - 1];
  clock.sampleEndTs = lastSample?.ts ?? 0;
  clock.lastRpm = lastSample && isNumber(lastSample.rpm) ? lastSample.rpm : 0;
  clock.hasSamples = used.length > 0;
  return settleClock(clock);
}
