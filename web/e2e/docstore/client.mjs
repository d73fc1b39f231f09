// The document-store suite's side of the shared harness: the probe page (the real SDK
// as the browser gets it), a signed-in client on it, the server-side write API, and
// waiting for recorded snapshots.
import { fileURLToPath } from "node:url";
import { serveProbePage } from "../protocol/probe_page.mjs";

/** The probe page of this suite, built with Vite and served on its own loopback origin. */
export function serveDocstorePage() {
  return serveProbePage(fileURLToPath(new URL("./page/", import.meta.url)));
}

/** Writes through the cloud's server-side write API (as the simulator does). */
export function serverWrite(cloud, ops) {
  return cloud.admin("/_local/docstore/commit", { ops });
}

/** A page of its own with the SDK started against the cloud, signed in as the demo owner. */
export async function openClient(browser, pageUrl, cloud, { longPolling }) {
  const page = await browser.newPage();
  // The CI values of the back channels: "0" streaming, "1" long polling.
  const backChannels = new Set();
  page.on("request", (r) => {
    const ci = new URL(r.url()).searchParams.get("CI");
    if (ci !== null) backChannels.add(ci);
  });
  await page.goto(pageUrl);
  await page.waitForFunction(() => Boolean(window.ds));
  await page.evaluate(([origin, lp]) => window.ds.start(origin, lp), [cloud.origin, longPolling]);
  const uid = await page.evaluate(
    ([e, p]) => window.ds.signIn(e, p),
    [cloud.account.email, cloud.account.password],
  );
  return { page, uid, backChannels };
}

/**
 * Waits until a snapshot recorded under `key` satisfies `predicate` (a function of the
 * entry, sent as its source text); answers that entry.
 */
export async function waitForSnapshot(page, key, predicate, timeout = 10000) {
  const handle = await page.waitForFunction(
    ([k, src]) => {
      const test = new Function("e", `return (${src})(e);`);
      return window.dsLog.filter((e) => e.key === k).find((e) => test(e)) ?? false;
    },
    [key, predicate.toString()],
    { timeout },
  );
  return handle.jsonValue();
}

export function snapshots(page, key) {
  return page.evaluate((k) => window.dsLog.filter((e) => e.key === k), key);
}
