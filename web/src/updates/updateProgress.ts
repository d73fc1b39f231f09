// One press of "Update now" and how far along it looks: the bar moves smoothly through the
// download, the check and the installation, never goes back and takes at least five seconds.
import { PHASE_NOTES, remainingText, type UpdatePhase } from "./updateTexts";

export interface RateSample {
  atMs: number;
  bytes: number;
}

export interface UpdateRun {
  startedAt: number;
  bytes: number;
  totalBytes: number | null;
  samples: RateSample[];
  stepStartedAt: number;
  shown: number;
  installDone: boolean;
  abandoned: boolean;
  installStarted: boolean;
}

const MAX_SAMPLES = 200;
const RATE_SPAN_MS = 5000;
const MIN_RATE_SPAN_MS = 600;
export const MIN_FILL_MS = 5000;
export const DOWNLOAD_END = 0.78;
export const VERIFY_END = 0.9;

export function newRun(nowMs: number, totalBytes: number | null): UpdateRun {
  return {
    startedAt: nowMs,
    bytes: 0,
    totalBytes,
    samples: [{ atMs: nowMs, bytes: 0 }],
    stepStartedAt: nowMs,
    shown: 0,
    installDone: false,
    abandoned: false,
    installStarted: false,
  };
}

export function addChunk(run: UpdateRun, length: number, nowMs: number): void {
  run.bytes += length;
  run.samples.push({ atMs: nowMs, bytes: run.bytes });
  if (run.samples.length > MAX_SAMPLES) run.samples.splice(0, run.samples.length - MAX_SAMPLES);
}

/** From `from` towards `to` after `elapsedMs`, with time constant `tauMs`, stopping short of `to`. */
export function ease(from: number, to: number, elapsedMs: number, tauMs: number): number {
  if (to <= from || tauMs <= 0) return from;
  const t = Math.max(0, elapsedMs);
  return from + (to - from) * Math.min(0.97, 1 - Math.exp(-t / tauMs));
}

export function realProgress(phase: UpdatePhase, run: UpdateRun, nowMs: number): number {
  switch (phase) {
    case "downloading":
      return run.totalBytes
        ? DOWNLOAD_END * Math.min(1, run.bytes / run.totalBytes)
        : ease(0, DOWNLOAD_END, nowMs - run.startedAt, 8000);
    case "verifying":
      return ease(DOWNLOAD_END, VERIFY_END, nowMs - run.stepStartedAt, 1200);
    case "installing":
      return run.installDone ? 1 : ease(VERIFY_END, 1, nowMs - run.stepStartedAt, 2500);
    case "closing":
      return 1;
    default:
      return 0;
  }
}

const clamp01 = (value: number) => Math.min(1, Math.max(0, value));

export function shownProgress(run: UpdateRun, real: number, nowMs: number): number {
  const paced = Math.min(clamp01(real), clamp01((nowMs - run.startedAt) / MIN_FILL_MS));
  return Math.max(run.shown, paced);
}

/** Bytes a second over the last five seconds of samples, or none while too little is known. */
export function sampleRate(samples: readonly RateSample[]): number | null {
  if (samples.length < 2) return null;
  const newest = samples[samples.length - 1];
  let span = samples.filter((s) => s.atMs >= newest.atMs - RATE_SPAN_MS && s.atMs <= newest.atMs);
  if (span.length < 2) span = samples.slice(-2);
  const oldest = span[0];
  const ms = newest.atMs - oldest.atMs;
  const bytes = newest.bytes - oldest.bytes;
  if (ms < MIN_RATE_SPAN_MS || bytes <= 0) return null;
  return bytes / (ms / 1000);
}

/** The whole run's rate, for the next offer's time estimate. */
export function measuredRate(samples: readonly RateSample[]): number | null {
  if (samples.length < 2) return null;
  const first = samples[0];
  const last = samples[samples.length - 1];
  const ms = last.atMs - first.atMs;
  const bytes = last.bytes - first.bytes;
  return ms > 0 && bytes > 0 ? bytes / (ms / 1000) : null;
}

export function runLine(phase: UpdatePhase, run: UpdateRun): string {
  if (phase !== "downloading") return PHASE_NOTES[phase] ?? "";
  const rate = sampleRate(run.samples);
  const secondsLeft =
    run.totalBytes != null && rate != null ? (run.totalBytes - run.bytes) / rate : null;
  return remainingText(secondsLeft);
}

export const isFilled = (run: UpdateRun, nowMs: number): boolean =>
  nowMs - run.startedAt >= MIN_FILL_MS && run.shown >= 0.999;
