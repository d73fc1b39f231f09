// The machine page in Chromium against the simulated factory: a tile of the Live floor opens
// the machine with its name, status and speed, its shift counts come from the lifetime
// counter's history, and a fault the simulator forces reaches the page with the gateway's next
// reading and its history dialog, from the standing fault to its end, the page's and the
// cloud's clocks moved on to the page's next reads of the records (../clocks.mjs).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { clockedContext, FLOOR_LOOK_MS, movedClocks } from "../clocks.mjs";
import { serverWrite } from "../docstore/client.mjs";
import {
  passwordSignIn,
  signedInAppPage,
  signedInSimulatedFactory,
  signInThroughForm,
} from "../harness.mjs";

const GATEWAY = "GWB2K4";
const NODE = "B03";
const NAME = "B-03";
// On the wall clock: what a quiet machine draws within a second of the readings reaching it.
const DRAWN_MS = 30_000;
// The shift's history is read once the fleet has loaded.
const HISTORY_MS = 30_000;
// The running shift's own history comes after the fleet's; the chart waits for it.
const CHART_MS = 90_000;
// A stop shows in the records with the next breakdown read, and those are a minute apart: the
// clocks are moved on that far at most, well inside the forced fault's two minutes.
const BREAKDOWN_MS = 75_000;
const RANGE = /^\d{1,2}:\d\d [AP]M – \d{1,2}:\d\d [AP]M$/;

