// The zoomed panel's chart of one machine's speed through the shift: the stored rows and what the
// wall heard live since, with the stretches not read yet, the stretches not heard, and the stops.
import { activeFaultMessages } from "../../fleet/faults";
import type { SpeedMeasurement } from "../../fleet/liveMachine";
import { durationText } from "../../fleet/faultIntervals";
import { MINUTE_MS } from "../../runtime/time";
import { speedStatusWord } from "../../workspace/shared/speedReading";
import { clockTime, MISSING } from "../../workspace/shared/viewText";

export const QUIET_GAP_MS = 3 * MINUTE_MS;
/** The fleet history's 10-minute step and the live tail's 5 minutes: a gap no read has covered yet. */
export const UNREAD_SEAM_MS = 15 * MINUTE_MS;
const READ_AHEAD_MS = 30_000;

export interface ChartSample {
  ts: number;
  rpm: number | null;
  counter?: number | null;
  state?: number;
  faults?: number;
  speedMeasurement?: SpeedMeasurement;
}

export type ChartBandKind = "fault" | "roll" | "quiet";

export interface ChartBand {
  kind: ChartBandKind;
  startMs: number;
  endMs: number;
  text: string;
}

export interface StopSpanInput {
  key: string;
  label: string;
  startMs: number;
  /** Null while the stop is still on. */
  endMs: number | null;
}

export interface ShiftSpeedChartInput {
  shift: { startMs: number; endMs: number } | null;
  rows: readonly ChartSample[];
  tail: readonly ChartSample[];
  nowMs: number;
  heard: boolean;
  liveRpm: number | null;
  desiredRpm: number | null;
  stops: readonly StopSpanInput[];
  isDspc: boolean;
}

export interface ShiftSpeedChartModel {
  startMs: number;
  endMs: number;
  nowMs: number;
  /** Runs of two or more points draw a line and its area; a single point a dot. */
  runs: ChartSample[][];
  samples: ChartSample[];
  live: ChartSample | null;
  bands: ChartBand[];
  seams: ChartBand[];
  peak: number;
  desiredRpm: number | null;
  top: number;
  step: number;
  isDspc: boolean;
}

const usable = (rpm: number | null | undefined): rpm is number =>
  typeof rpm === "number" && Number.isFinite(rpm);

/** 1.18 times the highest of the peak, the desired speed and 10, rounded up to a whole step. */
export function chartTop(peak: number, desired: number | null): { top: number; step: number } {
  const headroom = Math.max(peak, desired ?? 0, 10) * 1.18;
  const step = headroom > 200 ? 50 : headroom > 60 ? 20 : 10;
  return { top: Math.ceil(headroom / step) * step, step };
}

const KIND_WORDS: Readonly<Record<ChartBandKind, (label: string) => string>> = {
  fault: (label) => `Fault stop: ${label}`,
  roll: () => "Roll waiting to come off",
  quiet: () => "Not heard",
};

/** What a band says: its kind, when, and for how long. */
export function bandText(head: string, startMs: number, endMs: number, open: boolean): string {
  const from = clockTime(startMs);
  const to = open ? "now" : clockTime(endMs);
  const when = from === to ? `at ${from}` : `${from}–${to}`;
  const lasted = durationText(endMs - startMs);
  return [head, when, endMs > startMs ? lasted : ""].filter(Boolean).join(" · ");
}

function band(kind: ChartBandKind, startMs: number, endMs: number, label = "", open = false) {
  return { kind, startMs, endMs, text: bandText(KIND_WORDS[kind](label), startMs, endMs, open) };
}

const seam = (startMs: number, endMs: number): ChartBand => ({
  kind: "quiet",
  startMs,
  endMs,
  text: bandText("Not read yet", startMs, endMs, false),
});

