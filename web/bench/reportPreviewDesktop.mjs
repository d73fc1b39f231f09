// The report preview in the desktop app (WebKitGTK) with the month-long report of the local
// cloud's report benchmark (800 machines, 30 days): from the download's end to page 1 drawn,
// from there to another page, the web process's memory while paging, and saving the PDF
// through the bridge. Reports numbers only; run it through scripts/bench-report-preview-desktop.
//
// The app asks the simulated factory for a report as a cloud job. The cloud keeps a job's PDF in
// its data folder and serves that file when the app fetches it, at its first status poll 15 s
// later; the benchmark's PDF takes the kept file's place before then. The page count and the
// saved file's bytes show that the app drew and saved the benchmark's PDF.
//   node web/bench/reportPreviewDesktop.mjs SHELL_BINARY WORK_DIR REPORT.pdf
import { createHash } from "node:crypto";
import { mkdirSync, readFileSync, readdirSync, renameSync, writeFileSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { join } from "node:path";
import {
  generatePreviousShift,
  openOverallReport,
  reportsPage,
} from "../e2e/desktop/reportsFlow.mjs";
import { shellOnSimulatedFactory, until } from "../e2e/desktop/webdriver.mjs";
import { pageDrawn, spread } from "./previewDrawn.mjs";
import { idleFrames, webProcesses } from "./webProcesses.mjs";

const FIRST_PAGE_GOAL_MS = 2_000;
const NEXT_PAGE_GOAL_MS = 500;
const SAVE_GOAL_MS = 2_000;
const PAGES_PAGED = 20;
const REPORT_MS = 90_000;

const [shell, work, pdfPath] = process.argv.slice(2);
if (!pdfPath)
  throw new Error("usage: node reportPreviewDesktop.mjs SHELL_BINARY WORK_DIR REPORT.pdf");
const bytes = readFileSync(pdfPath);
const digest = (data) => createHash("sha256").update(data).digest("hex");
// The page tree's root counts every page; the largest /Count is that one.
const pageCount = Math.max(
  ...[...bytes.toString("latin1").matchAll(/\/Count (\d+)/g)].map((m) => Number(m[1])),
);
const target = join(work, "saved", "Bench report.pdf");
mkdirSync(join(work, "saved"), { recursive: true });

const { cloud, wd, session, stop, driver } = await shellOnSimulatedFactory(shell, {
  ZUVO_TEST_DIALOG_ANSWER: target,
});
const { clickButton } = reportsPage(session);
const keptFolder = join(cloud.dataDir, "reports");

/** A benchmark step that did not happen ends the run. */
function check(name, ok, detail) {
  if (!ok) throw new Error(`${name}: ${detail}`);
}

const keptPdfs = () => new Set(readdirSync(keptFolder).filter((name) => name.endsWith(".pdf")));

/**
 * Asks for a report (through `ask`) and puts the benchmark's PDF in place of the one its job
 * keeps; answers the time from the download's end to page 1 drawn.
 */
async function previewedReport(ask) {
  await cloud.admin("/_local/reports/mode", { mode: "job" });
  await session.run(`const done = arguments[0];
    window.__bench = {};
    performance.clearResourceTimings();
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries())
        if (entry.name.endsWith("/getReportHistoryFile")) window.__bench.downloadEnd = entry.responseEnd;
    }).observe({ type: "resource" });
    ${pageDrawn(1)}.then((at) => { window.__bench.page1 = at; });
    done(true);`);
  const before = keptPdfs();
  const askedAt = Date.now();
  await ask();
  let kept;
  check(
    "the report job keeps its PDF",
    await until(() => (kept = [...keptPdfs()].find((name) => !before.has(name))), REPORT_MS),
    `no new PDF in the cloud's data folder: ${await session.run(
      `arguments[0](document.querySelector(".report-workspace")?.textContent ?? "no report window")`,
    )}`,
  );
  // Written beside it and renamed, so a fetch reads the old file or the new one, never half.
  writeFileSync(join(keptFolder, "bench.partial"), bytes);
  renameSync(join(keptFolder, "bench.partial"), join(keptFolder, kept));
  const swappedAfter = Date.now() - askedAt;
  const timing = () => session.run(`arguments[0](window.__bench)`);
  check(
    "page 1 of the report is drawn",
    await until(async () => {
      const t = await timing();
      return t.page1 !== undefined && t.downloadEnd !== undefined;
    }, REPORT_MS),
    JSON.stringify(await timing()),
  );
  const shown = await session.run(
    `arguments[0](Number(document.querySelector('input[aria-label="Page number"]').max))`,
  );
  check(
    "the app shows the benchmark's PDF",
    shown === pageCount,
    `${shown} pages shown, ${pageCount} in the PDF (swapped ${swappedAfter} ms after asking)`,
  );
  const { page1, downloadEnd } = await timing();
  return page1 - downloadEnd;
}

/** Pages on from page 1; answers each page's time and the memory after page 1 and after paging. */
async function paged() {
  const memory = [webProcesses(driver.pid).mib];
  const steps = [];
  for (let n = 2; n <= Math.min(pageCount, PAGES_PAGED + 1); n++) {
    steps.push(
      await session.run(`const done = arguments[0];
        const t0 = performance.now();
        document.querySelector('button[aria-label="Next page"]').click();
        ${pageDrawn(n)}.then((at) => done(at - t0));`),
    );
    memory.push(webProcesses(driver.pid).mib);
  }
  return { steps, memory };
}

/** "Save PDF" through the native Save As, answered by the driver; answers the time to "Saved · ". */
async function savedMs() {
  const ms = await session.run(`const done = arguments[0];
    const t0 = performance.now();
    const save = [...document.querySelectorAll(".report-workspace-footer button")]
      .find((b) => b.textContent.includes("Save PDF") && !b.disabled);
    if (!save) return done(-1);
    save.click();
    const check = () =>
      document.querySelector(".report-workspace")?.textContent.includes("Saved · ")
        ? done(performance.now() - t0)
        : requestAnimationFrame(check);
    check();`);
  check('"Save PDF" is offered', ms >= 0, "no Save PDF button");
  check(
    "the saved file holds the benchmark's PDF",
    digest(readFileSync(target)) === digest(bytes),
    `${readFileSync(target).length} bytes saved, ${bytes.length} in the PDF`,
  );
  return ms;
}

const loadAtStart = loadavg()[0];
try {
  const first = await previewedReport(async () => {
    await openOverallReport(wd, session, cloud, check);
    await generatePreviousShift(session, check);
  });
  const cpuBefore = webProcesses(driver.pid).cpuSeconds;
  const idleFrom = Date.now();
  const idle = await idleFrames(session);
  const frames = spread(idle.gaps);
  const idleCpu =
    (webProcesses(driver.pid).cpuSeconds - cpuBefore) / ((Date.now() - idleFrom) / 1000);
  const { steps, memory } = await paged();
  const save = await savedMs();
  check(
    '"Close report" closes the report',
    (await until(() => clickButton(".report-workspace-footer", "Close report"), 10000)) &&
      (await until(async () => !(await session.present(".report-workspace")), 10000)),
    "the report stayed open",
  );
  // The same again with the preview's library and worker loaded.
  const again = await previewedReport(async () => {
    check(
      '"Overall Report" opens its set-up again',
      await until(() => clickButton("", "Overall Report"), 20000),
      "no Overall Report",
    );
    await generatePreviousShift(session, check);
  });
  const { median, worst } = spread(steps);
  console.log(
    `report preview, desktop app (WebKitGTK), ${(bytes.length / 1024 / 1024).toFixed(1)} MiB PDF of ${pageCount} pages:`,
  );
  console.log(
    `  download end to page 1 drawn: ${first.toFixed(0)} ms with the library loaded first, ${again.toFixed(0)} ms once it is loaded (goal under ${FIRST_PAGE_GOAL_MS} ms)`,
  );
  console.log(
    `  next page drawn, over ${steps.length} pages: median ${median.toFixed(0)} ms, worst ${worst.toFixed(0)} ms (goal under ${NEXT_PAGE_GOAL_MS} ms)`,
  );
  console.log(
    `  web process resident memory: ${memory[0].toFixed(0)} MiB on page 1, ${memory.at(-1).toFixed(0)} MiB after paging, ${Math.max(...memory).toFixed(0)} MiB at most`,
  );
  console.log(
    `  frames on page 1 with nothing asked: median ${frames.median.toFixed(0)} ms apart, worst ${frames.worst.toFixed(0)} ms, the web process busy ${(idleCpu * 100).toFixed(0)} % of one core`,
  );
  console.log(
    `  animations running then: ${[...new Set(idle.running)].join(", ") || "none"} (${idle.running.length} in all)`,
  );
  console.log(
    `  machine load (one-minute average): ${loadAtStart.toFixed(1)} at the start, ${loadavg()[0].toFixed(1)} at the end, on ${cpus().length} cores`,
  );
  console.log(
    `  "Save PDF" through the bridge to "Saved · " shown: ${save.toFixed(0)} ms (goal under ${SAVE_GOAL_MS} ms)`,
  );
} finally {
  await stop();
}
