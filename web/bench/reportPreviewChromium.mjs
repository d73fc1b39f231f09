// The report preview in Chromium with the month-long report of the local cloud's report
// benchmark (800 machines, 30 days): from the downloaded bytes to page 1 drawn, from there
// to another page, and the page's heap while paging. Reports numbers only.
// Needs the PDF first:  build/localcloud/bench/lc_report_bench --pdf-out DIR overall
//   node web/bench/reportPreviewChromium.mjs DIR/overall-30-days.pdf
import { readFile, rm } from "node:fs/promises";
import { launchBrowser, serveStatic } from "../e2e/harness.mjs";
import { buildBenchPage } from "./benchPage.mjs";
import { pageDrawn, spread } from "./previewDrawn.mjs";

const FIRST_PAGE_GOAL_MS = 2_000;
const NEXT_PAGE_GOAL_MS = 500;
const PAGES_PAGED = 20;

const pdfPath = process.argv[2];
if (!pdfPath) throw new Error("usage: node web/bench/reportPreviewChromium.mjs REPORT.pdf");
const bytes = await readFile(pdfPath);
const outDir = await buildBenchPage(
  new URL("./reportPreviewPage/", import.meta.url),
  "zuvo-preview-bench-",
);
const server = await serveStatic(outDir);
const browser = await launchBrowser();

try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 960 } });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  const heapMiB = async () => {
    await cdp.send("HeapProfiler.collectGarbage");
    const { metrics } = await cdp.send("Performance.getMetrics");
    return metrics.find((m) => m.name === "JSHeapUsedSize").value / 1024 / 1024;
  };
  await page.goto(server.origin + "/index.html");
  await page.waitForFunction(() => document.title === "bench ready");
  const base64 = bytes.toString("base64");
  const first = await page.evaluate(
    async ({ base64, drawnSource }) => {
      const raw = Uint8Array.from(globalThis.atob(base64), (c) => c.charCodeAt(0));
      window.lastBytes = raw;
      const t0 = performance.now();
      window.showReport(raw);
      const t1 = await (0, eval)(drawnSource);
      return {
        ms: t1 - t0,
        pages: Number(document.querySelector('input[aria-label="Page number"]').max),
      };
    },
    { base64, drawnSource: pageDrawn(1) },
  );
  const heapStart = await heapMiB();
  const steps = [];
  const last = Math.min(first.pages, PAGES_PAGED + 1);
  for (let n = 2; n <= last; n++) {
    const ms = await page.evaluate(
      async ({ drawnSource }) => {
        const t0 = performance.now();
        document.querySelector('button[aria-label="Next page"]').click();
        return (await (0, eval)(drawnSource)) - t0;
      },
      { drawnSource: pageDrawn(n) },
    );
    steps.push(ms);
  }
  const heapEnd = await heapMiB();
  // The same bytes again as a new document: the library and its worker script are cached now.
  const again = await page.evaluate(
    async ({ drawnSource }) => {
      const field = document.querySelector('input[aria-label="Page number"]');
      field.value = "0";
      const t0 = performance.now();
      window.showReport(window.lastBytes.slice());
      return (await (0, eval)(drawnSource)) - t0;
    },
    { drawnSource: pageDrawn(1) },
  );
  const { median, worst } = spread(steps);
  console.log(
    `report preview, Chromium, ${(bytes.length / 1024 / 1024).toFixed(1)} MiB PDF of ${first.pages} pages:`,
  );
  console.log(
    `  download end to page 1 drawn: ${first.ms.toFixed(0)} ms with the library loaded first, ${again.toFixed(0)} ms once it is loaded (goal under ${FIRST_PAGE_GOAL_MS} ms)`,
  );
  console.log(
    `  next page drawn, over ${steps.length} pages: median ${median.toFixed(0)} ms, worst ${worst.toFixed(0)} ms (goal under ${NEXT_PAGE_GOAL_MS} ms)`,
  );
  console.log(
    `  JS heap after collection: ${heapStart.toFixed(1)} MiB on page 1, ${heapEnd.toFixed(1)} MiB after paging`,
  );
} finally {
  await browser.close();
  await server.close();
  await rm(outDir, { recursive: true, force: true });
}
