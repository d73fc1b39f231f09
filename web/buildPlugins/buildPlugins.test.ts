// @vitest-environment node
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { readContentPolicy, renderContentPolicy, withContentPolicy } from "./contentPolicy";
import { withoutNetworkProbe } from "./noNetworkProbe";

const require = createRequire(import.meta.url);

describe("the channel library's network probe", () => {
  it("is taken out of the library the build bundles, and nothing else changes", () => {
    const file = require.resolve("@firebase/webchannel-wrapper/webchannel-blob", {
      paths: [require.resolve("@firebase/firestore")],
    });
    const code = readFileSync(file, "utf8");
    expect(code).toContain("cleardot.gif");
    const out = withoutNetworkProbe(code, file);
    expect(out).not.toContain("www.google.com");
    expect(code.length - out.length).toBeLessThan(400);
  });

  it("stops the build on a probe of a shape it does not know, and leaves other modules alone", () => {
    expect(() =>
      withoutNetworkProbe('new Image().src="//www.google.com/images/cleardot.gif"', "x.js"),
    ).toThrow("x.js probes www.google.com/images/cleardot.gif");
    expect(withoutNetworkProbe("export const a = 1;", "a.js")).toBe("export const a = 1;");
  });
});

describe("the browser build's content-security policy", () => {
  it("renders the directives in the shell's order with the hosts filled in", () => {
    const policy = renderContentPolicy({
      csp: {
        "connect-src": ["'self'", "https://*.{api}"],
        "default-src": ["'self'"],
        "img-src": ["'self'", "data:"],
      },
      hosts: { api: "googleapis.com" },
    });
    expect(policy).toBe(
      "default-src 'self'; img-src 'self' data:; connect-src 'self' https://*.googleapis.com",
    );
  });

  it("refuses an unknown host or directive rather than ship a policy that differs", () => {
    expect(() => renderContentPolicy({ csp: { "img-src": ["{nowhere}"] }, hosts: {} })).toThrow(
      "unknown host {nowhere}",
    );
    expect(() => renderContentPolicy({ csp: { "worker-src": ["'self'"] }, hosts: {} })).toThrow(
      "worker-src",
    );
  });

  it("reads the desktop's configuration: nothing but the cloud's hosts may be reached", () => {
    const policy = readContentPolicy(
      fileURLToPath(new URL("../../config/app.json", import.meta.url)),
    );
    expect(policy).toMatch(/^default-src 'self'; script-src 'self'; img-src 'self' data: blob:;/);
    expect(policy).not.toMatch(/www\.google\.com|\{/);
  });

  it("goes right after the character set, ahead of every script", () => {
    const page = '<head>\n<meta charset="utf-8" />\n<script src="a.js"></script>';
    expect(withContentPolicy(page, "img-src 'self'")).toBe(
      '<head>\n<meta charset="utf-8" />\n    <meta http-equiv="Content-Security-Policy" ' +
        'content="img-src &#39;self&#39;" />\n<script src="a.js"></script>',
    );
    expect(() => withContentPolicy("<head></head>", "x")).toThrow("character-set");
  });
});
