// Signing in through the real form of the built front end, in Chromium, against a fresh
// local cloud: the demo owner reaches the workspace, a wrong password is refused with the
// system's sentence, the sign-in belongs to its tab, signing out returns to the form, and an
// idle tab locks until the account's password, checked by the cloud, opens it again.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  launchBrowser,
  localCloudContext,
  serveStatic,
  signedInAppPage,
  signInThroughForm,
  startLocalCloud,
  webDist,
} from "../harness.mjs";

const WRONG_PASSWORD_TEXT =
  "The email or password entered is incorrect. Please verify your credentials and try again.";
const SETTLE_MS = 20000;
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
});
