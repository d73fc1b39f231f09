// The desktop app outlives its page's web process: killed once, the page comes back on its
// own; killed again within a minute, the shell stops reloading and says so. Under Xvfb the
// display's GL is software, so the shell also turns GPU compositing off.
// Usage: node pageRecovery.mjs <shell binary>
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { liveWebProcessesUnder } from "./evidence.mjs";
import { until } from "./webdriver.mjs";

const [shellBinary] = process.argv.slice(2);
const PAGE_WITHIN_MS = 90_000;

const shell = spawn(shellBinary, [], {
  env: { ...process.env, ZUVO_SHELL_REPORT_PAGE_READY: "1", ZUVO_SHELL_DEBUG: "1" },
  stdio: ["ignore", "pipe", "pipe"],
});
let pagesShown = 0;
let errors = "";
createInterface({ input: shell.stdout }).on("line", (line) => {
  if (line.startsWith("ZUVO_SHELL_PAGE_READY ")) pagesShown++;
});
createInterface({ input: shell.stderr }).on("line", (line) => {
  errors += line + "\n";
});
const exited = new Promise((resolve) => shell.once("exit", resolve));

const checks = [];
async function check(name, body) {
  try {
    await body();
    checks.push(`ok - ${name}`);
  } catch (e) {
    checks.push(
      `not ok - ${name}\n  ${e.message.replaceAll("\n", "\n  ")}\n  shell said:\n${errors}`,
    );
  }
}

async function killWebProcess() {
  const [pid] = liveWebProcessesUnder(shell.pid);
  assert.ok(pid, "the shell has no web process to kill");
  process.kill(pid, "SIGKILL");
  return pid;
}

try {
  await check(
    "the page shows, drawn without GPU compositing on the software GL of Xvfb",
    async () => {
      assert.ok(await until(() => pagesShown === 1, PAGE_WITHIN_MS), "the shell showed no page");
      assert.match(errors, /GL renderer: .*\(software: no GPU compositing\)/);
    },
  );
  await check(
    "a killed web process is answered by a reload that shows the page again",
    async () => {
      const killed = await killWebProcess();
      assert.ok(await until(() => pagesShown === 2, PAGE_WITHIN_MS), "the page did not come back");
      assert.match(errors, /the page's web process crashed; reloading the page/);
      const now = liveWebProcessesUnder(shell.pid);
      assert.ok(now.length > 0 && !now.includes(killed), `web processes now: ${now.join(", ")}`);
    },
  );
  await check("a second end within a minute stops the reloads and waits for the user", async () => {
    await killWebProcess();
    assert.ok(
      await until(
        () => /again within a minute; waiting for the user to reload/.test(errors),
        PAGE_WITHIN_MS,
      ),
      "the shell did not say it stopped reloading",
    );
    assert.equal(pagesShown, 2);
    assert.equal(shell.exitCode, null, "the shell ended");
  });
} finally {
  shell.kill("SIGTERM");
  await exited;
}

console.log(checks.join("\n"));
process.exit(checks.every((c) => c.startsWith("ok")) ? 0 : 1);
