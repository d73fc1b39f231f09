// The desktop app's cost with nothing happening: the demo owner signs in, the Live floor of the
// simulated factory is left alone until it has settled, and the web process's processor time is
// read from /proc over the next 30 s. Reports numbers only; run it through scripts/bench-idle-cpu.
//   node web/bench/idleCpuDesktop.mjs SHELL_BINARY
import { cpus, loadavg } from "node:os";
import { setTimeout as sleep } from "node:timers/promises";
import { signInOwner } from "../e2e/desktop/reportsFlow.mjs";
import { shellOnSimulatedFactory, until } from "../e2e/desktop/webdriver.mjs";
import { spread } from "./previewDrawn.mjs";
import { idleFrames, webProcesses } from "./webProcesses.mjs";

const GOAL_PERCENT = 25;
const MEASURED_MS = 30_000;
const SETTLE_MS = 60_000;

const [shell] = process.argv.slice(2);
if (!shell) throw new Error("usage: node idleCpuDesktop.mjs SHELL_BINARY");

/** A benchmark step that did not happen ends the run. */
function check(name, ok, detail) {
  if (!ok) throw new Error(`${name}: ${detail}`);
}

const { cloud, wd, session, stop, driver } = await shellOnSimulatedFactory(shell);
const loadAtStart = loadavg()[0];
try {
  await signInOwner(wd, session, cloud, check);
  check(
    "the Live floor draws the factory's machines",
    await until(
      () =>
        session.run(`arguments[0](document.querySelectorAll(".zuvo-floor-map button").length > 0)`),
      30_000,
    ),
    "no machine tiles",
  );
  // Settled once every animation still running is one that never ends: what plays on arrival
  // (the page coming in, figures counting up, dots pulsing for the first status) has played.
  const settleFrom = Date.now();
  const settled = await until(
    () =>
      session.run(`arguments[0](document.getAnimations().every(
        (a) => a.playState !== "running" || a.effect?.getComputedTiming().iterations === Infinity))`),
    SETTLE_MS,
  );
  const settleMs = Date.now() - settleFrom;
  const before = webProcesses(driver.pid);
  const from = Date.now();
  await sleep(MEASURED_MS);
  const after = webProcesses(driver.pid);
  const seconds = (Date.now() - from) / 1000;
  const percent = ((after.cpuSeconds - before.cpuSeconds) / seconds) * 100;
  const idle = await idleFrames(session);
  const frames = spread(idle.gaps);
  const running = [...new Set(idle.running)];
  console.log("idle Live floor, desktop app (WebKitGTK) under Xvfb:");
  console.log(
    `  settled ${settled ? "after" : "not within"} ${(settleMs / 1000).toFixed(1)} s (only endless animations left running)`,
  );
  console.log(
    `  web process busy ${percent.toFixed(0)} % of one core over ${seconds.toFixed(0)} s, ${after.count} web process${after.count === 1 ? "" : "es"} at ${after.mib.toFixed(0)} MiB (goal under ${GOAL_PERCENT} %: ${percent < GOAL_PERCENT ? "met" : "not met"})`,
  );
  console.log(
    `  animations running then: ${running.join(", ") || "none"} (${idle.running.length} in all); frames over 2 s: ${idle.gaps.length}, median ${frames.median.toFixed(0)} ms apart`,
  );
  console.log(
    `  machine load (one-minute average): ${loadAtStart.toFixed(1)} at the start, ${loadavg()[0].toFixed(1)} at the end, on ${cpus().length} cores`,
  );
} finally {
  await stop();
}
