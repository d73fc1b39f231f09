// End-to-end harness: a fresh local cloud on a free port with a temporary data folder,
// a tiny static server for built pages, and Debian's Chromium through playwright-core.
// It builds nothing: `make` builds web/dist and the C++ program first.
import { spawn } from "node:child_process";
import { createReadStream } from "node:fs";
import { mkdtemp, readFile, rm, stat } from "node:fs/promises";
import { createServer } from "node:http";
import { createServer as createTcpServer } from "node:net";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve, sep } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = fileURLToPath(new URL(".", import.meta.url));
export const repoRoot = resolve(here, "..", "..");
export const webDist = join(repoRoot, "web", "dist");
// The build the local cloud serves to a browser itself (`--web-root`).
export const webDistLocal = join(repoRoot, "web", "dist-local");
export const localCloudBinary =
  process.env.ZUVO_LOCALCLOUD_BIN ??
  join(repoRoot, "build", "localcloud", "server", "zuvo-localcloud");

/** A loopback port that was free a moment ago, for a process that must keep its port. */
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createTcpServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export async function tempDir(prefix = "zuvo-e2e-") {
  return mkdtemp(join(tmpdir(), prefix));
}

/**
 * Starts zuvo-localcloud and waits for its READY line.
 * `launcher` runs the program through another, e.g. ["prlimit", "--nofile=96:96", "--"].
 * @param {{dataDir?: string, args?: string[], simulate?: boolean, readyTimeoutMs?: number, launcher?: string[]}} options
 */
export async function startLocalCloud(options = {}) {
  const dataDir = options.dataDir ?? (await tempDir("zuvo-localcloud-"));
  const ownsDataDir = !options.dataDir;
  const args = [
    "--port",
    "0",
    "--data",
    dataDir,
    ...(options.simulate ? [] : ["--no-sim"]),
    ...(options.args ?? []),
  ];
  const [command, ...commandArgs] = [...(options.launcher ?? []), localCloudBinary, ...args];
  const child = spawn(command, commandArgs, { stdio: ["ignore", "pipe", "pipe"] });
  const log = [];
  const output = [];
  createInterface({ input: child.stderr }).on("line", (line) => {
    log.push(line);
    if (process.env.ZUVO_E2E_VERBOSE) process.stderr.write(`[localcloud] ${line}\n`);
  });
  const readyTimeoutMs = options.readyTimeoutMs ?? 15000;
  const origin = await new Promise((resolveReady, reject) => {
    const timer = setTimeout(
      () =>
        reject(
          new Error(
            `The local cloud did not start in ${readyTimeoutMs / 1000} s:\n${log.join("\n")}`,
          ),
        ),
      readyTimeoutMs,
    );
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`The local cloud exited with code ${code}:\n${log.join("\n")}`));
    });
    createInterface({ input: child.stdout }).on("line", (line) => {
      output.push(line);
      const m = /^ZUVO_LOCALCLOUD_READY (http:\/\/127\.0\.0\.1:\d+)$/.exec(line);
      if (m) {
        clearTimeout(timer);
        resolveReady(m[1]);
      }
    });
  });
  const settings = JSON.parse(await readFile(join(dataDir, "settings.json"), "utf8"));
  let stopped = false;
  return {
    origin,
    dataDir,
    log,
    pid: child.pid,
    /** The exit code once the program ended, else null. */
    get exitCode() {
      return child.exitCode ?? (child.signalCode ? 128 : null);
    },
    /** What the program printed on its standard output, line by line. */
    output,
    account: { email: settings.demo_owner_email, password: settings.demo_owner_password },
    adminKey: settings.local_admin_key,
    /** POST to a /_local/ endpoint with the admin key. */
    async admin(path, body) {
      const res = await fetch(origin + path, {
        method: "POST",
        headers: {
          "Content-Type": "application/json",
          "X-Zuvo-Local-Key": settings.local_admin_key,
        },
        body: JSON.stringify(body),
      });
      const json = await res.json();
      if (!res.ok) throw new Error(`${path}: ${res.status} ${JSON.stringify(json)}`);
      return json;
    },
    /** Ends the process with SIGKILL, as a crash or power cut would; the data folder stays. */
    async crash() {
      if (stopped || child.exitCode !== null) return;
      stopped = true;
      const exited = new Promise((r) => child.once("exit", r));
      child.kill("SIGKILL");
      await exited;
    },
    async stop({ keepData = false } = {}) {
      if (!stopped) {
        stopped = true;
        if (child.exitCode === null) {
          const exited = new Promise((r) => child.once("exit", r));
          child.kill("SIGTERM");
          const timeout = setTimeout(() => child.kill("SIGKILL"), 5000);
          await exited;
          clearTimeout(timeout);
        }
      }
      if (ownsDataDir && !keepData) await rm(dataDir, { recursive: true, force: true });
    },
  };
}

