// Live floor in Chromium under the simulator: frame times over a minute of live updates on
// the Machines and Live screens once the start-up reads are over, and the time from a forced
// fault to the tile/card showing it.
// Reports numbers only. Needs a build first (web/dist and the zuvo-localcloud program);
// ZUVO_LOCALCLOUD_BIN and ZUVO_WEB_DIST point at other builds. ZUVO_BENCH_FACTORY picks the
// factory: GATEWAYSxMACHINES (default 20x40, written to a temporary factory file) or "demo"
// for the built-in demo factory.
//   node web/bench/liveFloorChromium.mjs
import { readFile, rm, writeFile } from "node:fs/promises";
import { join } from "node:path";
import {
  launchBrowser,
  repoRoot,
  serveStatic,
  signedInAppPage,
  startLocalCloud,
  tempDir,
  webDist,
} from "../e2e/harness.mjs";
import { dismissCardsMoved, waitForQuiet } from "./floorPage.mjs";

const FEED_CYCLE_MS = 5_000;
const LATENCY_GOAL_MS = FEED_CYCLE_MS + 200;
// rAF deltas cannot go below the display interval: at 60 Hz "under 16 ms" reads as "no frame
// later than one interval", so p95 is held against 1000/60 ms plus a little timer jitter.
const FRAME_GOAL_MS = 16;
const FRAME_LIMIT_MS = 1000 / 60 + 0.5;
const WINDOW_MS = Number(process.env.ZUVO_BENCH_WINDOW_MS ?? 60_000);
const SAMPLES_PER_SCREEN = 4;
const FACTORY = process.env.ZUVO_BENCH_FACTORY ?? "20x40";
const QUIET_MS = 5_000;
const SETTLE_TIMEOUT_MS = 180_000;
const PANEL_TYPES = ["ch_panel", "ch_panel", "dspc_display"];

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

const percentile = (sorted, p) =>
  sorted.length
    ? sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)]
    : NaN;
const ms = (v) => (Number.isFinite(v) ? `${v.toFixed(1)} ms` : "n/a");

async function openScreen(page, label) {
  await dismissCardsMoved(page);
  await page.locator(`nav.zuvo-rail [aria-label^="${label}"]`).first().click();
  await dismissCardsMoved(page);
}

