// Reports the time to write a week of one machine's minute readings (10,080 rows) as the speed
// history CSV, with every cell through the formula guard. Reports only.
import type { HistoryPoint } from "../src/fleet/historyPoint";
import { speedHistoryCsv } from "../src/history/exports/csv";
import { NOW, summary } from "./benchFixture";

const ROWS = 7 * 1440;
const PASSES = 20;

const points: HistoryPoint[] = Array.from({ length: ROWS }, (_, i) => ({
  ts: NOW - (ROWS - i) * 60_000,
  rpm: i % 97 === 0 ? null : 18 + ((i * 37) % 90) / 10,
  counter: i % 400,
  total: 120_000 + i,
  state: i % 13 === 0 ? 0 : 1,
  faults: i % 211 === 0 ? 1032 : 0,
}));

const times: number[] = [];
let size = 0;
for (let pass = 0; pass < PASSES; pass += 1) {
  const started = performance.now();
  size = speedHistoryCsv(points, "A-07", {
    factoryName: "Shree Knits",
    factoryId: "f-1",
    period: "Last 7 days",
    generatedMs: NOW,
  }).length;
  times.push(performance.now() - started);
}
const { mean, median, p95 } = summary(times);
console.log(
  `speed history CSV: ${ROWS} rows, ${Math.round(size / 1024)} KiB — ` +
    `ms mean ${mean}, median ${median}, p95 ${p95} (goal: under 50)`,
);
