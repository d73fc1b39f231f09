// Waits of minutes on the floor's clock in the desktop app, taken in seconds: the pattern of
// web/e2e/alerts/clocked_floor.test.mjs (the page's clock and the local cloud's clock moved on
// together in steps) for WebKit, which has no Playwright clock. The page's clock is WebKit's
// inspector bootstrap script: the shell is started with its remote inspector served over HTTP,
// WebKitWebDriver attaches to it, and Page.setBootstrapScript puts the clock into every new
// global object of the page before any of the page's own scripts, the app's included.
import { spawn } from "node:child_process";
import { readdirSync, readFileSync, readlinkSync } from "node:fs";
import { freePort } from "../harness.mjs";
import { coreFolder, logTo } from "./evidence.mjs";
import {
  openSession,
  startLocalCloudForShell,
  startWebDriver,
  until,
  webDriver,
} from "./webdriver.mjs";

// Well under the 3 minutes after which a silent machine counts as offline.
export const CLOCK_STEP_MS = 30_000;

/**
 * Runs in the page before its own scripts: Date, performance.now, timers and animation-frame
 * times run `shift` ms ahead of the real ones. `jump(ms)` moves them on at once and runs every
 * timer that has come due since, each once (an interval goes on from the new now), as a closed
 * laptop lid would. React's commits are counted through the developer-tools hook the renderer
 * looks for at start, so a test knows when the page has drawn what the moved clock brought; and
 * for each HTTP answer whose body the page read, the count of commits by then.
 */
export function installPageClock(startShift) {
  if (globalThis.__zuvoClock) return;
  const NativeDate = Date;
  const realNow = () => NativeDate.now();
  const realPerformanceNow = performance.now.bind(performance);
  const native = {
    setTimeout: globalThis.setTimeout.bind(globalThis),
    clearTimeout: globalThis.clearTimeout.bind(globalThis),
    requestAnimationFrame: globalThis.requestAnimationFrame.bind(globalThis),
  };
  let shift = startShift;
  const now = () => realNow() + shift;
  // Far from the ids the engine hands out, so a string timer left to it never clashes.
  let nextId = 1 << 30;
  const timers = new Map();

  const arm = (timer) => {
    timer.handle = native.setTimeout(() => fire(timer), Math.max(0, timer.due - now()));
  };
  const fire = (timer) => {
    if (timer.every === null) timers.delete(timer.id);
    else {
      timer.due = now() + timer.every;
      arm(timer);
    }
    timer.callback.apply(globalThis, timer.args);
  };
  const add = (callback, ms, args, repeat) => {
    if (typeof callback !== "function") return native.setTimeout(callback, ms, ...args);
    const delay = Math.max(0, Number(ms) || 0);
    const timer = {
      id: nextId++,
      callback,
      args,
      due: now() + delay,
      every: repeat ? delay : null,
    };
    timers.set(timer.id, timer);
    arm(timer);
    return timer.id;
  };
  const clear = (id) => {
    const timer = timers.get(id);
    if (!timer) return native.clearTimeout(id);
    native.clearTimeout(timer.handle);
    timers.delete(id);
  };
  globalThis.setTimeout = (callback, ms, ...args) => add(callback, ms, args, false);
  globalThis.setInterval = (callback, ms, ...args) => add(callback, ms, args, true);
  globalThis.clearTimeout = clear;
  globalThis.clearInterval = clear;
  globalThis.requestAnimationFrame = (callback) =>
    native.requestAnimationFrame((time) => callback(time + shift));
  Object.defineProperty(performance, "now", {
    configurable: true,
    writable: true,
    value: () => realPerformanceNow() + shift,
  });

  function ShiftedDate(...args) {
    if (!new.target) return new NativeDate(now()).toString();
    return Reflect.construct(NativeDate, args.length === 0 ? [now()] : args, new.target);
  }
  ShiftedDate.prototype = NativeDate.prototype;
  Object.setPrototypeOf(ShiftedDate, NativeDate);
  ShiftedDate.now = now;
  globalThis.Date = ShiftedDate;

  const clock = { commits: 0, scriptsAtInstall: document.scripts.length, answers: [] };
  const text = globalThis.Response.prototype.text;
  globalThis.Response.prototype.text = function (...args) {
    return text.apply(this, args).then((body) => {
      clock.answers.push({ url: this.url, commits: clock.commits });
      return body;
    });
  };
  clock.jump = (ms) => {
    shift += ms;
    const due = [...timers.values()].filter((t) => t.due <= now()).sort((a, b) => a.due - b.due);
    for (const timer of due) {
      native.clearTimeout(timer.handle);
      try {
        fire(timer);
      } catch (error) {
        // As from a timer of its own: reported, and the other timers still run.
        native.setTimeout(() => {
          throw error;
        }, 0);
      }
    }
    return { now: now(), commits: clock.commits };
  };
  globalThis.__zuvoClock = clock;
  // React looks for this hook once, when its renderer starts; it then reports every commit.
  if (!globalThis.__REACT_DEVTOOLS_GLOBAL_HOOK__)
    globalThis.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
      supportsFiber: true,
      renderers: new Map(),
      inject: () => 1,
      onCommitFiberRoot: () => {
        clock.commits += 1;
      },
      onCommitFiberUnmount: () => {},
      onPostCommitFiberRoot: () => {},
    };
}

