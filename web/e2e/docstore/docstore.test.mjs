// The document store of the local cloud against the real SDK in headless Chromium, over
// both transports (forced long polling and the default streaming auto-detect).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { rm } from "node:fs/promises";
import { launchBrowser, startLocalCloud, tempDir } from "../harness.mjs";
import {
  openClient,
  serveDocstorePage,
  serverWrite,
  snapshots,
  waitForSnapshot,
} from "./client.mjs";

const FACTORY = "factory_configs/demo-factory";

let dataDir;
let cloud;
let site;
let chromium;
const clients = {};
// Every client signs in as the demo owner. Its writes go to its own user tree: the
// factory's documents are written through the cloud functions.
let signedInUid = "";

before(async () => {
  dataDir = await tempDir("zuvo-docstore-");
  cloud = await startLocalCloud({ dataDir });
  site = await serveDocstorePage();
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  await site?.close();
  await cloud?.stop();
  if (dataDir) await rm(dataDir, { recursive: true, force: true });
});

for (const mode of ["longpoll", "stream"]) {
  describe(`over ${mode === "longpoll" ? "long polling" : "the streaming back channel"}`, () => {
    let page;
    let uid;
    let gateway;
    let backChannels;
    const c = (name) => `${name}_${mode}`;

    before(async () => {
      ({ page, uid, backChannels } = await openClient(chromium, `${site.origin}/`, cloud, {
        longPolling: mode === "longpoll",
      }));
      clients[mode] = page;
      signedInUid = uid;
    });

    test("the account bootstrap reads the user document from the server", async () => {
      const user = await page.evaluate((p) => window.ds.get(p), `users/${uid}`);
      assert.equal(user.exists, true);
      assert.equal(user.fromCache, false);
      assert.equal(user.data.factory_id, "demo-factory");
      assert.ok(user.data.gateway_ids.length > 0);
      gateway = user.data.gateway_ids[0];
      const missing = await page.evaluate((p) => window.ds.get(p), `${FACTORY}/${c("nothing")}/x`);
      assert.deepEqual(missing, { exists: false, data: null, fromCache: false });
    });

    test("a live board listener sees later server-side changes", async () => {
      const board = `device_telemetry/${gateway}/live_board/${c("current")}`;
      await serverWrite(cloud, [
        { op: "set", path: board, data: { machines: { A01: { rpm: 10 }, A02: { rpm: 20 } } } },
      ]);
      await page.evaluate(([k, p]) => window.ds.listenDoc(k, p, true), ["board", board]);
      await waitForSnapshot(
        page,
        "board",
        (e) => e.exists && !e.fromCache && e.data.machines.A01.rpm === 10,
      );
      await serverWrite(cloud, [
        { op: "merge", path: board, data: { machines: { A01: { rpm: 11 } } } },
      ]);
      const seen = await waitForSnapshot(page, "board", (e) => e.data?.machines?.A01?.rpm === 11);
      assert.equal(seen.data.machines.A02.rpm, 20);
      assert.equal(seen.fromCache, false);
      await serverWrite(cloud, [{ op: "delete", path: board }]);
      await waitForSnapshot(page, "board", (e) => !e.exists && !e.fromCache);
      await page.evaluate(() => window.ds.stop("board"));
    });

    test("a merge write with deleteField and a nested map keeps the siblings", async () => {
      const path = `users/${uid}/${c("settings")}/doc`;
      await serverWrite(cloud, [
        {
          op: "set",
          path,
          data: { renamed_nodes: { n1: "Loom 1", n2: "Loom 2" }, obsolete: 1, keep: true },
        },
      ]);
      await page.evaluate(([k, p]) => window.ds.listenDoc(k, p, true), ["merge", path]);
      await waitForSnapshot(page, "merge", (e) => e.exists && !e.fromCache);
      const result = await page.evaluate(
        (p) =>
          window.ds.write("merge", p, { renamed_nodes: { n2: "Big loom" }, obsolete: "$delete" }),
        path,
      );
      assert.deepEqual(result, { ok: true });
      const seen = await waitForSnapshot(
        page,
        "merge",
        (e) => !e.pending && e.data.renamed_nodes.n2 === "Big loom",
      );
      assert.deepEqual(seen.data, { renamed_nodes: { n1: "Loom 1", n2: "Big loom" }, keep: true });
      page.evaluate(() => window.ds.stop("merge"));
    });

    test("a notification source write keeps the other sources; a limits write keeps the factory's other fields", async () => {
      const read = (p) => page.evaluate((path) => window.ds.get(path), p);
      const write = (p, data) =>
        page.evaluate(([path, d]) => window.ds.write("merge", path, d), [p, data]);
      const prefs = `${FACTORY}/notification_prefs/${uid}`;
      await serverWrite(cloud, [
        {
          op: "set",
          path: prefs,
          data: {
            source_settings: { system: { enabled: false }, orders: { enabled: true } },
            updated_at: 1,
          },
        },
      ]);
      const change = { source_settings: { maintenance: { enabled: false } }, updated_at: 2 };
      assert.deepEqual(await write(prefs, change), { ok: true });
      assert.deepEqual((await read(prefs)).data, {
        source_settings: {
          system: { enabled: false },
          orders: { enabled: true },
          maintenance: { enabled: false },
        },
        updated_at: 2,
      });
      const factory = (await read(FACTORY)).data;
      assert.ok(Object.keys(factory).length > 1, JSON.stringify(factory));
      const limits = {
        stopped_minutes: 25,
        fault_minutes: 15,
        speed_change_pct: mode === "stream" ? 20 : 15,
      };
      assert.deepEqual(await write(FACTORY, { alert_thresholds: limits }), { ok: true });
      assert.deepEqual((await read(FACTORY)).data, { ...factory, alert_thresholds: limits });
    });

    test("a server time stamp is resolved in the listener", async () => {
      const path = `users/${uid}/${c("stamps")}/doc`;
      await serverWrite(cloud, [{ op: "set", path, data: { n: 1 } }]);
      await page.evaluate(([k, p]) => window.ds.listenDoc(k, p, true), ["stamp", path]);
      await waitForSnapshot(page, "stamp", (e) => e.exists && !e.fromCache);
      const before = Date.now();
      assert.deepEqual(
        await page.evaluate(
          (p) => window.ds.write("update", p, { updated_at: "$serverTime" }),
          path,
        ),
        {
          ok: true,
        },
      );
      const seen = await waitForSnapshot(
        page,
        "stamp",
        (e) => !e.pending && e.data.updated_at?.timestampMs > 0,
      );
      assert.ok(Math.abs(seen.data.updated_at.timestampMs - before) < 5000);
      const all = await snapshots(page, "stamp");
      assert.ok(
        all.some((e) => e.pending && e.data.updated_at === null),
        "the pending snapshot shows no time yet",
      );
      await page.evaluate(() => window.ds.stop("stamp"));
    });

    test('an "in" query with a limit follows its changing matching set', async () => {
      const orders = `${FACTORY}/${c("orders")}`;
      await serverWrite(cloud, [
        { op: "set", path: `${orders}/O1`, data: { status: "active" } },
        { op: "set", path: `${orders}/O2`, data: { status: "paused" } },
        { op: "set", path: `${orders}/O3`, data: { status: "done" } },
      ]);
      const spec = { path: orders, where: [["status", "in", ["active", "paused"]]], limit: 50 };
      await page.evaluate(([k, s]) => window.ds.listenQuery(k, s), ["orders", spec]);
      await waitForSnapshot(page, "orders", (e) => !e.fromCache && e.ids.join() === "O1,O2");
      await serverWrite(cloud, [
        { op: "merge", path: `${orders}/O3`, data: { status: "active" } },
        { op: "merge", path: `${orders}/O1`, data: { status: "done" } },
      ]);
      const seen = await waitForSnapshot(page, "orders", (e) => e.ids.join() === "O2,O3");
      assert.equal(seen.fromCache, false);
      await page.evaluate(() => window.ds.stop("orders"));
    });

    test("a query by document id, descending, limit 8", async () => {
      const stories = `${FACTORY}/${c("day_stories")}`;
      const days = Array.from(
        { length: 10 },
        (_, i) => `2026-12-${String(i + 1).padStart(2, "0")}`,
      );
      await serverWrite(
        cloud,
        days.map((d) => ({ op: "set", path: `${stories}/${d}`, data: { version: 1 } })),
      );
      const spec = { path: stories, orderBy: [["__id__", "desc"]], limit: 8 };
      await page.evaluate(([k, s]) => window.ds.listenQuery(k, s), ["stories", spec]);
      const first = await waitForSnapshot(
        page,
        "stories",
        (e) => !e.fromCache && e.ids.length === 8,
      );
      assert.deepEqual(first.ids, days.slice(2).reverse());
      await serverWrite(cloud, [
        { op: "set", path: `${stories}/2026-12-11`, data: { version: 1 } },
        { op: "delete", path: `${stories}/2026-12-05` },
      ]);
      const seen = await waitForSnapshot(page, "stories", (e) => e.ids[0] === "2026-12-11");
      assert.deepEqual(seen.ids, [
        "2026-12-11",
        "2026-12-10",
        "2026-12-09",
        "2026-12-08",
        "2026-12-07",
        "2026-12-06",
        "2026-12-04",
        "2026-12-03",
      ]);
      await page.evaluate(() => window.ds.stop("stories"));
    });

    test("a range query on a sub-collection, ordered and limited", async () => {
      const events = `device_telemetry/${gateway}/slave_analytics/N1/${c("fault_events")}`;
      await serverWrite(
        cloud,
        [1, 2, 3, 4, 5].map((i) => ({
          op: "set",
          path: `${events}/e${i}`,
          data: { ts: i * 1000, fault: "yarn" },
        })),
      );
      const spec = {
        path: events,
        where: [["ts", ">=", 2000]],
        orderBy: [["ts", "desc"]],
        limit: 3,
      };
      const got = await page.evaluate((s) => window.ds.getQuery(s), spec);
      assert.deepEqual(got, { ids: ["e5", "e4", "e3"], fromCache: false });
    });

    test("hourly documents by id range, ascending and limited, on one gateway and on two", async () => {
      const user = await page.evaluate((p) => window.ds.get(p), `users/${uid}`);
      const gateways = user.data.gateway_ids.slice(0, 2);
      assert.equal(gateways.length, 2, "the demo factory has two gateways");
      const hours = (g) => `device_telemetry/${g}/${c("history_hourly")}`;
      // both key forms side by side, as a gateway that changed its firmware leaves them
      const keys = ["2026-12-01T22", "2026-12-01T2230Z", "2026-12-01T2330Z", "2026-12-02T0030Z"];
      await serverWrite(
        cloud,
        gateways.flatMap((g, n) =>
          keys.map((key) => ({
            op: "set",
            path: `${hours(g)}/${key}`,
            data: { fleet_production: 100 * (n + 1), active_slaves: n + 1, hour: 4 },
          })),
        ),
      );
      const since = (g, fromId, toId, most) => ({
        path: hours(g),
        where: [["__id__", ">=", fromId], ...(toId ? [["__id__", "<=", toId]] : [])],
        orderBy: [["__id__", "asc"]],
        limit: most,
      });
      const one = await page.evaluate(
        (s) => window.ds.getQuery(s),
        since(gateways[0], "2026-12-01T22", null, 3),
      );
      assert.deepEqual(one, { ids: keys.slice(0, 3), fromCache: false });
      const both = await Promise.all(
        gateways.map((g) =>
          page.evaluate(
            (s) => window.ds.getQuery(s),
            since(g, "2026-12-01T23", "2026-12-02T00", 28),
          ),
        ),
      );
      assert.deepEqual(both, [
        { ids: ["2026-12-01T2330Z"], fromCache: false },
        { ids: ["2026-12-01T2330Z"], fromCache: false },
      ]);
    });

    test("a value written on the server and by the client reads back identical", async () => {
      const both = `users/${uid}/${c("same_value")}`;
      // Null inside and outside lists and maps, and a whole number beyond int64.
      const data = {
        none: null,
        big: 1e19,
        whole: 42,
        half: 0.5,
        list: [null, 1, "a"],
        nested: { n: null, deep: { list: [] } },
      };
      await serverWrite(cloud, [{ op: "set", path: `${both}/server`, data }]);
      assert.deepEqual(
        await page.evaluate(([p, d]) => window.ds.write("set", p, d), [`${both}/client`, data]),
        { ok: true },
      );
      const server = await page.evaluate((p) => window.ds.get(p), `${both}/server`);
      const client = await page.evaluate((p) => window.ds.get(p), `${both}/client`);
      assert.deepEqual(server.data, data);
      assert.deepEqual(client.data, server.data);
      const spec = {
        path: both,
        where: [
          ["none", "==", null],
          ["big", "==", 1e19],
        ],
      };
      const got = await page.evaluate((s) => window.ds.getQuery(s), spec);
      assert.deepEqual(got, { ids: ["client", "server"], fromCache: false });
    });

    test("a denied path answers permission-denied", async () => {
      const other = await page.evaluate(() => window.ds.get("factory_configs/someone-else"));
      assert.equal(other.error.code, "permission-denied");
      const unknown = await page.evaluate(() => window.ds.getQuery({ path: "secrets" }));
      assert.equal(unknown.error.code, "permission-denied");
      const write = await page.evaluate(() =>
        window.ds.write("set", "users/another-user", { a: 1 }),
      );
      assert.equal(write.error.code, "permission-denied");
    });

    test("the back channel uses the transport of the mode", async () => {
      assert.deepEqual([...backChannels], mode === "longpoll" ? ["1"] : ["0"]);
    });

    test("counts and transactions go over REST", async () => {
      const orders = `users/${uid}/${c("counted")}`;
      await serverWrite(
        cloud,
        [1, 2, 3].map((i) => ({
          op: "set",
          path: `${orders}/o${i}`,
          data: { status: i === 2 ? "done" : "active" },
        })),
      );
      const counted = await page.evaluate((s) => window.ds.count(s), {
        path: orders,
        where: [["status", "==", "active"]],
      });
      assert.deepEqual(counted, { count: 2 });
      assert.deepEqual(await page.evaluate((p) => window.ds.increment(p, "n"), `${orders}/o1`), {
        value: 1,
      });
      assert.deepEqual(await page.evaluate((p) => window.ds.increment(p, "n"), `${orders}/o1`), {
        value: 2,
      });
    });
  });
}

