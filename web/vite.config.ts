import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { contentPolicyMeta } from "./buildPlugins/contentPolicy";
import { noNetworkProbe } from "./buildPlugins/noNetworkProbe";

const APP_CONFIG = fileURLToPath(new URL("../config/app.json", import.meta.url));

// One version for the page and the shell: ZUVO_APP_VERSION when a release sets it, else app.json's.
// Set before Vite reads the environment, so the page finds it in import.meta.env.
process.env.VITE_ZUVO_APP_VERSION =
  process.env.ZUVO_APP_VERSION ||
  (JSON.parse(readFileSync(APP_CONFIG, "utf8")) as { version: string }).version;

// The shell serves dist/ from its embedded table; relative asset paths keep the
// page working under the app protocol as well as from a plain web server.
// `--mode localcloud` builds the page the local cloud serves to a browser, into dist-local/; it
// carries the desktop's content-security policy itself, as no shell serves it with a header.
export default defineConfig(({ mode }) => ({
  base: "./",
  plugins: [
    react(),
    noNetworkProbe(),
    ...(mode === "localcloud" ? [contentPolicyMeta(APP_CONFIG)] : []),
  ],
  server: { port: 5178, strictPort: true },
  build: {
    outDir: mode === "localcloud" ? "dist-local" : "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}", "buildPlugins/**/*.test.ts"],
    setupFiles: ["src/testing/unmountAfterEach.ts"],
    restoreMocks: true,
    // Whole-workspace renders in jsdom take seconds on a loaded two-core machine.
    testTimeout: 20000,
  },
}));
