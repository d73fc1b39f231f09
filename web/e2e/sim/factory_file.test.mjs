// zuvo-localcloud --factory FILE: the simulator and the seed run the factory of the file,
// a file that cannot be used is refused with one sentence, and a data folder filled from
// one factory refuses another.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import { rm, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { localCloudBinary, startLocalCloud, tempDir } from "../harness.mjs";

function factoryFile(id, gateways, machinesPerGateway) {
  return {
    factory: { id, name: `Mills ${id}`, timezone: "Asia/Kolkata" },
    gateways: Array.from({ length: gateways }, (_, g) => ({
      id: `GWF${g + 1}`,
      name: `Hall ${g + 1}`,
      // Panel types, speeds and names left out are filled in by the local cloud.
      machines: Array.from({ length: machinesPerGateway }, (_, m) => ({
        node_id: `F${g + 1}M${m + 1}`,
      })),
    })),
    workers: [{ id: 1, name: "Asha", phone: "" }],
  };
}

async function writeJson(dir, name, value) {
  const path = join(dir, name);
  await writeFile(path, typeof value === "string" ? value : JSON.stringify(value));
  return path;
}

// Runs the program to its exit (it must not start) and answers its code and stderr lines.
function refusedStart(args) {
  const r = spawnSync(localCloudBinary, ["--port", "0", ...args], {
    encoding: "utf8",
    timeout: 20000,
  });
  return { code: r.status, lines: r.stderr.split("\n").filter((l) => l.trim() !== "") };
}

async function signIn(cloud) {
  const res = await fetch(
    `${cloud.origin}/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=local`,
    {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ ...cloud.account, returnSecureToken: true }),
    },
  );
  return (await res.json()).idToken;
}

describe("factory file", () => {
  let dir, file, dataDir;
  before(async () => {
    dir = await tempDir("zuvo-factory-");
    file = await writeJson(dir, "two-halls.json", factoryFile("two-halls", 2, 3));
    dataDir = join(dir, "data");
  });
  after(async () => {
    await rm(dir, { recursive: true, force: true });
  });

  test("the simulator, the seed and the registry serve the file's factory", async () => {
    const cloud = await startLocalCloud({ dataDir, simulate: true, args: ["--factory", file] });
    try {
      const token = await signIn(cloud);
      const res = await fetch(`${cloud.origin}/functions/machineRegistry`, {
        method: "POST",
        headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
        body: JSON.stringify({ action: "list", factory_id: "two-halls" }),
      });
      assert.equal(res.status, 200);
      const list = await res.json();
      const panels = list.machines
        .map((m) => `${m.current_panel.gateway_uid}/${m.current_panel.slave_uid}`)
        .sort();
      assert.deepEqual(panels, [
        "GWF1/F1M1",
        "GWF1/F1M2",
        "GWF1/F1M3",
        "GWF2/F2M1",
        "GWF2/F2M2",
        "GWF2/F2M3",
      ]);

      const until = Date.now() + 15000;
      let feed = null;
      while (Date.now() < until && !(feed?.accepted_ingest_revision >= 1)) {
        feed = await (await fetch(`${cloud.origin}/live/GWF2.json?auth=${token}`)).json();
        if (!(feed?.accepted_ingest_revision >= 1)) await new Promise((r) => setTimeout(r, 250));
      }
      assert.deepEqual(Object.keys(feed?.m ?? {}).sort(), ["F2M1", "F2M2", "F2M3"]);
    } finally {
      await cloud.stop({ keepData: true });
    }
  });

  test("a data folder filled from one factory refuses another and keeps working for its own", async () => {
    const other = await writeJson(dir, "other.json", factoryFile("other-mills", 1, 2));
    const more = factoryFile("two-halls", 2, 3);
    more.gateways[1].machines.push({ node_id: "F2M4" });
    const grown = await writeJson(dir, "grown.json", more);
    for (const args of [["--factory", other], ["--factory", grown], []]) {
      const r = refusedStart(["--data", dataDir, "--no-sim", ...args]);
      assert.equal(r.code, 2, args.join(" "));
      assert.equal(r.lines.length, 1, r.lines.join("\n"));
      assert.match(r.lines[0], /^The data folder .+ \(--data DIR\)\.$/);
    }
    const again = await startLocalCloud({ dataDir, args: ["--factory", file] });
    await again.stop({ keepData: true });
  });

  test("a file that cannot be used is refused with one sentence before the data folder is made", async () => {
    const cases = [
      ["missing", null, /cannot be read/],
      ["not-json", "{ gateways: ", /is not valid JSON/],
      ["no-gateways", { factory: { id: "x" } }, /no list of gateways/],
      ["empty-gateways", { factory: { id: "x" }, gateways: [] }, /lists no gateways/],
      ["no-node", { gateways: [{ id: "G1", machines: [{ name: "A" }] }] }, /no node id/],
      [
        "bad-zone",
        { factory: { id: "x", timezone: "Mars/Olympus" }, gateways: [{ id: "G1" }] },
        /time zone/,
      ],
      ["twice", { gateways: [{ id: "G1" }, { id: "G1" }] }, /appears twice/],
      [
        "node-twice",
        {
          gateways: [
            { id: "G1", machines: [{ node_id: "A" }] },
            { id: "G2", machines: [{ node_id: "A" }] },
          ],
        },
        /appears twice/,
      ],
      ["slash", { gateways: [{ id: "G1/x" }] }, /cannot hold/],
    ];
    for (const [name, content, sentence] of cases) {
      const path =
        content === null ? join(dir, "absent.json") : await writeJson(dir, `${name}.json`, content);
      const fresh = join(dir, `never-${name}`);
      const r = refusedStart(["--data", fresh, "--factory", path]);
      assert.equal(r.code, 2, name);
      assert.equal(r.lines.length, 1, `${name}: ${r.lines.join("\n")}`);
      assert.match(r.lines[0], sentence, name);
      assert.match(r.lines[0], /\.$/, name);
      assert.equal(existsSync(fresh), false, name);
    }
  });
});
