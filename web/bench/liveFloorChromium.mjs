// Live floor in Chromium under the simulator: frame times over a minute of live updates on
// the Machines and Live screens once the start-up reads are over, and the time from a forced
// fault to the tile/card showing it.
// Reports numbers only. Needs a build first (web/dist and the zuvo-localcloud program);
// ZUVO_LOCALCLOUD_BIN and ZUVO_WEB_DIST point at other builds. ZUVO_BENCH_FACTORY picks the
// factory: GATEWAYSxMACHINES (default 20x40, written to a temporary factory file) or "demo"
// for the built-in demo factory.
//   node web/bench/liveFloorChromium.mjs
import {
  dismissCardsMoved,
  frameRow,
  ms,
  percentile,
  printRows,
  recordFrames,
  runBench,
  waitForQuiet,
} from "./chromiumFrames.mjs";
import { signedInAppPage } from "../e2e/harness.mjs";

const FEED_CYCLE_MS = 5_000;
const LATENCY_GOAL_MS = FEED_CYCLE_MS + 200;
const WINDOW_MS = Number(process.env.ZUVO_BENCH_WINDOW_MS ?? 60_000);
const SAMPLES_PER_SCREEN = 4;
const QUIET_MS = 5_000;
const SETTLE_TIMEOUT_MS = 180_000;

async function openScreen(page, label) {
  await dismissCardsMoved(page);
  await page.locator(`nav.zuvo-rail [aria-label^="${label}"]`).first().click();
  await dismissCardsMoved(page);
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

async function main({ factory, note, machineByName, cloud, app, browser }) {
  const machineCount = machineByName.size;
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
    rows.push(frameRow(screen.label, frames));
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

  printRows(rows);
}

runBench(main);
