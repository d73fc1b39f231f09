// Builds a probe page with Vite (the SDK as the browser gets it) into a temporary
// folder and serves it; the protocol probe by default, or another page folder.
import { rm } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { serveStatic, tempDir } from "../harness.mjs";

const pageRoot = fileURLToPath(new URL("./page/", import.meta.url));

/** Builds the page folder `root` (default: the protocol probe) and serves the result. */
export async function serveProbePage(root = pageRoot) {
  const outDir = await tempDir("zuvo-probe-");
  await build({
    root,
    configFile: false,
    logLevel: "error",
    base: "./",
    build: { outDir, emptyOutDir: true, minify: false, reportCompressedSize: false },
  });
  const server = await serveStatic(outDir);
  return {
    origin: server.origin,
    async close() {
      await server.close();
      await rm(outDir, { recursive: true, force: true });
    },
  };
}
