// The local cloud as a hostile or unlucky client meets it, on loopback: malformed HTTP,
// JSON, WebChannel and WebSocket input, deep nesting, huge trailers, slow and idle
// clients, too many connections, and clients that never read. Every case must get a
// 4xx or a close code, and the server must still answer its health check after it.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { passwordToken } from "../fleet/cloud.mjs";
import { startLocalCloud } from "../harness.mjs";
import {
  cpuSeconds,
  eventually,
  exchange,
  frame,
  openSocket,
  openWebSocket,
  residentMiB,
  seededRandom,
  statusOf,
  within,
} from "./wire.mjs";

const HOST = "Host: 127.0.0.1\r\n";
const DATABASE = "projects/zuvo-local/databases/(default)";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const nestedArrays = (levels) => "[".repeat(levels) + "]".repeat(levels);
const nestedObjects = (levels) => '{"a":'.repeat(levels) + "1" + "}".repeat(levels);

// Long enough for a loaded two-core machine: a case that passes answers in milliseconds.
const DEADLINE_MS = 60_000;

const healthy = async (cloud) =>
  (await fetch(cloud.origin + "/_local/health").catch(() => null))?.status === 200;

async function assertHealthy(cloud, what) {
  assert.equal(cloud.exitCode, null, `the local cloud is still running after ${what}`);
  const res = await fetch(cloud.origin + "/_local/health");
  assert.equal(res.status, 200, `the health check answers after ${what}`);
}

async function signIn(cloud) {
  const token = await passwordToken(cloud, cloud.account);
  const { sub } = JSON.parse(Buffer.from(token.split(".")[1], "base64url").toString());
  return { token, uid: sub };
}

const channelUrl = (cloud, query) =>
  `${cloud.origin}/google.firestore.v1.Firestore/Listen/channel?VER=8&database=${encodeURIComponent(DATABASE)}&${query}`;

/** A Listen session watching one document, whose back channel is never opened. */
async function abandonedListen(cloud, token, documentPath) {
  const message = {
    database: DATABASE,
    addTarget: { documents: { documents: [`${DATABASE}/documents/${documentPath}`] }, targetId: 2 },
  };
  const headers = `Authorization:Bearer ${token}\r\n`;
  const body =
    `headers=${encodeURIComponent(headers)}&count=1&ofs=0` +
    `&req0___data__=${encodeURIComponent(JSON.stringify(message))}`;
  const res = await fetch(channelUrl(cloud, "RID=1&CVER=22&zx=a&t=1"), {
    method: "POST",
    headers: { "Content-Type": "application/x-www-form-urlencoded" },
    body,
  });
  assert.equal(res.status, 200);
  const text = await res.text();
  return JSON.parse(text.slice(text.indexOf("\n") + 1))[0][1][1];
}

