// Floor alerts in Chromium against the simulated factory: a fault forced on a machine shows its
// toast within one look and is logged, a reload shows it no more while the log keeps it, a
// DSP-C wiring fault sounds the chime once, and a machine running without a measured speed gets
// its speed-sensor incident and the sensor icon on its tile. The Faults & Alerts screen lists the
// forced fault and keeps its put-away across a reload, and its rows open the machine at their
// time; Settings › Notifications changes what the list keeps, on this computer and, for the
// account's sources, in every browser of the user.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { clockedContext, FLOOR_LOOK_MS, liveFeedsInPage, movedClocks } from "../clocks.mjs";
import { callFunction, passwordToken } from "../fleet/cloud.mjs";
import {
  launchBrowser,
  localCloudContext,
  serveStatic,
  signedInAppPage,
  signInThroughForm,
  startLocalCloud,
  webDist,
} from "../harness.mjs";
import { FLEET_EVENT_LOG_PREFIX, recordToastsAndChime, storedFleetEvents } from "./floorWatch.mjs";

const GATEWAY = "GWA1N7";
const FACTORY = "demo-factory";
// On the wall clock: what a quiet machine shows within a feed cycle and a look of the floor.
const SHOWN_MS = 60_000;
const NEEDLE_TOAST = "A-02 | Needle Detector — machine stopped";
// The cloud opens an incident after a minute of the factory's clock running without a measured
// speed; the clocks are moved on until it has, well inside a forced run (a full roll would stop it).
const INCIDENT_OPENS_MS = 60_000;
const INCIDENT_BOUND_MS = 3 * 60_000;

