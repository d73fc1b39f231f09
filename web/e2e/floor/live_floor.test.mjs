// The first milestone in Chromium: a signed-in owner watches the simulated factory live,
// a state the simulator is told to force reaches the floor with the gateway's next reading,
// and a gateway that falls silent turns its machines offline once 180 s have passed, with the
// page's and the cloud's clocks moved on past the silence (../clocks.mjs).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { clockedContext, movedClocks } from "../clocks.mjs";
import { pollUntil } from "../fleet/cloud.mjs";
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
  OFFLINE_AFTER_MS,
  sameTiles,
  silenceInMovedClocks,
  STILL_LIVE_AFTER_MS,
} from "./silentGateway.mjs";

const GATEWAY = "GWA1N7";
// On the wall clock: what a quiet machine draws within a second of the readings reaching it.
const DRAWN_MS = 30_000;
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
  let cloud, app, browser, page, clocks, silence;
  // Tiles carry the machine names of the demo factory's settings ("A-02" for node A02).
  const tile = (id) =>
    page.locator(".zuvo-floor-map button", { hasText: new RegExp(`^${id[0]}-${id.slice(1)}`) });

  before(async () => {
    cloud = await startLocalCloud({ simulate: true });
    app = await serveStatic(webDist);
    browser = await launchBrowser();
    const context = await clockedContext(browser, cloud);
    page = await signedInAppPage(browser, cloud, app, cloud.account, "/", context);
    clocks = movedClocks(cloud, page);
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

  // Silenced now, judged in the last test.
  test("a gateway that falls silent leaves its machines showing their last reading", async () => {
    silence = await silenceInMovedClocks(cloud, clocks, () => page.evaluate(floorTilesInPage));
    assert.ok(
      Object.keys(silence.last).length >= 5,
      `heard machines under the silent gateway: ${JSON.stringify(silence.last)}`,
    );
  });

  test("a fault and a stop forced by the simulator show with the gateway's next reading", async () => {
    await cloud.admin("/_local/sim/scenario", {
      gateway_uid: GATEWAY,
      node_id: "A02",
      scenario: "fault",
      fault: "needle",
      duration_ms: 120_000,
    });
    await clocks.forced({
      gateway_uid: GATEWAY,
      node_id: "A03",
      scenario: "idle",
      duration_ms: 120_000,
    });
    await tile("A02").filter({ hasText: "Fault" }).waitFor({ timeout: DRAWN_MS });
    await tile("A03").filter({ hasText: "Stopped" }).waitFor({ timeout: DRAWN_MS });
    // The needs-you-now list names the faulted machine too.
    await page
      .locator(".zuvo-live-floor", { hasText: "NEEDS YOU NOW" })
      .getByText(/^A-?02$/)
      .first()
      .waitFor({ timeout: DRAWN_MS });
  });

  test("a panel that falls silent shows offline with its gateway's next reading", async () => {
    // Its gateway goes on reporting and marks the silent panel as not online.
    await tile("A05")
      .filter({ hasNotText: /offline/i })
      .waitFor({ timeout: DRAWN_MS });
    await clocks.forced({
      gateway_uid: GATEWAY,
      node_id: "A05",
      scenario: "panel_silent",
      duration_ms: 120_000,
    });
    await tile("A05")
      .filter({ hasText: /offline/i })
      .waitFor({ timeout: DRAWN_MS });
  });

  test("the silent gateway's machines turn offline only once the silence passes 180 s", async () => {
    assert.ok(silence, "the gateway was silenced");
    const readTiles = () => page.evaluate(floorTilesInPage);
    // Short of the moment by more than a loaded machine takes to read a step's feeds.
    await clocks.moveOnTo(silence.heardAt + STILL_LIVE_AFTER_MS - 20_000);
    const still = await clocks.heldAt(silence.heardAt + STILL_LIVE_AFTER_MS, readTiles);
    assert.deepEqual(sameTiles(still, silence.last), silence.last, "still the last reading");
    await clocks.heldAt(silence.heardAt + OFFLINE_AFTER_MS, () =>
      pollUntil(
        async () => sameTiles(await readTiles(), silence.last),
        (shown) => Object.values(shown).every(isOfflineTile),
        "the silent gateway's machines offline",
        DRAWN_MS,
      ),
    );
  });
});
