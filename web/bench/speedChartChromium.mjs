// The machine page's speed chart in Chromium under the simulator: frame times while the pointer
// sweeps the plot of the running shift, the chart model rebuilt on every move.
// Reports numbers only. Needs a build first (web/dist and the zuvo-localcloud program);
// ZUVO_LOCALCLOUD_BIN points at another build.
//   node web/bench/speedChartChromium.mjs
import { signedInSimulatedFactory } from "../e2e/harness.mjs";

const NAME = "B-03";
const SWEEPS = 6;
const STEPS_PER_SWEEP = 120;
// rAF deltas cannot go below the display interval: at 60 Hz "under 16 ms" means no frame later
// than one interval, plus a little timer jitter.
const FRAME_LIMIT_MS = 1000 / 60 + 0.5;

const session = await signedInSimulatedFactory();
try {
  const { page } = session;
  await page.getByRole("button", { name: "Got it" }).click({ timeout: 30_000 });
  await page
    .locator(".zuvo-floor-map button", { hasText: new RegExp(`^${NAME}`) })
    .click({ timeout: 10_000 });
  await page.waitForFunction(
    () =>
      (document.querySelector(".zuvo-chart-plot .zuvo-chart-line")?.getAttribute("d") ?? "")
        .length > 20,
    null,
    { timeout: 180_000 },
  );
  const plot = page.getByTestId("chart-plot");
  await plot.scrollIntoViewIfNeeded();
  const box = await plot.boundingBox();
  await page.evaluate(() => {
    const deltas = [];
    let last = performance.now();
    const tick = (now) => {
      deltas.push(now - last);
      last = now;
      if (!window.__chartSweepDone) requestAnimationFrame(tick);
    };
    window.__chartSweep = deltas;
    requestAnimationFrame(tick);
  });
  const y = box.y + box.height / 2;
  for (let sweep = 0; sweep < SWEEPS; sweep += 1) {
    const [from, to] = sweep % 2 === 0 ? [0.01, 0.99] : [0.99, 0.01];
    await page.mouse.move(box.x + box.width * from, y);
    await page.mouse.move(box.x + box.width * to, y, { steps: STEPS_PER_SWEEP });
  }
  const deltas = await page.evaluate(() => {
    window.__chartSweepDone = true;
    return window.__chartSweep.slice(1);
  });
  const sorted = [...deltas].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))].toFixed(1);
  const p95 = Number(at(0.95));
  console.log(
    `speed chart pointer sweep: frame time p50 ${at(0.5)} / p95 ${at(0.95)} / max ${at(1)} ms ` +
      `(${sorted.length} frames; goal: p95 under 16 ms) ${p95 <= FRAME_LIMIT_MS ? "ok" : "over"}`,
  );
} finally {
  await session.close();
}
