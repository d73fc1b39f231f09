// Drives the real shell's page through WebKitWebDriver: the bridge answers an
// allowed call, refuses calls off the list and unknown bare commands,
// events from native code reach page listeners, and a second launch hands over;
// with no status-notifier host there is no tray: a line on standard error, and
// closing the window ends the program.
//   node bridge.mjs SHELL_BINARY
import { spawn } from "node:child_process";
import { coreFolder, logTo } from "./evidence.mjs";
import { alive, checks, drivenShell, exitOf, until } from "./webdriver.mjs";
import { windowPid, windowsTitled } from "./x11.mjs";

const [shell] = process.argv.slice(2);

const { check, finish } = checks();

const { session, stop } = await drivenShell(shell);
const { run, call, url } = session;

try {
  check("the window shows the embedded page", url.startsWith("zuvo://localhost/"), url);

  const outcome = (call) => `const done = arguments[0];
    ${call}.then((v) => done({ ok: true, v }), (e) => done({ ok: false, e: String(e) }));`;

  const allowed = await run(outcome(`window.__ZUVO_SHELL__.invoke("plugin:app|version")`));
  check("an allowed call succeeds", allowed.ok && allowed.v === "1.0.6", JSON.stringify(allowed));

  const summary = await run(
    outcome(`window.__ZUVO_SHELL__.invoke("set_fleet_summary", { summary: "4 running" })`),
  );
  check("a shell command succeeds", summary.ok && summary.v === null, JSON.stringify(summary));

  const offList = await run(
    outcome(`window.__ZUVO_SHELL__.invoke("plugin:window|set_title", { title: "x" })`),
  );
  check(
    "a command off the list is refused",
    !offList.ok && /not allowed/.test(offList.e),
    JSON.stringify(offList),
  );

  const bare = await run(outcome(`window.__ZUVO_SHELL__.invoke("frobnicate", {})`));
  check(
    "an unknown bare command is refused",
    !bare.ok && /was not found/.test(bare.e),
    JSON.stringify(bare),
  );

  const badArgs = await run(
    outcome(`window.__ZUVO_SHELL__.invoke("set_update_available", { version: 7 })`),
  );
  check(
    "ill-typed arguments are named",
    !badArgs.ok && /argument version/.test(badArgs.e),
    JSON.stringify(badArgs),
  );

  const event = await run(`const done = arguments[0];
    window.__ZUVO_SHELL__.listen("zuvo://probe", (e) => done({ ok: true, payload: e.payload }))
      .then(() => window.__ZUVO_SHELL__.invoke("plugin:event|emit", { event: "zuvo://probe", payload: { n: 1 } }))
      .catch((e) => done({ ok: false, e: String(e) }));`);
  check(
    "an event emitted by native code reaches a page listener",
    event.ok && event.payload.n === 1,
    JSON.stringify(event),
  );

  // Events arrive in the order they were emitted: once the second is heard, the first was due.
  const unlisten = await run(`const done = arguments[0]; let hits = 0;
    const shell = window.__ZUVO_SHELL__;
    const emit = (event) => shell.invoke("plugin:event|emit", { event, payload: null });
    shell.listen("zuvo://probe3", () => done(hits))
      .then(() => shell.listen("zuvo://probe2", () => hits++))
      .then((off) => { off(); return emit("zuvo://probe2"); })
      .then(() => emit("zuvo://probe3"));`);
  check("an unlistened handler hears nothing", unlisten === 0, String(unlisten));

  const second = spawn(shell, [], { cwd: coreFolder(), stdio: logTo("shell.log") });
  const code = await exitOf(second, 15000);
  check("a second launch hands over and ends", code === 0, String(code));

  // No status-notifier host here: no tray, so a close ends the program.
  const [window] = await windowsTitled("Zuvo Vizedov Arozov");
  const pid = window ? await windowPid(window) : 0;
  await call("plugin:window|close").catch(() => {});
  check(
    "without a tray, closing the window ends the program",
    pid > 0 && (await until(() => !alive(pid), 10000)),
    `pid ${pid}`,
  );
} finally {
  await stop();
}

// Started on its own: the single line about the missing tray, and the page still renders.
const direct = spawn(shell, [], {
  cwd: coreFolder(),
  stdio: ["ignore", "pipe", "pipe"],
  env: { ...process.env, ZUVO_SHELL_REPORT_PAGE_READY: "1" },
});
let stdout = "";
let stderr = "";
direct.stdout.on("data", (d) => (stdout += d));
direct.stderr.on("data", (d) => (stderr += d));
const rendered = await until(() => stdout.includes("ZUVO_SHELL_PAGE_READY"), 30000);
direct.kill();
await exitOf(direct, 5000);
const trayLines = stderr.split("\n").filter((l) => l.startsWith("tray unavailable"));
check(
  "without a status-notifier host, one line on standard error and the app runs on",
  rendered &&
    trayLines.length === 1 &&
    /^tray unavailable, continuing without it: \S/.test(trayLines[0]),
  stderr,
);

finish();
