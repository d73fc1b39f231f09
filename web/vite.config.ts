import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// Node 20 lacks Map.groupBy, which Vitest's reporter calls when a test fails;
// without it a failure crashes the run and hides which test failed.
if (typeof (Map as { groupBy?: unknown }).groupBy !== "function") {
  Object.defineProperty(Map, "groupBy", {
    value<T, K>(items: Iterable<T>, key: (item: T, index: number) => K): Map<K, T[]> {
      const groups = new Map<K, T[]>();
      let index = 0;
      for (const item of items) {
        const k = key(item, index++);
        const group = groups.get(k);
        if (group) group.push(item);
        else groups.set(k, [item]);
      }
      return groups;
    },
  });
}

// The shell serves dist/ from its embedded table; relative asset paths keep the
// page working under the app protocol as well as from a plain web server.
// `--mode localcloud` builds the page the local cloud serves to a browser, into dist-local/.
export default defineConfig(({ mode }) => ({
  base: "./",
  plugins: [react()],
  server: { port: 5178, strictPort: true },
  build: {
    outDir: mode === "localcloud" ? "dist-local" : "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    restoreMocks: true,
  },
}));
