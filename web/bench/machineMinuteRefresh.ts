// Reports what a live machine window costs each minute over a 12-hour shift: the tail read's
// answer merged over the 720 held rows, then the clocks, rolls, fault intervals (40 episodes),
// reason counts and offline periods worked out again. Reports only; run apart from `make test`
// with `npm run bench:minute-refresh`.
import type { HistoryPoint } from "../src/fleet/historyPoint";
import {
  machineWindowFigures,
  type MachineWindowParts,
} from "../src/history/machineHistoryFigures";
import { appliedHistory, planHistoryRead } from "../src/history/machineHistoryCache";
import { emptyStopBreakdown } from "../src/history/stopBreakdown";
import { MINUTE_MS } from "../src/runtime/time";
import { summary } from "./benchFixture";

const START = Date.UTC(2026, 1, 5, 6);
const SHIFT_END = START + 12 * 60 * MINUTE_MS;
const row = (i: number): HistoryPoint => ({
  ts: START + i * MINUTE_MS,
  rpm: i % 18 === 0 ? 0 : 24 + (i % 5) / 10,
  total: 1_000_000 + i * 22,
  counter: (i * 22) % 1500,
  set: 1500,
});
const KEYS = ["top_iro", "btm_iro", "needle", "break", "gate"];
const byKey: Record<string, { timestamp: string; onset: boolean }[]> = {};
for (let i = 0; i < 40; i += 1) {
  const atMs = START + (i * 17 + 3) * MINUTE_MS;
  const edges = (byKey[KEYS[i % KEYS.length]] ??= []);
  edges.push(
    { timestamp: new Date(atMs).toISOString(), onset: true },
    { timestamp: new Date(atMs + 4 * MINUTE_MS).toISOString(), onset: false },
  );
}
const basis = {
  marks: "1",
  serverSeenMs: START + 700 * MINUTE_MS,
  toMs: SHIFT_END,
  triedAtMs: START + 718 * MINUTE_MS,
  serial: 1,
  refusedHours: null,
  refusedEdits: null,
  readThroughMs: null,
};

let held: HistoryPoint[] = Array.from({ length: 716 }, (_, i) => row(i));
const minutes = 600;
const times: number[] = [];
let sink = 0;
for (let m = 0; m < minutes; m += 1) {
  // The window slides on by a minute and back, so every round merges and derives the same size.
  const nowMs = START + 718 * MINUTE_MS + (m % 2) * MINUTE_MS;
  const began = performance.now();
  const plan = planHistoryRead({
    startMs: START,
    endMs: SHIFT_END,
    live: true,
    nowMs,
    cached: held,
    basis,
    lateDataCurrent: true,
    marks: "1",
    edits: "",
  });
  const answer = [row(716), row(717), row(718 + (m % 2))].filter(
    (point) => point.ts >= plan.fromMs,
  );
  const merged = appliedHistory(held, 1, plan, 2, answer);
  const parts: MachineWindowParts = {
    startMs: START,
    endMs: nowMs,
    live: true,
    heardNow: true,
    nowMs,
    isDspc: false,
    recorder: false,
    history: merged,
    breakdown: emptyStopBreakdown(),
    faults: { byKey, countByKey: {} },
    ledger: [],
    refusal: null,
    liveFaultKeys: [],
    presetTarget: 1500,
    peakRpm: 26,
  };
  const figures = machineWindowFigures(parts);
  times.push(performance.now() - began);
  sink += figures.rolls.length + (figures.clocks?.runMs ?? 0);
  held = merged.slice(0, 716);
}
const { mean, median, p95 } = summary(times);
console.log(
  `machine window minute refresh: 12-hour shift, 720 rows, 40 episodes — ` +
    `ms mean ${mean}, median ${median}, p95 ${p95} (goal: under 5; ${sink > 0 ? "figures" : "none"})`,
);
