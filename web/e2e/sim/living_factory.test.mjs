// The simulated factory as a client sees it: the local cloud started with its simulator,
// read over the realtime REST reads, the document store's REST API and the functions.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { startLocalCloud } from "../harness.mjs";

const GATEWAY = "GWA1N7";

async function waitFor(read, accept, what, timeoutMs = 15000) {
  const until = Date.now() + timeoutMs;
  let last;
  while (Date.now() < until) {
    last = await read();
    if (accept(last)) return last;
    await new Promise((r) => setTimeout(r, 250));
  }
  assert.fail(`${what}: still ${JSON.stringify(last)} after ${timeoutMs} ms`);
}

describe("living factory", () => {
  let cloud, token;
  const live = async (path) => (await fetch(`${cloud.origin}/${path}.json?auth=${token}`)).json();
  const doc = async (path) => {
    const res = await fetch(
      `${cloud.origin}/v1/projects/zuvo-local/databases/(default)/documents/${path}`,
      {
        headers: { Authorization: `Bearer ${token}` },
      },
    );
    return res.json();
  };
  const fn = async (name, query) => {
    const res = await fetch(`${cloud.origin}/functions/${name}?${new URLSearchParams(query)}`, {
      headers: { Authorization: `Bearer ${token}` },
    });
    return { status: res.status, body: await res.json() };
  };

  before(async () => {
    cloud = await startLocalCloud({ simulate: true });
    const res = await fetch(
      `${cloud.origin}/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=local`,
      {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ ...cloud.account, returnSecureToken: true }),
      },
    );
    token = (await res.json()).idToken;
    assert.ok(token, "signed in");
  });
  after(async () => {
    await cloud?.stop();
  });

  test("the feed advances every few seconds and the record matches it at its revision", async () => {
    const first = await waitFor(
      () => live(`live/${GATEWAY}/accepted_ingest_revision`),
      (v) => v >= 1,
      "first cycle",
    );
    await waitFor(
      () => live(`live/${GATEWAY}/accepted_ingest_revision`),
      (v) => v > first,
      "next cycle",
    );
    const bad = await fetch(
      `${cloud.origin}/live/${GATEWAY}/accepted_ingest_revision.json?auth=nonsense`,
    );
    assert.equal(bad.status, 401);
    const feed = await live(`live/${GATEWAY}`);
    assert.ok(feed.t > 1e12, "feed time in milliseconds");
    assert.equal(Object.keys(feed.m).length, 10);
    const rpm = feed.m.A01[0] / 10;
    assert.ok(rpm === 0 || (rpm >= 2 && rpm <= 40), `plausible speed ${rpm}`);
    const board = await doc(`device_telemetry/${GATEWAY}/live_board/current`);
    assert.equal(board.fields.board_schema.integerValue, "3");
    assert.ok(Number(board.fields.accepted_ingest_revision.integerValue) >= first);
    assert.equal(board.fields.gateway_ts.integerValue, board.fields.last_update.integerValue);
  });

  test("a forced fault shows in the feed and as an open onset edge", async () => {
    await cloud.admin("/_local/sim/scenario", {
      gateway_uid: GATEWAY,
      node_id: "A02",
      scenario: "fault",
      fault: "needle",
      duration_ms: 120000,
    });
    const entry = await waitFor(
      () => live(`live/${GATEWAY}/m/A02`),
      (e) => Array.isArray(e) && (e[3] & 4) === 4,
      "fault word",
    );
    assert.equal(entry[2], 0, "a faulted machine stands");
    const now = Date.now();
    const faults = await fn("getFaultHistory", {
      gateway_uid: GATEWAY,
      slave_uid: "A02",
      start_ms: String(now - 600000),
      end_ms: String(now + 60000),
    });
    assert.equal(faults.status, 200);
    const needle = faults.body.events.filter((e) => e.fault === "needle");
    assert.equal(needle.at(-1).onset, true);
  });

  test("weeks of minute history and hourly rollups are there from the start", async () => {
    const end = Date.now();
    const start = end - 28 * 24 * 3600 * 1000;
    const hourly = await fn("getHistory", {
      gateway_uid: GATEWAY,
      slave_uid: "A03",
      start_time: new Date(start).toISOString(),
      end_time: new Date(end).toISOString(),
      tier: "hourly",
    });
    assert.equal(hourly.status, 200);
    assert.ok(hourly.body.data.length > 24 * 27, `${hourly.body.data.length} hours`);
    const status = await fetch(`${cloud.origin}/_local/sim/status`, {
      headers: { "X-Zuvo-Local-Key": cloud.adminKey },
    });
    assert.equal((await status.json()).running, true);
  });

  // Last: it moves the cloud's clock on for the rest of the suite.
  test("moving the clock on takes the factory with it, and a bad step is refused", async () => {
    for (const body of [{ ms: 0 }, { ms: 1.5 }, { ms: "60000" }, {}]) {
      await assert.rejects(
        cloud.admin("/_local/sim/advance", body),
        /400 .*whole milliseconds from 1 to 86400000/,
        JSON.stringify(body),
      );
    }
    // Well inside the hour the suite's sign-in token lasts.
    const step = 600_000;
    const asked = Date.now();
    const moved = await cloud.admin("/_local/sim/advance", { ms: step });
    assert.ok(moved.now_ms >= asked + step, "the server's now is ten minutes on");
    assert.ok(moved.sim_now_ms >= moved.now_ms - 5_000, "the factory has caught up");
    // The feed is written up to the new now before the answer.
    const feed = await live(`live/${GATEWAY}`);
    assert.ok(feed.t >= asked + step - 30_000, `feed at ${new Date(feed.t).toISOString()}`);
  });
});
