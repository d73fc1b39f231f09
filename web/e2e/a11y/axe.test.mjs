// axe-core on every screen of the rail, the machine page and the dialogs the rail opens, in
// Chromium against the simulated factory: a serious or critical finding fails the suite, named
// with its rule, the elements it found and axe's own help line. Every check runs in the light theme
// and again in the dark one.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { after, before, describe, test } from "node:test";
import { signedInSimulatedFactory } from "../harness.mjs";
import { railKeys } from "../rail.mjs";
import { settle as settled } from "../settle.mjs";

const require = createRequire(import.meta.url);
const FAILING_IMPACTS = new Set(["serious", "critical"]);
/** Waits for the fonts (axe tells an icon glyph from a word only once its font is in), then settles. */
async function settle(page) {
  await page.evaluate(async () => {
    await document.fonts.load('24px "Material Symbols Rounded"', "bolt");
    await document.fonts.ready;
  });
  await settled(page);
}

const firstMessage = (violation) => {
  const node = violation.nodes[0];
  return [...(node?.any ?? []), ...(node?.all ?? []), ...(node?.none ?? [])][0]?.message ?? "";
};

/** axe's serious and critical findings on the page as it stands, one line each. */
async function findings(page) {
  const results = await page.evaluate(() =>
    globalThis.axe.run(document, { resultTypes: ["violations"] }),
  );
  return results.violations
    .filter((violation) => FAILING_IMPACTS.has(violation.impact))
    .map(
      (violation) =>
        `${violation.impact} ${violation.id} (${violation.help}; ${firstMessage(violation)}): ` +
        violation.nodes
          .slice(0, 5)
          .map((node) => node.target.join(" "))
          .join(" | ") +
        (violation.nodes.length > 5 ? ` and ${violation.nodes.length - 5} more` : ""),
    );
}

let session, page;

before(async () => {
  const axeSource = await readFile(require.resolve("axe-core/axe.min.js"), "utf8");
  session = await signedInSimulatedFactory();
  page = session.page;
  await page.locator(".zuvo-floor-map, .zuvo-machine-card").first().waitFor({ timeout: 60_000 });
  // Evaluated rather than added as a script tag, so the page's content policy does not apply.
  await page.evaluate(axeSource);
  // axe's first run on a page takes every icon glyph for a word (its canvas has not drawn
  // the icon font yet); one run to warm it, its findings dropped.
  await settle(page);
  await findings(page);
  const gotIt = page.getByRole("button", { name: "Got it" });
  if (await gotIt.isVisible()) await gotIt.click();
});
after(async () => {
  await session?.close();
});

/**
 * The findings on the settled page. A toast from the simulated floor can arrive while axe runs
 * and be judged at its entrance's passing colours, so a page with findings is settled and
 * checked once more: a real fault is found both times.
 */
async function settledFindings(page) {
  await settle(page);
  const found = await findings(page);
  if (found.length === 0) return found;
  await settle(page);
  return findings(page);
}

const check = async (what) => {
  const found = await settledFindings(page);
  assert.deepEqual(found, [], `${what}:\n${found.join("\n")}`);
};

// The dark theme is the system's choice here: the page follows the system while nobody picked.
for (const colorScheme of ["light", "dark"]) {
  describe(`accessibility of every screen in the ${colorScheme} theme`, () => {
    before(async () => {
      await page.emulateMedia({ colorScheme });
    });
    test("each screen of the rail", async () => {
      const keys = await railKeys(page);
      const failures = [];
      for (const key of keys) {
        await page.locator(`[data-rail-row="${key}"]`).click();
        const found = await settledFindings(page);
        if (found.length > 0) failures.push(`${key}:\n  ${found.join("\n  ")}`);
      }
      assert.deepEqual(failures, [], failures.join("\n"));
    });

    test("the machine page", async () => {
      await page.locator('[data-rail-row="live"]').click();
      await page.locator(".zuvo-floor-map button").first().click({ timeout: 30_000 });
      await page.locator(".zuvo-machine-page").waitFor({ timeout: 10_000 });
      await check("the machine page");
    });

    test("the command palette", async () => {
      await page.keyboard.press("Control+K");
      await page.locator('[data-zuvo="palette-input"]').waitFor({ timeout: 5_000 });
      await check("the command palette");
      await page.keyboard.press("Escape");
      await page.locator('[data-zuvo="palette-input"]').waitFor({ state: "detached" });
    });

    test("About and the account", async () => {
      await page.locator('[data-rail-tip="About and keyboard shortcuts"]').click();
      await page.getByRole("dialog").first().waitFor({ timeout: 5_000 });
      await check("About");
      await page.keyboard.press("Escape");
      await page.getByRole("dialog").first().waitFor({ state: "detached", timeout: 5_000 });
      await page.locator('[data-rail-tip="Your account"]').click();
      await check("the account");
    });
  });
}