describe("the local cloud under bad input and load", () => {
  let cloud;
  let owner;

  before(async () => {
    cloud = await startLocalCloud();
    owner = await signIn(cloud);
  });
  after(() => cloud?.stop());

  test("malformed HTTP gets a 4xx with a sentence", async () => {
    const chunked = `POST /_local/health HTTP/1.1\r\n${HOST}Transfer-Encoding: chunked\r\n\r\n`;
    const cases = [
      ["junk", "GARBAGE\r\n\r\n"],
      ["a binary request line", "\x00\x01\x02\xff\r\n\r\n"],
      ["an unknown version", `GET /_local/health HTTP/9.9\r\n${HOST}\r\n`],
      ["an unknown method", `BREW /_local/health HTTP/1.1\r\n${HOST}\r\n`],
      [
        "a header of 100 KB",
        `GET /_local/health HTTP/1.1\r\n${HOST}X: ${"a".repeat(100000)}\r\n\r\n`,
      ],
      ["a bad chunk size", `${chunked}zz\r\n`],
      ["a trailer of 65,535 bytes", `${chunked}3\r\nabc\r\n0\r\nX: ${"a".repeat(65535)}\r\n\r\n`],
      ["a trailer of 1 MB", `${chunked}0\r\n${"X: aaaaaaaaaaaaaaaaaaaa\r\n".repeat(40000)}\r\n`],
      [
        "a body past the limit",
        `POST /_local/health HTTP/1.1\r\n${HOST}Content-Length: 999999999999\r\n\r\nabc`,
      ],
      ["a foreign host", "GET /_local/health HTTP/1.1\r\nHost: evil.example\r\n\r\n"],
      [
        "a WebSocket upgrade without a key",
        `GET /.ws HTTP/1.1\r\n${HOST}Upgrade: websocket\r\nConnection: Upgrade\r\n\r\n`,
      ],
      [
        "a WebSocket upgrade to nowhere",
        `GET /nowhere HTTP/1.1\r\n${HOST}Upgrade: websocket\r\n\r\n`,
      ],
    ];
    for (const [name, bytes] of cases) {
      const { text } = await exchange(cloud.origin, bytes, { halfClose: true });
      const status = statusOf(text);
      assert.ok(
        status >= 400 && status < 500,
        `${name}: answered ${text.slice(0, 60) || "nothing"}`,
      );
      assert.ok(text.split("\r\n\r\n")[1]?.length > 0, `${name}: the answer carries a sentence`);
    }
    await assertHealthy(cloud, "malformed HTTP");
  });

  test("malformed and deeply nested JSON bodies get a 4xx", async () => {
    const docs = `/v1/${DATABASE}/documents`;
    const endpoints = [
      ["/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=local", {}],
      ["/securetoken.googleapis.com/v1/token?key=local", {}],
      [`${docs}:commit`, { Authorization: `Bearer ${owner.token}` }],
      [`${docs}:batchGet`, { Authorization: `Bearer ${owner.token}` }],
      [`${docs}:runQuery`, { Authorization: `Bearer ${owner.token}` }],
      ["/functions/shiftConfig", { Authorization: `Bearer ${owner.token}` }],
      ["/_local/live", { "X-Zuvo-Local-Key": cloud.adminKey }],
      ["/_local/docstore/commit", { "X-Zuvo-Local-Key": cloud.adminKey }],
      ["/_local/auth/create-user", { "X-Zuvo-Local-Key": cloud.adminKey }],
    ];
    const random = seededRandom(31);
    const junk = Array.from({ length: 12 }, () =>
      Array.from(
        { length: Math.floor(random() * 60) },
        () => '{}[]":,0tn\\ 9-e'[Math.floor(random() * 15)],
      ).join(""),
    );
    const bodies = [
      nestedArrays(100000),
      nestedObjects(100000),
      "[".repeat(100000),
      `{"writes":${nestedArrays(100000)}}`,
      `{"documents":${nestedArrays(100000)}}`,
      `{"structuredQuery":${nestedObjects(50000)}}`,
      `{"path":"live/x","value":${nestedArrays(100000)}}`,
      "{",
      "null",
      '"text"',
      "[]",
      '{"a":1}}',
      ...junk.filter((j) => {
        try {
          const v = JSON.parse(j);
          return v === null || typeof v !== "object" || Array.isArray(v);
        } catch {
          return true;
        }
      }),
    ];
    for (const [path, headers] of endpoints) {
      for (const body of bodies) {
        const res = await fetch(cloud.origin + path, {
          method: "POST",
          headers: { "Content-Type": "application/json", ...headers },
          body,
        });
        await res.arrayBuffer();
        assert.ok(
          res.status >= 400 && res.status < 500,
          `${path} with ${body.slice(0, 30)}: answered ${res.status}`,
        );
      }
    }
    await assertHealthy(cloud, "malformed JSON");
  });

  test("document writes that would nest too deeply get a 400 with a sentence", async () => {
    const name = `${DATABASE}/documents/users/${owner.uid}/fuzz/deep`;
    const path = (segments) => Array(segments).fill("a").join(".");
    let deep = { integerValue: "1" };
    for (let i = 0; i < 80; i++) deep = { mapValue: { fields: { a: deep } } };
    const cases = [
      [
        "a transform path of 20,000 segments",
        { fieldPath: path(20000), increment: { integerValue: "1" } },
      ],
      [
        "a transform path of 21 segments",
        { fieldPath: path(21), increment: { integerValue: "1" } },
      ],
      [
        "a value 240 levels deep put 60 levels down",
        { fieldPath: path(20), appendMissingElements: { values: [deep] } },
      ],
    ];
    for (const [what, transform] of cases) {
      const res = await fetch(`${cloud.origin}/v1/${DATABASE}/documents:commit`, {
        method: "POST",
        headers: { "Content-Type": "application/json", Authorization: `Bearer ${owner.token}` },
        body: JSON.stringify({
          writes: [{ transform: { document: name, fieldTransforms: [transform] } }],
        }),
      });
      const body = await res.json();
      assert.equal(
        res.status,
        400,
        `${what}: answered ${res.status} ${JSON.stringify(body).slice(0, 200)}`,
      );
      assert.match(body.error.message, /^[A-Z].*\.$/, `${what}: the answer carries a sentence`);
    }
    await assertHealthy(cloud, "deeply nested writes");
  });

  test("malformed WebChannel requests get a 4xx", async () => {
    const form = "application/x-www-form-urlencoded";
    const message = (text) => `count=1&ofs=0&req0___data__=${encodeURIComponent(text)}`;
    const cases = [
      ["a deeply nested handshake", "POST", "RID=1", message(nestedArrays(100000))],
      [
        "a deeply nested target",
        "POST",
        "RID=1",
        message(`{"addTarget":${nestedObjects(100000)}}`),
      ],
      ["a message that is not JSON", "POST", "RID=1", message("{")],
      ["a count without its messages", "POST", "RID=1", "count=5&ofs=0"],
      ["a count that is not a number", "POST", "RID=1", "count=x&ofs=0"],
      ["a huge count", "POST", "RID=1", "count=999999999&ofs=0"],
      ["a negative offset", "POST", "RID=1", "count=0&ofs=-5"],
      ["an unknown session's back channel", "GET", "SID=nope&RID=rpc&AID=0&CI=0", ""],
      ["an unknown session's post", "POST", "SID=nope&RID=2&AID=x", "count=0&ofs=0"],
      ["an unknown kind of request", "GET", "SID=nope&RID=9", ""],
    ];
    for (const [name, method, query, body] of cases) {
      const res = await fetch(channelUrl(cloud, query), {
        method,
        headers: { "Content-Type": form },
        body: method === "POST" ? body : undefined,
      });
      await res.arrayBuffer();
      assert.ok(res.status >= 400 && res.status < 500, `${name}: answered ${res.status}`);
    }
    // A back channel that acknowledges what was never sent would wait for nothing: it is
    // answered, not held open until the deadline cuts it.
    const sid = await abandonedListen(cloud, owner.token, `users/${owner.uid}`);
    const beyond = await fetch(
      channelUrl(cloud, `SID=${sid}&RID=rpc&AID=999999&CI=1&TYPE=xmlhttp`),
      { signal: globalThis.AbortSignal.timeout(30_000) },
    ).catch(() => null);
    assert.equal(beyond?.status, 400, "a back channel past the last array is answered");
    assert.match(await beyond.text(), /never sent/);
    await assertHealthy(cloud, "malformed WebChannel requests");
  });

  test("hostile WebSocket frames and messages get a close code", async () => {
    const fragment = "x".repeat(16384);
    const cases = [
      ["a deeply nested message", [frame(1, nestedArrays(100000))], 1007],
      [
        "a deeply nested write",
        [frame(1, `{"t":"d","d":{"r":1,"a":"p","b":{"p":"/x","d":${nestedArrays(100000)}}}}`)],
        1007,
      ],
      ["a message that is not JSON", [frame(1, "{")], 1007],
      ["text that is not UTF-8", [frame(1, Buffer.from([0xc3, 0x28]))], 1007],
      [
        "fragments past 16 MiB in all",
        [frame(1, "1025"), ...Array(1025).fill(frame(1, fragment))],
        1009,
      ],
      ["a frame announcing 1 TiB", [frame(1, "", { claimedLength: 2n ** 40n })], 1009],
      ["a reserved opcode", [frame(3, "hi")], 1002],
      ["an unmasked frame", [frame(1, "{}", { mask: false })], 1002],
      ["a continuation with nothing to continue", [frame(0, "hi")], 1002],
    ];
    for (const [name, frames, code] of cases) {
      const ws = await openWebSocket(cloud.origin, "/.ws");
      for (const f of frames) await ws.send(f);
      const closed = await within(ws.closed, DEADLINE_MS, "still open");
      ws.destroy();
      assert.equal(closed, code, name);
    }
    await assertHealthy(cloud, "hostile WebSocket frames");
  });

  test("slow and idle clients do not keep others out", async () => {
    const idle = await Promise.all(Array.from({ length: 100 }, () => openSocket(cloud.origin)));
    await assertHealthy(cloud, "100 idle connections");
    const slow = await openSocket(cloud.origin);
    const answer = new Promise((r) => slow.once("data", (d) => r(d.toString("latin1"))));
    for (const byte of `GET /_local/health HTTP/1.1\r\n${HOST}Connection: close\r\n\r\n`) {
      slow.write(byte);
      await sleep(2);
    }
    assert.equal(statusOf(await answer), 200, "a request sent a byte at a time is answered");
    for (const s of [...idle, slow]) s.destroy();
    await assertHealthy(cloud, "slow clients");
  });

  test("a realtime client that stops reading is dropped", async () => {
    await cloud.admin("/_local/live", {
      path: "live/GWA1N7/fuzz",
      value: "x".repeat(1024 * 1024),
    });
    const ws = await openWebSocket(cloud.origin, "/.ws");
    const request = (r, a, b) => ws.send(frame(1, JSON.stringify({ t: "d", d: { r, a, b } })));
    await request(1, "auth", { cred: owner.token });
    ws.pause();
    // Each tagged listen is answered with the 1 MiB value: 48 MiB in all, past the send
    // queue's bound even with the sockets' buffers full.
    for (let tag = 1; tag <= 48; tag++) {
      await request(tag + 1, "q", { p: "/live/GWA1N7/fuzz", t: tag, h: "" });
    }
    ws.resume();
    const closed = await within(ws.closed, DEADLINE_MS, "still open");
    ws.destroy();
    assert.equal(closed, "dropped", "the server ends a connection whose peer does not read");
    await assertHealthy(cloud, "a realtime client that stopped reading");
  });

  test("abandoned listen sessions give their memory back", async () => {
    // Not a user document: a change there makes every listener check its caller again.
    const document = "news_editions/fuzz-padding";
    // The changes reach the sessions after the commits answer; a post of nothing asks
    // whether a session is still there.
    const ended = async (sid) => {
      const res = await fetch(channelUrl(cloud, `SID=${sid}&RID=2&AID=0`), {
        method: "POST",
        headers: { "Content-Type": "application/x-www-form-urlencoded" },
        body: "count=0&ofs=0",
      });
      return (await res.text()).includes("Unknown SID");
    };
    // 25 sessions × 24 changes of 512 KiB: 300 MiB held if nothing bounds the outboxes.
    const overflowAll = async () => {
      const sessions = [];
      for (let i = 0; i < 25; i++)
        sessions.push(await abandonedListen(cloud, owner.token, document));
      for (let i = 0; i < 24; i++) {
        await cloud.admin("/_local/docstore/commit", {
          ops: [
            { op: "merge", path: document, data: { fuzz_padding: `${i}`.padEnd(512 * 1024, "x") } },
          ],
        });
      }
      let remaining = sessions;
      await eventually(
        async () => {
          const still = [];
          for (const sid of remaining) if (!(await ended(sid))) still.push(sid);
          remaining = still;
          return remaining.length === 0;
        },
        { deadlineMs: DEADLINE_MS, everyMs: 200 },
      );
      assert.equal(remaining.length, 0, "every session whose outbox overflowed has ended");
    };
    // Ended sessions hand their memory back on the service's next ticks, which a loaded
    // machine can put off by seconds: the figure is taken once it has stopped falling.
    const settledResident = async () => {
      const readings = [];
      await eventually(
        async () => {
          readings.push(await residentMiB(cloud.pid));
          const last = readings.slice(-8);
          return last.length === 8 && Math.max(...last) - Math.min(...last) < 1;
        },
        { deadlineMs: DEADLINE_MS, everyMs: 500 },
      );
      return readings.at(-1);
    };
    // Whether the allocator gives freed memory back to the system at once is its own
    // business: what it keeps after a burst was seen anywhere from 70 to 240 MiB, however
    // many came before. What ended sessions kept would grow from one burst to the next, by
    // about 200 MiB of outboxes a burst.
    // A later burst is judged once its memory is back within that bound, or at the deadline.
    const start = await residentMiB(cloud.pid);
    await overflowAll();
    const first = await settledResident();
    const withinBound = () =>
      eventually(
        async () => {
          const now = await residentMiB(cloud.pid);
          return now - first < 200 ? now : false;
        },
        { deadlineMs: DEADLINE_MS, everyMs: 500 },
      ).then(async (now) => now || residentMiB(cloud.pid));
    await overflowAll();
    const second = await withinBound();
    await overflowAll();
    const third = await withinBound();
    assert.ok(
      third - first < 200,
      `resident memory ${start.toFixed(0)} MiB before, ${first.toFixed(0)}, ${second.toFixed(0)} and ${third.toFixed(0)} MiB after each of three bursts`,
    );
    await assertHealthy(cloud, "overflowing outboxes");
  });

  test("document-store sessions past an account's share are refused with a sentence", async () => {
    const account = { email: "fuzz-sessions@zuvo.test", password: "fuzz-sessions-1" };
    await cloud.admin("/_local/auth/create-user", { ...account, verified: true });
    const token = await passwordToken(cloud, account);
    for (let i = 0; i < 32; i++) await abandonedListen(cloud, token, "news_editions/none");
    const message = {
      database: DATABASE,
      addTarget: {
        documents: { documents: [`${DATABASE}/documents/news_editions/none`] },
        targetId: 2,
      },
    };
    const res = await fetch(channelUrl(cloud, "RID=1&CVER=22&zx=a&t=1"), {
      method: "POST",
      headers: { "Content-Type": "application/x-www-form-urlencoded" },
      body:
        `headers=${encodeURIComponent(`Authorization:Bearer ${token}\r\n`)}&count=1&ofs=0` +
        `&req0___data__=${encodeURIComponent(JSON.stringify(message))}`,
    });
    assert.equal(res.status, 429, "the 33rd session of one account is refused");
    assert.match(await res.text(), /too many document-store sessions/);
    // The owner's own sessions are not held back by another account's.
    await abandonedListen(cloud, owner.token, "news_editions/none");
    await assertHealthy(cloud, "sessions past an account's share");
  });
});

