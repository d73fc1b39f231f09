// Passkeys over real WebAuthn in Chromium (the CDP virtual authenticator: ctap2, built in,
// resident key, user verified) against a fresh local cloud. A passkey made on the web
// application's /passkey.html signs in on the sign-in screen at http://localhost (the relying
// party), and the sign-in screen at 127.0.0.1, where the relying party does not match as in the
// desktop shell, hands the sign-in to /passkey.html and signs in once the number is typed there,
// also through the 6-digit code of a browser on another network. A password sign-in at localhost
// is offered a passkey, made there; a recovery address is proved by the mailed code. Last, an account marked as
// having to change its password chooses one on the lock screen and reaches the workspace, then
// changes it in Account security with the other devices left signed in.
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
import { addPasskeyInBrowser, lastMail, pageWithAuthenticator, typeNumber } from "./ceremony.mjs";

const SETTLE_MS = 20000;

/** The app's address with the host "localhost" (an IP address cannot be a relying party). */
const onLocalhost = (origin) => origin.replace("127.0.0.1", "localhost");

describe("passkeys in a browser", () => {
  let cloud, app, browser;
  let credential = null;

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

  test("a passkey made on /passkey.html is mailed about and signs in at localhost", async () => {
    credential = await addPasskeyInBrowser(cloud, browser);
    const mail = await lastMail(cloud, cloud.account.email, "passkey_added");
    assert.equal(mail?.subject, "Passkey added");

    const context = await localCloudContext(browser, cloud.origin);
    try {
      const { page, held } = await pageWithAuthenticator(context, credential);
      await page.goto(onLocalhost(app.origin));
      await page.getByRole("button", { name: "Use a passkey" }).click();
      await page.getByTestId("workspace-shell").waitFor({ timeout: SETTLE_MS });
      credential = await held();
      assert.ok(credential.isResidentCredential);
    } finally {
      await context.close();
    }
  });

  for (const otherNetwork of [false, true]) {
    test(`the sign-in screen off the relying party hands off to the browser${
      otherNetwork ? ", confirmed by the page's code" : ""
    }`, async () => {
      assert.ok(credential, "the first test made the passkey");
      const context = await localCloudContext(browser, cloud.origin);
      try {
        const app127 = await context.newPage();
        await app127.goto(app.origin);
        const opened = context.waitForEvent("page");
        await app127.getByRole("button", { name: "Use a passkey" }).click();
        const digits = await app127.getByLabel(/^The number is /).getAttribute("aria-label");
        const number = Number(digits.replace("The number is ", "").replace(/ /g, ""));
        const popup = await opened;
        const url = popup.url();
        assert.match(url, /^http:\/\/localhost:\d+\/passkey\.html#h=[0-9a-f]{32}$/);
        await popup.close();
        if (otherNetwork)
          await cloud.admin("/_local/auth/passkey-other-network", { h: url.split("#h=")[1] });

        const { page, held } = await pageWithAuthenticator(context, credential);
        await page.goto(url);
        await page.getByRole("heading", { name: "Sign in to Zuvo" }).waitFor();
        if (otherNetwork) {
          await typeNumber(page, number, "Type this code in the Zuvo app:");
          const code = await page.locator("#code").textContent();
          const boxes = app127.locator("input.zuvo-otp-box");
          await boxes.first().waitFor({ timeout: SETTLE_MS });
          await boxes.first().focus();
          await app127.keyboard.type(code);
        } else {
          await typeNumber(page, number, "Passkey confirmed.");
        }
        await app127.getByTestId("workspace-shell").waitFor({ timeout: SETTLE_MS });
        credential = await held();
        if (otherNetwork) {
          // The Account screen lists it, and removing it mails the owner.
          await app127.evaluate(() => {
            location.hash = "account";
          });
          await app127.getByRole("button", { name: /^Account security/ }).click();
          const panel = app127.getByTestId("passkeys-panel");
          await panel.getByText(/ · last used /).waitFor({ timeout: SETTLE_MS });
          await panel.getByRole("button", { name: "Remove" }).click();
          await panel.getByRole("button", { name: "Remove" }).last().click();
          await panel.getByText(/^Removed\. /).waitFor({ timeout: SETTLE_MS });
          await panel.getByText(/^No passkeys yet\./).waitFor();
        }
      } finally {
        await context.close();
      }
    });
  }

  test("a password sign-in at localhost is offered a passkey, adds it there and signs in with it", async () => {
    // The earlier passkey was removed: the authenticator starts empty.
    const context = await localCloudContext(browser, cloud.origin);
    try {
      const { page } = await pageWithAuthenticator(context);
      await page.goto(onLocalhost(app.origin));
      await signInThroughForm(page, cloud.account);
      const offer = page.getByRole("dialog", { name: "Sign in faster next time" });
      await offer.waitFor({ timeout: SETTLE_MS });
      await offer.getByRole("button", { name: "Add a passkey" }).click();
      const done = page.getByRole("dialog", { name: "Passkey added" });
      await done.waitFor({ timeout: SETTLE_MS });
      assert.match(await done.textContent(), /We emailed \S+ about it\./);
      await done.getByRole("button", { name: "Done" }).click();
      assert.ok(await lastMail(cloud, cloud.account.email, "passkey_added"));

      await page.evaluate(() => {
        location.hash = "account";
      });
      await page.getByRole("button", { name: "Sign out" }).click();
      await page.getByRole("button", { name: "Use a passkey" }).click();
      await page.getByTestId("workspace-shell").waitFor({ timeout: SETTLE_MS });
      assert.equal(await offer.count(), 0, "no offer after a passkey sign-in");
    } finally {
      await context.close();
    }
  });

  test("a recovery address proved by the code from the mailbox is ready some days later", async () => {
    const backup = "backup-owner@example.test";
    const page = await signedInAppPage(browser, cloud, app);
    try {
      await page.getByTestId("workspace-shell").waitFor({ timeout: SETTLE_MS });
      await page.evaluate(() => {
        location.hash = "account";
      });
      await page.getByRole("button", { name: /^Account security/ }).click();
      const section = page.getByTestId("recovery-section");
      await section.getByRole("button", { name: "Add recovery email" }).click();
      await section.getByLabel("YOUR PASSWORD").fill(cloud.account.password);
      await section.getByLabel("RECOVERY EMAIL").fill(backup);
      await section.getByRole("button", { name: "Send code" }).click();
      await section
        .getByText(`We sent a 6-digit code to ${backup}.`)
        .waitFor({ timeout: SETTLE_MS });
      const mail = await lastMail(cloud, backup, "recovery_code");
      assert.match(mail?.code ?? "", /^\d{6}$/);
      await section.locator("input.zuvo-otp-box").first().focus();
      await page.keyboard.type(mail.code);
      await section
        .locator(".zuvo-pill", { hasText: /^Ready on \d{1,2} [A-Z][a-z]{2} \d{4}$/ })
        .waitFor({ timeout: SETTLE_MS });
      await section.getByText(backup).first().waitFor();
    } finally {
      await page.context().close();
    }
  });

  // The last two change the demo owner's password.
  test("a must-change account chooses its password on the lock screen and reaches the workspace", async () => {
    const { uid } = await cloud.admin("/_local/auth/user", {
      email: cloud.account.email,
      claims: { zuvo_must_change: true },
    });
    assert.ok(uid);
    const page = await signedInAppPage(browser, cloud, app);
    try {
      const screen = page.getByTestId("must-change-password");
      await screen.waitFor({ timeout: SETTLE_MS });
      await screen.getByLabel("NEW PASSWORD").fill("Quiet-harbour-lantern-73");
      await screen.getByRole("button", { name: "Save password and open the factory" }).click();
      await page.getByTestId("workspace-shell").waitFor({ timeout: SETTLE_MS });
    } finally {
      await page.context().close();
    }
  });

  test("a password changed with the other devices left signed in says within an hour, and only the new one works", async () => {
    const before = { email: cloud.account.email, password: "Quiet-harbour-lantern-73" };
    const after = { ...before, password: "Amber-river-compass-58" };
    const page = await signedInAppPage(browser, cloud, app, before);
    try {
      const workspace = page.getByTestId("workspace-shell");
      await workspace.waitFor({ timeout: SETTLE_MS });
      await page.evaluate(() => {
        location.hash = "account";
      });
      await page.getByRole("button", { name: /^Account security/ }).click();
      const section = page.getByTestId("password-section");
      await section.getByLabel("CURRENT PASSWORD").fill(before.password);
      await section.getByLabel("NEW PASSWORD").fill(after.password);
      await section.getByRole("checkbox", { name: /Sign out my other/ }).click();
      await section.getByRole("button", { name: "Change password" }).click();
      await page
        .getByText(/ask for the new password within an hour/)
        .waitFor({ timeout: SETTLE_MS });
      assert.equal(await page.getByTestId("account-security").count(), 0);
    } finally {
      await page.context().close();
    }
    const old = await signedInAppPage(browser, cloud, app, before);
    try {
      await old.getByRole("alert").waitFor({ timeout: SETTLE_MS });
      assert.equal(await old.getByTestId("workspace-shell").count(), 0);
    } finally {
      await old.context().close();
    }
    const fresh = await signedInAppPage(browser, cloud, app, after);
    try {
      await fresh.getByTestId("workspace-shell").waitFor({ timeout: SETTLE_MS });
    } finally {
      await fresh.context().close();
    }
  });
});
