// The dashboard as a user opens it in a browser: the local cloud serves the built page on
// its own origin, the page finds the cloud there with nothing injected, the demo owner signs
// in and follows the simulated factory. Files outside the served folder stay out of reach.
import assert from "node:assert/strict";
import { request } from "node:http";
import { after, before, describe, test } from "node:test";
import { launchBrowser, signInToFloor, startLocalCloud, webDistLocal } from "../harness.mjs";

const SETTLE_MS = 30_000;

/** A GET with the path sent exactly as written (fetch would tidy the dots away). */
function rawGet(origin, path) {
  const { hostname, port } = new URL(origin);
  return new Promise((resolve, reject) => {
    const req = request({ hostname, port, path, method: "GET" }, (res) => {
      let body = "";
      res.setEncoding("utf8");
      res.on("data", (chunk) => (body += chunk));
      res.on("end", () =>
        resolve({ status: res.statusCode, type: res.headers["content-type"], body }),
      );
    });
    req.on("error", reject);
    req.end();
  });
}

describe("the dashboard served by the local cloud", () => {
  let cloud, browser, address;

  before(async () => {
    [cloud, browser] = await Promise.all([
      startLocalCloud({ simulate: true, args: ["--web-root", webDistLocal] }),
      launchBrowser(),
    ]);
    const deadline = Date.now() + 5_000;
    while (!address && Date.now() < deadline) {
      address = cloud.output.map((l) => /^Open in a browser: (\S+)$/.exec(l)?.[1]).find(Boolean);
      if (!address) await new Promise((r) => setTimeout(r, 50));
    }
  });
  after(async () => {
    await browser?.close();
    await cloud?.stop();
  });

  test("the program prints the browser address of its own port", () => {
    const port = new URL(cloud.origin).port;
    assert.equal(address, `http://localhost:${port}/`);
  });

  test("the demo owner signs in at that address and sees the factory's machines", async () => {
    // A context of its own with no cloud origin injected: the page must find the cloud itself.
    const context = await browser.newContext();
    try {
      const page = await context.newPage();
      const failed = [];
      page.on("requestfailed", (r) => failed.push(r.url()));
      await page.goto(address);
      await signInToFloor(page, cloud.account, SETTLE_MS);
      // The machines' names come with the factory's settings, which may land after the feed.
      await page
        .locator(".zuvo-floor-map button", { hasText: /^A-01/ })
        .waitFor({ timeout: SETTLE_MS });
      const elsewhere = failed.filter((url) => !url.startsWith(new URL(address).origin));
      assert.deepEqual(elsewhere, [], "every request stays on the page's own origin");
    } finally {
      await context.close();
    }
  });

  test("an app route reloads into the page and files keep their types", async () => {
    const route = await rawGet(cloud.origin, "/machines");
    assert.equal(route.status, 200);
    assert.match(route.type, /^text\/html/);
    const script = /src="\.\/(assets\/[^"]+\.js)"/.exec(route.body)?.[1];
    assert.ok(script, `a script in ${route.body.slice(0, 400)}`);
    const asset = await rawGet(cloud.origin, `/${script}`);
    assert.equal(asset.status, 200);
    assert.match(asset.type, /^text\/javascript/);
    assert.equal((await rawGet(cloud.origin, "/assets/missing.js")).status, 404);
  });

  test("nothing outside the served folder is answered", async () => {
    // web/dist-local sits in web/, beside the build's own sources and the repository's files.
    for (const path of [
      "/../vite.config.ts",
      "/assets/../../vite.config.ts",
      "/%2e%2e/vite.config.ts",
      "/assets/%2e%2e/%2e%2e/vite.config.ts",
      "/..%2fvite.config.ts",
      "/../../Makefile",
      "/%2e%2e/%2e%2e/Makefile",
    ]) {
      const res = await rawGet(cloud.origin, path);
      assert.equal(res.status, 404, path);
      assert.doesNotMatch(res.body, /defineConfig|BUILD \?=/, path);
    }
  });

  test("the cloud's own services still answer beside the page", async () => {
    const health = await rawGet(cloud.origin, "/_local/health");
    assert.equal(health.status, 200);
    assert.match(health.type, /^application\/json/);
  });
});