/** The ports the process listens on at the loopback address, from its sockets in /proc. */
function loopbackListeningPorts(pid) {
  const inodes = new Set();
  for (const fd of readdirSync(`/proc/${pid}/fd`)) {
    try {
      const m = /^socket:\[(\d+)\]$/.exec(readlinkSync(`/proc/${pid}/fd/${fd}`));
      if (m) inodes.add(m[1]);
    } catch {
      // Closed between the listing and the read.
    }
  }
  return readFileSync(`/proc/${pid}/net/tcp`, "utf8")
    .split("\n")
    .slice(1)
    .map((line) => line.trim().split(/\s+/))
    .filter(
      (f) => f.length > 9 && f[3] === "0A" && f[1].startsWith("0100007F:") && inodes.has(f[9]),
    )
    .map((f) => parseInt(f[1].split(":")[1], 16));
}

/** A connection to the inspector of the shell's page; `page(method, params)` calls into it. */
async function pageInspector(httpPort) {
  let listing = "";
  await until(async () => {
    listing = await (await fetch(`http://127.0.0.1:${httpPort}/`)).text();
    return /\/socket\/\d+\/\d+\/WebPage/.test(listing);
  }, 30000);
  const path = /\/socket\/\d+\/\d+\/WebPage/.exec(listing)?.[0];
  if (!path) throw new Error(`the shell's inspector lists no page: ${listing.slice(0, 300)}`);
  const socket = new globalThis.WebSocket(`ws://127.0.0.1:${httpPort}${path}`);
  const waiting = new Map();
  let target = null;
  let nextId = 1;
  socket.addEventListener("message", ({ data }) => {
    const message = JSON.parse(data);
    if (message.method === "Target.targetCreated" && message.params.targetInfo.type === "page")
      target = message.params.targetInfo.targetId;
    if (message.method === "Target.dispatchMessageFromTarget") {
      const inner = JSON.parse(message.params.message);
      waiting.get(inner.id)?.(inner);
      waiting.delete(inner.id);
    }
  });
  await new Promise((resolve, reject) => {
    socket.addEventListener("open", resolve, { once: true });
    socket.addEventListener("error", () => reject(new Error("the inspector socket failed")), {
      once: true,
    });
  });
  if (!(await until(() => target !== null, 10000)))
    throw new Error("the shell's inspector announced no page target");
  const page = (method, params = {}) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      waiting.set(id, (reply) =>
        reply.error
          ? reject(new Error(`${method}: ${JSON.stringify(reply.error)}`))
          : resolve(reply.result),
      );
      socket.send(
        JSON.stringify({
          id: nextId++,
          method: "Target.sendMessageToTarget",
          params: { targetId: target, message: JSON.stringify({ id, method, params }) },
        }),
      );
    });
  return { page, close: () => socket.close() };
}

