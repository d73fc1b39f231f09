// The real Firebase JS SDK (browser build, in Debian's Chromium) against the local
// cloud's realtime database: listens, server-side changes, permission denial, writes,
// the server time offset, REST reads and the long-polling fallback.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launchBrowser, localCloudContext, startLocalCloud } from "../harness.mjs";
import { serveProbePage } from "./probe_page.mjs";

const SKEW_MS = 5000;
const REVISION = "live/GWA1N7/accepted_ingest_revision";

async function waitFor(read, accept, what, timeoutMs = 8000) {
  const until = Date.now() + timeoutMs;
  let last;
  while (Date.now() < until) {
    last = await read();
    if (accept(last)) return last;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.fail(`${what}: still ${JSON.stringify(last)} after ${timeoutMs} ms`);
}

describe("realtime database in Chromium", () => {
  let cloud, probe, browser;

  async function probePage() {
    const context = await localCloudContext(browser, cloud.origin);
    const page = await context.newPage();
    page.on("pageerror", (e) => process.stderr.write(`[page] ${e.message}\n`));
    await page.goto(probe.origin + "/index.html");
    await page.waitForFunction(() => document.getElementById("state")?.textContent === "ready");
    return page;
  }

  before(async () => {
    [cloud, probe, browser] = await Promise.all([
      startLocalCloud({ args: ["--clock-skew-ms", String(SKEW_MS)] }),
      serveProbePage(),
      launchBrowser(),
    ]);
    await cloud.admin("/_local/live", {
      path: "live/GWA1N7",
      value: { accepted_ingest_revision: 41, t: 1 },
    });
    await cloud.admin("/_local/live", {
      path: "live/OTHER1",
      value: { accepted_ingest_revision: 9 },
    });
  });
  after(async () => {
    await browser?.close();
    await probe?.close();
    await cloud?.stop();
  });

  test("a listener gets the value, then a server-side change; a foreign gateway is denied", async () => {
    const page = await probePage();
    await page.evaluate(
      ({ email, password }) => window.probe.signIn(email, password),
      cloud.account,
    );
    await page.evaluate((p) => window.probe.listen(p), REVISION);
    await page.evaluate(() => window.probe.listen("live/OTHER1"));
    await waitFor(
      () => page.evaluate((p) => window.probe.seen(p), REVISION),
      (v) => v.includes(41),
      "first value",
    );

    await cloud.admin("/_local/live", {
      path: "live/GWA1N7",
      update: { accepted_ingest_revision: 42 },
    });
    const seen = await waitFor(
      () => page.evaluate((p) => window.probe.seen(p), REVISION),
      (v) => v.includes(42),
      "change",
    );
    // Data before "ok": the SDK never reported an empty value first.
    assert.deepEqual(seen, [41, 42]);

    const denied = await waitFor(
      () => page.evaluate(() => window.probe.error("live/OTHER1")),
      (e) => e !== null,
      "denial",
    );
    assert.match(denied, /permission/i);
    assert.deepEqual(await page.evaluate(() => window.probe.seen("live/OTHER1")), []);
    await page.context().close();
  });

  test("writes: allowed under the user's own node, refused elsewhere; large values survive framing", async () => {
    const page = await probePage();
    const uid = await page.evaluate(
      ({ email, password }) => window.probe.signIn(email, password),
      cloud.account,
    );
    const big = "x".repeat(40000);
    assert.equal(
      await page.evaluate(
        ({ uid, big }) =>
          window.probe.set(`users/${uid}/note`, { big, at: { ".sv": "timestamp" } }),
        { uid, big },
      ),
      "ok",
    );
    const back = await page.evaluate((uid) => window.probe.get(`users/${uid}/note`), uid);
    assert.equal(back.value.big.length, 40000);
    assert.ok(
      Math.abs(back.value.at - (Date.now() + SKEW_MS)) < 3000,
      "server timestamps use the server clock",
    );
    assert.equal(
      await page.evaluate((uid) => window.probe.update(`users/${uid}`, { "a/b": 1 }), uid),
      "ok",
    );
    assert.match(
      await page.evaluate(() => window.probe.set("live/GWA1N7/status", "hacked")),
      /permission/i,
    );
    const rest = await page.evaluate(
      async (p) => window.probe.rest(p, await window.probe.token()),
      REVISION,
    );
    assert.notEqual(rest.body, "hacked");
    await page.context().close();
  });

  test("the server time offset follows the server clock", async () => {
    const page = await probePage();
    await page.evaluate(
      ({ email, password }) => window.probe.signIn(email, password),
      cloud.account,
    );
    await page.evaluate((p) => window.probe.listen(p), REVISION);
    const offset = await page.evaluate(() => window.probe.serverTimeOffset());
    assert.ok(Math.abs(offset - SKEW_MS) < 1000, `offset ${offset}`);
    await page.context().close();
  });

  test("REST reads: a bare value with a good token, 401 without one or for a foreign gateway", async () => {
    const page = await probePage();
    await page.evaluate(
      ({ email, password }) => window.probe.signIn(email, password),
      cloud.account,
    );
    const good = await page.evaluate(
      async (p) => window.probe.rest(p, await window.probe.token()),
      REVISION,
    );
    assert.deepEqual(good, { status: 200, body: 42 });
    const bad = await page.evaluate((p) => window.probe.rest(p, "not-a-token"), REVISION);
    assert.equal(bad.status, 401);
    const foreign = await page.evaluate(async () =>
      window.probe.rest("live/OTHER1/accepted_ingest_revision", await window.probe.token()),
    );
    assert.equal(foreign.status, 401);
    await page.context().close();
  });

  test("a browser that remembers a failed WebSocket comes back from long polling", async () => {
    const page = await probePage();
    await page.evaluate(() => localStorage.setItem("firebase:previous_websocket_failure", "true"));
    await page.reload();
    await page.waitForFunction(() => document.getElementById("state")?.textContent === "ready");
    await page.evaluate(
      ({ email, password }) => window.probe.signIn(email, password),
      cloud.account,
    );
    await page.evaluate((p) => window.probe.listen(p), REVISION);
    await waitFor(
      () => page.evaluate((p) => window.probe.seen(p), REVISION),
      (v) => v.includes(42),
      "value after long poll",
      10000,
    );
    assert.ok(
      cloud.log.some((line) => line.includes("long-poll request was sent back")),
      "the SDK tried long polling first",
    );
    await page.context().close();
  });
});
