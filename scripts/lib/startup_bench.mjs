// Run by scripts/bench-startup inside its Xvfb: starts each program, reads the wall-clock time
// of its first painted frame from its "ZUVO_SHELL_PAGE_READY <ms>" line (taken in the page, so
// the reporting delay does not count) and subtracts the time just before the process started;
// the "ZUVO_SHELL_STEP <step> <ms>" lines before it give the steps on the way, timed alike.
import { spawn } from "node:child_process";
import { mkdtemp, mkdir, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

const [build, roundsText] = process.argv.slice(2);
const rounds = Number(roundsText);
const programs = {
  bare: join(build, "src", "bench", "zuvo-bare-webview"),
  shell: join(build, "src", "main", "zuvo-vizedov-arozov"),
};
const READY_WITHIN_MS = 60_000;
// A fresh cache folder leaves Mesa's shader cache empty at every start, as on a first start
// ever; WARM_GPU_CACHE=1 shares one over the run, as every later start on a computer has it.
const sharedShaderCache = process.env.WARM_GPU_CACHE
  ? await mkdtemp(join(tmpdir(), "zuvo-startup-shaders-"))
  : null;

async function freshHome() {
  const dir = await mkdtemp(join(tmpdir(), "zuvo-startup-"));
  const env = {
    ...process.env,
    HOME: join(dir, "home"),
    XDG_RUNTIME_DIR: join(dir, "run"),
    XDG_CONFIG_HOME: join(dir, "config"),
    XDG_DATA_HOME: join(dir, "data"),
    XDG_CACHE_HOME: join(dir, "cache"),
    NO_AT_BRIDGE: "1",
    GTK_A11Y: "none",
    ZUVO_SHELL_REPORT_PAGE_READY: "1",
  };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  if (sharedShaderCache) env.MESA_SHADER_CACHE_DIR = sharedShaderCache;
  for (const name of ["HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"])
    await mkdir(env[name], { recursive: true, mode: 0o700 });
  return { dir, env };
}

/** Milliseconds from just before the process started to each step and to its first painted frame. */
async function startOnce(binary) {
  const { dir, env } = await freshHome();
  const started = performance.timeOrigin + performance.now();
  const child = spawn(binary, [], { env, stdio: ["ignore", "pipe", "ignore"] });
  try {
    return await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`${binary} showed no page`)), READY_WITHIN_MS);
      child.once("exit", (code) => reject(new Error(`${binary} exited with ${code}`)));
      const steps = new Map();
      createInterface({ input: child.stdout }).on("line", (line) => {
        const step = /^ZUVO_SHELL_STEP (\S+) (\d+(?:\.\d+)?)$/.exec(line);
        if (step) steps.set(step[1], Number(step[2]) - started);
        const m = /^ZUVO_SHELL_PAGE_READY (\d+(?:\.\d+)?)$/.exec(line);
        if (!m) return;
        clearTimeout(timer);
        resolve({ ready: Number(m[1]) - started, steps });
      });
    });
  } finally {
    const exited = new Promise((r) => child.once("exit", r));
    child.kill("SIGTERM");
    const hard = setTimeout(() => child.kill("SIGKILL"), 5000);
    await exited;
    clearTimeout(hard);
    await rm(dir, { recursive: true, force: true }).catch(() => {});
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// One warm-up start of each fills the system's file cache; it is not counted.
const times = { bare: [], shell: [] };
const steps = { bare: [], shell: [] };
for (let round = -1; round < rounds; ++round)
  for (const name of round % 2 ? ["bare", "shell"] : ["shell", "bare"]) {
    const start = await startOnce(programs[name]);
    if (round < 0) continue;
    times[name].push(start.ready);
    steps[name].push(start.steps);
  }
const bare = median(times.bare);
const shell = median(times.shell);
for (const [name, xs] of Object.entries(times))
  console.log(`${name.padEnd(5)} median ${median(xs).toFixed(0)} ms  (${xs.map((x) => x.toFixed(0)).join(" ")})`);
// Each step's median over the rounds, in the order the first round met them.
for (const [name, runs] of Object.entries(steps)) {
  const shown = [...runs[0].keys()].map((step) => {
    const at = runs.filter((r) => r.has(step)).map((r) => r.get(step));
    return `${step} ${median(at).toFixed(0)}`;
  });
  console.log(`${name.padEnd(5)} steps (median ms): ${shown.join(", ")}`);
}
console.log(
  `start-up ratio shell/bare: ${(shell / bare).toFixed(3)} over ${rounds} rounds,` +
    ` GPU shader cache ${sharedShaderCache ? "warm (shared)" : "cold (fresh each start)"}`,
);
if (sharedShaderCache) await rm(sharedShaderCache, { recursive: true, force: true });
