// What the desktop suites share: WebDriver calls, a shell session whose page has
// rendered, polling, child processes, and a list of named checks.
import { spawn } from "node:child_process";
import { freePort, startLocalCloud } from "../harness.mjs";
import { ownerSignIn } from "../passkeys/ceremony.mjs";
import { coreFolder, logTo, processesUnder } from "./evidence.mjs";

/**
 * Starts WebKitWebDriver on a free loopback port with `env` added to its environment (which
 * the shells it starts inherit); its output and theirs go to webdriver.log in the suite's
 * folder. With `target` it attaches to the inspector of a shell already running, whose process
 * is `shellPid`. Answers its address, its process, the process the shell runs under, and a stop.
 */
export async function startWebDriver(env = {}, { target, shellPid } = {}) {
  const port = await freePort();
  const child = spawn(
    "WebKitWebDriver",
    ["--host=127.0.0.1", `--port=${port}`, ...(target ? [`--target=${target}`] : [])],
    { cwd: coreFolder(), stdio: logTo("webdriver.log"), env: { ...process.env, ...env } },
  );
  const url = `http://127.0.0.1:${port}`;
  const up = await until(
    () =>
      fetch(url + "/status").then(
        (r) => r.ok,
        () => false,
      ),
    10000,
  );
  if (!up) throw new Error("WebKitWebDriver did not answer");
  return { url, pid: child.pid, shellRoot: shellPid ?? child.pid, stop: () => child.kill() };
}

/**
 * A caller of one WebKitWebDriver (as startWebDriver answers it); answers the `value` of each
 * reply. A lost session's error says which of the shell's processes are still alive, as the
 * driver loses a session when the page's web process dies.
 */
