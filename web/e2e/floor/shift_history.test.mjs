// The shift's minute history on the live floor in Chromium: the local cloud's simulator has
// history behind it, so once signed in the Live hero counts this shift's rolls and every card
// carries its shift run time and efficiency.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { serverWrite } from "../docstore/client.mjs";
import { pollUntil } from "../fleet/cloud.mjs";
import { passwordSignIn, signedInAppPage, signedInSimulatedFactory } from "../harness.mjs";
import { cardRowsDrawnInView, FLEET, wholeFleet } from "./cardGrid.mjs";

// The history is read once the fleet has loaded; a floor of 40 machines fills in within seconds,
// a gateway at a time.
const HISTORY_MS = 30_000;

/**
 * Every card's machine key, name and EFF. meter title: the grid draws only the rows near the
 * view, so the page is scrolled through from top to bottom, each view read once its rows are
 * drawn.
 */
async function cardMeterTitles(page) {
  const cards = new Map();
  const scroller = page.locator(".zuvo-workspace-scroll");
  await scroller.evaluate((el) => el.scrollTo(0, 0));
  for (;;) {
    await page.waitForFunction(cardRowsDrawnInView, null, { timeout: HISTORY_MS });
    const drawn = await page.locator(".zuvo-machine-card").evaluateAll((shown) =>
      shown.map((card) => [
        card.dataset.dragKey,
        {
          key: card.dataset.dragKey,
          name: card.querySelector(".zuvo-card-name")?.textContent ?? "",
          title: card.querySelector(".zuvo-card-meter")?.getAttribute("title") ?? "",
        },
      ]),
    );
    for (const [key, card] of drawn) cards.set(key, card);
    const atEnd = await scroller.evaluate((el) => {
      const end = el.scrollTop + el.clientHeight >= el.scrollHeight - 1;
      el.scrollBy(0, el.clientHeight / 2);
      return end;
    });
    if (atEnd) return [...cards.values()];
  }
}

