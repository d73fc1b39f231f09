import js from "@eslint/js";
import tseslint from "typescript-eslint";

// The end-to-end and benchmark scripts run in Node and drive browser pages (they hand them
// small functions, a few are page scripts themselves), so both sets of names are known there.
const readonly = (names) => Object.fromEntries(names.map((name) => [name, "readonly"]));
const scriptGlobals = readonly([
  // Node
  "Buffer",
  "URL",
  "URLSearchParams",
  "clearInterval",
  "clearTimeout",
  "console",
  "fetch",
  "performance",
  "process",
  "queueMicrotask",
  "setInterval",
  "setTimeout",
  // the driven page
  "Image",
  "MutationObserver",
  "PerformanceObserver",
  "document",
  "getComputedStyle",
  "localStorage",
  "location",
  "requestAnimationFrame",
  "window",
]);

export default tseslint.config(
  { ignores: ["dist", "node_modules"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    rules: {
      "@typescript-eslint/no-explicit-any": "error",
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
    },
  },
  {
    files: ["e2e/**/*.{js,mjs}", "bench/*.mjs"],
    languageOptions: { ecmaVersion: "latest", sourceType: "module", globals: scriptGlobals },
  },
);
