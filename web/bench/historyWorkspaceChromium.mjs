// The history workspace in Chromium with 500 records: from a Down key on the selected row to
// the new selection committed, and to the next frame. Reports numbers only.
//   node web/bench/historyWorkspaceChromium.mjs
import { rm } from "node:fs/promises";
import { launchBrowser, serveStatic } from "../e2e/harness.mjs";
import { buildBenchPage } from "./benchPage.mjs";
import { spread } from "./previewDrawn.mjs";

const FRAME_MS = 1000 / 60;
const KEYS = 60;

const outDir = await buildBenchPage(
  new URL("./historyWorkspacePage/", import.meta.url),
  "zuvo-history-bench-",
);
const server = await serveStatic(outDir);
const browser = await launchBrowser();

try {
  const page = await browser.newPage({ viewport: { width: 1600, height: 1000 } });
  await page.goto(server.origin + "/index.html");
  await page.waitForFunction(() => document.title === "bench ready");
  // The dialog takes the focus as it opens; the keys start from its first row.
  await page.waitForFunction(() => document.activeElement?.getAttribute("role") === "dialog");
  await page.locator(".zuvo-hist-row").first().focus();
  const steps = await page.evaluate(async (keys) => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
    const out = [];
    for (let i = 0; i < keys; i += 1) {
      await frame();
      const row = document.activeElement;
      const t0 = performance.now();
      row.dispatchEvent(
        new globalThis.KeyboardEvent("keydown", { key: "ArrowDown", bubbles: true }),
      );
      // A key's update commits in the microtask React queued during the event.
      await null;
      const committed = performance.now();
      const pressed = document.querySelector('.zuvo-hist-row[aria-pressed="true"]');
      if (pressed === row) throw new Error("the selection did not move");
      await frame();
      const t1 = performance.now();
      await frame();
      out.push({ commit: committed - t0, frame: t1 - t0, idle: performance.now() - t1 });
    }
    return out;
  }, KEYS);
  const commit = spread(steps.map((s) => s.commit));
  const frame = spread(steps.map((s) => s.frame));
  const idle = spread(steps.map((s) => s.idle));
  console.log(`history workspace, Chromium, 500 records, ${KEYS} Down keys:`);
  console.log(
    `  key to selection committed: median ${commit.median.toFixed(1)} ms, worst ${commit.worst.toFixed(1)} ms (goal within one frame, ${FRAME_MS.toFixed(1)} ms)`,
  );
  console.log(
    `  key to the next frame: median ${frame.median.toFixed(1)} ms, worst ${frame.worst.toFixed(1)} ms; a frame without a key: median ${idle.median.toFixed(1)} ms`,
  );
} finally {
  await browser.close();
  await server.close();
  await rm(outDir, { recursive: true, force: true });
}
