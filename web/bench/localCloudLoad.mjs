// The local cloud under many SDK clients in Chromium: half listen to a factory document and
// a query in the document store, half to a gateway in the realtime database, while a writer
// changes both twice a second. Prints the errors seen and the cloud's resident memory at the
// start, at its peak and after the clients have left. Reports numbers only; not in `make test`.
// Needs the zuvo-localcloud program (ZUVO_LOCALCLOUD_BIN points at another build).
//   node web/bench/localCloudLoad.mjs   (ZUVO_BENCH_CLIENTS=50, ZUVO_BENCH_LOAD_MS=300000)
import { readFile } from "node:fs/promises";
import { launchBrowser, localCloudContext, startLocalCloud } from "../e2e/harness.mjs";
import { openClient, serveDocstorePage, serverWrite } from "../e2e/docstore/client.mjs";
import { serveProbePage } from "../e2e/protocol/probe_page.mjs";

const CLIENTS = Number(process.env.ZUVO_BENCH_CLIENTS ?? 50);
const LOAD_MS = Number(process.env.ZUVO_BENCH_LOAD_MS ?? 300_000);
// Long enough for abandoned document-store sessions to be ended and their memory returned.
const AFTER_MS = Number(process.env.ZUVO_BENCH_AFTER_MS ?? 90_000);
const WRITE_EVERY_MS = 500;
const WATCHED = "factory_configs/demo-factory/load_watch/current";
const ORDERS = "factory_configs/demo-factory/load_orders";
// Under the account's own realtime node: the simulator rewrites the gateways' nodes.
const livePath = (uid) => `users/${uid}/load_watch`;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function residentMiB(pid) {
  const status = await readFile(`/proc/${pid}/status`, "utf8");
  return Number(/VmRSS:\s+(\d+) kB/.exec(status)[1]) / 1024;
}

async function main() {
  const [cloud, docSite, liveSite, browser] = await Promise.all([
    startLocalCloud({ simulate: true, readyTimeoutMs: 180_000 }),
    serveDocstorePage(),
    serveProbePage(),
    launchBrowser(),
  ]);
  const errors = [];
  const note = (what) => (e) => errors.push(`${what}: ${e?.message ?? e}`);
  try {
    const signIn = await fetch(
      `${cloud.origin}/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=local`,
      { method: "POST", body: JSON.stringify(cloud.account) },
    );
    const LIVE = livePath((await signIn.json()).localId);
    await serverWrite(cloud, [{ op: "set", path: WATCHED, data: { n: 0 } }]);
    await cloud.admin("/_local/live", { path: LIVE, value: 0 });
    await sleep(5_000);
    const start = await residentMiB(cloud.pid);
    let peak = start;
    const sampler = setInterval(async () => {
      peak = Math.max(peak, await residentMiB(cloud.pid).catch(() => 0));
    }, 1_000);

    const pages = [];
    for (let i = 0; i < CLIENTS; i += 1) {
      if (i % 2 === 0) {
        const { page } = await openClient(browser, `${docSite.origin}/`, cloud, {
          longPolling: i % 4 === 2,
        });
        await page.evaluate((p) => window.ds.listenDoc("watch", p, false), WATCHED);
        await page.evaluate((p) => window.ds.listenQuery("orders", { path: p }), ORDERS);
        pages.push(page);
      } else {
        const context = await localCloudContext(browser, cloud.origin);
        const page = await context.newPage();
        await page.goto(liveSite.origin + "/index.html");
        await page.waitForFunction(() => document.getElementById("state")?.textContent === "ready");
        await page.evaluate(
          ({ email, password }) => window.probe.signIn(email, password),
          cloud.account,
        );
        await page.evaluate((p) => window.probe.listen(p), LIVE);
        pages.push(page);
      }
      pages.at(-1).on("pageerror", note(`page ${i}`));
    }

    let n = 0;
    const until = Date.now() + LOAD_MS;
    while (Date.now() < until) {
      n += 1;
      await Promise.all([
        serverWrite(cloud, [
          { op: "set", path: WATCHED, data: { n } },
          { op: "set", path: `${ORDERS}/O${n % 40}`, data: { n } },
        ]).catch(note("document write")),
        cloud.admin("/_local/live", { path: LIVE, value: n }).catch(note("realtime write")),
      ]);
      await sleep(WRITE_EVERY_MS);
    }
    await sleep(2_000);
    const behind = [];
    for (const [i, page] of pages.entries()) {
      const [seen, listenErrors] = await page.evaluate(
        (live) =>
          window.ds
            ? [
                window.dsLog.filter((e) => e.key === "watch").at(-1)?.data?.n ?? -1,
                window.dsLog.filter((e) => e.error).map((e) => e.error.code),
              ]
            : [window.probe.seen(live).at(-1) ?? -1, [window.probe.error(live)].filter(Boolean)],
        LIVE,
      );
      for (const code of listenErrors) errors.push(`client ${i} listener: ${code}`);
      if (seen !== n) behind.push(`client ${i} saw ${seen} of ${n}`);
    }
    clearInterval(sampler);
    const atPeak = peak;
    for (const page of pages) await page.context().close();
    await sleep(AFTER_MS);
    const after = await residentMiB(cloud.pid);

    console.log(`clients ${CLIENTS}, ${LOAD_MS / 1000} s, ${n} write rounds`);
    console.log(`errors ${errors.length}${errors.length ? ":\n  " + errors.join("\n  ") : ""}`);
    console.log(
      `clients behind the last write ${behind.length}${behind.length ? ": " + behind.join(", ") : ""}`,
    );
    console.log(
      `resident memory MiB: start ${start.toFixed(1)}, peak ${atPeak.toFixed(1)}, ` +
        `${AFTER_MS / 1000} s after the clients left ${after.toFixed(1)}`,
    );
  } finally {
    await browser.close();
    await docSite.close();
    await liveSite.close();
    await cloud.stop();
  }
}

await main();
