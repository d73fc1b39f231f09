// Reports the time to split 4,000 worker sign-ins of 36 days into production days under three
// shifts, with one occurrence cache per pass as the worker figures keep it. Reports only.
import { splitByProductionDay, type OccurrenceCache } from "../src/production/productionDays";
import { DEFAULT_SHIFTS, type FactoryShiftConfig } from "../src/production/shiftConfig";
import { DAY_MS } from "../src/runtime/time";
import { NOW, summary } from "./benchFixture";

const SIGN_INS = 4000;
const DAYS = 36;
const PASSES = 30;

const config: FactoryShiftConfig = {
  shifts: [...DEFAULT_SHIFTS],
  timezone: "Asia/Kolkata",
  timezoneRequired: false,
  noShiftPeriods: [],
};
const firstMs = NOW - DAYS * DAY_MS;
// spread over the days, starting at any minute and lasting 20 minutes to 12 hours
const signIns = Array.from({ length: SIGN_INS }, (_, i) => {
  const fromMs = firstMs + Math.floor(((i * 7919) % (DAYS * 1440)) * 60_000);
  return { fromMs, toMs: fromMs + (20 + ((i * 131) % 700)) * 60_000 };
});

const times: number[] = [];
let pieces = 0;
for (let pass = 0; pass < PASSES; pass += 1) {
  const cache: OccurrenceCache = new Map();
  const started = performance.now();
  for (const signIn of signIns)
    pieces += splitByProductionDay(signIn.fromMs, signIn.toMs, config, cache).length;
  times.push(performance.now() - started);
}
const { mean, median, p95 } = summary(times);
console.log(
  `production days: ${SIGN_INS} sign-ins of ${DAYS} days, ${pieces / PASSES} pieces — ` +
    `total ms mean ${mean}, median ${median}, p95 ${p95} (goal: under 20)`,
);
