// The first milestone in Chromium: a signed-in owner watches the simulated factory live,
// a state the simulator is told to force reaches the floor within one feed cycle, and a
// gateway that falls silent at the start turns its machines offline once 180 s have passed.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  launchBrowser,
  serveStatic,
  signedInAppPage,
  startLocalCloud,
  webDist,
} from "../harness.mjs";
import {
  floorTilesInPage,
  isOfflineTile,
  sameTiles,
  silenceGateway,
  sleepUntil,
  STILL_LIVE_CHECK_MS,
  tilesOnceOffline,
} from "./silentGateway.mjs";

const GATEWAY = "GWA1N7";
const FEED_CYCLE_MS = 10_000;
const STATUS_WORDS = [
  "Running",
  "Stopped",
  "Status unavailable",
  "Fault",
  "Roll Complete",
  "Offline",
  "Disconnected",
  "Machine offline",
  "Gateway offline",
];

describe("live floor", () => {
  let cloud, app, browser, page, silence;
  // Tiles carry the machine names of the demo factory's settings ("A-02" for node A02).
  const tile = (id) =>
    page.locator(".zuvo-floor-map button", { hasText: new RegExp(`^${id[0]}-${id.slice(1)}`) });

  before(async () => {
    cloud = await startLocalCloud({ simulate: true });
    app = await serveStatic(webDist);
    browser = await launchBrowser();
    page = await signedInAppPage(browser, cloud, app);
  });
  after(async () => {
    await browser?.close();
    await app?.close();
    await cloud?.stop();
  });

  test("the Live screen shows every machine of the demo factory with its status", async () => {
    const tiles = page.locator(".zuvo-floor-map button");
    await page.waitForFunction(
      () => document.querySelectorAll(".zuvo-floor-map button").length === 40,
      null,
      { timeout: 30_000 },
    );
    // The machines' names come with the factory's settings, which may land after the feed.
    const names = ["A-01", "B-01", "D-10"];
    await page
      .waitForFunction(
        (wanted) => {
          const texts = [...document.querySelectorAll(".zuvo-floor-map button")].map(
            (b) => b.textContent ?? "",
          );
          return wanted.every((name) => texts.some((t) => t.startsWith(name)));
        },
        names,
        { timeout: 15_000 },
      )
      .catch(() => {});
    const texts = await tiles.allTextContents();
    for (const name of names) {
      assert.ok(
        texts.some((t) => t.startsWith(name)),
        `tile ${name} in ${texts.join(" | ")}`,
      );
    }
    for (const text of texts)
      assert.ok(
        STATUS_WORDS.some((word) => text.includes(word)),
        `a status word in "${text}"`,
      );
    assert.equal(
      await page.locator(".zuvo-rail-zone").count(),
      1,
      "the rail stands beside the floor",
    );
  });

  // Silenced now, judged in the last test: the checks in between run while the silence grows.
  test("a gateway that falls silent leaves its machines showing their last reading", async () => {
    silence = await silenceGateway(cloud, () => page.evaluate(floorTilesInPage));
    assert.ok(
      Object.keys(silence.last).length >= 5,
      `heard machines under the silent gateway: ${JSON.stringify(silence.last)}`,
    );
  });

  test("a fault and a stop forced by the simulator show within one feed cycle", async () => {
    await cloud.admin("/_local/sim/scenario", {
      gateway_uid: GATEWAY,
      node_id: "A02",
      scenario: "fault",
      fault: "needle",
      duration_ms: 120_000,
    });
    await cloud.admin("/_local/sim/scenario", {
      gateway_uid: GATEWAY,
      node_id: "A03",
      scenario: "idle",
      duration_ms: 120_000,
    });
    await tile("A02").filter({ hasText: "Fault" }).waitFor({ timeout: FEED_CYCLE_MS });
    await tile("A03").filter({ hasText: "Stopped" }).waitFor({ timeout: FEED_CYCLE_MS });
    // The needs-you-now list names the faulted machine too.
    await page
      .locator(".zuvo-live-floor", { hasText: "NEEDS YOU NOW" })
      .getByText(/^A-?02$/)
      .first()
      .waitFor({ timeout: FEED_CYCLE_MS });
  });

  test("a panel that falls silent shows offline within one feed cycle", async () => {
    // Its gateway goes on reporting and marks the silent panel as not online.
    await tile("A05")
      .filter({ hasNotText: /offline/i })
      .waitFor({ timeout: FEED_CYCLE_MS });
    await cloud.admin("/_local/sim/scenario", {
      gateway_uid: GATEWAY,
      node_id: "A05",
      scenario: "panel_silent",
      duration_ms: 120_000,
    });
    await tile("A05")
      .filter({ hasText: /offline/i })
      .waitFor({ timeout: FEED_CYCLE_MS });
  });

  test("the silent gateway's machines turn offline only once the silence passes 180 s", async () => {
    assert.ok(silence, "the gateway was silenced");
    await sleepUntil(silence.sentAt + STILL_LIVE_CHECK_MS);
    assert.deepEqual(
      sameTiles(await page.evaluate(floorTilesInPage), silence.last),
      silence.last,
      "still the last reading",
    );
    const tiles = await tilesOnceOffline(silence, () => page.evaluate(floorTilesInPage));
    for (const [name, tile] of Object.entries(tiles))
      assert.ok(isOfflineTile(tile), `${name} offline: ${JSON.stringify(tile)}`);
  });
});
