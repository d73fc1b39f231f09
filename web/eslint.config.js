import js from "@eslint/js";
import tseslint from "typescript-eslint";
import { createNodeResolver, importX } from "eslint-plugin-import-x";
import reactHooks from "eslint-plugin-react-hooks";
import { layerZones } from "./layers.js";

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
  // The lint fixtures break the rules on purpose; the rules' own test lints them.
  { ignores: ["dist", "node_modules", "src/testing/lintFixtures"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    rules: {
      "@typescript-eslint/no-explicit-any": "error",
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
    },
  },
  {
    files: ["src/**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks, "import-x": importX },
    settings: {
      "import-x/extensions": [".ts", ".tsx"],
      "import-x/parsers": { "@typescript-eslint/parser": [".ts", ".tsx"] },
      "import-x/resolver-next": [createNodeResolver({ extensions: [".ts", ".tsx", ".js"] })],
    },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "import-x/no-cycle": ["error", { includeTypes: true }],
      "import-x/no-restricted-paths": ["error", { zones: layerZones }],
    },
  },
  {
    files: ["e2e/**/*.{js,mjs}", "bench/*.mjs"],
    languageOptions: { ecmaVersion: "latest", sourceType: "module", globals: scriptGlobals },
  },
);
