// Waits of minutes on the floor's clock taken in seconds, with the page's and the local cloud's
// clocks moved on together (../clocks.mjs). A machine held stopped with a worker and no reason
// raises the rail's Alerts badge once the factory's stop limit has passed, and a gateway
// silenced at the start reads unreachable in Settings once five minutes have passed its last
// upload.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { clockedContext, movedClocks } from "../clocks.mjs";
import { callFunction, clockAfter, force, passwordToken, writeDocuments } from "../fleet/cloud.mjs";
import {
  launchBrowser,
  serveStatic,
  signedInAppPage,
  startLocalCloud,
  webDist,
} from "../harness.mjs";

const STOP_LIMIT_MINUTES = 5;
const MINUTE_MS = 60_000;
// What the page draws after a step's readings have reached it takes a moment on a loaded machine.
const DRAWN_MS = 30_000;
const NOTIFY_KEY = "zuvo.app.desktopNotify.v1";
const ZONE = "Asia/Kolkata";
const SILENT_GATEWAY = "GWB2K4";
// The connection reads unreachable once 300 s have passed the silent gateway's last upload.
const REACHABILITY_BOUND_MS = 8 * MINUTE_MS;

describe("the floor with its clocks moved on", () => {
  let cloud, app, browser, page, clocks;
  const badgeCount = async () => {
    const badge = page.locator('[data-rail-row="alerts"] .zuvo-rail-badge');
    return (await badge.count()) === 0 ? 0 : Number(await badge.textContent());
  };
  const stopRow = () =>
    page.getByTestId("alert-row").filter({ hasText: /A-03 — stopped \S+, no reason given/ });

  before(async () => {
    cloud = await startLocalCloud({ simulate: true });
    await force(cloud, {
      gateway_uid: SILENT_GATEWAY,
      scenario: "gateway_silent",
    });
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
    // A shift change while the clocks move on would hand the machine to the next shift's plan
    // (often nobody). One shift that began half an hour ago and runs round the clock keeps the
    // worker the scenario signs on.
    const start = clockAfter(Date.now(), ZONE, -30);
    await callFunction(cloud, await passwordToken(cloud, cloud.account), "shiftConfig", {
      action: "save",
      timezone: ZONE,
      shift_count: 1,
      shifts: [{ start_time: start, end_time: start }],
      no_shift_periods: [],
    });
    await force(cloud, {
      gateway_uid: "GWA1N7",
      node_id: "A03",
      scenario: "idle",
      duration_ms: 0,
    });
    const context = await clockedContext(browser, cloud);
    await context.addInitScript(
      ([key, value]) => {
        if (location.protocol.startsWith("http") && localStorage.getItem(key) === null)
          localStorage.setItem(key, value);
      },
      [NOTIFY_KEY, JSON.stringify({ inbox: { "stopped-too-long": true } })],
    );
    page = await signedInAppPage(browser, cloud, app, cloud.account, "/", context);
    await page.locator(".zuvo-floor-map button", { hasText: /^A-03/ }).waitFor({ timeout: 30_000 });
    clocks = movedClocks(cloud, page);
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
    const movedMs = await clocks.moveOnUntil(
      async () => (await stopRow().count()) > 0,
      5.5 * MINUTE_MS,
    );
    await stopRow().waitFor({ timeout: DRAWN_MS });
    // The stop began before the first step, so a minute under the limit it would be early.
    assert.ok(movedMs > (STOP_LIMIT_MINUTES - 1) * MINUTE_MS, `raised after ${movedMs / 1000} s`);

    // The badge counts the list's active rows. Each step brings half a minute of the floor's own
    // faults, which come and go between two reads of it, so no exact figure is asserted: it shows
    // while the row is active, and putting the row away takes it off the active list.
    assert.ok((await badgeCount()) >= 1);
    await stopRow().getByRole("button", { name: "Put away" }).dispatchEvent("click");
    await stopRow().waitFor({ state: "detached", timeout: DRAWN_MS });
  });

  test("a gateway silent past five minutes reads unreachable in Settings, the others reachable", async () => {
    await page.locator('[data-rail-row="settings"]').dispatchEvent("click");
    const connection = page.locator("#zuvo-stg-connection");
    const summary = connection.locator(".zuvo-stg-summary");
    // The summary's icon is a ligature, so its text leads the sentence.
    const sentence = async () => (await summary.textContent()).replace(/^\S+\s+/, "");
    await summary.waitFor();
    await clocks.moveOnUntil(
      async () => (await sentence()) === "3 of 4 reachable",
      REACHABILITY_BOUND_MS,
    );
    assert.equal(await sentence(), "3 of 4 reachable");
    const silentLine = connection.locator(".zuvo-stg-gateway", { hasText: SILENT_GATEWAY });
    assert.match(await silentLine.textContent(), /Not reachable/);
  });
});
