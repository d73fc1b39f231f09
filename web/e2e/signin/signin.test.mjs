// Signing in through the real form of the built front end, in Chromium, against a fresh
// local cloud: the demo owner reaches the workspace, a wrong password is refused with the
// system's sentence, the sign-in belongs to its tab, signing out returns to the form, and an
// idle tab locks until the account's password, checked by the cloud, opens it again.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  launchBrowser,
  localCloudContext,
  passwordSignIn,
  serveStatic,
  signedInAppPage,
  signInThroughForm,
  startLocalCloud,
  webDist,
} from "../harness.mjs";

const WRONG_PASSWORD_TEXT =
  "The email or password entered is incorrect. Please verify your credentials and try again.";
const SETTLE_MS = 20000;
const HANDOFF_FAILED_TEXT =
  "We could not open this sign-in link. Reopen it from the phone app, or sign in again.";
const STAFF_LINK_USED_TEXT =
  "This staff link has been used or has run out. Open the factory again from the staff console.";
const WRONG_UNLOCK_TEXT = "That password is not right. Try again, or sign out and back in.";
const NOT_CONNECTED_UNLOCK_TEXT =
  "This computer is not connected, so your password could not be checked. Check the network and try again — your factory is still here, and nothing has been lost. Do not sign out: getting back in needs the internet.";

