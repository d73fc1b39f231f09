// The browser build the local cloud serves, as a new user meets it: nothing but the cloud's own
// origin is asked for (through a sign-in, a minute of the floor, the cloud going away and coming
// back), the title pill says when the cloud is out of reach and goes back to live, and a long
// machine name is refused past its limit and cut with an ellipsis wherever it is shown.
import assert from "node:assert/strict";
import { rm } from "node:fs/promises";
import { after, before, describe, test } from "node:test";
import { movedClocks, recordLiveFeeds } from "../clocks.mjs";
import {
  freePort,
  launchBrowser,
  passwordSignIn,
  signInToFloor,
  startLocalCloud,
  tempDir,
  webDistLocal,
} from "../harness.mjs";

const SETTLE_MS = 30_000;
// How long a dropped realtime link is forgiven before the pill says the cloud is gone.
const CLOUD_GRACE_MS = 10_000;
const LIMIT = "A machine name can have at most 48 characters.";
// 48 of the widest capital: no blank to wrap at, wider than any card.
const LONGEST = "W".repeat(48);

describe("the served page with the cloud gone and back", () => {
  let dataDir, port, cloud, browser, page, clocks;
  const elsewhere = [];
  const startCloud = () =>
    startLocalCloud({
      simulate: true,
      dataDir,
      args: ["--port", String(port), "--web-root", webDistLocal],
    });
  const pill = () => page.locator(".zuvo-title-status");
  const pillSays = (pattern, timeout) =>
    page.waitForFunction(
      (source) =>
        new RegExp(source).test(document.querySelector(".zuvo-title-status")?.textContent ?? ""),
      pattern.source,
      { timeout, polling: 200 },
    );

  before(async () => {
    dataDir = await tempDir("zuvo-honest-");
    port = await freePort();
    [cloud, browser] = await Promise.all([startCloud(), launchBrowser()]);
    const context = await browser.newContext({ reducedMotion: "reduce" });
    await context.addInitScript(recordLiveFeeds);
    // The passkey offer after a password sign-in is put off, as a user would.
    const { localId } = await passwordSignIn(cloud);
    await context.addInitScript(
      (key) => localStorage.setItem(key, String(Date.now())),
      `zuvo.passkeyOffer.notNow.${localId}`,
    );
    await context.clock.install();
    page = await context.newPage();
    const own = new URL(cloud.origin).port;
    page.on("request", (request) => {
      const url = new URL(request.url());
      if (url.protocol === "data:" || url.protocol === "blob:") return;
      if (!["127.0.0.1", "localhost"].includes(url.hostname) || url.port !== own)
        elsewhere.push(request.url());
    });
    await page.goto(`http://localhost:${own}/`);
    await signInToFloor(page, cloud.account, SETTLE_MS);
    clocks = movedClocks(cloud, page);
  });
  after(async () => {
    await browser?.close();
    await cloud?.stop();
    if (dataDir) await rm(dataDir, { recursive: true, force: true });
  });

  test("the page carries the desktop's policy, and a minute of the floor asks no other host", async () => {
    await clocks.moveOn(30_000);
    await clocks.moveOn(30_000);
    await pillSays(/^Live · 4\/4 gateways/, SETTLE_MS);
    const refused = await page.evaluate(
      () =>
        new Promise((resolve) => {
          document.addEventListener("securitypolicyviolation", (e) => resolve(e.blockedURI), {
            once: true,
          });
          fetch("https://example.com/").catch(() => {});
        }),
    );
    assert.match(refused, /^https:\/\/example\.com/);
    assert.deepEqual(elsewhere, [], "every request stays on the cloud's origin");
  });

  test("a name over 48 characters is refused in the dialog; 48 are cut with an ellipsis", async () => {
    await page.evaluate(() => (location.hash = "#fleet"));
    // A new account with this many machines is told once where the full cards went.
    await page
      .getByRole("dialog", { name: "Your machine cards have moved" })
      .getByRole("button", { name: "Got it" })
      .click();
    await page.getByRole("button", { name: /^Rename A-01 / }).click();
    const dialog = page.getByRole("dialog", { name: "Rename machine" });
    await dialog.locator("input").fill("W".repeat(500));
    await dialog.getByRole("button", { name: "Save name" }).click();
    await dialog.getByText(LIMIT).waitFor();
    await dialog.locator("input").fill(LONGEST);
    await dialog.getByRole("button", { name: "Save name" }).click();
    await dialog.waitFor({ state: "detached" });
    await page.locator(".zuvo-toast", { hasText: LONGEST }).waitFor();
    // The grid sorts by name; the search brings the renamed card to the top.
    await page.getByPlaceholder("Search machines…").fill("WWWW");
    await page.locator(".zuvo-machine-card", { hasText: LONGEST }).waitFor({ timeout: SETTLE_MS });
    const cut = (selector) =>
      page.evaluate(
        ({ selector, name }) =>
          [...document.querySelectorAll(selector)]
            .filter((el) => el.textContent.includes(name))
            .map((el) => {
              const box = el.getBoundingClientRect();
              const style = getComputedStyle(el);
              return {
                within: box.right <= window.innerWidth && box.width < 600,
                // Cut in one line with an ellipsis, or broken and clamped in a sentence.
                ellipsis:
                  el.scrollWidth <= el.clientWidth + 1 ||
                  style.textOverflow === "ellipsis" ||
                  style.webkitLineClamp !== "none",
              };
            }),
        { selector, name: LONGEST },
      );
    const expectCut = async (selector) => {
      const found = await cut(selector);
      assert.ok(found.length > 0, `${selector} shows the name`);
      assert.deepEqual(
        found,
        found.map(() => ({ within: true, ellipsis: true })),
        selector,
      );
    };
    await expectCut(".zuvo-machine-card");
    await expectCut(".zuvo-card-name");
    await expectCut(".zuvo-toast-body");
    await page.evaluate(() => (location.hash = "#live"));
    await page.locator(".zuvo-floor-map button", { hasText: LONGEST }).waitFor();
    await expectCut(".zuvo-floor-tile-label");
    await page.locator(".zuvo-floor-map button", { hasText: LONGEST }).click();
    await page.getByTestId("machine-name").filter({ hasText: LONGEST }).waitFor();
    await expectCut(".zuvo-md-name");
  });
  test("the pill says the cloud is out of reach while it is gone, and goes back to live", async () => {
    await cloud.crash();
    await page.clock.fastForward(CLOUD_GRACE_MS);
    await pillSays(/^Cannot reach the cloud/, SETTLE_MS);
    assert.doesNotMatch((await pill().textContent()) ?? "", /gateways/);
    // The document channel fails and retries meanwhile, which is when the probe used to go out.
    await page.clock.fastForward(20_000);
    cloud = await startCloud();
    await pillSays(/^Live · \d\/4 gateways/, 60_000);
    assert.deepEqual(elsewhere, [], "no probe of another host while the cloud was gone");
  });
});
