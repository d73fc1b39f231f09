// The Reports page in Chromium against the local cloud's report functions: a first report
// made from the catalogue, previewed page by page and downloaded; a saved set-up run with one
// click; and the same with the cloud made to queue the report as a job.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import {
  launchBrowser,
  repoRoot,
  serveStatic,
  signedInAppPage,
  startLocalCloud,
  webDist,
} from "../harness.mjs";
import { previewSettled } from "./previewSettled.mjs";

const demo = JSON.parse(
  await readFile(join(repoRoot, "localcloud", "demo", "factory.json"), "utf8"),
);
const REPORT_MS = 60_000;

describe("the Reports page", () => {
  let cloud, app, browser, page;
  const report = () => page.locator(".report-workspace");
  const setupDialog = () => page.locator('[data-modal-kind="reportCfg"]');
  const prompt = (title) => page.getByRole("dialog", { name: title });

  /** Page 1 is drawn when its canvas holds more than one colour and its text layer has text. */
  const firstPageDrawn = async () => {
    await page.waitForFunction(
      () => {
        const canvas = document.querySelector(".report-preview-region canvas");
        if (!canvas || canvas.width === 0) return false;
        const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
        for (let i = 4; i < data.length; i += 4 * 97)
          if (data[i] !== data[0] || data[i + 1] !== data[1] || data[i + 2] !== data[2])
            return true;
        return false;
      },
      null,
      { timeout: REPORT_MS },
    );
    // The title and the factory's whole name: its letters are text, ligatures included.
    await page.waitForFunction(
      (words) => {
        const text = document.querySelector(".report-preview-region .textLayer")?.textContent ?? "";
        return words.every((word) => text.includes(word));
      },
      ["Overall Report", demo.factory.name],
      { timeout: 10_000 },
    );
  };

  const discardReport = async () => {
    await report().getByRole("button", { name: "Close report", exact: true }).click();
    const ask = page.getByRole("alertdialog", { name: "Close without saving?" });
    if (await ask.isVisible().catch(() => false))
      await ask.getByRole("button", { name: "Discard preview" }).click();
    await report().waitFor({ state: "detached" });
  };

  before(async () => {
    [cloud, app, browser] = await Promise.all([
      startLocalCloud({ simulate: true }),
      serveStatic(webDist),
      launchBrowser(),
    ]);
    page = await signedInAppPage(browser, cloud, app, cloud.account, "/#reports");
    page.on("pageerror", (e) => process.stderr.write(`[page] ${e.message}\n`));
    await page.getByRole("heading", { name: "10 reports, one sheet" }).waitFor({ timeout: 30_000 });
  });
  after(async () => {
    await browser?.close();
    await app?.close();
    await cloud?.stop();
  });

  test("a first report from the catalogue is previewed and downloaded as a PDF", async () => {
    await cloud.admin("/_local/reports/mode", { mode: "direct" });
    assert.equal(await page.getByText("YOUR SAVED SETUPS").isVisible(), false);
    await page.getByRole("button", { name: /^Overall Report/ }).click();
    await setupDialog().getByRole("button", { name: "Previous shift" }).click();
    await setupDialog()
      .getByRole("button", { name: /Generate preview/ })
      .click();
    await report().waitFor();
    await firstPageDrawn();
    assert.equal(await page.evaluate(previewSettled), "");

    const [download] = await Promise.all([
      page.waitForEvent("download"),
      report().getByRole("button", { name: "Download PDF" }).click(),
    ]);
    const bytes = await readFile(await download.path());
    assert.equal(bytes.subarray(0, 5).toString("latin1"), "%PDF-");
    await report()
      .getByText(/^Download started · .+\.pdf$/)
      .waitFor();
    await discardReport();
  });

  test("a saved set-up runs with one click", async () => {
    await page.getByRole("button", { name: /^Overall Report/ }).click();
    await setupDialog().getByRole("button", { name: "Save this setup" }).click();
    await prompt("Name this setup").locator("input").fill("Night check");
    await prompt("Name this setup").getByRole("button", { name: "Save setup" }).click();
    await setupDialog().waitFor({ state: "detached" });
    await page.getByRole("button", { name: /^Night check/ }).click();
    await report().waitFor();
    await firstPageDrawn();
    await discardReport();
  });

  test("with jobs forced, the window says the report is queued and then previews it", async () => {
    await cloud.admin("/_local/reports/mode", { mode: "job" });
    await page.getByRole("button", { name: /^Night check/ }).click();
    await report().getByText("Report queued in the cloud").first().waitFor({ timeout: REPORT_MS });
    await firstPageDrawn();
    await discardReport();
  });
});
