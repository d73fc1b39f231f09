// Builds the look sample page, serves it on loopback and photographs it in
// Chromium in two skins and both themes.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { mkdtemp, readFile, rm, mkdir, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import react from "@vitejs/plugin-react";
import { chromium } from "playwright-core";
import { CHROMIUM_ARGS } from "./harness.mjs";

const WEB = resolve(fileURLToPath(import.meta.url), "../..");
const SHOTS = process.env.ZUVO_LOOK_SHOTS ?? join(tmpdir(), "zuvo-look-shots");
const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
  ".woff2": "font/woff2",
};
const FAMILIES = [
  "Manrope",
  "JetBrains Mono",
  "Fraunces",
  "Material Symbols Rounded",
  "Material Symbols Outlined",
  "Material Symbols Sharp",
];
// Two skins by default; ZUVO_LOOK_ALL_SKINS=1 photographs all six.
const SKINS = process.env.ZUVO_LOOK_ALL_SKINS
  ? ["minimalism", "plain", "neumorphism", "glassmorphism", "liquidglass", "skeuomorphism"]
  : ["minimalism", "skeuomorphism"];
const CASES = SKINS.flatMap((skin) => [
  { skin, theme: "light" },
  { skin, theme: "dark" },
]);

let outDir;
let profile;
let server;
let origin;
let browser;

function serve(root) {
  return createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname)).replace(
      /^\/+/,
      "",
    );
    const file = join(root, path || "index.html");
    if (!file.startsWith(root)) {
      res.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      res
        .writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" })
        .end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
}

before(async () => {
  outDir = await mkdtemp(join(tmpdir(), "zuvo-look-"));
  profile = await mkdtemp(join(tmpdir(), "zuvo-look-profile-"));
  await build({
    configFile: false,
    logLevel: "warn",
    root: join(WEB, "e2e/look-sample"),
    publicDir: join(WEB, "public"),
    base: "./",
    plugins: [react()],
    build: { outDir, emptyOutDir: true, assetsInlineLimit: 0 },
  });
  server = serve(outDir);
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width: 1100, height: 760 },
  });
  await mkdir(SHOTS, { recursive: true });
});

after(async () => {
  await browser?.close();
  await new Promise((ok) => (server ? server.close(ok) : ok()));
  await rm(outDir, { recursive: true, force: true });
  await rm(profile, { recursive: true, force: true });
});

/** Colour statistics of a PNG, measured by drawing it onto a canvas in a blank page. */
async function pictureStats(png) {
  const page = await browser.newPage();
  try {
    return await page.evaluate(async (b64) => {
      const img = new Image();
      img.src = `data:image/png;base64,${b64}`;
      await img.decode();
      const canvas = document.createElement("canvas");
      canvas.width = img.width;
      canvas.height = img.height;
      const ctx = canvas.getContext("2d");
      ctx.drawImage(img, 0, 0);
      const { data } = ctx.getImageData(0, 0, img.width, img.height);
      const colours = new Set();
      let luminance = 0;
      for (let i = 0; i < data.length; i += 4 * 7) {
        colours.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
        luminance += 0.2126 * data[i] + 0.7152 * data[i + 1] + 0.0722 * data[i + 2];
      }
      return { colours: colours.size, luminance: luminance / (data.length / (4 * 7)) };
    }, png.toString("base64"));
  } finally {
    await page.close();
  }
}