describe("the machine page", () => {
  let session, page, clocks, linked;

  before(async () => {
    session = await signedInSimulatedFactory({ openContext: clockedContext });
    page = session.page;
    clocks = movedClocks(session.cloud, page);
    // Running, with any spell of unmeasured speed the simulator gave the machine cut to a
    // millisecond (its status would read unavailable and its speed a dash).
    for (const scenario of [{ scenario: "running" }, { scenario: "speed_unknown", duration_ms: 1 }])
      await session.cloud.admin("/_local/sim/scenario", {
        gateway_uid: GATEWAY,
        node_id: NODE,
        ...scenario,
      });
    // With forty machines the cards have moved to their own tab, and Live says so once.
    await page.getByRole("button", { name: "Got it" }).click({ timeout: 30_000 });
  });
  after(async () => {
    await linked?.context().close();
    await session?.close();
  });

  test("a tile of the Live floor opens the machine with its name, status and speed", async () => {
    await page
      .locator(".zuvo-floor-map button", { hasText: new RegExp(`^${NAME}`) })
      .click({ timeout: 10_000 });
    const machinePage = page.locator(".zuvo-machine-page");
    await machinePage.waitFor({ timeout: 5_000 });
    assert.equal(await machinePage.getAttribute("data-screen"), `${GATEWAY}_${NODE}`);
    await page.getByTestId("machine-name").filter({ hasText: NAME }).waitFor({ timeout: 5_000 });
    await page
      .getByTestId("machine-rpm")
      .filter({ hasText: /^\d+\.\d$/ })
      .waitFor({ timeout: DRAWN_MS });
    await page
      .getByTestId("machine-status")
      .filter({ hasText: "Power On" })
      .waitFor({ timeout: DRAWN_MS });
    assert.equal(await page.locator("#zuvo-machine-picker-slot").count(), 1);
    // The window is the running shift of the demo factory's timetable.
    const label = await page.getByTestId("machine-window").textContent();
    assert.match(label ?? "", /^.+ \(\d{1,2}:\d\d [AP]M–\d{1,2}:\d\d [AP]M\)$/);
  });

  test("the speed chart draws the running shift from its minute history", async () => {
    await page.waitForFunction(
      () =>
        (document.querySelector(".zuvo-chart-plot .zuvo-chart-line")?.getAttribute("d") ?? "")
          .length > 20,
      null,
      { timeout: CHART_MS },
    );
    const range = await page.getByTestId("chart-range").textContent();
    assert.match(range ?? "", RANGE);
    assert.equal(await page.getByTestId("chart-zoom").textContent(), "1x");
    await page.getByText("Point at the chart to read any moment").waitFor({ timeout: 5_000 });
  });

  test("a drag across the plot zooms into it, and a double-click shows the whole shift", async () => {
    const plot = page.getByTestId("chart-plot");
    const whole = await page.getByTestId("chart-range").textContent();
    await plot.scrollIntoViewIfNeeded();
    const box = await plot.boundingBox();
    const y = box.y + box.height / 2;
    await page.mouse.move(box.x + box.width * 0.3, y);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width * 0.45, y, { steps: 4 });
    await page.getByTestId("chart-selection").waitFor({ timeout: 5_000 });
    await page.mouse.move(box.x + box.width * 0.6, y, { steps: 4 });
    await page.mouse.up();
    const zoom = page.getByTestId("chart-zoom");
    await page.waitForFunction(
      () =>
        /^(\d+|\d+\.\d)x$/.test(
          document.querySelector('[data-testid="chart-zoom"]')?.textContent ?? "",
        ) && document.querySelector('[data-testid="chart-zoom"]')?.textContent !== "1x",
      null,
      { timeout: 5_000 },
    );
    assert.ok(Number.parseFloat(await zoom.textContent()) > 1);
    const narrowed = await page.getByTestId("chart-range").textContent();
    assert.match(narrowed ?? "", RANGE);
    assert.notEqual(narrowed, whole);
    // the readout follows the pointer
    await page.mouse.move(box.x + box.width * 0.5, y);
    await page.getByTestId("chart-readout").getByText("SPEED").waitFor({ timeout: 5_000 });
    await plot.dblclick({ position: { x: box.width * 0.5, y: box.height / 2 } });
    await page.getByTestId("chart-zoom").filter({ hasText: /^1x$/ }).waitFor({ timeout: 5_000 });
  });

  test("the Stopped switch is kept across a reload", async () => {
    const stopped = page.locator('.zuvo-chart-toggle[data-overlay="stops"]');
    assert.equal(await stopped.getAttribute("aria-pressed"), "false");
    await stopped.click();
    assert.equal(await stopped.getAttribute("aria-pressed"), "true");
    await page.goto(`${session.app.origin}/?node=${NODE}`);
    const signIn = page.locator('input[type="email"]');
    const chart = page.locator('.zuvo-chart-toggle[data-overlay="stops"]');
    await signIn.or(chart).first().waitFor({ timeout: 30_000 });
    if (await signIn.isVisible()) await signInThroughForm(page, session.cloud.account);
    await chart.waitFor({ timeout: 30_000 });
    assert.equal(await chart.getAttribute("aria-pressed"), "true");
    assert.equal(await chart.getAttribute("title"), "Hide the minutes it was not running");
  });

  test("picking yesterday and its last shift shows that shift", async () => {
    await page.getByTitle("Pick the day this chart covers").click();
    const dialog = page.getByRole("dialog");
    await dialog.getByText("Pick a day", { exact: true }).waitFor({ timeout: 5_000 });
    await dialog.locator('[role="gridcell"][aria-selected="true"]').press("ArrowLeft");
    await dialog.getByRole("button", { name: "Next: pick the shift" }).click();
    await dialog.getByText("Pick the shift", { exact: true }).waitFor({ timeout: HISTORY_MS });
    await dialog.getByRole("button", { name: "Show this shift" }).click();
    const label = page.getByTestId("machine-window");
    await label
      .filter({ hasText: / · \d{1,2} [A-Z][a-z]{2,3} \d{4}$/ })
      .waitFor({ timeout: 10_000 });
    await page.getByTitle("Back to the shift running now").waitFor({ timeout: 5_000 });
    await page.waitForFunction(
      () =>
        (document.querySelector(".zuvo-chart-plot .zuvo-chart-line")?.getAttribute("d") ?? "")
          .length > 20,
      null,
      { timeout: CHART_MS },
    );
    // a finished shift has no live mark
    assert.equal(await page.locator(".zuvo-chart-now").count(), 0);
    await page.getByTitle("Back to the shift running now").click();
    await label.filter({ hasText: /\)$/ }).waitFor({ timeout: 10_000 });
  });

  test("a day without a finished shift shows the toast, and the window stays", async () => {
    const owner = await passwordSignIn(session.cloud);
    const call = async (name, body) => {
      const res = await fetch(`${session.cloud.origin}/functions/${name}`, {
        method: "POST",
        headers: { "Content-Type": "application/json", Authorization: `Bearer ${owner.idToken}` },
        body: JSON.stringify(body),
      });
      const json = await res.json();
      assert.equal(res.status, 200, JSON.stringify(json));
      return json;
    };
    const doc = async (path) =>
      (
        await fetch(
          `${session.cloud.origin}/v1/projects/zuvo-local/databases/(default)/documents/${path}`,
          { headers: { Authorization: `Bearer ${owner.idToken}` } },
        )
      ).json();
    const factoryId = (await doc(`users/${owner.localId}`)).fields.factory_id.stringValue;
    const { config } = await call("shiftConfig", { action: "get" });
    const zone =
      config?.timezone ?? (await doc(`factory_configs/${factoryId}`)).fields.timezone.stringValue;
    const label = page.getByTestId("machine-window");
    const planned = await label.textContent();
    // One shift from midnight to midnight: today's has not ended at any hour, and the one
    // that ended this midnight belongs to yesterday.
    await call("shiftConfig", {
      action: "save",
      timezone: zone,
      shift_count: 1,
      shifts: [{ label: "A Shift", start_time: "00:00", end_time: "00:00" }],
      no_shift_periods: [],
    });
    try {
      // the page follows the new plan first
      await label.filter({ hasText: "12:00 AM\u201312:00 AM" }).waitFor({ timeout: HISTORY_MS });
      const live = await label.textContent();
      await page.getByTitle("Pick the day this chart covers").click();
      const dialog = page.getByRole("dialog");
      await dialog.getByText("Pick a day", { exact: true }).waitFor({ timeout: 5_000 });
      // the day offered first is today in the factory's zone
      await dialog.getByRole("button", { name: "Next: pick the shift" }).click();
      // the day as the factory writes it: "5 Feb 2026"
      const today = new Intl.DateTimeFormat("en-IN", {
        timeZone: zone,
        day: "numeric",
        month: "short",
        year: "numeric",
      }).format(new Date());
      const toast = page.getByRole("status").filter({ hasText: "Nothing finished yet" });
      await toast.waitFor({ timeout: HISTORY_MS });
      assert.equal(
        await toast.locator(".zuvo-toast-body").textContent(),
        `No shift has finished on ${today}, so there is nothing to show.`,
      );
      await dialog.waitFor({ state: "detached", timeout: 5_000 });
      assert.equal(await label.textContent(), live);
      // The notice leaves by itself after five seconds, which the checks above can outlast on
      // a loaded machine: it is waited out, not clicked away.
      await toast.waitFor({ state: "detached", timeout: 15_000 });
    } finally {
      if (config) await call("shiftConfig", { action: "save", ...config });
      else
        await serverWrite(session.cloud, [
          { op: "delete", path: `factory_configs/${factoryId}/shift_config/current` },
        ]);
    }
    await label.filter({ hasText: planned }).waitFor({ timeout: HISTORY_MS });
  });

  test("the running shift is counted from the lifetime counter, and the total is shown", async () => {
    const counters = page.getByLabel("Shift counters");
    // The simulator restarts a panel now and then, so the production day may hold a restart of
    // B-03 that the card then names.
    await counters
      .locator('[data-counter="total"]')
      .filter({
        hasText: /(all time, since installed|counter now — the panel restarted)\s*[\d,]+$/,
      })
      .waitFor({ timeout: DRAWN_MS });
    // The running shift's card gets its figure once the shift's minute rows are read.
    const cards = counters.locator('[data-counter]:not([data-counter="total"])');
    await page.waitForFunction(
      () =>
        [...document.querySelectorAll('[aria-label="Shift counters"] [data-counter]')].some(
          (card) =>
            card.getAttribute("data-counter") !== "total" &&
            /^[\d,]+$/.test(card.querySelector(".zuvo-md-counter-value")?.textContent ?? ""),
        ),
      null,
      { timeout: HISTORY_MS },
    );
    assert.ok((await cards.count()) >= 1);
    // The peak speed of the window is known once the machine runs.
    await page.locator(".zuvo-md-max", { hasText: /^MAX \d+\.\d$/ }).waitFor({ timeout: DRAWN_MS });
  });

  test("a fault forced by the simulator shows on the page with the gateway's next reading", async () => {
    await clocks.forced({
      gateway_uid: GATEWAY,
      node_id: NODE,
      scenario: "fault",
      fault: "needle",
      duration_ms: 120_000,
    });
    await page
      .getByTestId("machine-status")
      .filter({ hasText: "Fault" })
      .waitFor({ timeout: DRAWN_MS });
    await page.getByTestId("machine-rpm").filter({ hasText: /^0$/ }).waitFor({ timeout: 5_000 });
    // The rail puts the standing fault first, pulsing "NOW", once the shift's reasons are read.
    await page
      .locator(".zuvo-md-rail .zuvo-md-reason")
      .first()
      .and(page.locator('[data-reason="needle"]'))
      .filter({ hasText: /^Needle DetectorNOW/ })
      .waitFor({ timeout: HISTORY_MS });
    await page.locator('[data-reason="offline"]').waitFor({ timeout: 5_000 });
  });

  test("the standing fault's rail row opens its history, which follows the fault to its end", async () => {
    const row = page.locator('.zuvo-md-rail [data-reason="needle"]');
    await row.click();
    const dialog = page.getByRole("dialog", { name: new RegExp(`^${NAME} / Needle`) });
    await dialog.waitFor({ timeout: 10_000 });
    const status = dialog.locator(".zuvo-hist-tile", { hasText: "CURRENT STATUS" });
    await status.filter({ hasText: /Active$/ }).waitFor({ timeout: 5_000 });
    // The forced fault is the newest record, still open.
    const ongoing = dialog
      .locator(".zuvo-hist-row")
      .first()
      .filter({ has: page.locator(".zuvo-hist-row-times", { hasText: /→ Ongoing$/ }) });
    await clocks.moveOnUntil(async () => (await ongoing.count()) > 0, BREAKDOWN_MS, FLOOR_LOOK_MS);
    await ongoing.waitFor({ timeout: DRAWN_MS });
    const forced = dialog.locator(
      `.zuvo-hist-row[data-row-key="${await ongoing.getAttribute("data-row-key")}"]`,
    );
    assert.equal(await forced.locator(".zuvo-hist-row-title").textContent(), "STILL OPEN");
    await clocks.forced({ gateway_uid: GATEWAY, node_id: NODE, scenario: "running" });
    await status.filter({ hasText: /Clear$/ }).waitFor({ timeout: DRAWN_MS });

    // The previous shift is looked at while the running shift's records catch up.
    const range = dialog.locator(".zuvo-hist-range");
    const current = await range.textContent();
    await dialog.getByRole("tab", { name: "Previous shift" }).click();
    await dialog
      .getByRole("tab", { name: "Previous shift", selected: true })
      .waitFor({ timeout: 15_000 });
    assert.notEqual(await range.textContent(), current);
    await dialog.locator(".zuvo-hist-records").waitFor({ timeout: HISTORY_MS });
    await dialog.getByRole("tab", { name: "Current shift" }).click();
    const resolved = forced.locator(".zuvo-hist-row-title", { hasText: /^RESOLVED$/ });
    await clocks.moveOnUntil(async () => (await resolved.count()) > 0, BREAKDOWN_MS, FLOOR_LOOK_MS);
    await resolved.waitFor({ timeout: DRAWN_MS });
    assert.doesNotMatch(await forced.locator(".zuvo-hist-row-times").textContent(), /Ongoing/);

    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached", timeout: 5_000 });
    await page.waitForFunction(
      () => document.activeElement?.getAttribute("data-reason") === "needle",
      null,
      { timeout: 5_000 },
    );
  });

  test("ROLLS opens the rolls dialog, and Escape gives the focus back to the tile", async () => {
    const tile = page.locator(".zuvo-md-tile", { hasText: "ROLLS" });
    await tile.click();
    const dialog = page.getByRole("dialog", { name: `${NAME} / Rolls` });
    await dialog.waitFor({ timeout: 10_000 });
    await dialog.getByText("AVG TIME PER ROLL").waitFor({ timeout: 5_000 });
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached", timeout: 5_000 });
    assert.equal(await tile.evaluate((el) => el === document.activeElement), true);
  });

  test("with more machines than Live shows as cards, the back button goes to Machines", async () => {
    await page.getByTitle("Back to Machines").click();
    await page.locator(".zuvo-machine-card").first().waitFor({ timeout: 5_000 });
  });

  test("?node= in the address opens that machine's page", async () => {
    linked = await signedInAppPage(
      session.browser,
      session.cloud,
      session.app,
      session.cloud.account,
      `/?node=${NODE}`,
    );
    await linked
      .locator(`.zuvo-machine-page[data-screen="${GATEWAY}_${NODE}"]`)
      .waitFor({ timeout: 30_000 });
    await linked.getByTestId("machine-name").filter({ hasText: NAME }).waitFor({ timeout: 10_000 });
  });

  test("a restart of a panel without records of its own turns ROLLS into a dash with the hint", async () => {
    await session.cloud.admin("/_local/sim/scenario", {
      gateway_uid: GATEWAY,
      node_id: NODE,
      scenario: "restart",
    });
    // B-03 keeps no panel records of its own, so its rolls come from the counter it just lost.
    await linked
      .locator(".zuvo-md-tile", { hasText: "ROLLS" })
      .and(linked.getByTitle("The panel restarted this shift, so its rolls cannot be counted"))
      .filter({ hasText: /^ROLLS—$/ })
      .waitFor({ timeout: DRAWN_MS });
    await linked
      .locator('[data-counter="total"]', { hasText: "counter now — the panel restarted" })
      .waitFor({ timeout: 5_000 });
  });
});