/** rAF deltas and long tasks over the window, collected in the page. */
async function recordFrames(page, windowMs) {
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

/** Machines whose tile or card is shown and not in fault, by the name it starts with. */
async function pickMachines(page, selector, count, machineByName) {
  const texts = await page
    .locator(selector)
    .evaluateAll((els) => els.map((el) => el.getAttribute("aria-label") || el.textContent || ""));
  const names = texts.filter((t) => !/fault/i.test(t)).map((t) => /^[^,·]+?(?=,| ·)/.exec(t)?.[0]);
  return names
    .map((name) => machineByName.get(name))
    .filter(Boolean)
    .slice(0, count);
}

async function measureLatency(cloud, page, selector, machine) {
  await page.evaluate(
    ({ selector, name }) => {
      const shows = () =>
        [...document.querySelectorAll(selector)].some((el) => {
          const text = el.getAttribute("aria-label") || el.textContent || "";
          return text.startsWith(name) && /fault/i.test(text);
        });
      globalThis.__zuvoSeen = new Promise((resolve) => {
        const mo = new MutationObserver(() => {
          if (shows()) {
            mo.disconnect();
            resolve(Date.now());
          }
        });
        mo.observe(document.body, {
          subtree: true,
          childList: true,
          characterData: true,
          attributes: true,
        });
        setTimeout(() => {
          mo.disconnect();
          resolve(null);
        }, 30_000);
      });
    },
    { selector, name: machine.name },
  );
  const t0 = Date.now();
  await cloud.admin("/_local/sim/scenario", {
    gateway_uid: machine.gateway,
    node_id: machine.node,
    scenario: "fault",
    fault: "needle",
    duration_ms: 600_000,
  });
  const seen = await page.evaluate(() => globalThis.__zuvoSeen);
  return seen === null ? null : seen - t0;
}

async function main() {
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
    const machineCount = machineByName.size;
    const cloud = await startLocalCloud({
      simulate: true,
      readyTimeoutMs: 60_000 + machineCount * 300,
      args,
    });
    cleanups.push(() => cloud.stop());
    const app = await serveStatic(dist);
    cleanups.push(() => app.close());
    const browser = await launchBrowser();
    cleanups.push(() => browser.close());

    const page = await signedInAppPage(browser, cloud, app);
    await page.waitForFunction(
      () => document.querySelectorAll(".zuvo-floor-map button").length > 0,
      null,
      { timeout: 60_000 },
    );
    // Gateways report one after another; measure once every machine of the factory is drawn.
    await page
      .waitForFunction(
        (n) => document.querySelectorAll(".zuvo-floor-map button").length >= n,
        machineCount,
        { timeout: 60_000 },
      )
      .catch(() => {});
    await page
      .getByTestId("connecting-screen")
      .waitFor({ state: "detached", timeout: 30_000 })
      .catch(() => {});
    await dismissCardsMoved(page, 5_000);
    const tiles = await page.locator(".zuvo-floor-map button").count();
    console.log(
      `factory: ${note}: ${factory.gateways.length} gateways, ${tiles} machines on the Live floor`,
    );
    const settled = await waitForQuiet(page, QUIET_MS, SETTLE_TIMEOUT_MS);
    console.log(
      `start-up reads over after ${settled.toFixed(1)} s (no long task for ${QUIET_MS / 1000} s)`,
    );

    const rows = [];
    const screens = [
      { label: "Machines", selector: ".zuvo-machine-card:not(.zuvo-card-waiting)" },
      { label: "Live", selector: ".zuvo-floor-map button" },
    ];
    const latencies = [];
    for (const screen of screens) {
      await openScreen(page, screen.label);
      await page.waitForFunction(
        (sel) => document.querySelectorAll(sel).length > 0,
        screen.selector,
        { timeout: 30_000 },
      );
      const drawn = await page.locator(screen.selector).count();
      console.log(
        `  ${screen.label}: ${drawn} ${screen.label === "Live" ? "tiles" : "cards"} drawn, recording ${WINDOW_MS / 1000} s`,
      );
      const frames = await recordFrames(page, WINDOW_MS);
      const sorted = [...frames.deltas].sort((a, b) => a - b);
      rows.push({
        what: `${screen.label}: frame time p50 / p95 / max (${sorted.length} frames, ${frames.longTasks} long tasks, ${frames.longTaskMs.toFixed(0)} ms)`,
        value: `${ms(percentile(sorted, 50))} / ${ms(percentile(sorted, 95))} / ${ms(sorted.at(-1))}`,
        goal: `p95 < ${FRAME_GOAL_MS} ms (1 frame @60 Hz)`,
        met: percentile(sorted, 95) < FRAME_LIMIT_MS,
      });
      const machines = await pickMachines(page, screen.selector, SAMPLES_PER_SCREEN, machineByName);
      const samples = [];
      for (const machine of machines) {
        const latency = await measureLatency(cloud, page, screen.selector, machine);
        samples.push(latency);
        latencies.push(latency);
      }
      const shown = samples.filter((v) => v !== null).sort((a, b) => a - b);
      rows.push({
        what: `${screen.label}: forced fault to ${screen.label === "Live" ? "tile" : "card"}, median / max (${shown.length}/${samples.length} shown)`,
        value: `${ms(percentile(shown, 50))} / ${ms(shown.at(-1))}`,
        goal: `< ${LATENCY_GOAL_MS} ms`,
        met: shown.length === samples.length && shown.length > 0 && shown.at(-1) < LATENCY_GOAL_MS,
      });
      console.log(
        `  ${screen.label} latency samples: ${samples.map((v) => (v === null ? "not shown in 30 s" : `${v} ms`)).join(", ")}`,
      );
    }

    const w = Math.max(...rows.map((r) => r.what.length));
    const v = Math.max(...rows.map((r) => r.value.length));
    console.log("");
    for (const r of rows)
      console.log(
        `${r.what.padEnd(w)}  ${r.value.padEnd(v)}  goal ${r.goal.padEnd(30)} ${r.met ? "met" : "NOT met"}`,
      );
  } finally {
    await cleanup();
  }
}

main().catch((error) => {
  console.error(error?.stack ?? String(error));
  process.exitCode = 1;
});