describe("sign-in in a browser", () => {
  let cloud, app, browser;

  before(async () => {
    [cloud, app, browser] = await Promise.all([
      startLocalCloud(),
      serveStatic(webDist),
      launchBrowser(),
    ]);
  });
  after(async () => {
    await browser?.close();
    await app?.close();
    await cloud?.stop();
  });

  const signInHeading = (page) => page.getByRole("heading", { name: "Sign in" });

  test("the demo owner signs in, stays signed in on reload, and signs out back to the form", async () => {
    const page = await signedInAppPage(browser, cloud, app);
    try {
      const workspace = page.getByTestId("workspace-shell");
      await workspace.waitFor({ timeout: SETTLE_MS });
      assert.equal(await page.locator("html").getAttribute("data-zuvo-runtime"), "browser");
      assert.equal(await page.locator("html").getAttribute("data-zuvo-session"), "direct");
      await page
        .getByTestId("connecting-screen")
        .waitFor({ state: "detached", timeout: SETTLE_MS });

      await page.reload();
      await workspace.waitFor({ timeout: SETTLE_MS });

      // Signing out lives on the Account screen.
      await page.evaluate(() => {
        location.hash = "account";
      });
      await workspace.getByRole("button", { name: "Sign out" }).click();
      await signInHeading(page).waitFor({ timeout: SETTLE_MS });
      assert.equal(await page.locator('input[type="password"]').inputValue(), "");
    } finally {
      await page.context().close();
    }
  });

  test("a wrong password shows the system's sentence and stays on the form", async () => {
    const page = await signedInAppPage(browser, cloud, app, {
      email: cloud.account.email,
      password: `${cloud.account.password}-not`,
    });
    try {
      const alert = page.getByRole("alert").filter({ hasText: WRONG_PASSWORD_TEXT });
      await alert.waitFor({ timeout: SETTLE_MS });
      assert.equal(await page.getByTestId("workspace-shell").count(), 0);
      assert.ok(await signInHeading(page).isVisible());
    } finally {
      await page.context().close();
    }
  });

  test("a second tab of the same browser opens on the form and leaves the first one signed in", async () => {
    const first = await signedInAppPage(browser, cloud, app);
    try {
      await first.getByTestId("workspace-shell").waitFor({ timeout: SETTLE_MS });
      const second = await first.context().newPage();
      await second.goto(app.origin + "/");
      await signInHeading(second).waitFor({ timeout: SETTLE_MS });
      await first.reload();
      await first.getByTestId("workspace-shell").waitFor({ timeout: SETTLE_MS });
    } finally {
      await first.context().close();
    }
  });

  test("a signed-in tab opened on /login moves to /app", async () => {
    const page = await signedInAppPage(browser, cloud, app, cloud.account, "/login?from=mail");
    try {
      await page.getByTestId("workspace-shell").waitFor({ timeout: SETTLE_MS });
      const url = new URL(page.url());
      assert.equal(`${url.pathname}${url.search}`, "/app?from=mail");
    } finally {
      await page.context().close();
    }
  });

  test("an idle tab locks; a wrong password is refused, offline the right one is not checked, online it opens", async () => {
    // The page's clock is driven, so the idle minutes pass without waiting for them.
    const context = await localCloudContext(browser, cloud.origin);
    const page = await context.newPage();
    try {
      await page.clock.install();
      await page.goto(app.origin + "/");
      await signInThroughForm(page, cloud.account);
      await page.getByTestId("workspace-shell").waitFor({ timeout: SETTLE_MS });
      await page
        .getByTestId("connecting-screen")
        .waitFor({ state: "detached", timeout: SETTLE_MS });
      const lock = page.getByTestId("lock-screen");
      const password = lock.getByLabel("PASSWORD", { exact: true });
      const unlock = lock.getByRole("button", { name: "Unlock" });
      const idle = () => page.clock.fastForward("15:20");

      await idle();
      await lock.waitFor({ timeout: SETTLE_MS });
      assert.ok(await lock.getByText("Screen locked").isVisible());
      await password.fill(`${cloud.account.password}-not`);
      await unlock.click();
      await lock.getByRole("alert").filter({ hasText: WRONG_UNLOCK_TEXT }).waitFor();
      assert.equal(await password.inputValue(), "");

      await context.setOffline(true);
      await lock.getByTestId("lock-glance").getByText("This computer is offline").waitFor();
      await password.fill(cloud.account.password);
      await unlock.click();
      await lock.getByRole("alert").filter({ hasText: NOT_CONNECTED_UNLOCK_TEXT }).waitFor();

      await context.setOffline(false);
      await password.fill(cloud.account.password);
      await unlock.click();
      await lock.getByText("Welcome back").waitFor();
      await lock.waitFor({ state: "detached", timeout: SETTLE_MS });
      assert.equal(await page.getByTestId("workspace-shell").getAttribute("inert"), null);
    } finally {
      await context.close();
    }
  });

  test("a phone hand-off link signs its tab in as a phone session, once", async () => {
    const handoff = await cloud.admin("/_local/auth/phone-handoff", {
      email: cloud.account.email,
    });
    const context = await localCloudContext(browser, cloud.origin);
    try {
      const page = await context.newPage();
      await page.goto(`${app.origin}/app?from=phone#${handoff.fragment}`);
      await page.getByTestId("workspace-shell").waitFor({ timeout: SETTLE_MS });
      assert.equal(await page.locator("html").getAttribute("data-zuvo-session"), "mobile");
      const url = new URL(page.url());
      assert.equal(`${url.pathname}${url.search}${url.hash}`, "/app?from=phone");

      const again = await context.newPage();
      await again.goto(`${app.origin}/#${handoff.fragment}`);
      await again.getByRole("alert").filter({ hasText: HANDOFF_FAILED_TEXT }).waitFor({
        timeout: SETTLE_MS,
      });
      assert.equal(new URL(again.url()).hash, "");
      assert.equal(await again.locator("html").getAttribute("data-zuvo-session"), "mobile");
    } finally {
      await context.close();
    }
  });

  test("at 390 × 844 the tab bar and its sheet reach the Account screen", async () => {
    const page = await signedInAppPage(browser, cloud, app);
    try {
      await page.setViewportSize({ width: 390, height: 844 });
      const tabs = page.getByTestId("phone-tabs");
      await tabs.waitFor({ timeout: SETTLE_MS });
      assert.equal(await page.locator(".zuvo-rail-zone").isVisible(), false);
      await tabs.getByRole("button", { name: "More" }).click();
      const sheet = page.getByRole("dialog", { name: "All sections" });
      await sheet.waitFor();
      await sheet.locator(".zuvo-phone-me").click();
      await sheet.waitFor({ state: "detached" });
      await page
        .getByTestId("workspace-shell")
        .getByRole("button", { name: "Sign out" })
        .waitFor({ timeout: SETTLE_MS });
      // Wide again, the rail is back and the bar is gone.
      await page.setViewportSize({ width: 1280, height: 800 });
      assert.equal(await tabs.isVisible(), false);
    } finally {
      await page.context().close();
    }
  });

  // Last: the code it makes retires the demo owner's password.
  test("a staff link opens a visit that makes a code once and ends at /; the link does not open twice", async () => {
    const ticket = await cloud.admin("/_local/staff/visit-ticket", {
      email: cloud.account.email,
    });
    assert.ok(ticket.fragment, JSON.stringify(ticket));
    const context = await localCloudContext(browser, cloud.origin);
    const page = await context.newPage();
    try {
      await page.goto(`${app.origin}/#${ticket.fragment}`);
      const banner = page.getByRole("status", { name: "Zuvo staff visit" });
      await banner.waitFor({ timeout: SETTLE_MS });
      assert.equal(new URL(page.url()).hash, "", "the ticket leaves the address");
      assert.equal(await page.locator("html").getAttribute("data-zuvo-staff-visit"), "true");

      await banner.getByRole("button", { name: "Staff panel" }).click();
      const panel = page.getByRole("dialog", { name: "Staff panel" });
      await panel.getByText("GATEWAY HEALTH").waitFor({ timeout: SETTLE_MS });
      // Each gateway's own document says its firmware and network (the demo has one of each).
      for (const line of [
        /10 panels · gateway firmware 3\.4\.0 · Wi-Fi NKM-Floor-North$/,
        /10 panels · gateway firmware 3\.3\.2 · Cellular · Wi-Fi not set$/,
        /10 panels · gateway firmware 3\.4\.0 · Network not reported$/,
      ])
        await panel.getByText(line).first().waitFor({ timeout: SETTLE_MS });
      await panel.getByRole("button", { name: "Make temporary code" }).click();
      await page.getByRole("dialog", { name: /^Make a temporary code for / }).waitFor();
      await page.getByRole("button", { name: "Make code" }).click();
      const shown = page.getByRole("dialog", { name: /^Give .+ this code$/ });
      await shown.waitFor({ timeout: SETTLE_MS });
      assert.match(await shown.getByRole("img").getAttribute("aria-label"), /^Code: (\S )+\S$/);
      await shown.getByRole("button", { name: "Done — end visit" }).click();
      await page.waitForURL((url) => url.pathname === "/" && url.hash === "", {
        timeout: SETTLE_MS,
      });
      await signInHeading(page).waitFor({ timeout: SETTLE_MS });
      const refused = await passwordSignIn(cloud);
      assert.equal(refused.idToken, undefined, "the owner's old password no longer works");

      const again = await context.newPage();
      await again.goto(`${app.origin}/#${ticket.fragment}`);
      await again.getByRole("alert").filter({ hasText: STAFF_LINK_USED_TEXT }).waitFor({
        timeout: SETTLE_MS,
      });
      assert.equal(new URL(again.url()).hash, "");
    } finally {
      await context.close();
    }
  });
});
