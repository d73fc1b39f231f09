import assert from "node:assert/strict";

/** The keys of the rail's rows, in the rail's order; the rail is read as the page draws it. */
export async function railKeys(page) {
  const keys = await page
    .locator("[data-rail-row]")
    .evaluateAll((rows) => rows.map((row) => row.getAttribute("data-rail-row")));
  assert.ok(keys.includes("live") && keys.includes("settings"), keys.join(", "));
  return keys;
}
