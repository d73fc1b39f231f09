// Corrections of an integrated run clock: cut at an instant, the recorder's exact stop
// total, the desired speed, and the live extension from the last data to now.
import { hasActiveFault, hasRollCompleteBits } from "../fleet/faults";
import type { LiveMachine } from "../fleet/liveMachine";
import {
  isConnectedStatus,
  isMachineRunning,
  isSpeedStateUnknown,
  machineStatus,
} from "../fleet/status";
import {
  DEFAULT_GAP_CAP_MS,
  integrateRunClock,
  NOTE_THRESHOLD_MS,
  SAMPLE_GAP_MS,
  settleClock,
  SPEED_FLOOR_RPM,
  speedShareOf,
  type ClockSample,
  type RunClock,
  type RunClockOptions,
} from "./runClock";

const isNumber = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value);

/** Where a window's clock ends: a live window ends with its data when that is recent. */
export function liveWindowEnd(
  samples: readonly ClockSample[],
  startMs: number,
  endMs: number,
  live: boolean,
): number {
  if (!live) return endMs;
  let latest: number | null = null;
  for (const sample of samples) {
    if (sample.ts >= startMs && sample.ts <= endMs && (latest === null || sample.ts > latest))
      latest = sample.ts;
  }
  return latest !== null && endMs - latest <= NOTE_THRESHOLD_MS ? latest : endMs;
}

/** The clock of the samples before `atMs`, or null when nothing was recorded after it. */
export function clockUntil(
  samples: readonly ClockSample[],
  atMs: number,
  options: RunClockOptions = {},
): RunClock | null {
  if (!isNumber(atMs)) return null;
  const sorted = [...samples].sort((a, b) => a.ts - b.ts);
  const nextIndex = sorted.findIndex((sample) => sample.ts >= atMs);
  if (!sorted.some((sample) => sample.ts > atMs)) return null;
  const before = sorted.slice(0, nextIndex);
  const last = before[before.length - 1];
  if (last && sorted[nextIndex].ts - last.ts <= SAMPLE_GAP_MS) before.push({ ...last, ts: atMs });
  return integrateRunClock(before, { ...options, windowEndMs: atMs });
}

/** The recorder's exact stop total replaces the estimate; `reference` is the clock it was measured against. */
export function applyExactStopTime(
  clock: RunClock,
  exactStopMs: unknown,
  reference?: RunClock | null,
): RunClock {
  if (!isNumber(exactStopMs) || exactStopMs < 0 || !(clock.pwrMs > 0)) return clock;
  const ref = reference && exactStopMs <= reference.pwrMs ? reference : clock;
  if (exactStopMs > ref.pwrMs) return clock;
  const own = ref === clock;
  const excess = (field: "runMs" | "stopMs" | "unknownMs") =>
    own ? 0 : Math.max(0, clock[field] - ref[field]);
  const runMs = ref.pwrMs - exactStopMs + excess("runMs");
  const stopMs = exactStopMs + excess("stopMs");
  const unknownMs = excess("unknownMs");
  const becameRun = Math.min(ref.unknownMs, Math.max(0, runMs - ref.runMs));
  const doffWaitMs = Math.min(clock.doffWaitMs, stopMs);
  const faultStopMs = Math.min(clock.faultStopMs, stopMs - doffWaitMs);
  const pwrMs = runMs + stopMs + unknownMs;
  const measured = pwrMs - unknownMs;
  const effPct =
    measured > 0
      ? Math.min(100, Math.round((runMs / measured) * (clock.speedShare ?? 1) * 100))
      : unknownMs > 0
        ? null
        : 0;
  return {
    ...clock,
    runMs,
    stopMs,
    unknownMs,
    pwrMs,
    speedUnmeasuredRunMs: clock.speedUnmeasuredRunMs + becameRun,
    doffWaitMs,
    faultStopMs,
    idleStopMs: stopMs - doffWaitMs - faultStopMs,
    effPct,
  };
}

