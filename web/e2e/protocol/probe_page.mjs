// Builds the protocol probe page with Vite (the SDK as the browser gets it) into a
// temporary folder and serves it.
import { rm } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { serveStatic, tempDir } from "../harness.mjs";

const pageRoot = fileURLToPath(new URL("./page/", import.meta.url));

export async function serveProbePage() {
  const outDir = await tempDir("zuvo-probe-");
  await build({
    root: pageRoot,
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