/**
 * The simulated factory's local cloud and the shell told its origin, with the page's clock in
 * place from the page's first script on. `moveClocks(ms, read)` moves the cloud's clock (and the
 * factory with it) and then the page's on by `ms`, waits until the page has drawn what that
 * brought, and answers `read` (a function run in the page, optional) from that drawing.
 */
export async function clockedShellOnSimulatedFactory(shell) {
  const cloud = await startLocalCloudForShell();
  const httpPort = await freePort();
  // The shell honours --automation only where WebKit's inspector address is set; beside the
  // HTTP server WebKit listens on a port of its own instead, found below.
  const address = `127.0.0.1:${httpPort}`;
  const app = spawn(shell, ["--automation"], {
    cwd: coreFolder(),
    stdio: logTo("shell.log"),
    env: {
      ...process.env,
      ZUVO_LOCAL_CLOUD_ORIGIN: cloud.origin,
      WEBKIT_INSPECTOR_SERVER: address,
      WEBKIT_INSPECTOR_HTTP_SERVER: address,
    },
  });
  let inspector = null;
  let driver = null;
  const stopApp = () => {
    driver?.stop();
    inspector?.close();
    app.kill();
  };
  try {
    inspector = await pageInspector(httpPort);
    const inspectorPorts = loopbackListeningPorts(app.pid).filter((p) => p !== httpPort);
    if (inspectorPorts.length !== 1)
      throw new Error(`the shell's inspector port is not one of ${JSON.stringify(inspectorPorts)}`);
    driver = await startWebDriver(
      {},
      { target: `127.0.0.1:${inspectorPorts[0]}`, shellPid: app.pid },
    );
    const wd = webDriver(driver);
    const session = await openSession(wd, {});
    let movedMs = 0;
    // A page loaded anew starts where the clocks stand.
    const bootstrap = () =>
      inspector.page("Page.setBootstrapScript", { source: `(${installPageClock})(${movedMs});` });
    await inspector.page("Page.enable");
    await bootstrap();
    await session.reload();
    // Answers `read` (a function run in the page) once the page has drawn past `commits`, within
    // the driver's script timeout.
    const drawnPast = (commits, read = () => null) =>
      session.run(`const done = arguments[0];
        const drawn = () => globalThis.__zuvoClock.commits > ${commits} ? done((${read})()) : setTimeout(drawn, 20);
        drawn();`);
    const commits = () => session.run(`arguments[0](globalThis.__zuvoClock.commits)`);
    const moveClocks = async (ms, read) => {
      await cloud.admin("/_local/sim/advance", { ms });
      movedMs += ms;
      await bootstrap();
      const jumped = await session.run(`arguments[0](globalThis.__zuvoClock.jump(${ms}))`);
      return drawnPast(jumped.commits, read);
    };
    // React runs the effects of a drawing before it draws again.
    const drawnAgain = async () => drawnPast(await commits());
    const answerDrawn = async (pathEnd) => {
      const read = `globalThis.__zuvoClock.answers.find((a) => new URL(a.url).pathname.endsWith(${JSON.stringify(pathEnd)}))?.commits ?? null`;
      let at = null;
      await until(async () => (at = await session.run(`arguments[0](${read})`)) !== null, 45000);
      if (at === null) return false;
      await drawnPast(at + 1);
      return true;
    };
    const stop = async () => {
      await session.end();
      stopApp();
      await cloud.stop();
    };
    return {
      cloud,
      wd,
      session,
      stop,
      driver,
      moveClocks,
      /** Answers once the page has drawn again, and so run the effects of what it showed. */
      drawnAgain,
      /**
       * Whether the page read an HTTP answer from a path ending so (within 45 s); if so, answers
       * once the page has drawn it and run the effects of that drawing.
       */
      answerDrawn,
      /** How far the clocks were moved on. */
      movedMs: () => movedMs,
    };
  } catch (error) {
    stopApp();
    await cloud.stop();
    throw error;
  }
}
