// What the passkey suites share: calls of the local cloud's functions, a browser page with
// the CDP virtual authenticator (ctap2, built in, resident key, user verified), and the
// steps of the web application's /passkey.html.
import assert from "node:assert/strict";
import { passwordSignIn } from "../harness.mjs";
import { callFunction } from "../protocol/sdk.mjs";

const SETTLE_MS = 20000;

/** The demo owner's ID token and uid, from a password sign-in over REST. */
export async function ownerSignIn(cloud) {
  const body = await passwordSignIn(cloud);
  assert.ok(body.idToken && body.localId, JSON.stringify(body));
  return { token: body.idToken, uid: body.localId };
}

/** The newest mail of a kind to an address. */
export async function lastMail(cloud, to, kind) {
  const { messages } = await fetch(`${cloud.origin}/_local/mailbox?to=${encodeURIComponent(to)}`, {
    headers: { "X-Zuvo-Local-Key": cloud.adminKey },
  }).then((r) => r.json());
  return messages.find((m) => m.kind === kind);
}

/**
 * A page with its own virtual authenticator, holding `credential` when given (the virtual
 * authenticator belongs to one page, so a passkey travels from page to page this way).
 */
export async function pageWithAuthenticator(context, credential = null) {
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send("WebAuthn.enable");
  const { authenticatorId } = await cdp.send("WebAuthn.addVirtualAuthenticator", {
    options: {
      protocol: "ctap2",
      transport: "internal",
      hasResidentKey: true,
      hasUserVerification: true,
      isUserVerified: true,
      automaticPresenceSimulation: true,
    },
  });
  if (credential) await cdp.send("WebAuthn.addCredential", { authenticatorId, credential });
  /**
   * The passkey as the authenticator holds it now: its counter grew, and a copy with an
   * older counter would be refused as a cloned authenticator.
   */
  const held = async () =>
    (await cdp.send("WebAuthn.getCredentials", { authenticatorId })).credentials[0] ?? null;
  return { page, held };
}

/** Types the app's number on /passkey.html and waits for the page's last word. */
export async function typeNumber(page, number, done) {
  await page.getByLabel("The number the app shows").fill(String(number).padStart(2, "0"));
  await page.getByRole("button", { name: "Continue" }).click();
  await page
    .getByText(done)
    .waitFor({ timeout: SETTLE_MS })
    .catch(async (error) => {
      throw new Error(
        `${error.message}\nThe page says: ${await page.locator("#status").textContent()}`,
      );
    });
}

/**
 * Makes the owner's passkey on /passkey.html through a browser hand-off of purpose "add",
 * as the desktop app would start it; answers the credential the authenticator holds.
 */
export async function addPasskeyInBrowser(cloud, browser) {
  const { token } = await ownerSignIn(cloud);
  const start = await callFunction(
    cloud,
    "accountSecurity",
    { action: "passkey_add_start", via: "browser" },
    token,
  );
  assert.equal(start.status, 200, JSON.stringify(start.body));
  assert.match(start.body.url, /^http:\/\/localhost:\d+\/passkey\.html#h=[0-9a-f]{32}$/);
  const context = await browser.newContext();
  try {
    const { page, held } = await pageWithAuthenticator(context);
    await page.goto(start.body.url);
    await page.getByRole("heading", { name: "Make your Zuvo passkey" }).waitFor();
    await typeNumber(page, start.body.number, "Passkey added.");
    const poll = await callFunction(cloud, "accountSignIn", {
      action: "handoff_poll",
      handoff_id: start.body.handoff_id,
      secret: start.body.secret,
    });
    assert.equal(poll.body.state, "done");
    assert.equal(poll.body.purpose, "add");
    return await held();
  } finally {
    await context.close();
  }
}