describe("the local cloud at its connection limits", () => {
  test("connections past the cap are refused until some end", async () => {
    const cloud = await startLocalCloud({ args: ["--max-connections", "30"] });
    try {
      const idle = await Promise.all(Array.from({ length: 30 }, () => openSocket(cloud.origin)));
      // The server counts a connection once it has taken it from the queue.
      const refused = await eventually(
        async () => {
          const { text } = await exchange(
            cloud.origin,
            `GET /_local/health HTTP/1.1\r\n${HOST}\r\n`,
          );
          return statusOf(text) === 503;
        },
        { deadlineMs: DEADLINE_MS },
      );
      assert.ok(refused, "the connection past the cap is told so");
      for (const s of idle.splice(0, 10)) s.destroy();
      await eventually(() => healthy(cloud), { deadlineMs: DEADLINE_MS });
      await assertHealthy(cloud, "connections past the cap");
      for (const s of idle) s.destroy();
    } finally {
      await cloud.stop();
    }
  });

  test("out of file descriptors it waits instead of spinning", async () => {
    const cloud = await startLocalCloud({
      launcher: ["prlimit", "--nofile=96:96", "--"],
      args: ["--max-connections", "1000"],
    });
    try {
      const sockets = await Promise.all(
        Array.from({ length: 150 }, () => openSocket(cloud.origin)),
      );
      const waiting = (line) => line.includes("Could not accept a connection; waiting.");
      assert.ok(
        await eventually(() => cloud.log.some(waiting), { deadlineMs: DEADLINE_MS }),
        "the server says it ran out of descriptors",
      );
      const before = await cpuSeconds(cloud.pid);
      await sleep(1000);
      const used = (await cpuSeconds(cloud.pid)) - before;
      assert.ok(
        used < 0.3,
        `the server used ${used.toFixed(2)} s of CPU in 1 s while out of files`,
      );
      for (const s of sockets) s.destroy();
      await eventually(() => healthy(cloud), { deadlineMs: DEADLINE_MS });
      await assertHealthy(cloud, "running out of file descriptors");
    } finally {
      await cloud.stop();
    }
  });
});
