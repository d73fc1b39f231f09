// The local cloud killed with SIGKILL in the middle of a burst of writes, three times, and
// started again on the same port and data folder: no acknowledged write is lost, the
// database passes SQLite's integrity check, and the SDK's document listeners (both
// transports) and realtime listener in Chromium resume with the newest values.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { rm } from "node:fs/promises";
import { join } from "node:path";
import { after, before, test } from "node:test";
import {
  freePort,
  launchBrowser,
  localCloudContext,
  startLocalCloud,
  tempDir,
} from "../harness.mjs";
import {
  openClient,
  serveDocstorePage,
  serverWrite,
  waitForSnapshot,
} from "../docstore/client.mjs";
import { pollUntil } from "../fleet/cloud.mjs";
import { serveProbePage } from "../protocol/probe_page.mjs";

const FACTORY = "factory_configs/demo-factory";
const BURST = `${FACTORY}/restart_burst`;
const WATCHED = `${FACTORY}/restart_watch/current`;
const LIVE_BURST = "live/GWA1N7/restart_burst";
const LIVE_WATCHED = "live/GWA1N7/restart_watch";
const ROUNDS = 3;
const RESUME_MS = Number(process.env.ZUVO_RESTART_RESUME_MS ?? 30000);
const ACKED_BEFORE_KILL = 30;

let dataDir, port, cloud, docSite, liveSite, chromium;
const docClients = {};
let livePage;
// Filled by the kill rounds: document listeners that did not resume in time.
const documentListenersBehind = [];

const startCloud = () => startLocalCloud({ dataDir, args: ["--port", String(port)] });

async function waitForLive(path, value, timeoutMs) {
  await livePage.waitForFunction(([p, v]) => window.probe.seen(p).includes(v), [path, value], {
    timeout: timeoutMs,
    polling: 100,
  });
}

// Writers that keep both stores busy until the cloud dies; answers the keys whose writes
// the cloud acknowledged. The kill comes once each store has acknowledged more writes of the
// round than the round before's, wherever a loaded machine puts that moment.
async function burstUntilKilled(round) {
  const acked = { docs: [], live: [] };
  let alive = true;
  const writer = async (kind, lane) => {
    for (let i = 0; alive; i += 1) {
      const key = `r${round}_${kind}${lane}_${i}`;
      try {
        if (kind === "d") {
          await serverWrite(cloud, [{ op: "set", path: `${BURST}/${key}`, data: { key } }]);
          acked.docs.push(key);
        } else {
          await cloud.admin("/_local/live", { path: `${LIVE_BURST}/${key}`, value: round });
          acked.live.push(key);
        }
      } catch {
        return; // the cloud went down with this write in flight: never acknowledged
      }
    }
  };
  const writers = [0, 1, 2, 3].flatMap((lane) => [writer("d", lane), writer("l", lane)]);
  await pollUntil(
    () => ({ docs: acked.docs.length, live: acked.live.length }),
    ({ docs, live }) => Math.min(docs, live) >= ACKED_BEFORE_KILL * round,
    `round ${round}'s writes acknowledged before the kill`,
  );
  await cloud.crash();
  alive = false;
  await Promise.all(writers);
  return acked;
}

// The predicate runs in the page, so the round goes into its source.
const roundSeen = (round) => new Function("e", `return e.data?.round === ${round};`);

function integrityCheck() {
  return execFileSync("sqlite3", [join(dataDir, "localcloud.sqlite"), "PRAGMA integrity_check;"], {
    encoding: "utf8",
  }).trim();
}

before(async () => {
  dataDir = await tempDir("zuvo-restart-");
  port = await freePort();
  [cloud, docSite, liveSite, chromium] = await Promise.all([
    startCloud(),
    serveDocstorePage(),
    serveProbePage(),
    launchBrowser(),
  ]);
  await serverWrite(cloud, [{ op: "set", path: WATCHED, data: { round: 0 } }]);
  await cloud.admin("/_local/live", { path: LIVE_WATCHED, value: 0 });
  for (const mode of ["longpoll", "stream"]) {
    const { page } = await openClient(chromium, `${docSite.origin}/`, cloud, {
      longPolling: mode === "longpoll",
    });
    await page.evaluate((p) => window.ds.listenDoc("watch", p, true), WATCHED);
    await waitForSnapshot(page, "watch", (e) => !e.fromCache && e.data?.round === 0);
    docClients[mode] = page;
  }
  const context = await localCloudContext(chromium, cloud.origin);
  livePage = await context.newPage();
  await livePage.goto(liveSite.origin + "/index.html");
  await livePage.waitForFunction(() => document.getElementById("state")?.textContent === "ready");
  await livePage.evaluate(
    ({ email, password }) => window.probe.signIn(email, password),
    cloud.account,
  );
  await livePage.evaluate((p) => window.probe.listen(p), LIVE_WATCHED);
  await waitForLive(LIVE_WATCHED, 0, 10000);
});

after(async () => {
  await chromium?.close();
  await docSite?.close();
  await liveSite?.close();
  await cloud?.stop();
  if (dataDir) await rm(dataDir, { recursive: true, force: true });
});

test("three kills mid-burst lose no acknowledged write; the realtime listener resumes", async () => {
  const acked = { docs: [], live: [] };
  for (let round = 1; round <= ROUNDS; round += 1) {
    const got = await burstUntilKilled(round);
    assert.ok(got.docs.length > 0 && got.live.length > 0, `round ${round} wrote nothing`);
    acked.docs.push(...got.docs);
    acked.live.push(...got.live);
    assert.equal(integrityCheck(), "ok", `integrity after kill ${round}`);

    cloud = await startCloud();
    await serverWrite(cloud, [{ op: "set", path: WATCHED, data: { round } }]);
    await cloud.admin("/_local/live", { path: LIVE_WATCHED, value: round });
    const resumed = await Promise.allSettled([
      ...Object.entries(docClients).map(([mode, page]) =>
        waitForSnapshot(page, "watch", roundSeen(round), RESUME_MS).catch(async (e) => {
          const seen = await page.evaluate(() => window.dsLog.slice(-3)).catch(() => []);
          assert.fail(
            `the ${mode} document listener did not resume after kill ${round}: ` +
              `${e.message.split("\n")[0]}; last seen ${JSON.stringify(seen)}`,
          );
        }),
      ),
      waitForLive(LIVE_WATCHED, round, RESUME_MS).catch(() =>
        assert.fail(`the realtime listener did not resume after kill ${round}`),
      ),
    ]);
    const [longpoll, stream, live] = resumed.map((r) =>
      r.status === "rejected" ? r.reason.message : null,
    );
    assert.equal(live, null);
    documentListenersBehind.push(...[longpoll, stream].filter(Boolean));
  }

  const page = docClients.stream;
  const docs = await page.evaluate((path) => window.ds.getQuery({ path }), BURST);
  assert.equal(docs.fromCache, false);
  const stored = new Set(docs.ids);
  assert.deepEqual(
    acked.docs.filter((k) => !stored.has(k)),
    [],
    "acknowledged document writes lost",
  );
  const live = await livePage.evaluate((p) => window.probe.get(p), LIVE_BURST);
  const liveKeys = new Set(Object.keys(live.value ?? {}));
  assert.deepEqual(
    acked.live.filter((k) => !liveKeys.has(k)),
    [],
    "acknowledged realtime writes lost",
  );
});

test("document listeners resume within 30 s of each restart", () => {
  assert.deepEqual(documentListenersBehind, []);
});