/** Steps a time drum down, key after key, until its chosen row reads `text`. */
async function pickRow(drum, text) {
  for (let step = 0; step < 60; step += 1) {
    if ((await drum.locator('[aria-selected="true"]').textContent()) === text) return;
    await drum.press("ArrowDown");
  }
  assert.fail(`the drum never chose ${text}`);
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
    await wholeFleet(page, HISTORY_MS);
    const machines = await page
      .locator(".zuvo-floor-map .zuvo-floor-tile-name")
      .evaluateAll((names) => names.map((name) => name.firstChild?.textContent ?? ""));
    // A fresh profile is told once that the cards of a large floor moved to the Machines screen.
    await page.getByRole("button", { name: "Open Machines" }).click();
    await wholeFleet(page, HISTORY_MS);
    const meters = page.locator(".zuvo-machine-card .zuvo-card-meter", { hasText: "EFF." });
    await meters.filter({ hasText: /\d+%/ }).first().waitFor({ timeout: HISTORY_MS });
    // The clocks come with each gateway's shift history, read one gateway after another.
    const clocked = (cards) =>
      cards.filter(({ title }) => /^Run \d\d:\d\d \/ \d\d:\d\d/.test(title));
    const cards = await pollUntil(
      () => cardMeterTitles(page),
      (read) => read.length < FLEET || clocked(read).length >= 30,
      "most cards carrying their shift clock",
      HISTORY_MS,
    );
    const carded = new Set(cards.map(({ name }) => name));
    assert.equal(
      cards.length,
      FLEET,
      `a card per machine of the demo factory; none for ${machines.filter((m) => !carded.has(m))}`,
    );
  });

  test("the Live screen shows the shift digest with a pace line about today's weekday", async () => {
    // A shift that began three whole hours ago, so the pace card has whole hours to compare
    // with the same hours of the simulator's past weeks.
    const { idToken } = await passwordSignIn(session.cloud);
    const shiftConfig = async (body) => {
      const res = await fetch(`${session.cloud.origin}/functions/shiftConfig`, {
        method: "POST",
        headers: { "Content-Type": "application/json", Authorization: `Bearer ${idToken}` },
        body: JSON.stringify(body),
      });
      assert.equal(res.status, 200);
      return res.json();
    };
    const zone = (await shiftConfig({ action: "get" })).config?.timezone ?? "Asia/Kolkata";
    const startMs = Math.floor(Date.now() / 3_600_000) * 3_600_000 - 3 * 3_600_000;
    const inZone = (options) => new Intl.DateTimeFormat("en-US", { timeZone: zone, ...options });
    const hour = (ms) => Number(inZone({ hour: "numeric", hourCycle: "h23" }).format(ms)) % 24;
    const at = (h) => `${String(h % 24).padStart(2, "0")}:00`;
    const startHour = hour(startMs);
    await shiftConfig({
      action: "save",
      timezone: zone,
      shift_count: 2,
      shifts: [
        { start_time: at(startHour), end_time: at(startHour + 12) },
        { start_time: at(startHour + 12), end_time: at(startHour) },
      ],
      no_shift_periods: [],
    });
    const weekday = inZone({ weekday: "long" }).format(startMs);
    const band = page.getByTestId("shift-digest");
    await page.locator('[data-rail-row="live"]').click();
    for (const caption of [
      "LOST TIME",
      "PACE AGAINST NORMAL",
      "HOW MUCH IS MEASURED",
      "THIS SHIFT",
    ])
      await band.getByText(caption, { exact: true }).waitFor({ timeout: HISTORY_MS });
    await band
      .getByTestId("digest-floor-line")
      .filter({ hasText: new RegExp(`^(ahead of|below) the last \\d+ ${weekday}s?, `) })
      .waitFor({ timeout: HISTORY_MS * 2 })
      .catch(async (error) => {
        const line = await band.getByTestId("digest-floor-line").textContent();
        throw new Error(`${error.message}\nThe pace line read: ${line}`);
      });
  });

  test("the owner saves the shift plan from Settings and the Live hero follows it", async () => {
    await page.locator('[data-rail-row="settings"]').click();
    await page.getByRole("button", { name: "Edit shift plan" }).click();
    const dialog = page.getByRole("dialog", { name: "Shift plan" });
    await dialog.getByRole("radio", { name: "2 shifts a day" }).check();
    if ((await dialog.getByRole("combobox").inputValue()) === "")
      await dialog.getByRole("combobox").selectOption("Asia/Kolkata");
    // Two shifts keep the times of the first two: each is set to 8:00 on the drums.
    for (const [field, pm] of [
      ["A Shift starts", false],
      ["A Shift ends", true],
      ["B Shift starts", true],
      ["B Shift ends", false],
    ]) {
      const button = dialog.getByRole("button", { name: new RegExp(`^${field}:`) });
      const wanted = `${field}: 8:00 ${pm ? "PM" : "AM"}`;
      await button.click();
      // each drum holds its chosen row in the middle window as it opens; a drum the browser
      // snapped elsewhere picks that row once its scroll settles
      const off = await dialog.getByRole("listbox").evaluateAll((drums) =>
        drums
          .map((drum) => {
            const row = drum.querySelector('[aria-selected="true"]');
            const middle = row.offsetTop - drum.scrollTop + row.offsetHeight / 2;
            return [drum.getAttribute("aria-label"), middle - drum.clientHeight / 2];
          })
          .filter(([, offset]) => Math.abs(offset) > 1),
      );
      assert.deepEqual(off, [], `${field}: drums off their chosen row`);
      await pickRow(dialog.getByRole("listbox", { name: "Hour" }), "8");
      await pickRow(dialog.getByRole("listbox", { name: "Minute" }), "00");
      const half = dialog.getByRole("listbox", { name: "Morning or afternoon" });
      await pickRow(half, pm ? "PM" : "AM");
      await half.press("Enter");
      assert.equal(await button.getAttribute("aria-label"), wanted);
    }
    await dialog
      .getByText(/^The day is fully covered\./)
      .waitFor({ timeout: 5000 })
      .catch(async (error) => {
        throw new Error(`${error.message}\nThe dialog read: ${await dialog.textContent()}`);
      });
    await dialog.getByRole("button", { name: "Save shift plan" }).click();
    await page.getByText("Shift plan saved", { exact: true }).waitFor();
    await dialog.waitFor({ state: "detached" });
    await page.locator('[data-rail-row="live"]').click();
    await page
      .locator(".zuvo-shift-hero", { hasText: /8:00 AM.8:00 PM|8:00 PM.8:00 AM/ })
      .waitFor({ timeout: HISTORY_MS });
  });

  test("a manager of the factory reads the saved plan, with nothing to change but Close", async () => {
    const manager = { email: "manager@zuvo.test", password: "manager-pw-1" };
    const { uid } = await session.cloud.admin("/_local/auth/create-user", {
      ...manager,
      display_name: "Floor Manager",
      verified: true,
    });
    const owner = await passwordSignIn(session.cloud);
    const ownerDoc = await (
      await fetch(
        `${session.cloud.origin}/v1/projects/zuvo-local/databases/(default)/documents/users/${owner.localId}`,
        { headers: { Authorization: `Bearer ${owner.idToken}` } },
      )
    ).json();
    const text = (field) => ownerDoc.fields[field].stringValue;
    await serverWrite(session.cloud, [
      {
        op: "set",
        path: `users/${uid}`,
        data: {
          uid,
          email: manager.email,
          display_name: "Floor Manager",
          role: "manager",
          factory_id: text("factory_id"),
          factory_name: text("factory_name"),
          gateway_ids: ownerDoc.fields.gateway_ids.arrayValue.values.map((v) => v.stringValue),
          onboarding_complete: true,
        },
      },
    ]);
    const managerPage = await signedInAppPage(session.browser, session.cloud, session.app, manager);
    try {
      // a fresh profile is told first that the cards moved to the Machines screen
      await managerPage.getByRole("button", { name: "Got it" }).click({ timeout: HISTORY_MS });
      await managerPage.locator('[data-rail-row="settings"]').click();
      await managerPage.getByRole("button", { name: "Edit shift plan" }).click();
      const dialog = managerPage.getByRole("dialog", { name: "Shift plan" });
      await dialog
        .getByText("Only the factory owner can change the shift plan. You can read it here;", {
          exact: false,
        })
        .waitFor({ timeout: HISTORY_MS });
      // the plan the owner saved in the row before
      await dialog
        .getByRole("button", { name: "A Shift starts: 8:00 AM" })
        .waitFor({ timeout: HISTORY_MS });
      const enabled = await dialog
        .getByRole("button")
        .evaluateAll((buttons) =>
          buttons
            .filter((b) => !b.disabled)
            .map((b) => b.getAttribute("aria-label") ?? b.textContent.trim()),
        );
      assert.deepEqual(enabled, ["Close", "Close"]);
      for (const control of [
        dialog.getByRole("combobox"),
        dialog.getByRole("radio", { name: "2 shifts a day" }),
      ])
        assert.equal(await control.isDisabled(), true);
      await dialog.getByRole("button", { name: "Close" }).last().click();
      await dialog.waitFor({ state: "detached" });
    } finally {
      await managerPage.context().close();
    }
  });

  test("a plan with a gap sent straight to the function is refused", async () => {
    const { idToken } = await passwordSignIn(session.cloud);
    const res = await fetch(`${session.cloud.origin}/functions/shiftConfig`, {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: `Bearer ${idToken}` },
      body: JSON.stringify({
        action: "save",
        timezone: "Asia/Kolkata",
        shift_count: 2,
        shifts: [
          { start_time: "08:00", end_time: "20:00" },
          { start_time: "20:30", end_time: "08:00" },
        ],
        no_shift_periods: [],
      }),
    });
    assert.equal(res.status, 400);
    assert.equal(
      (await res.json()).error,
      "Your shifts do not cover the full 24 hours — 8:00 PM to 8:30 PM belongs to no shift. Stretch a shift, or add a No-Shift block for hours the factory does not run.",
    );
  });
});
