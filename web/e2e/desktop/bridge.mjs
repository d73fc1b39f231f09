// Drives the real shell's page through WebKitWebDriver: the bridge answers an
// allowed call, refuses calls off the list and unknown bare commands,
// events from native code reach page listeners, and a second launch hands over.
//   node bridge.mjs DRIVER_URL SHELL_BINARY
import { spawn } from "node:child_process";
import { checks, webDriver } from "./webdriver.mjs";

const [driver, shell] = process.argv.slice(2);

const wd = webDriver(driver);
const { check, finish } = checks();

const session = await wd("POST", "/session", {
  capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: shell, args: ["--automation"] } } },
});
const sid = session.sessionId;
const run = (script) => wd("POST", `/session/${sid}/execute/async`, { script, args: [] });

try {
  let url = "";
  for (let i = 0; i < 100 && !url.startsWith("zuvo://"); i++) {
    url = await wd("GET", `/session/${sid}/url`);
    if (!url.startsWith("zuvo://")) await new Promise((r) => setTimeout(r, 200));
  }
  check("the window shows the embedded page", url.startsWith("zuvo://localhost/"), url);
  await run(`const done = arguments[0];
    const wait = () => document.getElementById("root").childElementCount > 0 ? done(true) : setTimeout(wait, 100);
    wait();`);

  const outcome = (call) => `const done = arguments[0];
    ${call}.then((v) => done({ ok: true, v }), (e) => done({ ok: false, e: String(e) }));`;

  const allowed = await run(outcome(`window.__ZUVO_SHELL__.invoke("plugin:app|version")`));
  check("an allowed call succeeds", allowed.ok && allowed.v === "1.0.6", JSON.stringify(allowed));

  const summary = await run(outcome(`window.__ZUVO_SHELL__.invoke("set_fleet_summary", { summary: "4 running" })`));
  check("a shell command succeeds", summary.ok && summary.v === null, JSON.stringify(summary));

  const offList = await run(outcome(`window.__ZUVO_SHELL__.invoke("plugin:window|set_title", { title: "x" })`));
  check("a command off the list is refused", !offList.ok && /not allowed/.test(offList.e), JSON.stringify(offList));

  const bare = await run(outcome(`window.__ZUVO_SHELL__.invoke("frobnicate", {})`));
  check("an unknown bare command is refused", !bare.ok && /was not found/.test(bare.e), JSON.stringify(bare));

  const badArgs = await run(outcome(`window.__ZUVO_SHELL__.invoke("set_update_available", { version: 7 })`));
  check("ill-typed arguments are named", !badArgs.ok && /argument version/.test(badArgs.e), JSON.stringify(badArgs));

  const event = await run(`const done = arguments[0];
    window.__ZUVO_SHELL__.listen("zuvo://probe", (e) => done({ ok: true, payload: e.payload }))
      .then(() => window.__ZUVO_SHELL__.invoke("plugin:event|emit", { event: "zuvo://probe", payload: { n: 1 } }))
      .catch((e) => done({ ok: false, e: String(e) }));`);
  check("an event emitted by native code reaches a page listener", event.ok && event.payload.n === 1, JSON.stringify(event));

  const unlisten = await run(`const done = arguments[0]; let hits = 0;
    window.__ZUVO_SHELL__.listen("zuvo://probe2", () => hits++).then((off) => { off();
      return window.__ZUVO_SHELL__.invoke("plugin:event|emit", { event: "zuvo://probe2", payload: null }); })
      .then(() => setTimeout(() => done(hits), 300));`);
  check("an unlistened handler hears nothing", unlisten === 0, String(unlisten));

  const second = spawn(shell, [], { stdio: "ignore" });
  const code = await new Promise((resolve) => {
    const timer = setTimeout(() => { second.kill(); resolve("still running"); }, 15000);
    second.on("exit", (c) => { clearTimeout(timer); resolve(c); });
  });
  check("a second launch hands over and ends", code === 0, String(code));
} finally {
  await wd("DELETE", `/session/${sid}`).catch(() => {});
}

finish();
