// Memory after every screen and back, in Chromium against the simulated demo factory: the page's
// heap after garbage collection and its detached DOM nodes, and the local cloud's resident memory,
// on the Live floor before and after visiting every screen of the rail three times.
// Reports numbers only. Needs a build first (web/dist and the zuvo-localcloud program);
// ZUVO_LOCALCLOUD_BIN and ZUVO_WEB_DIST point at other builds.
//   node web/bench/screenMemoryChromium.mjs
import {
  launchBrowser,
  serveStatic,
  signedInAppPage,
  startLocalCloud,
  webDist,
} from "../e2e/harness.mjs";
import { residentMiB } from "../e2e/fuzz/wire.mjs";
import { dismissCardsMoved, waitForQuiet } from "./chromiumFrames.mjs";

const ROUNDS = 3;
const HEAP_GOAL = 1.1;
const RSS_GOAL = 1.2;
const QUIET_MS = 2_000;
const SCREEN_TIMEOUT_MS = 60_000;
const MACHINES = 40;
const MiB = 1024 * 1024;

/** Used JS heap after two full collections, in MiB. */
async function collectedHeapMiB(cdp) {
  await cdp.send("HeapProfiler.collectGarbage");
  await cdp.send("HeapProfiler.collectGarbage");
  const { usedSize } = await cdp.send("Runtime.getHeapUsage");
  return usedSize / MiB;
}

/** DOM nodes out of the document that something still holds, counted with their subtrees. */
async function detachedNodes(cdp) {
  const { detachedNodes: found } = await cdp.send("DOM.getDetachedDomNodes");
  const count = (node) => 1 + (node.children ?? []).reduce((n, c) => n + count(c), 0);
  return {
    roots: found.length,
    nodes: found.reduce((n, d) => n + count(d.treeNode), 0),
    sample: found.slice(0, 5).map((d) => describe(d.treeNode)),
  };
}

const describe = (node) =>
  `<${node.localName || node.nodeName}${node.attributes?.length ? ` ${node.attributes.slice(0, 4).join("=")}` : ""}>`;

/** The rail's screens, by label, in the rail's order. */
const railScreens = (page) =>
  page
    .locator("nav.zuvo-rail [data-rail-row]")
    .evaluateAll((rows) => rows.map((r) => r.getAttribute("data-rail-tip")));

async function openScreen(page, label) {
  await dismissCardsMoved(page);
  const row = page.locator(`nav.zuvo-rail [data-rail-tip="${label}"]`).first();
  await row.click();
  await page.waitForFunction(
    (l) =>
      document.querySelector(`nav.zuvo-rail [data-rail-tip="${l}"]`)?.ariaCurrent &&
      !document.querySelector('[aria-busy="true"]'),
    label,
    { timeout: SCREEN_TIMEOUT_MS },
  );
  await waitForQuiet(page, QUIET_MS, SCREEN_TIMEOUT_MS);
}

async function measure(page, cdp, cloud) {
  await waitForQuiet(page, QUIET_MS, SCREEN_TIMEOUT_MS);
  return {
    heap: await collectedHeapMiB(cdp),
    detached: await detachedNodes(cdp),
    rss: await residentMiB(cloud.pid),
  };
}

const row = (what, value, goal, met) =>
  console.log(
    `${what.padEnd(46)} ${value.padEnd(28)} goal ${goal.padEnd(22)} ${met ? "met" : "NOT met"}`,
  );

async function main() {
  const dist = process.env.ZUVO_WEB_DIST ?? webDist;
  const cloud = await startLocalCloud({ simulate: true });
  const app = await serveStatic(dist);
  const browser = await launchBrowser();
  try {
    console.log(`web: ${dist}`);
    const page = await signedInAppPage(browser, cloud, app);
    await page.waitForFunction(
      (n) => document.querySelectorAll(".zuvo-floor-map button").length >= n,
      MACHINES,
      { timeout: SCREEN_TIMEOUT_MS },
    );
    await dismissCardsMoved(page, 5_000);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("DOM.enable");
    const before = await measure(page, cdp, cloud);
    const screens = await railScreens(page);
    console.log(`screens: ${screens.join(", ")}`);
    console.log(
      `Live floor first: heap ${before.heap.toFixed(1)} MiB, ${before.detached.nodes} detached nodes, local cloud ${before.rss.toFixed(0)} MiB`,
    );
    let after = before;
    let warm = before;
    for (let round = 1; round <= ROUNDS; round += 1) {
      for (const label of screens) {
        const rssBefore = await residentMiB(cloud.pid);
        await openScreen(page, label);
        const rss = await residentMiB(cloud.pid);
        if (rss - rssBefore > 10)
          console.log(
            `  round ${round}, ${label}: local cloud ${rssBefore.toFixed(0)} → ${rss.toFixed(0)} MiB`,
          );
      }
      await openScreen(page, "Live");
      after = await measure(page, cdp, cloud);
      if (round === 1) warm = after;
      console.log(
        `  after round ${round}: heap ${after.heap.toFixed(1)} MiB, ${after.detached.nodes} detached nodes in ${after.detached.roots} trees, local cloud ${after.rss.toFixed(0)} MiB`,
      );
    }
    if (after.detached.roots)
      console.log(`  detached, first trees: ${after.detached.sample.join(" ")}`);
    console.log("");
    row(
      "page heap after GC, Live floor after / before",
      `${after.heap.toFixed(1)} / ${before.heap.toFixed(1)} MiB`,
      `within ${Math.round((HEAP_GOAL - 1) * 100)} %`,
      after.heap <= before.heap * HEAP_GOAL,
    );
    // The first round loads every lazy screen's code, which a page never unloads: from then on
    // what a visit leaves behind is data.
    row(
      `page heap after GC, round ${ROUNDS} / round 1`,
      `${after.heap.toFixed(1)} / ${warm.heap.toFixed(1)} MiB`,
      `within ${Math.round((HEAP_GOAL - 1) * 100)} %`,
      after.heap <= warm.heap * HEAP_GOAL,
    );
    row(
      "detached DOM nodes kept, after / before",
      `${after.detached.nodes} / ${before.detached.nodes}`,
      "none kept by a screen",
      after.detached.nodes <= before.detached.nodes,
    );
    row(
      "local cloud resident memory, after / before",
      `${after.rss.toFixed(0)} / ${before.rss.toFixed(0)} MiB`,
      `within ${Math.round((RSS_GOAL - 1) * 100)} %`,
      after.rss <= before.rss * RSS_GOAL,
    );
  } finally {
    await browser.close();
    await app.close();
    await cloud.stop();
  }
}

main().catch((error) => {
  console.error(error?.stack ?? String(error));
  process.exitCode = 1;
});