/** The speed share and efficiency against a desired speed. */
export function withPeakRpm(clock: RunClock, desiredRpm: number | null | undefined): RunClock {
  const speedShare = speedShareOf(clock.speedRevolutions, clock.speedRunMs, desiredRpm);
  const measured = clock.pwrMs - clock.unknownMs;
  const effPct =
    measured > 0
      ? Math.min(100, Math.round((clock.runMs / measured) * (speedShare ?? 1) * 100))
      : clock.pwrMs > 0
        ? null
        : 0;
  return {
    ...clock,
    peakRpmUsed: isNumber(desiredRpm) ? desiredRpm : undefined,
    speedShare,
    effPct,
  };
}

/** What the live record says about the time since the clock's last data. */
export interface LiveExtension {
  nowMs: number;
  windowEndMs?: number;
  maxGapMs?: number;
  liveRpm?: number | null;
  stopped?: boolean;
  inching?: boolean;
  offline?: boolean;
  speedStateUnknown?: boolean;
  /** The speed record's running value; null or absent when it has none. */
  speedRunning?: boolean | null;
  runningSpeedUnavailable?: boolean;
  awaitingDoff?: boolean;
  faulted?: boolean;
}

/** Carries a clock from its anchor to now (at most `maxGapMs`, default 1 hour) as the live record reads. */
export function extendClockToNow(clock: RunClock, live: LiveExtension): RunClock {
  const anchor = isNumber(clock.anchorMs) && clock.anchorMs > 0 ? clock.anchorMs : live.nowMs;
  const until = isNumber(live.windowEndMs) ? Math.min(live.nowMs, live.windowEndMs) : live.nowMs;
  const extension = Math.min(Math.max(0, until - anchor), live.maxGapMs ?? DEFAULT_GAP_CAP_MS);
  const rpm = isNumber(live.liveRpm) ? live.liveRpm : clock.lastRpm;
  const next: RunClock = { ...clock, sampleEndTs: anchor, lastRpm: rpm };
  if (live.offline) {
    next.offlineMs += extension;
  } else if (live.speedStateUnknown) {
    next.unknownMs += extension;
    if (extension > 0) next.measurementComplete = false;
  } else {
    const running =
      live.speedRunning === true ||
      (live.speedRunning !== false && (rpm > 0 || live.inching === true) && live.stopped !== true);
    if (running) {
      next.runMs += extension;
      if (live.runningSpeedUnavailable) {
        next.speedUnmeasuredRunMs += extension;
        if (extension > 0) next.measurementComplete = false;
      } else if (rpm >= SPEED_FLOOR_RPM) {
        next.speedRunMs += extension;
        next.speedRevolutions += rpm * (extension / 60_000);
      }
    } else {
      next.stopMs += extension;
      if (live.awaitingDoff) next.doffWaitMs += extension;
      else if (live.faulted) next.faultStopMs += extension;
    }
  }
  return settleClock(next);
}

/** The live facts the workspace carries a shift clock forward with. */
export function liveExtensionOf(
  machine: LiveMachine,
  nowMs: number,
  windowEndMs?: number,
): LiveExtension {
  const status = machineStatus(machine, { nowMs });
  const connected = isConnectedStatus(status);
  const speed = machine.speedMeasurement;
  const speedRunning = speed && speed.operationalStateEligible ? speed.operationalRunning : null;
  const rollComplete = hasRollCompleteBits(machine.faults);
  return {
    nowMs,
    windowEndMs,
    liveRpm: connected && isNumber(machine.rpm) ? machine.rpm : null,
    stopped: !isMachineRunning(machine),
    inching: connected && machine.state === 2,
    offline: !connected,
    speedStateUnknown: isSpeedStateUnknown(machine),
    speedRunning,
    runningSpeedUnavailable:
      speedRunning === true && (speed?.rpmQuality !== "measured" || !isNumber(machine.rpm)),
    awaitingDoff: connected && rollComplete,
    faulted: connected && !rollComplete && hasActiveFault(machine.faults, machine.isDspc === true),
  };
}
