// The chart picture in Chromium: the time to draw a 12-hour shift of minute readings (720
// points, stop bands and rolls) at 3200 × 1440 and encode it as a PNG. Reports numbers only.
//   node web/bench/chartPngChromium.mjs
import { execFileSync } from "node:child_process";
import { rm, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { launchBrowser, repoRoot, serveStatic, tempDir } from "../e2e/harness.mjs";

const GOAL_MS = 300;
const PASSES = 12;

const dir = await tempDir("zuvo-bench-png-");
const rolldown = join(repoRoot, "web", "node_modules", ".bin", "rolldown");
execFileSync(rolldown, [
  join(repoRoot, "web", "src", "history", "exports", "chartPng.ts"),
  "--format",
  "esm",
  "--platform",
  "browser",
  "--banner",
  "import.meta.env ??= {};",
  "--file",
  join(dir, "chartPng.mjs"),
  "--log-level",
  "warn",
]);
await writeFile(
  join(dir, "index.html"),
  `<!doctype html><meta charset="utf-8"><script type="module">
import { drawChartPicture, renderChartPng } from "./chartPng.mjs";
const start = Date.UTC(2026, 1, 5, 2, 30);
const minute = 60000;
const points = Array.from({ length: 720 }, (_, i) => ({ ts: start + i * minute, value: i % 90 < 8 ? 0 : 18 + (i * 37 % 90) / 10 }));
const stops = Array.from({ length: 8 }, (_, i) => ({ startMs: start + i * 90 * minute, endMs: start + (i * 90 + 8) * minute }));
const rolls = Array.from({ length: 10 }, (_, i) => ({ ts: start + (i * 70 + 40) * minute, number: i + 1 }));
const picture = { machineName: "A-07", factoryName: "Bench Mills", shiftLabel: "Shift A", unit: "RPM",
  points, stops, rolls, viewStartMs: start, viewEndMs: start + 720 * minute, averageValue: 22.4,
  summary: "avg 22.4 RPM · max 26.9 RPM · running 91% · 720 readings", stampMs: start };
const times = [];
let bytes = 0;
for (let pass = 0; pass < ${PASSES}; pass += 1) {
  const began = performance.now();
  const png = await renderChartPng(picture);
  times.push(performance.now() - began);
  bytes = png ? png.size : -1;
}
// The drawing alone, flushed by reading one pixel back: the rest of a pass is the PNG encoding.
const draws = [];
for (let pass = 0; pass < ${PASSES}; pass += 1) {
  const canvas = document.createElement("canvas");
  canvas.width = 3200;
  canvas.height = 1440;
  const ctx = canvas.getContext("2d");
  const began = performance.now();
  ctx.scale(2, 2);
  drawChartPicture(ctx, picture);
  ctx.getImageData(0, 0, 1, 1);
  draws.push(performance.now() - began);
}
window.__result = { times, bytes, draws };
</script>`,
);
const server = await serveStatic(dir);
const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  await page.goto(`${server.origin}/index.html`);
  const { times, bytes, draws } = await page
    .waitForFunction(() => window.__result, null, { timeout: 120_000 })
    .then((handle) => handle.jsonValue());
  // The first pass also loads the fonts and warms the canvas.
  const quantile = (values, q) => {
    const sorted = values.slice(1).sort((a, b) => a - b);
    return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))].toFixed(1);
  };
  console.log(
    `chart picture 3200x1440: ${Math.round(bytes / 1024)} KiB — first ${times[0].toFixed(1)} ms, ` +
      `median ${quantile(times, 0.5)} ms, p95 ${quantile(times, 0.95)} ms (goal: under ${GOAL_MS}); ` +
      `drawing alone median ${quantile(draws, 0.5)} ms`,
  );
} finally {
  await browser.close();
  await server.close();
  await rm(dir, { recursive: true, force: true });
}
