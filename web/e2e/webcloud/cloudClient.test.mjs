// The front end's own cloud client (local profile, recovery wrapper, sign-in, functions)
// in Debian's Chromium against a freshly started local cloud.
import assert from "node:assert/strict";
import { fileURLToPath } from "node:url";
import { after, before, describe, test } from "node:test";
import { launchBrowser, localCloudContext, startLocalCloud } from "../harness.mjs";
import { serveProbePage } from "../protocol/probe_page.mjs";

const pageRoot = fileURLToPath(new URL("./page/", import.meta.url));

describe("front-end cloud client against the local cloud", () => {
  let cloud, probe, browser, page;
  const addresses = [];

  before(async () => {
    [cloud, probe, browser] = await Promise.all([
      startLocalCloud(),
      serveProbePage(pageRoot),
      launchBrowser(),
    ]);
    const context = await localCloudContext(browser, cloud.origin);
    page = await context.newPage();
    page.on("request", (r) => addresses.push(r.url()));
    page.on("pageerror", (e) => process.stderr.write(`[page] ${e.message}\n`));
    await page.goto(probe.origin + "/index.html");
    await page.waitForFunction(() => document.title === "probe ready");
  });

  after(async () => {
    await browser?.close();
    await probe?.close();
    await cloud?.stop();
  });

  test("the functions base and the live address follow the harness origin", async () => {
    const settings = await page.evaluate(() => window.zuvoProbe.settings());
    assert.deepEqual(settings, {
      API_BASE_URL: `${cloud.origin}/functions`,
      LIVE_DB_URL: cloud.origin,
    });
  });

  test("a wrong password shows the incorrect-credentials sentence", async () => {
    const wrong = await page.evaluate(
      (email) => window.zuvoProbe.signIn(email, "not-the-password"),
      cloud.account.email,
    );
    assert.equal(
      wrong.text,
      "The email or password entered is incorrect. Please verify your credentials and try again.",
    );
  });

  test("the demo owner signs in with the password and the tab is marked", async () => {
    const signedIn = await page.evaluate(
      ({ email, password }) => window.zuvoProbe.signIn(email, password),
      cloud.account,
    );
    assert.equal(signedIn.outcome, "ok");
    assert.equal(typeof signedIn.uid, "string");
    assert.equal(signedIn.tabMarker, "1");
  });

  test("ownerUpsertProfile answers the demo factory as allocated", async () => {
    assert.equal(await page.evaluate(() => window.zuvoProbe.requestFactory()), "allocated");
  });

  test("a gateway of the owner's factory is delivered through the recovery wrapper", async () => {
    const live = await page.evaluate(() => window.zuvoProbe.firstLiveAnswer("live/GWA1N7"));
    assert.deepEqual(live, { delivered: true, error: null });
  });

  test("a foreign gateway reaches the caller as a permission error", async () => {
    const foreign = await page.evaluate(() => window.zuvoProbe.firstLiveAnswer("live/NOT-OURS"));
    assert.equal(foreign.delivered, false);
    assert.match(foreign.error ?? "", /permission/i);
  });

  test("the account bootstrap reads the owner's record from the document store and opens the factory", async () => {
    const result = await page.evaluate(() => window.zuvoProbe.bootstrapOnce());
    assert.deepEqual(result, {
      phases: ["verifying", "profile", "ready"],
      factoryId: "demo-factory",
      role: "owner",
      error: null,
    });
  });

  test("no identity token travels in an address", () => {
    assert.deepEqual(
      addresses.filter((u) => /[?&](idToken|id_token|access_token|token|auth)=/.test(u)),
      [],
    );
  });
});
