// TV wall in Chromium under the simulator: frame times over a minute of live updates of the wall
// over the generated factory once the start-up reads are over, and the zoomed panel's chart of a
// 12-hour shift redrawn on pointer moves.
// Reports numbers only. Needs a build first (web/dist and the zuvo-localcloud program);
// ZUVO_LOCALCLOUD_BIN, ZUVO_WEB_DIST, ZUVO_BENCH_FACTORY and ZUVO_BENCH_WINDOW_MS as for
// liveFloorChromium.mjs.
//   node web/bench/tvWallChromium.mjs
import {
  dismissCardsMoved,
  frameRow,
  FRAME_LIMIT_MS,
  ms,
  percentile,
  printRows,
  recordFrames,
  runBench,
  waitForQuiet,
} from "./chromiumFrames.mjs";
import { signedInAppPage } from "../e2e/harness.mjs";
import { callFunction, clockAfter, passwordToken } from "../e2e/fleet/cloud.mjs";

const WINDOW_MS = Number(process.env.ZUVO_BENCH_WINDOW_MS ?? 60_000);
const QUIET_MS = 5_000;
const SETTLE_TIMEOUT_MS = 180_000;
const POINTER_MOVES = 240;
const SHIFT_HOURS = 12;

/** Two shifts of 12 hours, the running one 11 hours old, so the panel's chart spans almost all of it. */
async function twelveHourShift(cloud, zone) {
  const now = Date.now();
  const start = clockAfter(now, zone, -(SHIFT_HOURS - 1) * 60);
  const end = clockAfter(now, zone, 60);
  await callFunction(cloud, await passwordToken(cloud, cloud.account), "shiftConfig", {
    action: "save",
    timezone: zone,
    shift_count: 2,
    shifts: [
      { start_time: start, end_time: end },
      { start_time: end, end_time: start },
    ],
    no_shift_periods: [],
  });
}

/** Runs in the page: each pointer move across the chart timed from its dispatch to the frame after it. */
function timePointerMoves(moves) {
  const chart = document.querySelector(".tvd-chart");
  const box = chart.getBoundingClientRect();
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  return (async () => {
    const times = [];
    await frame();
    for (let i = 0; i < moves; i += 1) {
      const x = box.left + ((i * 37) % moves) * (box.width / moves);
      const start = performance.now();
      chart.dispatchEvent(
        new globalThis.PointerEvent("pointermove", {
          bubbles: true,
          clientX: x,
          clientY: box.top + box.height / 2,
        }),
      );
      await frame();
      times.push(performance.now() - start);
    }
    return times;
  })();
}

async function main({ factory, note, cloud, app, browser }) {
  await twelveHourShift(cloud, factory.factory.timezone);
  const page = await signedInAppPage(browser, cloud, app);
  await page.setViewportSize({ width: 1920, height: 1080 });
  await dismissCardsMoved(page, 30_000);
  // F9 answers even while a notice covers the title bar; the wall takes the notices away.
  await page.keyboard.press("F9");
  await page.getByTestId("tv-wall").waitFor();
  await page.waitForFunction(
    () => document.querySelectorAll(".tv-grid .tv-tile").length > 0,
    null,
    {
      timeout: 60_000,
    },
  );
  const pages =
    (await page
      .locator(".tv-pager-text")
      .textContent()
      .catch(() => "")) || "1 / 1";
  const tiles = await page.locator(".tv-grid .tv-tile").count();
  console.log(`factory: ${note}: ${tiles} tiles on page ${pages} of the wall`);
  const settled = await waitForQuiet(page, QUIET_MS, SETTLE_TIMEOUT_MS);
  console.log(`start-up reads over after ${settled.toFixed(1)} s`);

  const rows = [];
  const frames = await recordFrames(page, WINDOW_MS);
  rows.push(frameRow("wall", frames));

  await page.locator(".tv-grid .tv-tile").first().click();
  await page.locator(".tvd-chart .tvd-line").waitFor({ timeout: 60_000 });
  const moves = (await page.evaluate(timePointerMoves, POINTER_MOVES)).sort((a, b) => a - b);
  rows.push({
    what: `zoomed chart of a ${SHIFT_HOURS}-hour shift: pointer move to frame p50 / p95 / max (${moves.length} moves)`,
    value: `${ms(percentile(moves, 50))} / ${ms(percentile(moves, 95))} / ${ms(moves.at(-1))}`,
    goal: "p95 within one frame",
    met: percentile(moves, 95) < FRAME_LIMIT_MS,
  });
  printRows(rows);
}

runBench(main);
