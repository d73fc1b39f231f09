// Machine Health, Insights & OEE and the Shift Board in Chromium against the local cloud's
// simulated floor, each reached from the rail: the ranked machines under the fleet's health,
// the shift's OEE with its parts and its stop reasons, and the shift plan with its counters, crews and feed.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  launchBrowser,
  serveStatic,
  signedInAppPage,
  startLocalCloud,
  webDist,
} from "../harness.mjs";

// The factory's clock moves on this far between looks while a figure waits for history.
const SIM_STEP_MS = 120_000;
const LOOKS = 15;

describe("Machine Health, Insights & OEE and the Shift Board", () => {
  let cloud, app, browser, page;

  const openFromRail = async (label, testId) => {
    await page.locator(".zuvo-rail-row", { hasText: label }).click();
    await page.getByTestId(testId).waitFor({ timeout: 20_000 });
  };
  /** Looks for `seen` while the simulated factory runs on, a couple of minutes at a time. */
  const untilSeen = async (seen, what) => {
    for (let look = 0; look < LOOKS; look += 1) {
      if (await seen()) return;
      await cloud.admin("/_local/sim/advance", { ms: SIM_STEP_MS });
    }
    assert.fail(`${what} did not appear in half an hour of the factory's time`);
  };
  const within = (locator, timeout = 5_000) =>
    locator
      .first()
      .waitFor({ timeout })
      .then(() => true)
      .catch(() => false);

  before(async () => {
    [cloud, app, browser] = await Promise.all([
      startLocalCloud({ simulate: true }),
      serveStatic(webDist),
      launchBrowser(),
    ]);
    page = await signedInAppPage(browser, cloud, app);
    page.on("pageerror", (e) => process.stderr.write(`[page] ${e.message}\n`));
    await page.getByRole("button", { name: "Got it" }).click({ timeout: 30_000 });
  });
  after(async () => {
    await browser?.close();
    await app?.close();
    await cloud?.stop();
  });

  test("Machine Health ranks the simulated machines under a fleet figure, and a row opens its machine", async () => {
    await openFromRail("Machine Health", "machine-health");
    const figure = page.getByTestId("fleet-health").filter({ hasText: /^\d+$/ });
    await untilSeen(() => within(figure), "a fleet health figure");
    const rows = page.locator(".zuvo-health-row");
    await rows.first().waitFor({ timeout: 15_000 });
    assert.ok((await rows.count()) > 0);
    const name = await rows.first().locator("strong").first().innerText();
    await rows.first().click();
    await page.getByTestId("machine-name").filter({ hasText: name }).waitFor({ timeout: 15_000 });
  });

  test("Insights & OEE shows the shift's OEE with its parts and a Pareto of its stops", async () => {
    await openFromRail("Insights & OEE", "insights");
    const part = (label) =>
      page
        .locator(".zuvo-insight-arc", { hasText: label })
        .locator(".zuvo-board-value")
        .filter({ hasText: /^\d+%$/ });
    await part("AVAILABILITY").waitFor({ timeout: 30_000 });
    // The demo's desired speeds cover the running shift, so its speed part has a figure.
    await part("PERFORMANCE").waitFor({ timeout: 30_000 });
    const oee = page.getByTestId("factory-oee").filter({ hasText: /^\d+%$/ });
    await untilSeen(() => within(oee), "the factory's OEE");
    await page.getByText("Stop-reason Pareto · this shift").waitFor({ timeout: 10_000 });
    // The stop counts are read on occasions, never on a timer: a reload is one.
    const reason = page.locator(".zuvo-insight-pareto[data-reason]");
    await untilSeen(async () => {
      if (await within(reason, 10_000)) return true;
      await page.reload();
      await openFromRail("Insights & OEE", "insights");
      return false;
    }, "a stop reason");
    assert.match(await reason.first().innerText(), /\d+%/);
  });

  test("the Shift Board shows the bands, the running shift's counter, the crews and a feed that stays on hand-overs", async () => {
    await openFromRail("Shift Board", "shift-board");
    const bands = page.locator(".zuvo-shift-band");
    await bands.first().waitFor({ timeout: 15_000 });
    const running = page
      .locator("[data-running] .zuvo-board-value")
      .filter({ hasText: /^[\d,]+$/ });
    await untilSeen(() => within(running), "the running shift's counter");
    const signedIn = page
      .locator(".zuvo-shift-assign")
      .filter({ hasNotText: "No worker signed in" });
    await untilSeen(() => within(signedIn), "a signed-in worker");

    const feed = page.locator(".zuvo-shift-feed-title");
    await feed.filter({ hasText: /^Worker sessions/ }).waitFor({ timeout: 15_000 });
    await feed.click();
    await feed.filter({ hasText: /^Handovers/ }).waitFor({ timeout: 10_000 });
    await page.reload();
    const board = page.getByTestId("shift-board");
    if (!(await within(board, 20_000))) await openFromRail("Shift Board", "shift-board");
    await feed.filter({ hasText: /^Handovers/ }).waitFor({ timeout: 15_000 });
  });
});