test("listeners recover after the local cloud restarts, and nothing is lost", async () => {
  const path = `users/${signedInUid}/restart/doc`;
  await serverWrite(cloud, [{ op: "set", path, data: { step: 1 } }]);
  for (const [mode, page] of Object.entries(clients)) {
    await page.evaluate(([k, p]) => window.ds.listenDoc(k, p, true), ["restart", path]);
    await waitForSnapshot(page, "restart", (e) => e.data?.step === 1 && !e.fromCache);
    assert.ok(mode);
  }
  const port = new URL(cloud.origin).port;
  await cloud.stop();
  cloud = await startLocalCloud({ dataDir, args: ["--port", port] });
  await serverWrite(cloud, [{ op: "merge", path, data: { step: 2 } }]);
  for (const [mode, page] of Object.entries(clients)) {
    const seen = await waitForSnapshot(
      page,
      "restart",
      (e) => e.data?.step === 2 && !e.fromCache,
      30000,
    ).catch(async (e) => {
      throw new Error(`${mode}: ${e.message} ${JSON.stringify(await snapshots(page, "restart"))}`);
    });
    assert.equal(seen.exists, true);
  }
  // A write made by the client after the restart is acknowledged and seen by the other client.
  const first = Object.values(clients)[0];
  assert.deepEqual(await first.evaluate((p) => window.ds.write("merge", p, { step: 3 }), path), {
    ok: true,
  });
  for (const page of Object.values(clients)) {
    await waitForSnapshot(
      page,
      "restart",
      (e) => e.data?.step === 3 && !e.fromCache && !e.pending,
      30000,
    );
  }
});