export function webDriver(driver) {
  return async function wd(method, path, body) {
    const res = await fetch(driver.url + path, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (res.ok) return json.value;
    const lost = json.value?.error === "invalid session id";
    throw new Error(
      `${method} ${path}: ${JSON.stringify(json.value)}${lost ? `; ${processesUnder(driver.shellRoot)}` : ""}`,
    );
  };
}

/**
 * Polls `test` (which may be async) every 100 ms until it holds or `ms` have passed; answers
 * its last outcome. A poll that throws counts as not yet (a script caught by a page change
 * cannot answer); the last one's error is passed on.
 */
export async function until(test, ms = 15000) {
  for (const end = Date.now() + ms; Date.now() < end;) {
    if (
      await Promise.resolve()
        .then(test)
        .catch(() => false)
    )
      return true;
    await new Promise((r) => setTimeout(r, 100));
  }
  return test();
}

/**
 * Starts the shell through the driver with `args` and waits until the embedded
 * page has rendered into #root. `run` executes an async script (after `args`, if any, its
 * last argument is its callback); `call` invokes a bridge command and answers { ok, v } or { ok, e };
 * `url` is the page's address when the session started; `reload` loads the page anew
 * and waits until it has rendered again.
 */
export function shellSession(wd, shell, args = ["--automation"]) {
  return openSession(wd, {
    alwaysMatch: { "webkitgtk:browserOptions": { binary: shell, args } },
  });
}

/** A session with these capabilities, once the shell's page has rendered (see shellSession). */
export async function openSession(wd, capabilities) {
  const session = await wd("POST", "/session", { capabilities });
  const sid = session.sessionId;
  const run = (script, args = []) => wd("POST", `/session/${sid}/execute/async`, { script, args });
  const call = (command, args = "{}") =>
    run(`const done = arguments[0];
      window.__ZUVO_SHELL__.invoke(${JSON.stringify(command)}, ${args})
        .then((v) => done({ ok: true, v }), (e) => done({ ok: false, e: String(e) }));`);
  let url = "";
  await until(
    async () => (url = await wd("GET", `/session/${sid}/url`)).startsWith("zuvo://"),
    20000,
  );
  const rendered = () =>
    run(`const done = arguments[0];
      const wait = () => document.getElementById("root").childElementCount > 0 ? done(true) : setTimeout(wait, 100);
      wait();`);
  await rendered();
  const present = (css) =>
    run(`arguments[0](document.querySelector(${JSON.stringify(css)}) !== null)`);
  return {
    sid,
    run,
    call,
    present,
    url,
    reload: async () => {
      await wd("POST", `/session/${sid}/refresh`, {});
      await rendered();
    },
    end: () => wd("DELETE", `/session/${sid}`).catch(() => {}),
  };
}

/**
 * The shell started with `args` (see shellSession) through a driver of its own, given `env`;
 * `stop` ends the session and the driver.
 */
export async function drivenShell(shell, args = undefined, env = {}) {
  const driver = await startWebDriver(env);
  const wd = webDriver(driver);
  const session = await shellSession(wd, shell, args).catch((error) => {
    driver.stop();
    throw error;
  });
  const stop = async () => {
    await session.end();
    driver.stop();
  };
  return { driver, wd, session, stop };
}

/** The simulated factory's local cloud, as the desktop suites start it. */
export const startLocalCloudForShell = () =>
  startLocalCloud({ simulate: true, readyTimeoutMs: 60000 });

/**
 * The simulated factory's local cloud, and the shell told its origin (and `env`) through a
 * driver of its own (`driver.pid` is the driver's process, whose descendants are the shell's).
 */
export async function shellOnSimulatedFactory(shell, env = {}) {
  const cloud = await startLocalCloudForShell();
  const driven = await drivenShell(shell, undefined, {
    ...env,
    ZUVO_LOCAL_CLOUD_ORIGIN: cloud.origin,
  });
  const stop = async () => {
    await driven.stop();
    await cloud.stop();
  };
  return { ...driven, cloud, stop };
}

/** The first element matching `css` in the session's page, as a WebDriver element id. */
export async function elementOf(wd, session, css) {
  const found = await wd("POST", `/session/${session.sid}/element`, {
    using: "css selector",
    value: css,
  });
  return Object.values(found)[0];
}

/** Types `text` (WebDriver key codes such as "\uE007" for Enter included) into the first match of `css`. */
export async function typeInto(wd, session, css, text) {
  const element = await elementOf(wd, session, css);
  await wd("POST", `/session/${session.sid}/element/${element}/value`, { text });
}

/** Types the account into the sign-in form of the session's page and sends it. */
export async function sendSignInForm(wd, session, account) {
  await typeInto(wd, session, 'input[type="email"]', account.email);
  await typeInto(wd, session, 'input[type="password"]', account.password);
  const submit = await elementOf(wd, session, 'button[type="submit"]');
  await wd("POST", `/session/${session.sid}/element/${submit}/click`, {});
}

/**
 * This profile has said "Not now" to the passkey offer, which would otherwise cover the
 * workspace of a suite that signs in with the password and then drives it.
 */
export async function snoozePasskeyOffer(session, cloud) {
  const { uid } = await ownerSignIn(cloud);
  await session.run(
    `localStorage.setItem(${JSON.stringify(`zuvo.passkeyOffer.notNow.${uid}`)}, String(Date.now())); arguments[0](null)`,
  );
}

/** The exit code of a child process, or "still running" (and the child is killed) after `ms`. */
export function exitOf(child, ms) {
  return new Promise((resolve) => {
    const timer = setTimeout(() => {
      child.kill();
      resolve("still running");
    }, ms);
    child.on("exit", (code) => {
      clearTimeout(timer);
      resolve(code);
    });
  });
}

/** Whether a process with this id is still alive. */
export function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

/**
 * Named checks printed as they run; `finish` ends the process with their outcome. A detail
 * that costs something to gather may be a function, called only when its check fails; such a
 * check answers a promise to wait for.
 */
export function checks() {
  const results = [];
  const record = (name, ok, detail) => {
    results.push(ok);
    console.log(`${ok ? "ok" : "FAILED"} - ${name}${ok ? "" : ": " + detail}`);
  };
  return {
    check(name, ok, detail) {
      if (ok || typeof detail !== "function") return record(name, ok, detail);
      return Promise.resolve()
        .then(detail)
        .then(
          (text) => record(name, false, text),
          (error) => record(name, false, `(its detail could not be read: ${error.message})`),
        );
    },
    finish() {
      const failed = results.filter((r) => !r).length;
      console.log(`${results.length - failed} passed, ${failed} failed`);
      process.exit(failed ? 1 : 0);
    },
  };
}
