// A machine held stopped with a worker and no reason raises the rail's Alerts badge once the
// factory's stop limit has passed on the page's clock. The page's clock is moved on in steps;
// the simulated factory runs far ahead of the wall clock, so its readings (capped at the page's
// now) stay fresh across every step instead of looking minutes old.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  launchBrowser,
  localCloudContext,
  serveStatic,
  signInThroughForm,
  startLocalCloud,
  webDist,
} from "../harness.mjs";
import { callFunction, clockAfter, passwordToken, writeDocuments } from "../fleet/cloud.mjs";

const TIME_SCALE = 60;
const STOP_LIMIT_MINUTES = 5;
const MINUTE_MS = 60_000;
// Well under the 3 minutes after which a silent machine counts as offline and is forgotten.
const CLOCK_STEP_MS = 30_000;
// Enough wall time for the cloud to send a reading stamped after the step.
const FEED_SETTLE_MS = 400;
const NOTIFY_KEY = "zuvo.app.desktopNotify.v1";
const ZONE = "Asia/Kolkata";

describe("stopped too long", () => {
  let cloud, app, browser, page;
  const badgeCount = async () => {
    const badge = page.locator('[data-rail-row="alerts"] .zuvo-rail-badge');
    return (await badge.count()) === 0 ? 0 : Number(await badge.textContent());
  };
  const stopRow = () =>
    page.getByTestId("alert-row").filter({ hasText: /A-03 — stopped \S+, no reason given/ });

  before(async () => {
    cloud = await startLocalCloud({ simulate: true, args: ["--time-scale", String(TIME_SCALE)] });
    app = await serveStatic(webDist);
    browser = await launchBrowser();
    await writeDocuments(cloud, [
      {
        op: "merge",
        path: "factory_configs/demo-factory",
        data: {
          alert_thresholds: {
            stopped_minutes: STOP_LIMIT_MINUTES,
            fault_minutes: 15,
            speed_change_pct: 10,
          },
        },
      },
    ]);
    // The factory runs hours ahead while the page's clock moves minutes, so a shift change in
    // its time would hand the machine to the next shift's plan (often nobody). One long shift
    // that began half an hour ago and runs round the clock keeps the worker the scenario signs on.
    const start = clockAfter(Date.now(), ZONE, -30);
    await callFunction(cloud, await passwordToken(cloud, cloud.account), "shiftConfig", {
      action: "save",
      timezone: ZONE,
      shift_count: 1,
      shifts: [{ start_time: start, end_time: start }],
      no_shift_periods: [],
    });
    await cloud.admin("/_local/sim/scenario", {
      gateway_uid: "GWA1N7",
      node_id: "A03",
      scenario: "idle",
      duration_ms: 0,
    });
    const context = await localCloudContext(browser, cloud.origin);
    await context.addInitScript(
      ([key, value]) => {
        if (location.protocol.startsWith("http") && localStorage.getItem(key) === null)
          localStorage.setItem(key, value);
      },
      [NOTIFY_KEY, JSON.stringify({ inbox: { "stopped-too-long": true } })],
    );
    await context.clock.install();
    page = await context.newPage();
    await page.goto(app.origin + "/");
    await signInThroughForm(page, cloud.account);
    await page.locator(".zuvo-floor-map button", { hasText: /^A-03/ }).waitFor({ timeout: 30_000 });
  });
  after(async () => {
    await browser?.close();
    await app?.close();
    await cloud?.stop();
  });

  test("a machine stopped with a worker and no reason raises the Alerts badge within 5½ minutes", async () => {
    // The faked clock never settles the rail's animations, so the rows are clicked directly.
    await page.locator('[data-rail-row="alerts"]').dispatchEvent("click");
    await page.getByTestId("alerts-page").waitFor();
    let movedMs = 0;
    while (movedMs < 5.5 * MINUTE_MS && (await stopRow().count()) === 0) {
      await page.clock.fastForward(CLOCK_STEP_MS);
      movedMs += CLOCK_STEP_MS;
      await page.waitForTimeout(FEED_SETTLE_MS);
    }
    await stopRow().waitFor({ timeout: 5_000 });
    // The stop began before the first step, so a minute under the limit it would be early.
    assert.ok(movedMs > (STOP_LIMIT_MINUTES - 1) * MINUTE_MS, `raised after ${movedMs / 1000} s`);

    // The badge counts the list's active rows. At 60x the floor's own faults come and go between
    // two reads of it, so no exact figure is asserted: it shows while the row is active, and
    // putting the row away takes it off the active list.
    assert.ok((await badgeCount()) >= 1);
    await stopRow().getByRole("button", { name: "Put away" }).dispatchEvent("click");
    await stopRow().waitFor({ state: "detached", timeout: 5_000 });
  });
});
