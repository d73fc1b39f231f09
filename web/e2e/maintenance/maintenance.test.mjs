// The Maintenance screen in Chromium against the local cloud and its simulator: the demo's
// records, a reminder that comes due as the simulated counter passes it, and a service log
// that two pages save at once without losing either version.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { clockedContext, movedClocks } from "../clocks.mjs";
import {
  launchBrowser,
  serveStatic,
  signedInAppPage,
  startLocalCloud,
  webDist,
} from "../harness.mjs";

const LOG_CHANGED =
  "Somebody else changed this service log while you were editing, so nothing was saved. Press Cancel to see their version, then make your changes again.";
// The simulated factory runs this many times faster than the wall clock.
const TIME_SCALE = 30;
// On the server's clock, moved on with the page's: 45 minutes of the factory's.
const DUE_BOUND_MS = 90_000;
const DUE_STEP_MS = 15_000;

/** Signed in, past the one-time notice that the Live screen's cards moved. */
async function signedInPage(browser, cloud, app, context = undefined) {
  const page = await signedInAppPage(browser, cloud, app, cloud.account, "/", context);
  await page.getByRole("button", { name: "Got it" }).click({ timeout: 30_000 });
  return page;
}

async function openMaintenance(page, machine) {
  await page.locator(".zuvo-rail-row", { hasText: "Maintenance" }).click();
  await page.locator(".zuvo-search input").fill(machine);
  await page.locator(".zuvo-maint-pick", { hasText: machine }).first().click();
  await page.locator(".zuvo-maint-machine h2", { hasText: machine }).waitFor({ timeout: 15_000 });
}

const cell = (page, position) => page.locator(`[data-log-cell="${position}"]`);

describe("maintenance", () => {
  let cloud, app, browser, page, clocks;

  before(async () => {
    cloud = await startLocalCloud({ simulate: true, args: ["--time-scale", String(TIME_SCALE)] });
    app = await serveStatic(webDist);
    browser = await launchBrowser();
    page = await signedInPage(browser, cloud, app, await clockedContext(browser, cloud));
    clocks = movedClocks(cloud, page);
  });
  after(async () => {
    await browser?.close();
    await app?.close();
    await cloud?.stop();
  });

  test("the demo factory's due reminder shows under DUE NOW", async () => {
    await openMaintenance(page, "A-01");
    await page
      .locator(".zuvo-maint-side section", { hasText: "DUE NOW" })
      .getByText("Needle check")
      .waitFor({ timeout: 20_000 });
  });

  test("an add-on reminder is armed, comes due as the counter passes it, and re-arms", async () => {
    await cloud.admin("/_local/sim/scenario", {
      gateway_uid: "GWB2K4",
      node_id: "B02",
      scenario: "running",
      duration_ms: 0,
    });
    await openMaintenance(page, "B-02");
    await page.getByRole("button", { name: "Add reminder" }).click();
    await page.getByPlaceholder("e.g. Needle Change").fill("Oil the feeders");
    await page.locator(".zuvo-form-menu-button").click();
    await page.getByRole("option", { name: /Add-on/ }).click();
    await page.getByPlaceholder("Number").fill("300");
    await page.getByRole("button", { name: "Save alert" }).click();

    const row = page.locator(".zuvo-maint-reminder", { hasText: "Oil the feeders" });
    await row.filter({ hasText: "Armed" }).waitFor({ timeout: 15_000 });
    // The forecast needs a reading at speed, which the forced run reaches within a feed cycle.
    await row.filter({ hasText: /within the hour|in \d+h/ }).waitFor({ timeout: 20_000 });

    // The simulated counter runs on with the clocks; Refresh reads the reminder list again.
    const dueNow = page
      .locator(".zuvo-maint-side section", { hasText: "DUE NOW" })
      .getByText("Oil the feeders");
    const dueOnceRead = async () => {
      const answered = page.waitForResponse((r) => r.url().endsWith("/functions/maintenanceCRUD"));
      await page.locator(".zuvo-maint-side .zuvo-maint-caption button").first().click();
      await answered;
      return dueNow.isVisible();
    };
    const movedMs = await clocks.moveOnUntil(dueOnceRead, DUE_BOUND_MS, DUE_STEP_MS);
    await dueNow.waitFor({ timeout: 10_000 }).catch((error) => {
      throw new Error(`${error.message}\nnot due after the clocks moved ${movedMs} ms`);
    });
    await row.filter({ hasText: "Due" }).waitFor({ timeout: 10_000 });

    await row.click();
    await page.getByRole("radio", { name: /Acknowledge/ }).click();
    await page.getByRole("button", { name: "Continue" }).click();
    await page.getByRole("button", { name: "Acknowledge", exact: true }).click();
    await page.getByText("Alert acknowledged").first().waitFor({ timeout: 10_000 });
    await row.filter({ hasText: "Armed" }).waitFor({ timeout: 10_000 });
  });

  test("a log saved by another page first is never overwritten, and the draft stays", async () => {
    await openMaintenance(page, "B-01");
    await page.getByRole("button", { name: "Write the first entry" }).click();
    await cell(page, "0:0").fill("Needles replaced");
    await page.getByTitle("Add a row at the bottom").click();
    await cell(page, "1:0").fill("Cylinder oiled");
    await page.getByRole("button", { name: "Save log" }).click();
    await page.getByText("Service log saved").first().waitFor({ timeout: 10_000 });

    const other = await signedInPage(browser, cloud, app);
    await openMaintenance(other, "B-01");
    await cell(other, "1:0").waitFor({ timeout: 15_000 });
    assert.equal(await cell(other, "0:0").inputValue(), "Needles replaced");
    await cell(other, "1:0").fill("Belt changed");
    await other.getByRole("button", { name: "Save log" }).click();
    await other.getByText("Service log saved").first().waitFor({ timeout: 10_000 });

    await cell(page, "0:0").fill("Needles replaced, feeder 3");
    await page.getByRole("button", { name: "Save log" }).click();
    await page.getByText(LOG_CHANGED).waitFor({ timeout: 10_000 });
    assert.equal(await cell(page, "0:0").inputValue(), "Needles replaced, feeder 3");
    assert.equal(await cell(page, "1:0").inputValue(), "Cylinder oiled");

    // Cancel shows the version the other page stored.
    await page.getByRole("button", { name: "Cancel" }).click();
    await page.getByRole("button", { name: "Throw away" }).click();
    await page.waitForFunction(
      () => document.querySelector('[data-log-cell="1:0"]')?.value === "Belt changed",
      null,
      { timeout: 10_000 },
    );
    assert.equal(await cell(page, "0:0").inputValue(), "Needles replaced");
    await other.context().close();
  });
});
