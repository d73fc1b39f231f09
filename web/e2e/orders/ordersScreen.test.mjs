// The Orders screen in Chromium against the local cloud and its simulator (a minute a second): a
// new order made through the wizard starts counting at a doff; a machine of the demo's order is
// moved onto it; pause, start again, the order sheet and finishing it.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import {
  launchBrowser,
  repoRoot,
  serveStatic,
  signedInAppPage,
  startLocalCloud,
  webDist,
} from "../harness.mjs";

const FACTORY = "demo-factory";
const NAME = "Sky blue interlock";

describe("the Orders screen", () => {
  let cloud, app, browser, page, token;
  const detail = () => page.locator(".zuvo-order-detail");
  const wizard = () => page.locator(".zuvo-order-wizard");
  const chip = () => detail().locator(".zuvo-order-chip");
  // A chip that never reads what is awaited says what it read instead.
  const chipReads = async (text, timeout) => {
    try {
      await chip().getByText(text).waitFor({ timeout });
    } catch (e) {
      const shown = await chip().allInnerTexts();
      throw new Error(`the chip read ${JSON.stringify(shown)}, not "${text}"`, { cause: e });
    }
  };
  // The simulated floor raises toasts of its own that can push one out before it is looked at:
  // every toast title shown is kept in the page.
  const watchToasts = () =>
    page.evaluate(() => {
      window.__toastTitles = new Set();
      new MutationObserver(() => {
        for (const el of document.querySelectorAll(".zuvo-toast"))
          window.__toastTitles.add(
            `${el.querySelector(".zuvo-toast-title")?.textContent}|${el.querySelector(".zuvo-toast-body")?.textContent}`,
          );
      }).observe(document.body, { childList: true, subtree: true });
    });
  // A toast never seen says which were, and what an open dialog read.
  const sawToast = async (pattern) => {
    try {
      await page.waitForFunction(
        (source) => [...window.__toastTitles].some((t) => new RegExp(source).test(t)),
        pattern.source,
        { timeout: 15_000 },
      );
    } catch (e) {
      const seen = await page.evaluate(() => [...window.__toastTitles]);
      const open = await page
        .getByRole("dialog")
        .allInnerTexts()
        .catch(() => []);
      throw new Error(
        `no toast matched ${pattern}; seen: ${JSON.stringify(seen)}; open dialogs: ${JSON.stringify(open)}`,
        { cause: e },
      );
    }
  };
  const ordersCRUD = async (body) => {
    const res = await fetch(`${cloud.origin}/functions/ordersCRUD`, {
      method: "POST",
      headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
      body: JSON.stringify({ factory_id: FACTORY, ...body }),
    });
    return { status: res.status, body: await res.json() };
  };
  // At a minute a second the floor raises a toast or two a second, and the queue keeps two: a
  // confirmation pushed just before a look with two events is never drawn. Every machine stands
  // idle, and no toast is on screen, before a confirmation is looked for.
  const quietFloor = async () => {
    const spec = JSON.parse(
      await readFile(join(repoRoot, "localcloud", "demo", "factory.json"), "utf8"),
    );
    for (const g of spec.gateways)
      for (const m of g.machines)
        await cloud.admin("/_local/sim/scenario", {
          gateway_uid: g.id,
          node_id: m.node_id,
          scenario: "idle",
          duration_ms: 24 * 3_600_000,
        });
    await page.locator(".zuvo-toast").first().waitFor({ state: "detached", timeout: 30_000 });
  };
  const pick = async (machine) => {
    await wizard().getByLabel("Search machines").fill(machine);
    await wizard().locator(".zuvo-order-pick-main", { hasText: machine }).click();
  };

  before(async () => {
    [cloud, app, browser] = await Promise.all([
      startLocalCloud({ simulate: true, args: ["--time-scale", "60"] }),
      serveStatic(webDist),
      launchBrowser(),
    ]);
    page = await signedInAppPage(browser, cloud, app);
    page.on("pageerror", (e) => process.stderr.write(`[page] ${e.message}\n`));
    await page.getByRole("button", { name: "Got it" }).click({ timeout: 30_000 });
    const res = await fetch(
      `${cloud.origin}/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=local`,
      {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ ...cloud.account, returnSecureToken: true }),
      },
    );
    token = (await res.json()).idToken;
    await page.locator(".zuvo-rail-row", { hasText: "Orders" }).click();
    await page.locator("[data-tour=orders-hero]").waitFor({ timeout: 15_000 });
    await watchToasts();
  });
  after(async () => {
    await browser?.close();
    await app?.close();
    await cloud?.stop();
  });

  test("the demo's orders are listed, and a card opens its order", async () => {
    const card = page.locator(".zuvo-order-card", { hasText: "Navy single jersey" });
    await card.waitFor({ timeout: 15_000 });
    assert.equal(await page.locator(".zuvo-split").getAttribute("data-detail"), "none");
    await card.click();
    await detail().getByRole("heading", { name: "Navy single jersey" }).waitFor();
    await detail().getByText("Counting", { exact: false }).first().waitFor({ timeout: 15_000 });
    await detail().getByTitle("Close this order").click();
  });

  test("a new order through three steps waits for the next roll, then counts after a doff", async () => {
    // Both machines stand idle, so neither finishes a roll before the one doff the test asks for.
    for (const node_id of ["C01", "C02"])
      await cloud.admin("/_local/sim/scenario", {
        gateway_uid: "GWC3R9",
        node_id,
        scenario: "idle",
        duration_ms: 24 * 3_600_000,
      });
    await page.getByRole("button", { name: "New order" }).click();
    await wizard().getByLabel("Order name").fill(NAME);
    await wizard().getByLabel("Order weight").fill("500");
    await wizard().getByText("that is 500.0 kg").waitFor();
    await wizard().getByRole("button", { name: "Next" }).click();
    await wizard().getByLabel("Sample roll weight").fill("0.0245");
    await wizard().getByLabel("Sample roll revolutions").fill("1200");
    await wizard()
      .getByText(/That works out at 0\.020 g per revolution/)
      .waitFor();
    await wizard().getByLabel("Sample roll weight").fill("24.5");
    await wizard()
      .getByText(/a full roll ≈ 24\.5 kg · about 21 rolls/)
      .waitFor();
    await wizard().getByRole("button", { name: "Next" }).click();
    await pick("C-01");
    await pick("C-02");
    await wizard().getByText("2 machines chosen").waitFor();
    await wizard().getByRole("button", { name: "Make this order" }).click();
    await wizard().waitFor({ state: "detached", timeout: 15_000 });

    await detail().getByRole("heading", { name: NAME }).waitFor({ timeout: 15_000 });
    await chipReads("Waiting for the next roll", 30_000);

    await cloud.admin("/_local/sim/scenario", {
      gateway_uid: "GWC3R9",
      node_id: "C01",
      scenario: "doff",
      duration_ms: 0,
    });
    await chipReads("Counting", 60_000);
    const made = detail().locator(".zuvo-order-headline");
    await page.waitForFunction(
      () =>
        !/^0\.0 kg/.test(
          document.querySelector(".zuvo-order-detail .zuvo-order-headline")?.textContent ??
            "0.0 kg",
        ),
      null,
      { timeout: 60_000 },
    );
    assert.match(await made.innerText(), /kg of 500\.0 kg/);
  });

  test("a machine of the demo's order conflicts, and is moved onto this one", async () => {
    await detail().getByRole("button", { name: "Add machines" }).click();
    await pick("A-01");
    await wizard().getByText("on Navy single jersey").waitFor();
    await wizard().getByRole("button", { name: "Put them on this order" }).click();
    await wizard().getByText("ALREADY ON ANOTHER ORDER").waitFor({ timeout: 15_000 });
    await wizard().getByText("A-01 is already counting for Navy single jersey").waitFor();
    assert.equal(
      await wizard().getByRole("button", { name: "Put them on this order" }).isDisabled(),
      true,
    );
    await wizard().getByRole("button", { name: "Move them to this order" }).click();
    await wizard().waitFor({ state: "detached", timeout: 15_000 });
    await detail().locator('.zuvo-order-machine[data-node="A01"]').waitFor({ timeout: 15_000 });
  });

  test("pause and start again tell what happened", async () => {
    await quietFloor();
    await detail().getByRole("button", { name: "Pause" }).click();
    await sawToast(/^Order paused\|.* is paused\. Nothing counts towards it/);
    await chipReads("Paused", 15_000);

    // While it is paused, one of its machines goes to the demo's counting order.
    const factory = await ordersCRUD({
      action: "create",
      name: "Spare",
      target: { value: 10, unit: "kg" },
      sample: { weight_value: 24.5, unit: "kg", revolutions: 1200 },
      fields: [],
      due_date: null,
      notes: "",
    });
    assert.equal(factory.status, 200, JSON.stringify(factory.body));
    const taken = await ordersCRUD({
      action: "assignMachines",
      order_id: factory.body.order_id,
      machines: [
        { gateway_uid: "GWC3R9", slave_uid: "C02", mode: "now", planned_rpm: null, sample: null },
      ],
      move: true,
    });
    assert.equal(taken.status, 200, JSON.stringify(taken.body));

    await detail().getByRole("button", { name: "Start again" }).click();
    await sawToast(
      /^Order started again\|Started again with 2 machines\. C-02 stayed off — it is on "Spare" now\.$/,
    );
    await chip()
      .getByText(/Counting|Waiting for the next roll/)
      .waitFor({ timeout: 15_000 });
  });

  test("the sheet opens the report window with the order summary", async () => {
    await detail().getByRole("button", { name: "Download this order's sheet" }).click();
    const report = page.locator(".report-workspace");
    await report.getByText("Order Summary").first().waitFor({ timeout: 60_000 });
    await report.getByRole("button", { name: "Close report", exact: true }).click();
    const ask = page.getByRole("alertdialog", { name: "Close without saving?" });
    if (await ask.isVisible().catch(() => false))
      await ask.getByRole("button", { name: "Discard preview" }).click();
    await report.waitFor({ state: "detached" });
  });

  test("marking it finished with 502.4 puts it under Completed", async () => {
    await quietFloor();
    await detail().getByRole("button", { name: "Mark finished" }).click();
    const prompt = page.getByRole("dialog", { name: "Mark this order finished" });
    await prompt.locator("input").fill("502,4");
    await prompt.getByRole("button", { name: "Mark finished" }).click();
    await prompt.getByText(/That is not a weight I can read/).waitFor();
    await prompt.locator("input").fill("502.4");
    await prompt.getByRole("button", { name: "Mark finished" }).click();
    await sawToast(/^Order finished\|Sky blue interlock is finished and is now under Completed/);
    assert.equal(await page.locator(".zuvo-split").getAttribute("data-detail"), "none");

    await page.getByRole("tab", { name: "Completed" }).click();
    const card = page.locator(".zuvo-order-card", { hasText: NAME });
    await card.waitFor({ timeout: 15_000 });
    assert.match(await card.innerText(), /502\.4 kg of 500\.0 kg/);
  });
});
