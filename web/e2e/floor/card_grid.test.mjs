// The Machines screen's card grid in Chromium: at the widths an owner's window has, the cards
// fill the whole row of the grid.
import assert from "node:assert/strict";
import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { pollUntil } from "../fleet/cloud.mjs";
import { signedInSimulatedFactory, tempDir } from "../harness.mjs";
import { cardRowGeometry, GAP_PX, wholeFleet } from "./cardGrid.mjs";

const FLEET_MS = 30_000;

describe("card grid", () => {
  let session, page;

  before(async () => {
    session = await signedInSimulatedFactory();
    page = session.page;
    await page.setViewportSize({ width: 1480, height: 900 });
    // A fresh profile is told once that the cards of a large floor moved to the Machines screen.
    await page.getByRole("button", { name: "Open Machines" }).click({ timeout: FLEET_MS });
    await wholeFleet(page, FLEET_MS);
  });
  after(() => session?.close());

  for (const width of [1480, 1100, 1920]) {
    test(`at a ${width} px window the cards fill the grid's row`, async () => {
      await page.setViewportSize({ width, height: 900 });
      // Read once the grid has laid itself out for the width: two reads in a row agree.
      let last = null;
      const row = await pollUntil(
        async () => {
          const [before, now] = [last, await page.evaluate(cardRowGeometry)];
          last = now;
          return { now, settled: JSON.stringify(before) === JSON.stringify(now) };
        },
        ({ now, settled }) => settled && now.cards > 0,
        "the first row settled",
        FLEET_MS,
      ).then(({ now }) => now);
      const shot = join(await tempDir("zuvo-grid-"), `cards-${width}.png`);
      await writeFile(shot, await page.screenshot());
      assert.ok(row.cards >= 2, `a full first row: ${JSON.stringify(row)} (${shot})`);
      assert.equal(row.cards, row.fits, `as many columns as 348 px fit: ${JSON.stringify(row)}`);
      assert.ok(
        row.gridRight - row.lastRight <= GAP_PX,
        `the last card ends within one gap of the grid: ${JSON.stringify(row)} (${shot})`,
      );
    });
  }
});
