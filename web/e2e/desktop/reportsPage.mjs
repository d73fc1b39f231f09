// Saving through the native Save As in the real desktop app against the simulated factory (the
// shell answers every Save As under the driver with ZUVO_TEST_DIALOG_ANSWER): first the
// workspace's exports (exportsFlow.mjs), then the Reports page, whose first report is previewed in
// the system web view (PDF.js's worker really runs), saved byte for byte as the cloud stored it,
// and printed through the GTK print window, which is closed with Escape as a user would.
//   node reportsPage.mjs SHELL_BINARY WORK_DIR
import { mkdirSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { createHash } from "node:crypto";
import { execFileSync } from "node:child_process";
import { pressKeys } from "./x11.mjs";
import { checks, shellOnSimulatedFactory, until } from "./webdriver.mjs";
import { checkWorkspaceExports } from "./exportsFlow.mjs";
import { previewSettled } from "../reportspage/previewSettled.mjs";
import {
  generatePreviousShift,
  openOverallReportFromRail,
  reportsPage,
  signInOwner,
} from "./reportsFlow.mjs";

const [shell, work] = process.argv.slice(2);
const { check, finish } = checks();
const outDir = join(work, "reports out");
mkdirSync(outDir, { recursive: true });
const target = join(outDir, "Night shift.pdf");
const REPORT_MS = 90000;

const { cloud, wd, session, stop } = await shellOnSimulatedFactory(shell, {
  ZUVO_TEST_DIALOG_ANSWER: target,
});
const factoryName = JSON.parse(
  readFileSync(new URL("../../../localcloud/demo/factory.json", import.meta.url), "utf8"),
).factory.name;

const { clickButton, textOf } = reportsPage(session);
const printButtonOffered = () =>
  session.run(`arguments[0]([...document.querySelectorAll(".report-workspace-footer button")]
    .some((b) => b.textContent.trim().endsWith("Print") && !b.disabled))`);

try {
  // A report job leaves its PDF in the cloud's data folder, to compare the saved file with.
  await cloud.admin("/_local/reports/mode", { mode: "job" });
  await signInOwner(wd, session, cloud, check);
  await checkWorkspaceExports(wd, session, target, check);
  await openOverallReportFromRail(session, check);
  await generatePreviousShift(session, check);

  const drawn = await until(
    () =>
      session.run(`const canvas = document.querySelector(".report-preview-region canvas");
        if (!canvas || canvas.width === 0) return arguments[0](false);
        const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
        for (let i = 4; i < data.length; i += 4 * 97)
          if (data[i] !== data[0] || data[i + 1] !== data[1] || data[i + 2] !== data[2])
            return arguments[0](true);
        arguments[0](false);`),
    REPORT_MS,
  );
  check(
    "page 1 is drawn in the system web view",
    drawn,
    await session.run(`arguments[0](document.body.innerText.slice(-900))`),
  );
  const layer = () => textOf(".report-preview-region .textLayer");
  check(
    "the text layer holds the title and the factory's whole name",
    await until(async () => {
      const text = await layer();
      return text.includes("Overall Report") && text.includes(factoryName);
    }, 10000),
    await layer(),
  );

  const unsettled = await session.run(`${previewSettled}.then(arguments[0])`);
  check(
    "the fitted page stays inside its host and is not drawn again",
    unsettled === "",
    unsettled,
  );

  check(
    '"Save PDF" goes through the native Save As',
    await until(() => clickButton(".report-workspace-footer", "Save PDF"), 10000),
    "no Save PDF button",
  );
  check(
    'the window shows "Saved · Night shift.pdf" and "Report saved"',
    (await until(
      async () => (await textOf(".report-workspace")).includes("Saved · Night shift.pdf"),
      20000,
    )) && (await until(() => session.present('[aria-label="Report saved"]'))),
    await textOf(".report-workspace"),
  );
  const saved = readFileSync(target);
  check(
    "the saved file is a whole PDF and the only file written",
    saved.subarray(0, 5).toString("latin1") === "%PDF-" &&
      saved.subarray(-6).toString("latin1").includes("%%EOF") &&
      readdirSync(outDir).join() === "Night shift.pdf",
    `${saved.length} bytes, files ${readdirSync(outDir).join()}`,
  );
  const stored = readdirSync(join(cloud.dataDir, "reports")).filter((f) => f.endsWith(".pdf"));
  const digest = (bytes) => createHash("sha256").update(bytes).digest("hex");
  check(
    "the saved file holds the bytes the cloud made, to the byte",
    stored.length === 1 &&
      digest(readFileSync(join(cloud.dataDir, "reports", stored[0]))) === digest(saved),
    `stored ${stored.join() || "nothing"}`,
  );

  check(
    '"Print" is offered',
    await until(() => clickButton(".report-workspace-footer", "Print"), 20000),
    "no Print button",
  );
  // The print window is titled "Print — " and the report's file stem.
  const printWindows = () => {
    try {
      return execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Print — ."], {
        encoding: "utf8",
      })
        .trim()
        .split("\n")
        .filter(Boolean);
    } catch {
      return [];
    }
  };
  await until(() => printWindows().length > 0, 20000);
  const [printWindow] = printWindows();
  const title = printWindow
    ? execFileSync("xdotool", ["getwindowname", printWindow], { encoding: "utf8" }).trim()
    : "";
  check('a window "Print — " + the stem comes up', /^Print — \S/.test(title), title || "none");
  if (printWindow) {
    // A window just mapped may not take keys yet: Escape again while it stays, as a user would.
    const closedByEscape = async () => {
      if (printWindows().length === 0) return true;
      await pressKeys(printWindow, "Escape");
      return until(() => printWindows().length === 0, 2000);
    };
    check(
      "Escape closes the print window",
      await until(closedByEscape, 20000),
      "the print window stayed",
    );
  }
  check('"Print" is offered again', await until(printButtonOffered, 10000), "no Print");
} finally {
  await stop();
}

finish();
