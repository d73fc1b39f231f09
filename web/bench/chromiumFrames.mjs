// What the Chromium benchmarks of the live floor and the TV wall share: the factory they run, the
// frame times they record once the start-up reads are over, and how they report.
import { readFile, rm, writeFile } from "node:fs/promises";
import { join } from "node:path";
import {
  launchBrowser,
  repoRoot,
  serveStatic,
  startLocalCloud,
  tempDir,
  webDist,
} from "../e2e/harness.mjs";

const FACTORY = process.env.ZUVO_BENCH_FACTORY ?? "20x40";
const PANEL_TYPES = ["ch_panel", "ch_panel", "dspc_display"];
// rAF deltas cannot go below the display interval: at 60 Hz "under 16 ms" reads as "no frame
// later than one interval", so p95 is held against 1000/60 ms plus a little timer jitter.
const FRAME_GOAL_MS = 16;
export const FRAME_LIMIT_MS = 1000 / 60 + 0.5;

/** A factory of `gateways` halls of `perGateway` machines, named "A-01" … as the demo's are. */
function benchFactory(gateways, perGateway, workers) {
  const hall = (g) =>
    String.fromCharCode(65 + (g % 26)) + (g >= 26 ? String(Math.floor(g / 26)) : "");
  const two = (n) => String(n).padStart(2, "0");
  return {
    factory: {
      id: `bench-${gateways}x${perGateway}`,
      name: `Bench Mills ${gateways} x ${perGateway}`,
      timezone: "Asia/Kolkata",
    },
    gateways: Array.from({ length: gateways }, (_, g) => ({
      id: `GWB${two(g + 1)}`,
      name: `Hall ${hall(g)}`,
      network_type: "WIFI",
      machines: Array.from({ length: perGateway }, (_, m) => ({
        node_id: `${hall(g)}${two(m + 1)}`,
        name: `${hall(g)}-${two(m + 1)}`,
        panel_type: PANEL_TYPES[m % PANEL_TYPES.length],
      })),
    })),
    workers,
  };
}

/** The factory to run and, for a generated one, the file the local cloud reads it from. */
async function chooseFactory(cleanups) {
  const demo = JSON.parse(
    await readFile(join(repoRoot, "localcloud", "demo", "factory.json"), "utf8"),
  );
  if (FACTORY === "demo") return { factory: demo, args: [], note: "the built-in demo factory" };
  const size = /^(\d+)x(\d+)$/.exec(FACTORY);
  if (!size)
    throw new Error(
      `ZUVO_BENCH_FACTORY must be "demo" or GATEWAYSxMACHINES such as 20x40, not "${FACTORY}".`,
    );
  const factory = benchFactory(Number(size[1]), Number(size[2]), demo.workers);
  const dir = await tempDir("zuvo-bench-factory-");
  cleanups.push(() => rm(dir, { recursive: true, force: true }));
  const file = join(dir, "factory.json");
  await writeFile(file, JSON.stringify(factory, null, 2));
  return {
    factory,
    args: ["--factory", file],
    note: `a generated ${size[1]} x ${size[2]} factory (${file})`,
  };
}

export const percentile = (sorted, p) =>
  sorted.length
    ? sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)]
    : NaN;
export const ms = (v) => (Number.isFinite(v) ? `${v.toFixed(1)} ms` : "n/a");

export async function dismissCardsMoved(page, waitMs = 0) {
  const gotIt = page.getByRole("button", { name: "Got it" });
  if (waitMs) await gotIt.waitFor({ timeout: waitMs }).catch(() => {});
  // The notice may be replaced while it is clicked; a second look catches the new one.
  if (await gotIt.isVisible().catch(() => false))
    await gotIt.click({ timeout: 5_000 }).catch(() => {});
}

/**
 * Waits until the page has run no long task for `quietMs`: the start-up reads (a shift of
 * history for every gateway) are over and what follows is live updates. Seconds waited.
 */
export async function waitForQuiet(page, quietMs, timeoutMs) {
  return page.evaluate(
    ({ quietMs, timeoutMs }) =>
      new Promise((resolve) => {
        const start = performance.now();
        let lastLong = start;
        const observer = new PerformanceObserver((list) => {
          for (const e of list.getEntries())
            lastLong = Math.max(lastLong, e.startTime + e.duration);
        });
        observer.observe({ type: "longtask", buffered: false });
        const check = setInterval(() => {
          const now = performance.now();
          if (now - lastLong >= quietMs || now - start >= timeoutMs) {
            clearInterval(check);
            observer.disconnect();
            resolve((now - start) / 1000);
          }
        }, 250);
      }),
    { quietMs, timeoutMs },
  );
}

