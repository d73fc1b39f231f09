// The TV wall in Chromium against the simulated factory of a factory file larger than one page
// of a small window: the title bar's TV button opens it, a forced fault gives an attention tile
// and its chip, a tile press zooms and the arrows step, Escape goes back one step at a time, and
// the pages turn on the page's clock.
import assert from "node:assert/strict";
import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { clockedContext, movedClocks } from "../clocks.mjs";
import { pollUntil } from "../fleet/cloud.mjs";
import {
  launchBrowser,
  serveStatic,
  signedInAppPage,
  startLocalCloud,
  tempDir,
  webDist,
} from "../harness.mjs";

const GATEWAYS = 2;
const PER_GATEWAY = 60;
const MACHINES = GATEWAYS * PER_GATEWAY;
const FLEET_MS = 60_000;
const PAGE_MS = 15_000;

function factoryFile() {
  return {
    factory: { id: "tv-mills", name: "TV Mills", timezone: "Asia/Kolkata" },
    gateways: Array.from({ length: GATEWAYS }, (_, g) => ({
      id: `GWT${g + 1}`,
      name: `Hall ${g + 1}`,
      machines: Array.from({ length: PER_GATEWAY }, (_, m) => ({ node_id: `T${g + 1}M${m + 1}` })),
    })),
    workers: [{ id: 1, name: "Asha", phone: "" }],
  };
}

describe("TV wall", () => {
  let cloud, app, browser, page, clocks;
  const wall = () => page.getByTestId("tv-wall");
  const tiles = () => page.locator(".tv-grid .tv-tile");
  const chip = (label) =>
    page.getByRole("group", { name: "Show machines" }).getByRole("button", { name: label });
  const dialog = () => page.getByRole("dialog");
  const openWall = async () => {
    await page.getByRole("button", { name: /^TV mode/ }).click();
    await wall().waitFor();
  };

  before(async () => {
    const dir = await tempDir("zuvo-tv-");
    const file = join(dir, "factory.json");
    await writeFile(file, JSON.stringify(factoryFile()));
    cloud = await startLocalCloud({ simulate: true, args: ["--factory", file] });
    app = await serveStatic(webDist);
    browser = await launchBrowser();
    const context = await clockedContext(browser, cloud);
    page = await signedInAppPage(browser, cloud, app, cloud.account, "/", context);
    await page.setViewportSize({ width: 1920, height: 1080 });
    // A fresh profile is told once that the cards of a large floor moved.
    await page.getByRole("button", { name: "Got it" }).click({ timeout: FLEET_MS });
    clocks = movedClocks(cloud, page);
  });
  after(async () => {
    await browser?.close();
    await app?.close();
    await cloud?.stop();
  });

  test("the title bar's TV button opens the wall, every machine on one page with the fleet bar", async () => {
    await openWall();
    await pollUntil(
      () => tiles().count(),
      (n) => n === MACHINES,
      "every machine's tile",
      FLEET_MS,
    );
    assert.equal(await page.locator(".tv-pager").count(), 0, "one page, no pager");
    const bar = await page.locator(".tv-fleet-bar").getAttribute("aria-label");
    assert.match(bar, /\d+ (running|stopped)/);
    assert.match(await page.locator(".tv-factory").textContent(), /TV Mills/);
  });

  test("a forced fault gives an attention tile and the FAULT chip", async () => {
    await clocks.forced({
      gateway_uid: "GWT1",
      node_id: "T1M2",
      scenario: "fault",
      fault: "needle",
      duration_ms: 30 * 60_000,
    });
    await page.locator(".tv-tile .tv-attention").first().waitFor({ timeout: FLEET_MS });
    await chip(/FAULT/).waitFor({ timeout: FLEET_MS });
    await chip(/FAULT/).click();
    await pollUntil(
      () => tiles().count(),
      (n) => n >= 1 && n < MACHINES,
      "the faulted tiles",
    );
    assert.ok((await page.locator(".tv-grid .tv-tile.tv-b-fault").count()) >= 1);
    await chip(/FAULT/).click();
    await pollUntil(
      () => tiles().count(),
      (n) => n === MACHINES,
      "every tile again",
    );
  });

  test("a tile press zooms, the arrows step, and Escape three times leaves", async () => {
    await chip(/MACHINES/).click();
    await chip(/STOPPED|RUNNING/)
      .first()
      .click();
    const first = tiles().first();
    await first.click();
    await dialog().waitFor();
    const name = await dialog().getAttribute("aria-label");
    await page.keyboard.press("ArrowRight");
    await pollUntil(
      () => dialog().getAttribute("aria-label"),
      (label) => label !== name,
      "the next machine",
    );
    await page.getByText(/^Speed this shift/).waitFor();
    await page.keyboard.press("Escape");
    await dialog().waitFor({ state: "detached" });
    await page.keyboard.press("Escape");
    await pollUntil(
      () => chip(/MACHINES/).getAttribute("aria-pressed"),
      (pressed) => pressed === "true",
      "the filter cleared",
    );
    await page.keyboard.press("Escape");
    await wall().waitFor({ state: "detached" });
  });

  test("TV mode leaves on Escape, F9 and its button, and the workspace answers its keys again", async () => {
    await openWall();
    const exit = page.getByRole("button", { name: /Leave TV mode/ });
    await page.keyboard.press("Escape");
    await exit.waitFor({ state: "detached" });
    // The workspace's own F9 turns it on again, and F9 leaves once more.
    await page.keyboard.press("F9");
    await exit.waitFor();
    await page.keyboard.press("F9");
    await exit.waitFor({ state: "detached" });
    await openWall();
    await exit.click();
    await exit.waitFor({ state: "detached" });
  });

  test("more machines than a small window holds make pages that turn every 15 s", async () => {
    await page.setViewportSize({ width: 1000, height: 620 });
    await openWall();
    const pager = page.locator(".tv-pager-text");
    const first = await pollUntil(
      () => pager.textContent().catch(() => ""),
      (text) => /^1 \/ [2-9]$/.test(text),
      "the first of several pages",
      FLEET_MS,
    );
    const pages = first.split(" / ")[1];
    const shot = join(await tempDir("zuvo-tv-"), "wall-pages.png");
    await writeFile(shot, await page.screenshot());
    await clocks.moveOn(PAGE_MS);
    await pollUntil(
      () => pager.textContent(),
      (text) => text === `2 / ${pages}`,
      `the second page (${shot})`,
    );
    await page.keyboard.press("Escape");
    await wall().waitFor({ state: "detached" });
  });
});
