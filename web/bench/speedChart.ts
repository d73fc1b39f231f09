// Reports the time to build the machine page's speed chart on every pointer move: a 12-hour
// shift of minute readings (720 points) and a day of them (2,880, the thinning path), with
// stops, rolls and stop reasons shown and the pointer sweeping the plot. Reports only.
import {
  buildSpeedChartModel,
  type SpeedChartInput,
} from "../src/screens/floor/chart/speedChartModel";
import type { HistoryPoint } from "../src/fleet/historyPoint";
import type { FaultInterval } from "../src/fleet/faultIntervals";
import type { RollRow } from "../src/production/rollEvents";
import { MINUTE_MS } from "../src/runtime/time";
import { NOW, summary, timeTicks } from "./benchFixture";

function inputOf(points: number): SpeedChartInput {
  const startMs = NOW - points * MINUTE_MS;
  const rows: HistoryPoint[] = Array.from({ length: points }, (_, i) => ({
    ts: startMs + i * MINUTE_MS,
    rpm: i % 45 < 4 ? 0 : 24 + (i % 7) / 10,
    counter: (i * 22) % 1500,
    state: 1,
    faults: i % 45 < 4 ? 4 : 0,
  }));
  const rolls: RollRow[] = Array.from({ length: Math.floor(points / 60) }, (_, n) => ({
    n: n + 1,
    startedMs: startMs + n * 60 * MINUTE_MS,
    endedMs: startMs + (n + 1) * 60 * MINUTE_MS,
    counter: 1500,
    set: 1500,
    complete: true,
  }));
  const needle: FaultInterval[] = Array.from({ length: Math.floor(points / 45) }, (_, i) => ({
    onsetMs: startMs + i * 45 * MINUTE_MS,
    resolveMs: startMs + (i * 45 + 4) * MINUTE_MS,
    startKind: "observed",
    endKind: "resolved",
  }));
  return {
    rows,
    windowStartMs: startMs,
    windowEndMs: NOW,
    viewStartMs: startMs,
    viewEndMs: NOW,
    rolls,
    faultsByKey: { needle },
    faultLabel: () => "Needle",
    isDspc: false,
    hoverFraction: 0,
    dragFrom: null,
    dragTo: null,
    smooth: false,
    showStops: true,
    showRolls: true,
    showFaults: true,
    showAverage: true,
    peakRpm: 25,
    ownerPeakRpm: 26,
    live: true,
    heardNow: true,
    ready: true,
    error: null,
    recorderHistoryIncomplete: false,
  };
}

for (const points of [720, 2880]) {
  const base = inputOf(points);
  const moves = 600;
  const times = timeTicks(
    moves,
    (nowMs) => ({ ...base, hoverFraction: ((nowMs - NOW) / 1000 / moves) % 1 }),
    (input) => buildSpeedChartModel(input).line.length,
  );
  const { mean, median, p95 } = summary(times);
  console.log(
    `speed chart model: ${points} minute readings, one pointer move — ` +
      `ms mean ${mean}, median ${median}, p95 ${p95} (goal: median under 2)`,
  );
}