export function buildShiftSpeedChart(input: ShiftSpeedChartInput): ShiftSpeedChartModel | null {
  const { shift } = input;
  if (!shift || input.rows.length === 0) return null;
  const startMs = shift.startMs;
  const endMs = Math.max(shift.endMs, startMs + 60_000);
  const nowMs = Math.min(endMs, Math.max(startMs, input.nowMs));
  const stored = input.rows
    .filter((row) => row.ts >= startMs && row.ts <= nowMs)
    .sort((a, b) => a.ts - b.ts);
  const lastStored = stored.length > 0 ? stored[stored.length - 1].ts : -Infinity;
  const tail = input.tail.filter((row) => row.ts > lastStored && row.ts <= nowMs);
  const samples = [...stored, ...tail];

  const runs: ChartSample[][] = [];
  const bands: ChartBand[] = [];
  const seams: ChartBand[] = [];
  let run: ChartSample[] = [];
  const breakLine = () => {
    if (run.length > 0) runs.push(run);
    run = [];
  };
  let peak = 0;
  samples.forEach((sample, i) => {
    const before = samples[i - 1];
    if (before && sample.ts - before.ts > QUIET_GAP_MS) {
      breakLine();
      const join = i === stored.length && stored.length > 0;
      if (join && sample.ts - before.ts <= UNREAD_SEAM_MS) seams.push(seam(before.ts, sample.ts));
      else bands.push(band("quiet", before.ts, sample.ts));
    }
    if (!usable(sample.rpm)) {
      breakLine();
      return;
    }
    peak = Math.max(peak, sample.rpm);
    run.push(sample);
  });

  const lastMs = samples.length > 0 ? samples[samples.length - 1].ts : startMs;
  const stretch = nowMs - lastMs;
  if (input.heard && stretch > QUIET_GAP_MS && stretch <= UNREAD_SEAM_MS) {
    breakLine();
    seams.push(seam(lastMs, nowMs));
  } else if (stretch > QUIET_GAP_MS || (samples.length === 0 && !input.heard && stretch > 0)) {
    breakLine();
    bands.push(band("quiet", lastMs, nowMs, "", true));
  }
  const live =
    input.heard && usable(input.liveRpm) ? { ts: nowMs, rpm: Math.max(0, input.liveRpm) } : null;
  if (live) {
    peak = Math.max(peak, live.rpm);
    run.push(live);
  }
  breakLine();

  for (const stop of input.stops) {
    const from = Math.max(startMs, stop.startMs);
    const to = Math.min(nowMs, stop.endMs ?? nowMs);
    if (to < from) continue;
    const kind = stop.key === "roll_complete" ? "roll" : "fault";
    bands.push(band(kind, from, to, stop.label, stop.endMs === null));
  }
  const desiredRpm = input.desiredRpm !== null && input.desiredRpm > 0 ? input.desiredRpm : null;
  return {
    startMs,
    endMs,
    nowMs,
    runs,
    samples: live ? [...samples, live] : samples,
    live,
    bands,
    seams,
    peak,
    desiredRpm,
    ...chartTop(peak, desiredRpm),
    isDspc: input.isDspc,
  };
}

export interface ChartReading {
  timeMs: number;
  time: string;
  rpm: string;
  state: string;
  counter: string;
  note: string;
}

const KIND_ORDER: readonly ChartBandKind[] = ["fault", "roll", "quiet"];
const covers = (b: ChartBand, atMs: number) => b.startMs <= atMs && atMs <= b.endMs;

function nearest(samples: readonly ChartSample[], atMs: number): ChartSample | null {
  let best: ChartSample | null = null;
  for (const sample of samples)
    if (!best || Math.abs(sample.ts - atMs) < Math.abs(best.ts - atMs)) best = sample;
  return best;
}

const rpmWords = (rpm: number | null) =>
  !usable(rpm) ? MISSING : `${rpm > 0 ? rpm.toFixed(1) : "0"} RPM`;

/** What the chart reads at a moment; nothing past now. */
export function readShiftSpeedChart(
  model: ShiftSpeedChartModel,
  momentMs: number,
): ChartReading | null {
  if (momentMs > model.nowMs + READ_AHEAD_MS) return null;
  const atMs = Math.min(model.nowMs, Math.max(model.startMs, momentMs));
  const under = KIND_ORDER.map((kind) =>
    model.bands.find((b) => b.kind === kind && covers(b, atMs)),
  ).find(Boolean);
  const time = clockTime(atMs);
  const blank = { timeMs: atMs, time, rpm: MISSING, counter: "" };
  const inSeam = model.seams.find((s) => covers(s, atMs));
  if (inSeam && under?.kind !== "quiet")
    return { ...blank, state: "Not read yet", note: inSeam.text };
  const sample = nearest(model.samples, atMs);
  if (under?.kind === "quiet" || !sample || Math.abs(sample.ts - atMs) > QUIET_GAP_MS)
    return { ...blank, state: "Not heard", note: under?.text ?? "" };
  const faults = activeFaultMessages(sample.faults ?? 0, model.isDspc);
  return {
    timeMs: atMs,
    time,
    rpm: rpmWords(sample.rpm),
    state: speedStatusWord(sample.state, sample.rpm, sample.speedMeasurement).word,
    counter: usable(sample.counter) ? `Counter ${sample.counter}` : "",
    note: under?.text ?? (faults.length > 0 ? `Stop reason: ${faults.join(" · ")}` : ""),
  };
}
