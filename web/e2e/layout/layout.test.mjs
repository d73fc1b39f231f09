// Every screen of the rail and the machine page at a phone's width and at the desktop's, in
// Chromium against the simulated factory: nothing may reach past the window's right edge
// unless it scrolls sideways inside a strip of its own; and in the dark theme no control shows
// the browser's white face and the chart's Export menu reads.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { signedInSimulatedFactory } from "../harness.mjs";
import { railKeys } from "../rail.mjs";
import { settle } from "../settle.mjs";
import { colourReport } from "./colours.mjs";
import { sidewaysFaults } from "./widths.mjs";

const WIDE = { width: 1480, height: 960 };
const PHONE = { width: 390, height: 844 };

/** The faults at each width, one entry per width that has any; the screen is reached at the wide one. */
async function faultsAtBothWidths(page, what) {
  const found = [];
  for (const size of [WIDE, PHONE]) {
    await page.setViewportSize(size);
    await settle(page);
    const faults = await page.evaluate(sidewaysFaults);
    if (faults.length > 0) found.push(`${what} at ${size.width} px:\n  ${faults.join("\n  ")}`);
  }
  await page.setViewportSize(WIDE);
  return found;
}

let session, page;

before(async () => {
  session = await signedInSimulatedFactory();
  page = session.page;
  await page.setViewportSize(WIDE);
  await page.locator(".zuvo-floor-map, .zuvo-machine-card").first().waitFor({ timeout: 60_000 });
  // A fresh factory of more than 3 machines is told once where the machine cards went.
  await page.getByRole("button", { name: "Got it" }).click({ timeout: 30_000 });
});
after(async () => {
  await session?.close();
});

describe("nothing wider than the window", () => {
  test("each screen of the rail", async () => {
    const keys = await railKeys(page);
    const failures = [];
    for (const key of keys) {
      await page.locator(`[data-rail-row="${key}"]`).click();
      failures.push(...(await faultsAtBothWidths(page, key)));
    }
    assert.deepEqual(failures, [], failures.join("\n"));
  });

  test("the machine page", async () => {
    await page.locator('[data-rail-row="live"]').click();
    await page.locator(".zuvo-floor-map button").first().click({ timeout: 30_000 });
    await page.locator(".zuvo-machine-page").waitFor({ timeout: 10_000 });
    const failures = await faultsAtBothWidths(page, "the machine page");
    assert.deepEqual(failures, [], failures.join("\n"));
  });

  test("an order picked on a phone shows over the list, with a way back", async () => {
    await page.locator('[data-rail-row="orders"]').click();
    await page.setViewportSize(PHONE);
    const first = page.locator(".zuvo-split-list [data-order]").first();
    await first.click({ timeout: 30_000 });
    const detail = page.locator(".zuvo-split-detail");
    await detail.waitFor({ timeout: 10_000 });
    const box = await detail.boundingBox();
    // The page's own margins aside, the opened order has the width of the window.
    assert.ok(box && box.width >= PHONE.width * 0.75, `the detail is ${box?.width} px wide`);
    assert.equal(await page.locator(".zuvo-split-list").isVisible(), false);
    await page.getByRole("button", { name: "Back to the orders" }).click();
    await page.locator(".zuvo-split-list").waitFor({ timeout: 10_000 });
    await page.setViewportSize(WIDE);
  });
});

describe("controls in the dark theme", () => {
  before(async () => {
    await page.setViewportSize(WIDE);
    await page.emulateMedia({ colorScheme: "dark" });
  });
  after(async () => {
    await page.emulateMedia({ colorScheme: "light" });
  });

  test("no screen's button or field shows a white face", async () => {
    const failures = [];
    for (const key of ["alerts", "orders", "workers", "maintenance"]) {
      await page.locator(`[data-rail-row="${key}"]`).click();
      await settle(page);
      // An opened order draws its own buttons and fields as well.
      if (key === "orders") {
        await page.locator(".zuvo-split-list [data-order]").first().click({ timeout: 30_000 });
        await page.locator(".zuvo-order-detail").waitFor({ timeout: 10_000 });
      }
      const { bright } = await page.evaluate(colourReport, { controls: ".zuvo-workspace-scroll" });
      if (bright.length > 0) failures.push(`${key}:\n  ${bright.join("\n  ")}`);
    }
    assert.deepEqual(failures, [], failures.join("\n"));
  });
});

test("the chart's Export menu titles read against the menu in both themes", async () => {
  await page.setViewportSize(WIDE);
  await page.locator('[data-rail-row="live"]').click();
  await page.locator(".zuvo-floor-map button").first().click({ timeout: 30_000 });
  await page.locator(".zuvo-machine-page").waitFor({ timeout: 10_000 });
  const failures = [];
  for (const colorScheme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme });
    await page.locator(".zuvo-chart-export > button").click({ timeout: 30_000 });
    await page.locator(".zuvo-chart-menu").waitFor({ timeout: 10_000 });
    await settle(page);
    const { ratios } = await page.evaluate(colourReport, {
      texts: ".zuvo-chart-menu button > span:first-child",
    });
    if (ratios.length === 0) failures.push(`${colorScheme}: the menu has no titles`);
    for (const { text, ratio } of ratios) {
      if (ratio < 4.5) failures.push(`${colorScheme}: "${text}" reads at ${ratio.toFixed(2)}:1`);
    }
    await page.locator(".zuvo-chart-export > button").click();
    await page.locator(".zuvo-chart-menu").waitFor({ state: "detached", timeout: 10_000 });
  }
  await page.emulateMedia({ colorScheme: "light" });
  assert.deepEqual(failures, [], failures.join("\n"));
});
