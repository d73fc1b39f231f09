// The browser build carries the desktop's content-security policy, read from the one place it is
// written (config/app.json, which the desktop's config compiler renders into its header). The
// local cloud serves that build on its own origin, which 'self' already names.
import { readFileSync } from "node:fs";
import type { Plugin } from "vite";

// The shell's order of the directives.
const DIRECTIVES = [
  "default-src",
  "script-src",
  "img-src",
  "style-src",
  "font-src",
  "frame-src",
  "connect-src",
] as const;

interface Security {
  csp: Record<string, string[]>;
  hosts: Record<string, string>;
}

function fillHosts(source: string, hosts: Record<string, string>): string {
  return source.replace(/\{(\w+)\}/g, (_, name: string) => {
    const host = hosts[name];
    if (host === undefined) throw new Error(`the policy names an unknown host {${name}}`);
    return host;
  });
}

/** The policy text of the configuration's security section. */
export function renderContentPolicy(security: Security): string {
  const names = Object.keys(security.csp);
  const unknown = names.filter((name) => !(DIRECTIVES as readonly string[]).includes(name));
  if (unknown.length > 0)
    throw new Error(`the policy has directives the shell does not order: ${unknown}`);
  return DIRECTIVES.filter((name) => security.csp[name])
    .map((name) =>
      [name, ...security.csp[name].map((source) => fillHosts(source, security.hosts))].join(" "),
    )
    .join("; ");
}

export function readContentPolicy(appJson: string): string {
  return renderContentPolicy(
    (JSON.parse(readFileSync(appJson, "utf8")) as { security: Security }).security,
  );
}

const attribute = (text: string) =>
  text.replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/'/g, "&#39;");

/** The page with the policy right after its character set, ahead of anything it governs. */
export function withContentPolicy(html: string, policy: string): string {
  const charset = /<meta charset="[^"]*"\s*\/?>/i;
  if (!charset.test(html))
    throw new Error("the page has no character-set line to put the policy after");
  return html.replace(
    charset,
    (line) =>
      `${line}\n    <meta http-equiv="Content-Security-Policy" content="${attribute(policy)}" />`,
  );
}

export function contentPolicyMeta(appJson: string): Plugin {
  return {
    name: "zuvo-content-policy",
    transformIndexHtml: {
      order: "pre",
      handler: (html) => withContentPolicy(html, readContentPolicy(appJson)),
    },
  };
}
