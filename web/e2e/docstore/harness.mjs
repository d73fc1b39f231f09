// A small harness for the document-store protocol suite: the local cloud started on a free
// port, a page bundling the real SDK served from another loopback origin, and Debian's
// Chromium through playwright-core.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { rolldown } from 'rolldown';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../../..');
const binary =
  process.env.ZUVO_LOCALCLOUD_BIN ?? path.join(repo, process.env.BUILD ?? 'build', 'localcloud/server/zuvo-localcloud');

export function freshDataFolder() {
  return mkdtempSync(path.join(tmpdir(), 'zuvo-docstore-e2e-'));
}

export function removeDataFolder(dir) {
  rmSync(dir, { recursive: true, force: true });
}

// Starts the local cloud and resolves once it prints its ready line.
export function startCloud(dataDir, port = 0) {
  return new Promise((resolve, reject) => {
    const child = spawn(binary, ['--data', dataDir, '--port', String(port), '--no-sim'], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let out = '';
    let err = '';
    const timer = setTimeout(() => reject(new Error(`The local cloud did not start: ${err}`)), 15000);
    child.stderr.on('data', (d) => {
      err += d;
      if (process.env.ZUVO_E2E_VERBOSE) process.stderr.write(d);
    });
    child.on('exit', (code) => reject(new Error(`The local cloud exited with ${code}: ${err}`)));
    child.stdout.on('data', (d) => {
      out += d;
      const ready = out.match(/ZUVO_LOCALCLOUD_READY (http:\/\/127\.0\.0\.1:(\d+))/);
      const account = out.match(/Demo account: (\S+) \/ (\S+)/);
      if (!ready || !account) return;
      clearTimeout(timer);
      child.removeAllListeners('exit');
      const settings = JSON.parse(readFileSync(path.join(dataDir, 'settings.json'), 'utf8'));
      resolve({
        origin: ready[1],
        port: Number(ready[2]),
        email: account[1],
        password: account[2],
        adminKey: settings.local_admin_key,
        stop: () =>
          new Promise((done) => {
            if (child.exitCode !== null) return done();
            child.once('exit', () => done());
            child.kill('SIGTERM');
          }),
      });
    });
  });
}

// Writes through the cloud's server-side write API (as the simulator does).
export async function serverWrite(cloud, ops) {
  const res = await fetch(`${cloud.origin}/_local/docstore/commit`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Zuvo-Local-Key': cloud.adminKey },
    body: JSON.stringify({ ops }),
  });
  const body = await res.json();
  if (!res.ok) throw new Error(body.error ?? `server write failed with ${res.status}`);
  return body;
}

export async function servePage() {
  const bundle = await rolldown({ input: path.join(here, 'page.mjs'), platform: 'browser', logLevel: 'silent' });
  const { output } = await bundle.generate({ format: 'esm', codeSplitting: false });
  const script = output[0].code;
  const server = http.createServer((req, res) => {
    if (req.url === '/page.js') {
      res.writeHead(200, { 'Content-Type': 'text/javascript' });
      res.end(script);
      return;
    }
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end('<!doctype html><meta charset="utf-8"><title>docstore</title><script type="module" src="/page.js"></script>');
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((r) => server.close(r)) };
}

export async function launchBrowser() {
  const profile = mkdtempSync(path.join(tmpdir(), 'zuvo-docstore-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  return {
    context,
    close: async () => {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A page with the SDK started against the cloud and signed in as the demo owner.
export async function openClient(context, pageUrl, cloud, { longPolling }) {
  const page = await context.newPage();
  // The CI values of the back channels: "0" streaming, "1" long polling.
  const backChannels = new Set();
  page.on('request', (r) => {
    const ci = new URL(r.url()).searchParams.get('CI');
    if (ci !== null) backChannels.add(ci);
  });
  await page.goto(pageUrl);
  await page.waitForFunction(() => Boolean(window.ds));
  await page.evaluate(([origin, lp]) => window.ds.start(origin, lp), [cloud.origin, longPolling]);
  const uid = await page.evaluate(([e, p]) => window.ds.signIn(e, p), [cloud.email, cloud.password]);
  return { page, uid, backChannels };
}

// Waits until a snapshot recorded under `key` satisfies `predicate` (given as source text
// of a function of the entry); answers that entry.
export async function waitForSnapshot(page, key, predicate, timeout = 10000) {
  const handle = await page.waitForFunction(
    ([k, src]) => {
      const test = new Function('e', `return (${src})(e);`);
      return window.dsLog.filter((e) => e.key === k).find((e) => test(e)) ?? false;
    },
    [key, predicate.toString()],
    { timeout },
  );
  return handle.jsonValue();
}

export function snapshots(page, key) {
  return page.evaluate((k) => window.dsLog.filter((e) => e.key === k), key);
}
