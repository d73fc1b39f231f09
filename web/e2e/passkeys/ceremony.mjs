// What the passkey suites share: calls of the local cloud's functions, a browser page with
// the CDP virtual authenticator (ctap2, built in, resident key, user verified), and the
// steps of the web application's /passkey.html.
import assert from "node:assert/strict";

const SETTLE_MS = 20000;

/** One call of a cloud function; answers the status and the JSON body. */
export async function callFunction(cloud, name, body, token) {
  const res = await fetch(`${cloud.origin}/functions/${name}`, {
    method: "POST",
    headers: {
      "Content-Type": "application/json",
      ...(token ? { Authorization: `Bearer ${token}` } : {}),
    },
    body: JSON.stringify(body),
  });
  return { status: res.status, body: await res.json() };
}

/** A password sign-in over REST: the answer carries `idToken` and the uid as `localId`. */
export async function passwordSignIn(cloud, account = cloud.account) {
  const res = await fetch(
    `${cloud.origin}/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=local`,
    {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ ...account, returnSecureToken: true }),
    },
  );
  const json = await res.json();
  assert.ok(json.idToken && json.localId, JSON.stringify(json));
  return json;
}

export async function ownerToken(cloud) {
  return (await passwordSignIn(cloud)).idToken;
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
  const token = await ownerToken(cloud);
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
