// The shift's minute history on the live floor in Chromium: the local cloud's simulator has
// history behind it, so once signed in the Live hero counts this shift's rolls and every card
// carries its shift run time and efficiency.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { signedInSimulatedFactory } from "../harness.mjs";

// The history is read once the fleet has loaded; a floor of 40 machines fills in within seconds.
const HISTORY_MS = 30_000;

/**
 * The EFF. meter's title of every card by its machine key: the grid draws only the rows near
 * the view, so the page is scrolled through from top to bottom.
 */
async function cardMeterTitles(page) {
  const titles = new Map();
  const scroller = page.locator(".zuvo-workspace-scroll");
  await scroller.evaluate((el) => el.scrollTo(0, 0));
  for (;;) {
    const drawn = await page
      .locator(".zuvo-machine-card")
      .evaluateAll((cards) =>
        cards.map((card) => [
          card.dataset.dragKey,
          card.querySelector(".zuvo-card-meter")?.getAttribute("title") ?? "",
        ]),
      );
    for (const [key, title] of drawn) titles.set(key, title);
    const atEnd = await scroller.evaluate((el) => {
      const end = el.scrollTop + el.clientHeight >= el.scrollHeight - 1;
      el.scrollBy(0, el.clientHeight / 2);
      return end;
    });
    if (atEnd) return titles;
    await page.evaluate(
      () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))),
    );
  }
}

describe("shift history on the live floor", () => {
  let session, page;

  before(async () => {
    session = await signedInSimulatedFactory();
    page = session.page;
  });
  after(() => session?.close());

  test("the Live hero counts the rolls of this shift", async () => {
    const rolls = page
      .locator(".zuvo-shift-hero .zuvo-hero-stats > div", { hasText: "ROLLS THIS SHIFT" })
      .locator(".zuvo-hero-figure");
    await rolls.filter({ hasText: /^\d+$/ }).waitFor({ timeout: HISTORY_MS });
    // The best and weakest machines are ranked by their shift clocks.
    await page
      .locator(".zuvo-hero-ranks .zuvo-chip", { hasText: /^\S*\s*BEST .+ \d+%$/ })
      .waitFor({ timeout: HISTORY_MS });
  });

  test("the machine cards show their shift run time and efficiency", async () => {
    // A fresh profile is told once that the cards of a large floor moved to the Machines screen.
    await page.getByRole("button", { name: "Open Machines" }).click();
    const meters = page.locator(".zuvo-machine-card .zuvo-card-meter", { hasText: "EFF." });
    await meters.filter({ hasText: /\d+%/ }).first().waitFor({ timeout: HISTORY_MS });
    const titles = [...(await cardMeterTitles(page)).values()];
    assert.equal(titles.length, 40, "a card per machine of the demo factory");
    const figured = titles.filter((title) => /^Run \d\d:\d\d \/ \d\d:\d\d/.test(title));
    assert.ok(figured.length >= 30, `most cards carry their shift clock: ${titles.join(" | ")}`);
  });
});
