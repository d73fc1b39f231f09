// Runs a TypeScript program of the front end in Node, bundled as the benchmarks are
// (rolldown, CSS as nothing), with `input` on its standard input; answers its standard output.
import { execFile, spawn } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

const run = promisify(execFile);
const rolldown = fileURLToPath(new URL("../node_modules/.bin/rolldown", import.meta.url));

export async function runTs(file, { input = "", args = [] } = {}) {
  const dir = await mkdtemp(join(tmpdir(), "zuvo-run-ts-"));
  const out = join(dir, `${basename(file, ".ts")}.mjs`);
  try {
    await run(rolldown, [
      file,
      "--platform",
      "node",
      "--format",
      "esm",
      "--module-types",
      ".css:empty",
      "--banner",
      "import.meta.env ??= {};",
      "--file",
      out,
      "--log-level",
      "warn",
    ]);
    return await new Promise((resolve, reject) => {
      const child = spawn(process.execPath, [out, ...args], { stdio: ["pipe", "pipe", "pipe"] });
      let stdout = "";
      let stderr = "";
      child.stdout.on("data", (chunk) => (stdout += chunk));
      child.stderr.on("data", (chunk) => (stderr += chunk));
      child.on("error", reject);
      child.on("close", (code) =>
        code === 0
          ? resolve(stdout)
          : reject(new Error(`${file} ended with ${code}:\n${stdout}\n${stderr}`)),
      );
      child.stdin.end(input);
    });
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}
