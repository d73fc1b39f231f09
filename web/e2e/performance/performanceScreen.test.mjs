// The Performance screen in Chromium against the local cloud: a fresh data folder's course holds
// the two whole months before this one, and the page compares them by name.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  launchBrowser,
  serveStatic,
  signedInAppPage,
  startLocalCloud,
  webDist,
} from "../harness.mjs";

// The months before the current one in the demo factory's zone.
function monthNames(nowMs) {
  const parts = new Intl.DateTimeFormat("en-GB", {
    timeZone: "Asia/Kolkata",
    year: "numeric",
    month: "numeric",
  }).formatToParts(new Date(nowMs));
  const year = Number(parts.find((p) => p.type === "year").value);
  const month = Number(parts.find((p) => p.type === "month").value);
  const name = (back) =>
    new Intl.DateTimeFormat("en-GB", { month: "long", year: "numeric", timeZone: "UTC" }).format(
      new Date(Date.UTC(year, month - 1 - back, 15)),
    );
  return [name(1), name(2)];
}

// The first build adds up two months of every machine: it may take a while on a busy machine.
const FIRST_BUILD_MS = 100_000;

describe("the Performance screen", () => {
  let cloud, app, browser, page;
  const rankings = () => page.locator("[data-tour=perf-rankings]");
  const openPerformance = async () => {
    await page.locator(".zuvo-rail-row", { hasText: "Performance" }).click();
    await rankings().waitFor({ timeout: FIRST_BUILD_MS });
  };

  before(async () => {
    [cloud, app, browser] = await Promise.all([
      startLocalCloud({ simulate: true }),
      serveStatic(webDist),
      launchBrowser(),
    ]);
    page = await signedInAppPage(browser, cloud, app);
    page.on("pageerror", (e) => process.stderr.write(`[page] ${e.message}\n`));
    await page.getByRole("button", { name: "Got it" }).click({ timeout: 30_000 });
    await openPerformance();
  });
  after(async () => {
    await browser?.close();
    await app?.close();
    await cloud?.stop();
  });

  test("the two previous months are compared by name with rolls, change, averages and leaders", async () => {
    const [last, prior] = monthNames(Date.now());
    await page.locator("h1", { hasText: `${last} vs ${prior}` }).waitFor({ timeout: 15_000 });
    const duel = await page.locator("[data-tour=perf-duel]").innerText();
    assert.match(duel, /COMPLETED ROLLS[\s\S]*COMPLETED ROLLS/);
    assert.match(duel, /([+-]\d+\.\d%|New|0%)/);
    assert.match(duel, /\d+ active machines/);
    assert.equal(await page.locator(".zuvo-pf-chart").count(), 4);
    const lists = rankings().locator(".zuvo-pf-ranking");
    assert.equal(await lists.nth(0).locator("li").count(), 3);
    assert.equal(await lists.nth(1).locator("li").count(), 3);
  });

  test("the podium tab switches months and survives a reload", async () => {
    const [, prior] = monthNames(Date.now());
    const tab = rankings().getByRole("tab", { name: prior });
    await tab.click();
    await rankings().getByText(`Best efficiency in ${prior}`).waitFor({ timeout: 5_000 });
    await page.reload();
    const shown = await rankings()
      .waitFor({ timeout: 30_000 })
      .then(() => true)
      .catch(() => false);
    if (!shown) await openPerformance();
    await rankings().getByText(`Best efficiency in ${prior}`).waitFor({ timeout: FIRST_BUILD_MS });
    assert.equal(
      await rankings().getByRole("tab", { name: prior }).getAttribute("aria-selected"),
      "true",
    );
  });

  test("Rebuild reads the summary again", async () => {
    const answered = page.waitForResponse(
      (r) => r.url().includes("getFactoryPerformanceOverview") && r.status() === 200,
      { timeout: FIRST_BUILD_MS },
    );
    await page.getByRole("button", { name: "Rebuild" }).click();
    await answered;
    await page.getByText("Two complete months · this month not included").waitFor({
      timeout: 15_000,
    });
  });
});