const MIME = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".woff2": "font/woff2",
  ".woff": "font/woff",
  ".wasm": "application/wasm",
  ".map": "application/json",
};

/** Serves a folder on a free loopback port; unknown paths without an extension get index.html. */
export async function serveStatic(root) {
  const base = resolve(root);
  const server = createServer(async (req, res) => {
    try {
      const url = new URL(req.url ?? "/", "http://127.0.0.1");
      let file = normalize(join(base, decodeURIComponent(url.pathname)));
      if (file !== base && !file.startsWith(base + sep)) {
        res.writeHead(403).end();
        return;
      }
      let info = await stat(file).catch(() => null);
      if (info?.isDirectory()) {
        file = join(file, "index.html");
        info = await stat(file).catch(() => null);
      }
      if (!info && !extname(file)) {
        file = join(base, "index.html");
        info = await stat(file).catch(() => null);
      }
      if (!info) {
        res.writeHead(404, { "Content-Type": "text/plain" }).end("Not found");
        return;
      }
      res.writeHead(200, {
        "Content-Type": MIME[extname(file)] ?? "application/octet-stream",
        "Cache-Control": "no-store",
      });
      createReadStream(file).pipe(res);
    } catch {
      res.writeHead(500).end();
    }
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const { port } = server.address();
  return { origin: `http://127.0.0.1:${port}`, close: () => new Promise((r) => server.close(r)) };
}

export const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/** Debian's Chromium; playwright gives every launch a fresh profile folder. */
export async function launchBrowser() {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: CHROMIUM_ARGS,
    headless: true,
  });
}

/**
 * A browser context whose pages talk to the given local cloud (the front end's local profile);
 * `options` are the context's own.
 */
export async function localCloudContext(browser, cloudOrigin, options = {}) {
  const context = await browser.newContext(options);
  await context.addInitScript((origin) => {
    globalThis.__ZUVO_LOCAL_CLOUD__ = origin;
  }, cloudOrigin);
  return context;
}

/**
 * The built front end (web/dist) in the local profile, opened at `path` and signed in with
 * the account through the sign-in form; in a fresh context unless one is given.
 */
export async function signedInAppPage(
  browser,
  cloud,
  app,
  account = cloud.account,
  path = "/",
  context = undefined,
) {
  const page = await (context ?? (await localCloudContext(browser, cloud.origin))).newPage();
  await page.goto(app.origin + path);
  await signInThroughForm(page, account);
  return page;
}

/** A password sign-in over REST: the answer carries `idToken` and the uid as `localId`. */
export async function passwordSignIn(cloud, account = cloud.account) {
  const res = await fetch(
    `${cloud.origin}/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=local`,
    {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ ...account, returnSecureToken: true }),
    },
  );
  return res.json();
}

/** Fills and sends the sign-in form of the page open in `page`. */
export async function signInThroughForm(page, account) {
  await page.locator('input[type="email"]').fill(account.email);
  await page.locator('input[type="password"]').fill(account.password);
  await page.locator('button[type="submit"]').click();
}

/** Signs in through the form and waits until the simulated factory's 40 machines are on the floor. */
export async function signInToFloor(page, account, timeout = 30_000) {
  await signInThroughForm(page, account);
  await page.getByTestId("workspace-shell").waitFor({ timeout });
  await page.waitForFunction(
    () => document.querySelectorAll(".zuvo-floor-map button").length === 40,
    null,
    { timeout },
  );
}

/**
 * The simulated factory's local cloud, the built front end and Chromium, signed in as the
 * demo owner; `close` stops all three. `openContext(browser, cloud)` makes the page's context.
 */
export async function signedInSimulatedFactory({ openContext } = {}) {
  const cloud = await startLocalCloud({ simulate: true });
  const app = await serveStatic(webDist);
  const browser = await launchBrowser();
  const close = async () => {
    await browser.close();
    await app.close();
    await cloud.stop();
  };
  try {
    const context = openContext ? await openContext(browser, cloud) : undefined;
    const page = await signedInAppPage(browser, cloud, app, cloud.account, "/", context);
    return { cloud, app, browser, page, close };
  } catch (error) {
    await close();
    throw error;
  }
}
