// A bench's own page, built into a fresh folder: the component alone, without the app round it.
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { tempDir } from "../e2e/harness.mjs";

/** Builds the page in `pageFolder` (a URL) and answers the folder it was built into. */
export async function buildBenchPage(pageFolder, prefix) {
  const outDir = await tempDir(prefix);
  await build({
    root: fileURLToPath(pageFolder),
    configFile: false,
    logLevel: "error",
    base: "./",
    esbuild: { jsx: "automatic" },
    build: { outDir, emptyOutDir: true, reportCompressedSize: false },
  });
  return outDir;
}