describe("floor alerts", () => {
  let cloud, app, browser, page, clocks;
  const toasts = () => page.evaluate(() => globalThis.__zuvoToasts);
  const chimePlays = () => page.evaluate(() => globalThis.__zuvoChimePlays);
  const floorShown = () =>
    page.waitForFunction(
      () => document.querySelectorAll(".zuvo-floor-map button").length === 40,
      null,
      { timeout: SHOWN_MS },
    );
  const openScreen = (label) => page.locator(".zuvo-rail-row", { hasText: label }).click();
  const inboxSwitch = (p, label) => p.getByRole("switch", { name: `${label}, Inbox` });
  const setInbox = async (label, on) => {
    await openScreen("Settings");
    const toggle = inboxSwitch(page, label);
    if ((await toggle.getAttribute("aria-checked")) !== String(on)) await toggle.click();
    await page.waitForFunction(
      ([name, wanted]) =>
        document
          .querySelector(`[role=switch][aria-label="${name}"]`)
          ?.getAttribute("aria-checked") === wanted,
      [`${label}, Inbox`, String(on)],
    );
  };
  const needleRow = () =>
    page
      .getByTestId("alert-row")
      .filter({ hasText: "Needle Detector — machine stopped" })
      .filter({ has: page.locator(".zuvo-al-title", { hasText: /^A-02$/ }) });
  /**
   * Proves a look of the floor after now: the floor's clock moves on by one, and another reading
   * of `gateway` reaches the page after the look's own, by when what that look did is shown.
   */
  const aLookLater = async (gateway) => {
    await clocks.moveOn(FLOOR_LOOK_MS);
    const { [gateway]: looked } = await clocks.cloudFeedTimes();
    await clocks.pageReached({ [gateway]: looked + 1 }, `a reading of ${gateway} after the look`);
  };
  const needleEvents = async () =>
    (await page.evaluate(storedFleetEvents, FLEET_EVENT_LOG_PREFIX)).filter(
      (e) => e.gatewayUid === GATEWAY && e.nodeId === "A02" && e.faultKey === "needle",
    );

  before(async () => {
    cloud = await startLocalCloud({ simulate: true });
    app = await serveStatic(webDist);
    browser = await launchBrowser();
    const context = await clockedContext(browser, cloud);
    await context.addInitScript(recordToastsAndChime);
    page = await signedInAppPage(browser, cloud, app, cloud.account, "/", context);
    await floorShown();
    // The names of the demo factory's settings, which the toasts carry.
    await page.locator(".zuvo-floor-map button", { hasText: /^A-02/ }).waitFor();
    clocks = movedClocks(cloud, page);
  });
  after(async () => {
    await browser?.close();
    await app?.close();
    await cloud?.stop();
  });

  test("a forced fault shows its toast within one look and is logged once", async () => {
    await cloud.admin("/_local/sim/scenario", {
      gateway_uid: GATEWAY,
      node_id: "A02",
      scenario: "fault",
      fault: "needle",
    });
    const forcedAt = await page.evaluate(() => Date.now());
    await page.waitForFunction((wanted) => globalThis.__zuvoToasts.includes(wanted), NEEDLE_TOAST, {
      timeout: SHOWN_MS,
    });
    // On the page's clock, within one look of the gateway's first reading after the force.
    const shownAt = await page.evaluate((t) => globalThis.__zuvoToastTimes[t], NEEDLE_TOAST);
    const reached = (await page.evaluate(liveFeedsInPage))[GATEWAY].map((feed) => feed.at);
    const firstAfter = reached.find((at) => at > forcedAt);
    assert.ok(
      shownAt - firstAfter <= FLOOR_LOOK_MS,
      `forced at ${forcedAt}, shown at ${shownAt}, readings reached the page at ${reached.join()}`,
    );
    const logged = await needleEvents();
    assert.equal(logged.length, 1, JSON.stringify(logged));
    assert.equal(logged[0].body, "Needle Detector — machine stopped");
  });

  test("a DSP-C wiring fault sounds the chime once", async () => {
    const before = await chimePlays();
    await cloud.admin("/_local/sim/scenario", {
      gateway_uid: "GWB2K4",
      node_id: "B06",
      scenario: "dspc_wiring",
    });
    await page
      .waitForFunction((count) => globalThis.__zuvoChimePlays > count, before, {
        timeout: SHOWN_MS,
      })
      .catch(async (error) => {
        const tile = page.locator(".zuvo-floor-map button", { hasText: /^B-06/ });
        throw new Error(`${error.message}\nB-06 read: ${await tile.textContent()}`);
      });
    // The next look finds the same fault and stays quiet.
    await aLookLater("GWB2K4");
    assert.equal(await chimePlays(), before + 1);
  });

  test("after a reload the fault is not shown again, and the log still holds it", async () => {
    await page.reload();
    await floorShown();
    // The first look after a reload only seeds; the one after it would show the fault.
    await aLookLater(GATEWAY);
    const shown = await toasts();
    assert.ok(!shown.includes(NEEDLE_TOAST), JSON.stringify(shown));
    assert.equal((await needleEvents()).length, 1);
  });

  test("a machine running without a measured speed shows the speed-sensor icon on its tile", async () => {
    // A-05 runs while its speed goes unmeasured; the cloud's incident is read when the
    // workspace starts, so the page is reloaded once the cloud has opened it.
    for (const scenario of ["running", "speed_unknown"])
      await cloud.admin("/_local/sim/scenario", {
        gateway_uid: GATEWAY,
        node_id: "A05",
        scenario,
        ...(scenario === "speed_unknown" ? { duration_ms: 15 * 60_000 } : {}),
      });
    const token = await passwordToken(cloud, cloud.account);
    const opened = async () =>
      (
        await callFunction(cloud, token, "sensorIncidentActions", {
          factory_id: FACTORY,
          action: "list_active",
          limit: 100,
        })
      ).incidents.find((incident) => incident.machine_key === `${GATEWAY}_A05`);
    const movedMs = await clocks.moveOnUntil(opened, INCIDENT_BOUND_MS);
    const incident = await opened();
    assert.ok(incident, `the cloud opened A-05's incident (clocks moved ${movedMs} ms)`);
    assert.ok(
      incident.detected_at_ms - incident.first_affected_at_ms >= INCIDENT_OPENS_MS,
      `not before a minute: ${JSON.stringify(incident)}`,
    );
    await page.reload();
    await floorShown();
    await page
      .locator(".zuvo-floor-map button", { hasText: /^A-05/ })
      .locator(".zuvo-floor-tile-sensor")
      .waitFor({ timeout: SHOWN_MS });
  });

  test("the forced fault is a FAULT row on the Alerts screen, and put away it stays archived after a reload", async () => {
    await setInbox("Every fault", true);
    await openScreen("Alerts");
    const row = needleRow();
    await row.waitFor({ timeout: SHOWN_MS });
    assert.equal(await row.locator(".zuvo-al-kind").textContent(), "FAULT");
    assert.equal(
      await row.locator(".zuvo-al-todo").textContent(),
      "What to do: Clear the Needle Detector on the machine and reset it on the panel.",
    );
    await row.getByRole("button", { name: "Put away" }).click();
    await row.waitFor({ state: "detached" });
    await page.getByRole("button", { name: /Archived/ }).click();
    await row.locator(".zuvo-al-state", { hasText: "ARCHIVED" }).waitFor();
    await page.reload();
    await floorShown();
    await openScreen("Alerts");
    await needleRow()
      .locator(".zuvo-al-state", { hasText: "ARCHIVED" })
      .waitFor({ timeout: SHOWN_MS });
  });

  test("Open machine shows the machine at the alert's time, and an alert of this shift brings it back", async () => {
    // A fault of A-02 a day ago, as the fleet-event log keeps it.
    const dayAgoMs = Date.now() - 24 * 3_600_000;
    await page.evaluate(
      ([prefix, event]) => {
        const key = Object.keys(localStorage).find((k) => k.startsWith(prefix));
        const log = JSON.parse(localStorage.getItem(key) ?? "[]");
        localStorage.setItem(key, JSON.stringify([...log, event]));
      },
      [
        FLEET_EVENT_LOG_PREFIX,
        {
          id: `fleet-${dayAgoMs}-1`,
          kind: "fault",
          event: "fault",
          title: "A-02",
          body: "Yarn Break — machine stopped",
          gatewayUid: GATEWAY,
          nodeId: "A02",
          faultKey: "yarn",
          atMs: dayAgoMs,
        },
      ],
    );
    await page.reload();
    await floorShown();
    const openFrom = async (scope, body) => {
      await openScreen("Alerts");
      await page.getByRole("button", { name: scope }).click();
      await page
        .getByTestId("alert-row")
        .filter({ hasText: body })
        .getByRole("button", { name: "Open machine" })
        .click();
    };
    const windowLabel = page.getByTestId("machine-window");
    const liveShift = page.getByTitle("Back to the shift running now");

    await openFrom(/^All/, "Yarn Break — machine stopped");
    await windowLabel.filter({ hasText: / · \d{4}-\d\d-\d\d$/ }).waitFor({ timeout: 10_000 });
    await liveShift.waitFor();
    const earlier = await windowLabel.textContent();

    // The put-away needle fault came this shift: the same machine goes back to its running shift.
    await openFrom(/Archived/, "Needle Detector — machine stopped");
    await liveShift.waitFor({ state: "detached" });
    const running = await windowLabel.textContent();
    // The day button writes the factory date ("5 Feb 2026"; en-IN may spell September "Sept").
    const [, date, month, year] = /(\d{1,2}) ([A-Z][a-z]{2})[a-z]* (\d{4})/.exec(
      await page.getByTitle("Pick the day this chart covers").textContent(),
    );
    const day = Date.parse(`${date} ${month} ${year} 00:00:00 UTC`);
    const dayBefore = new Date(day - 86_400_000).toISOString();
    assert.equal(earlier, `${running} · ${dayBefore.slice(0, 10)}`);
  });

  test("rolls switched off for the list read Off on Rolls & shifts after a reload", async () => {
    await setInbox("Rolls", false);
    await page.reload();
    await floorShown();
    await openScreen("Alerts");
    await page
      .getByRole("tab", { name: /Rolls & shifts/ })
      .locator(".zuvo-al-count", { hasText: /^Off$/ })
      .waitFor();
  });

  test("an account's notification source switched here is switched in the user's other browser", async () => {
    await setInbox("Discovery", false);
    const other = await localCloudContext(browser, cloud.origin);
    try {
      const second = await other.newPage();
      await second.goto(app.origin + "/");
      await signInThroughForm(second, cloud.account);
      // Live tells this browser once that the cards moved to the Machines screen.
      await second.getByRole("button", { name: "Got it" }).click({ timeout: 30_000 });
      await second.locator(".zuvo-dialog-backdrop").waitFor({ state: "detached" });
      await second.locator(".zuvo-rail-row", { hasText: "Settings" }).click();
      await second.waitForFunction(
        () =>
          document
            .querySelector('[role=switch][aria-label="Discovery, Inbox"]')
            ?.getAttribute("aria-checked") === "false",
        null,
        { timeout: SHOWN_MS },
      );
      assert.equal(await inboxSwitch(second, "Maintenance").getAttribute("aria-checked"), "true");
    } finally {
      await other.close();
    }
  });
});
