// Signing in through the real form of the built front end, in Chromium, against a fresh
// local cloud: the demo owner reaches the workspace, a wrong password is refused with the
// system's sentence, the sign-in belongs to its tab, and signing out returns to the form.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  launchBrowser,
  serveStatic,
  signedInAppPage,
  startLocalCloud,
  webDist,
} from "../harness.mjs";

const WRONG_PASSWORD_TEXT =
  "The email or password entered is incorrect. Please verify your credentials and try again.";
const SETTLE_MS = 20000;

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
});
