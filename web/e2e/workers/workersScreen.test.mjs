// The Workers screen in Chromium against the local cloud and its simulated floor: who is on
// shift where, a sign-out forced on the simulator, adding workers one by one and in bulk, and a
// worker's five weeks and one day of them read from the machines' own history.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  launchBrowser,
  serveStatic,
  signedInAppPage,
  startLocalCloud,
  webDist,
} from "../harness.mjs";

const NEW_ID = "777";
const NEW_NAME = "Nisha Test";

describe("the Workers screen", () => {
  let cloud, app, browser, page;
  const card = (name) => page.locator(".zuvo-worker-card", { hasText: name });
  const dialog = (kind) => page.locator(`[role=dialog][data-modal-kind=${kind}]`);
  const onShift = () => page.locator(".zuvo-worker-card", { hasText: "ON SHIFT" });
  // The simulated crews sign in by the shift plan, a few at a time after a shift begins: just
  // after a shift change nobody may be on shift yet, and the factory's clock is moved on until
  // somebody is.
  const someoneOnShift = async () => {
    for (let step = 0; step < 15; step += 1) {
      const seen = await onShift()
        .first()
        .waitFor({ timeout: 5_000 })
        .then(() => true)
        .catch(() => false);
      if (seen) return onShift().first();
      await cloud.admin("/_local/sim/advance", { ms: 120_000 });
    }
    assert.fail("nobody came on shift in half an hour of the factory's time");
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
    await page.locator(".zuvo-rail-row", { hasText: "Workers" }).click();
    await page.locator("[data-tour=workers-summary]").waitFor({ timeout: 15_000 });
  });
  after(async () => {
    await browser?.close();
    await app?.close();
    await cloud?.stop();
  });

  test("the simulated workers on shift are listed with their machines", async () => {
    const worker = await someoneOnShift();
    const chips = worker.locator(".zuvo-worker-chips span");
    await chips.first().waitFor({ timeout: 15_000 });
    assert.ok((await chips.count()) > 0);
    const summary = await page.locator("[data-tour=workers-summary]").innerText();
    assert.match(summary, /ON SHIFT\s*[1-9]/);
  });

  test("a new worker is saved and gets a card", async () => {
    await page.getByRole("button", { name: "Add worker" }).click();
    const form = dialog("form");
    await form.getByLabel("WORKER ID").fill(NEW_ID);
    await form.getByLabel("FULL NAME").fill(NEW_NAME);
    await form.getByRole("button", { name: "Save worker" }).click();
    await form.getByText("Worker saved.").waitFor({ timeout: 15_000 });
    await form.waitFor({ state: "detached", timeout: 5_000 });
    await card(NEW_NAME).waitFor({ timeout: 15_000 });
  });

  test("a bulk row with a taken id shows the conflict as it is typed", async () => {
    await page.getByRole("button", { name: "Bulk", exact: true }).click();
    const form = dialog("form");
    await form.getByText("Bulk add workers").waitFor();
    await form.locator("input").first().fill(NEW_ID);
    await form.getByText(`Worker ID ${NEW_ID} is already in use.`).waitFor({ timeout: 5_000 });
    await form.getByRole("button", { name: "Close" }).click();
    await form.waitFor({ state: "detached" });
  });

  test("a forced sign-in and sign-out move the new worker on and off shift", async () => {
    const signed = (scenario) =>
      cloud.admin("/_local/sim/scenario", {
        gateway_uid: "GWC3R9",
        node_id: "C01",
        scenario,
        worker_id: Number(NEW_ID),
        duration_ms: 0,
      });
    await signed("sign_in");
    await card(NEW_NAME).getByText("ON SHIFT", { exact: true }).waitFor({ timeout: 15_000 });
    await signed("sign_out");
    await card(NEW_NAME).getByText("OFF SHIFT", { exact: true }).waitFor({ timeout: 15_000 });
  });

  test("History opens five weeks with hours, and a day opens its stretches with figures", async () => {
    const worker = await someoneOnShift();
    await worker.getByRole("button", { name: "History" }).click();
    const history = dialog("workerHistory");
    await history.getByText("Last 5 weeks · hours on machine").waitFor({ timeout: 15_000 });
    const days = history.locator(".zuvo-hist-day:not([aria-disabled=true])");
    await days.first().waitFor({ timeout: 15_000 });
    assert.equal(await history.locator(".zuvo-hist-day").count(), 35);
    assert.match(await days.last().locator(".zuvo-hist-day-hours").textContent(), /\d+\.\dh/);
    await history.locator(".zuvo-hist-row").first().waitFor();

    await days.last().click();
    const day = dialog("workerDay");
    await day.getByText("ONE DAY").waitFor({ timeout: 10_000 });
    await day.getByText(/signed in · \d+ machines?/).waitFor();
    const stretch = day.locator(".zuvo-wkd-row").first();
    await stretch.waitFor();
    await stretch.getByText("RUN", { exact: true }).waitFor({ timeout: 30_000 });
    await stretch.getByText("STOP", { exact: true }).waitFor();
    assert.match(await stretch.locator(".zuvo-wkd-pct").innerText(), /^\d+%$/);
  });
});