describe("look sample page", () => {
  const results = {};

  for (const { skin, theme } of CASES) {
    it(`draws ${skin} ${theme} with the bundled fonts, offline`, async () => {
      const page = await browser.newPage();
      const foreign = [];
      page.on("request", (r) => {
        if (!r.url().startsWith(origin) && !r.url().startsWith("data:")) foreign.push(r.url());
      });
      await page.emulateMedia({
        colorScheme: theme === "light" ? "dark" : "light",
        reducedMotion: "reduce",
      });
      await page.addInitScript(
        ([s, t]) => {
          localStorage.setItem("zuvo.app.skin.v2", s);
          localStorage.setItem("zuvo-app-theme-mode", t);
        },
        [skin, theme],
      );
      await page.goto(`${origin}/index.html`);
      await page.waitForSelector("[role=radiogroup]");
      await page.evaluate(() => document.fonts.ready);

      const state = await page.evaluate((families) => {
        const loaded = {};
        for (const face of document.fonts) {
          if (face.status === "loaded") loaded[face.family.replace(/["']/g, "")] = true;
        }
        const root = document.documentElement;
        const icon = document.querySelector("[data-icon=skin]").getBoundingClientRect();
        return {
          loaded: families.filter((f) => loaded[f]),
          skin: root.dataset.skin,
          theme: root.dataset.theme,
          bg: getComputedStyle(document.body).backgroundColor,
          token: root.style.getPropertyValue("--bg"),
          iconWidth: icon.width,
          iconHeight: icon.height,
          checked: document
            .querySelector("[role=radio][aria-checked=true]")
            ?.getAttribute("aria-label"),
        };
      }, FAMILIES);

      assert.deepEqual(state.loaded, FAMILIES, "every bundled family reports a loaded face");
      assert.equal(state.skin, skin);
      assert.equal(state.theme, theme);
      assert.ok(state.token.startsWith("#"), "the stored look wrote its tokens");
      assert.ok(
        state.iconWidth < state.iconHeight * 1.5,
        `the icon is a glyph, not its name (${state.iconWidth}px)`,
      );
      const label = {
        minimalism: "Control Room",
        plain: "Plain",
        neumorphism: "Soft",
        glassmorphism: "Glass",
        liquidglass: "Liquid",
        skeuomorphism: "Machined",
      }[skin];
      assert.ok((state.checked ?? "").startsWith(`${label} — `), `the chooser marks ${label}`);
      assert.deepEqual(foreign, [], "nothing is fetched from outside the page's own server");

      const png = await page.screenshot({ fullPage: false });
      await writeFile(join(SHOTS, `${skin}-${theme}.png`), png);
      const stats = await pictureStats(png);
      assert.ok(stats.colours > 40, `the picture is not blank (${stats.colours} colours)`);
      results[`${skin}-${theme}`] = stats.luminance;
      await page.close();
    });
  }

  it("asks for a day in the dialog host, keeps focus inside and gives it back", async () => {
    const page = await browser.newPage();
    await page.emulateMedia({ reducedMotion: "reduce" });
    await page.addInitScript(() => localStorage.setItem("zuvo.app.skin.v2", "glassmorphism"));
    await page.goto(`${origin}/index.html`);
    const opener = page.getByRole("button", { name: "Pick a day" });
    await opener.focus();
    await opener.press("Enter");
    const dialog = page.getByRole("dialog", { name: "Open a production day" });
    await dialog.waitFor();
    const inside = () => page.evaluate(() => !!document.activeElement?.closest("[role=dialog]"));
    assert.equal(await inside(), true, "focus moved into the dialog");
    for (let i = 0; i < 12; i += 1) await page.keyboard.press("Tab");
    assert.equal(await inside(), true, "Tab stays inside the dialog");
    await page.getByRole("gridcell", { name: "Friday, 11 December 2026" }).click();
    assert.equal(
      await page.getByRole("button", { name: "Next month" }).isDisabled(),
      true,
      "the range ends this month",
    );
    await writeFile(join(SHOTS, "dialog-glass.png"), await page.screenshot());
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Pick a day");
    await page.close();
  });

  it("counts the page's figures up once, ending on their exact text", async () => {
    const page = await browser.newPage();
    await page.emulateMedia({ reducedMotion: "no-preference" });
    // Records every text the big figure shows, from the first frame on.
    await page.addInitScript(() => {
      window.__seen = [];
      new MutationObserver(() => {
        const fig = document.querySelectorAll("[data-rise]")[2];
        if (fig && window.__seen.at(-1) !== fig.textContent) window.__seen.push(fig.textContent);
      }).observe(document, { subtree: true, childList: true, characterData: true });
    });
    await page.goto(`${origin}/index.html`);
    await page.waitForFunction(
      () => window.__seen.length > 3 && window.__seen.at(-1) === "12,34,567",
      null,
      {
        timeout: 10000,
      },
    );
    // Held there: the page draws frames on after it, any of which a second count would write.
    await page.evaluate(
      (frames) =>
        new Promise((resolve) => {
          const next = () => (--frames > 0 ? requestAnimationFrame(next) : resolve());
          requestAnimationFrame(next);
        }),
      30,
    );
    const seen = await page.evaluate(() => window.__seen);
    assert.equal(seen.at(-1), "12,34,567");
    assert.ok(seen.includes("0"), `it starts from zero (${seen.slice(0, 4).join(" | ")})`);
    const middle = seen.filter((t) => t !== "0" && t !== "12,34,567");
    assert.ok(middle.length > 0, `it passes through values on the way (${seen.join(" | ")})`);
    assert.ok(
      middle.every((t) => /^\d{1,2}(,\d\d)*,\d{3}$|^\d{1,3}$/.test(t)),
      `two-digit groups kept: ${middle.join(" ")}`,
    );
    await page.close();
  });

  it("draws the light themes lighter than the dark ones", () => {
    for (const skin of SKINS) {
      const light = results[`${skin}-light`];
      const dark = results[`${skin}-dark`];
      assert.ok(light !== undefined && dark !== undefined, `both ${skin} pictures were taken`);
      assert.ok(
        light > dark + 60,
        `${skin}: light ${light.toFixed(0)} against dark ${dark.toFixed(0)}`,
      );
    }
  });
});