/** rAF deltas and long tasks over the window, collected in the page. */
export async function recordFrames(page, windowMs) {
  return page.evaluate(
    (windowMs) =>
      new Promise((resolve) => {
        const deltas = [];
        let longTasks = 0;
        let longTaskMs = 0;
        let observer = null;
        try {
          observer = new PerformanceObserver((list) => {
            for (const e of list.getEntries()) {
              longTasks += 1;
              longTaskMs += e.duration;
            }
          });
          observer.observe({ type: "longtask", buffered: false });
        } catch {
          observer = null;
        }
        const start = performance.now();
        let last = start;
        const tick = (now) => {
          deltas.push(now - last);
          last = now;
          if (now - start < windowMs) requestAnimationFrame(tick);
          else {
            observer?.disconnect();
            resolve({ deltas: deltas.slice(1), longTasks, longTaskMs });
          }
        };
        requestAnimationFrame((now) => {
          last = now;
          requestAnimationFrame(tick);
        });
      }),
    windowMs,
  );
}

/** The rows as a table: what, value, goal and whether it was met. */
export function printRows(rows) {
  const w = Math.max(...rows.map((r) => r.what.length));
  const v = Math.max(...rows.map((r) => r.value.length));
  console.log("");
  for (const r of rows)
    console.log(
      `${r.what.padEnd(w)}  ${r.value.padEnd(v)}  goal ${r.goal.padEnd(30)} ${r.met ? "met" : "NOT met"}`,
    );
}

/**
 * The local cloud running the chosen factory, the built front end and a browser; `cleanup`
 * ends them all, and so does an interrupt.
 */
export async function startBenchFactory() {
  const binary = process.env.ZUVO_LOCALCLOUD_BIN;
  const dist = process.env.ZUVO_WEB_DIST ?? webDist;
  const cleanups = [];
  const cleanup = async () => {
    for (const fn of cleanups.reverse()) await fn().catch(() => {});
    cleanups.length = 0;
  };
  const onSignal = () => cleanup().finally(() => process.exit(130));
  process.once("SIGINT", onSignal);
  process.once("SIGTERM", onSignal);
  try {
    const { factory, args, note } = await chooseFactory(cleanups);
    const machineByName = new Map(
      factory.gateways.flatMap((g) =>
        g.machines.map((m) => [m.name, { name: m.name, node: m.node_id, gateway: g.id }]),
      ),
    );
    if (binary) console.log(`local cloud: ${binary}`);
    console.log(`web: ${dist}`);
    // Before it answers, the local cloud backfills the factory's history: minutes for hundreds of machines.
    const cloud = await startLocalCloud({
      simulate: true,
      readyTimeoutMs: 60_000 + machineByName.size * 300,
      args,
    });
    cleanups.push(() => cloud.stop());
    const app = await serveStatic(dist);
    cleanups.push(() => app.close());
    const browser = await launchBrowser();
    cleanups.push(() => browser.close());
    return { factory, note, machineByName, cloud, app, browser, cleanup };
  } catch (error) {
    await cleanup();
    throw error;
  }
}

/** The frame-time row of a recording: p50, p95 and the longest, held against one frame. */
export function frameRow(label, frames) {
  const sorted = [...frames.deltas].sort((a, b) => a - b);
  return {
    what: `${label}: frame time p50 / p95 / max (${sorted.length} frames, ${frames.longTasks} long tasks, ${frames.longTaskMs.toFixed(0)} ms)`,
    value: `${ms(percentile(sorted, 50))} / ${ms(percentile(sorted, 95))} / ${ms(sorted.at(-1))}`,
    goal: `p95 < ${FRAME_GOAL_MS} ms (1 frame @60 Hz)`,
    met: percentile(sorted, 95) < FRAME_LIMIT_MS,
  };
}

/** Runs `body` over a started factory and ends everything after it, a failure reported. */
export function runBench(body) {
  startBenchFactory()
    .then(async (world) => {
      try {
        await body(world);
      } finally {
        await world.cleanup();
      }
    })
    .catch((error) => {
      console.error(error?.stack ?? String(error));
      process.exitCode = 1;
    });
}
