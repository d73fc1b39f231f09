// The workspace's quick jump and actions in Chromium against the simulated factory: the
// palette, About, the Fleet Register, the machine picker, a machine renamed from its card and the every-machine
// desired-RPM dialog, each checked on the screen and in the factory's document; the fleet
// snapshot, checked in the downloaded file; Settings, and a new panel set up from its badge.
import assert from "node:assert/strict";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { signedInSimulatedFactory } from "../harness.mjs";
import { force, passwordToken } from "../fleet/cloud.mjs";

const FACTORY = "factory_configs/demo-factory";

/** A Firestore REST value as plain JSON. */
function plain(value) {
  if ("mapValue" in value)
    return Object.fromEntries(
      Object.entries(value.mapValue.fields ?? {}).map(([k, v]) => [k, plain(v)]),
    );
  if ("arrayValue" in value) return (value.arrayValue.values ?? []).map(plain);
  if ("integerValue" in value) return Number(value.integerValue);
  if ("doubleValue" in value) return value.doubleValue;
  if ("nullValue" in value) return null;
  return Object.values(value)[0];
}

describe("workspace actions", () => {
  let world, page, token;
  const factory = async () => {
    const res = await fetch(
      `${world.cloud.origin}/v1/projects/zuvo-local/databases/(default)/documents/${FACTORY}`,
      { headers: { Authorization: `Bearer ${token}` } },
    );
    const body = await res.json();
    return plain({ mapValue: { fields: body.fields } });
  };
  const untilFactory = async (accept, what) => {
    const until = Date.now() + 15_000;
    let last;
    while (Date.now() < until) {
      last = await factory();
      if (accept(last)) return last;
      await new Promise((r) => setTimeout(r, 250));
    }
    assert.fail(`${what}: ${JSON.stringify(last)}`);
  };
  const paletteInput = () => page.locator('[data-zuvo="palette-input"]');
  const jump = async (query) => {
    await page.keyboard.press("Control+K");
    await paletteInput().waitFor();
    await paletteInput().fill(query);
    await paletteInput().press("Enter");
    await paletteInput().waitFor({ state: "detached" });
  };

  before(async () => {
    world = await signedInSimulatedFactory();
    page = world.page;
    token = await passwordToken(world.cloud, world.cloud.account);
    await page.waitForFunction(
      () => document.querySelectorAll(".zuvo-floor-map button").length === 40,
      null,
      { timeout: 30_000 },
    );
    // The names come with the factory's settings.
    await page.locator(".zuvo-floor-map button", { hasText: /^A-01/ }).waitFor();
    // Live tells once that the cards moved to the Machines screen.
    await page.getByRole("button", { name: "Got it" }).click();
    await page.locator(".zuvo-dialog-backdrop").waitFor({ state: "detached" });
  });
  after(async () => world?.close());

  test("Ctrl+K opens the palette empty and focused; a machine's name and Enter open it", async () => {
    await page.keyboard.press("Control+K");
    await paletteInput().waitFor();
    assert.equal(await paletteInput().inputValue(), "");
    assert.ok(await paletteInput().evaluate((el) => el === document.activeElement));
    const rows = page.locator('[data-testid="palette-results"] [role="button"]');
    assert.equal(await rows.count(), 9, "an empty query is cut at nine rows");
    await paletteInput().fill("A-07");
    assert.match(await rows.first().textContent(), /^.*A-07 · /);
    await paletteInput().press("Enter");
    await page.locator(".zuvo-machine-page").waitFor();
    assert.equal(await page.getByTestId("machine-name").textContent(), "A-07");
    assert.equal(await paletteInput().count(), 0);
  });

  test("About opens from the rail's version chip", async () => {
    await page.locator(".zuvo-rail-version").click();
    await page.getByText("Zuvo Vizedov Arozov 1.0.6").waitFor();
    await page.getByText("Esc — close whatever is on top").waitFor();
    await page.getByRole("button", { name: "Close", exact: true }).last().click();
    await page.getByText("Zuvo Vizedov Arozov 1.0.6").waitFor({ state: "detached" });
  });

  test("the Fleet Register lists the demo factory and a row opens the machine", async () => {
    await jump("fleet register");
    const register = page.locator('[data-screen="machines"]');
    await register.waitFor();
    const rows = register.locator('[role="row"]:not(.zuvo-register-heads)');
    assert.equal(await rows.count(), 40);
    await register.getByText("CLAIMED NODES").waitFor();
    const b01 = rows.filter({ hasText: "ZUVO-SLV-B01" });
    assert.match(await b01.textContent(), /^B-01/);
    await b01.click();
    await page.locator(".zuvo-machine-page").waitFor();
    assert.equal(await page.getByTestId("machine-name").textContent(), "B-01");
  });

  test("on a machine page, a machine found with the picker opens its page", async () => {
    await jump("B-01");
    const name = page.getByTestId("machine-name");
    assert.equal(await name.textContent(), "B-01");
    const slot = page.locator("#zuvo-machine-picker-slot");
    assert.equal(
      await slot.getByRole("toolbar", { name: "Machines" }).getByRole("button").count(),
      40,
    );
    const field = slot.getByRole("combobox", { name: "Find a machine" });
    await field.fill("c-03");
    const hit = slot.getByRole("option").first();
    assert.match(await hit.textContent(), /^C-03/);
    await hit.click();
    await page.waitForFunction(
      () => document.querySelector('[data-testid="machine-name"]')?.textContent === "C-03",
    );
    assert.equal(await field.inputValue(), "");
    assert.equal(
      await slot.locator('[aria-pressed="true"]').textContent(),
      "C-03",
      "the chip of the machine shown is pressed",
    );
  });

  test("the palette's CSV row downloads the fleet snapshot, one line per machine", async () => {
    await page.keyboard.press("Control+K");
    await paletteInput().fill("csv");
    const row = page.locator('[data-testid="palette-results"] [role="button"]', {
      hasText: "Export fleet snapshot (CSV)",
    });
    const [download] = await Promise.all([page.waitForEvent("download"), row.click()]);
    assert.match(download.suggestedFilename(), /^ZUVO-fleet-\d{4}-\d\d-\d\d\.csv$/);
    const folder = await mkdtemp(join(tmpdir(), "zuvo-snapshot-"));
    try {
      const file = join(folder, download.suggestedFilename());
      await download.saveAs(file);
      const bytes = await readFile(file);
      assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf], "the byte-order mark");
      const lines = bytes.subarray(3).toString("utf8").split("\n");
      assert.equal(lines[0], "# Zuvo Vizedov Arozov - Fleet snapshot");
      assert.match(lines[6], /^Machine,Node ID,Gateway,Status,RPM,/);
      assert.equal(lines.length, 6 + 1 + 40);
      assert.match(lines.find((line) => line.startsWith("A-07,")) ?? "", /^A-07,A07,/);
    } finally {
      await rm(folder, { recursive: true, force: true });
    }
    await page.locator(".zuvo-toast", { hasText: "40 machines exported" }).waitFor();
  });

  test("a machine renamed from its card reaches the floor and the factory's names", async () => {
    await jump("machines");
    const rename = page.getByRole("button", { name: /^Rename A-01 / });
    await rename.click();
    const dialog = page.getByRole("dialog", { name: "Rename machine" });
    await dialog.locator("input").fill("Loom Alpha");
    await dialog.getByRole("button", { name: "Save name" }).click();
    await dialog.waitFor({ state: "detached" });
    // The floor sorts by name: the renamed machine's tile is looked up on the Live map.
    await jump("live");
    await page.locator(".zuvo-floor-map button", { hasText: /^Loom Alpha/ }).waitFor();
    const saved = await untilFactory(
      (doc) => doc.renamed_nodes?.A01 === "Loom Alpha",
      "the new name in renamed_nodes",
    );
    assert.equal(saved.renamed_nodes.A01, "Loom Alpha");
  });

  test("the every-machine dialog saves two speeds in one go and the toast counts them", async () => {
    await jump("machines");
    await page.getByRole("button", { name: "Desired RPM", exact: true }).click();
    const dialog = page.getByRole("dialog", { name: "Review Desired RPM" });
    await dialog.waitFor();
    await dialog.locator('[data-node="A01"] input').fill("25");
    await dialog.locator('[data-node="A02"] input').fill("28.46");
    assert.match(
      await dialog.getByTestId("best-speeds-meta").textContent(),
      /2 changes not saved yet$/,
    );
    await dialog.getByRole("button", { name: /Save changes/ }).click();
    const toast = page.locator(".zuvo-toast", { hasText: "Desired RPM saved" });
    await toast.waitFor();
    assert.match(await toast.textContent(), /2 saved/);
    // The demo seeds a speed for every machine: wait for the saved ones.
    const rpm = (entry) => (typeof entry === "number" ? entry : entry?.rpm);
    const saved = await untilFactory(
      (doc) => rpm(doc.machine_peak_rpm?.A01) === 25 && rpm(doc.machine_peak_rpm?.A02) === 28.5,
      "both speeds in machine_peak_rpm",
    );
    assert.equal(rpm(saved.machine_peak_rpm.A01), 25);
    assert.equal(rpm(saved.machine_peak_rpm.A02), 28.5);
  });

  test("Settings draws the demo's shift dial, copies the factory id and switches the theme", async () => {
    await page.context().grantPermissions(["clipboard-read", "clipboard-write"], {
      origin: world.app.origin,
    });
    // The speeds dialog of the row before stays open after its save.
    await page.keyboard.press("Escape");
    await page.locator(".zuvo-modal-backdrop").waitFor({ state: "detached" });
    await page.locator('[data-rail-row="settings"]').click();
    const shifts = page.locator("#zuvo-stg-shifts");
    await shifts.locator(".zuvo-shift-arc").first().waitFor();
    assert.equal(await shifts.locator(".zuvo-shift-arc").count(), 3);
    assert.match(
      await shifts.locator(".zuvo-stg-coverage").textContent(),
      /Your shifts cover all 24 hours\. If the factory does not run at night/,
    );
    const factory = page.locator("#zuvo-stg-factory");
    await factory.getByRole("button", { name: /Copy/ }).click();
    await factory.getByRole("button", { name: /Copied/ }).waitFor();
    assert.equal(
      await page.evaluate(() => globalThis.navigator.clipboard.readText()),
      "demo-factory",
    );
    const theme = () => page.evaluate(() => document.documentElement.getAttribute("data-theme"));
    const look = page.locator("#zuvo-stg-look");
    for (const [label, wanted] of [
      ["Light", "light"],
      ["Dark", "dark"],
    ]) {
      await look.getByRole("button", { name: label, exact: false }).click();
      await page.waitForFunction(
        (want) => document.documentElement.getAttribute("data-theme") === want,
        wanted,
      );
      assert.equal(await theme(), wanted);
    }
  });

  test("a new panel raises the badge; Machine setup creates Circular 18 and the floor names it", async () => {
    await force(world.cloud, { gateway_uid: "GWA1N7", node_id: "N99", scenario: "new_panel" });
    await page.getByRole("button", { name: "1 new panel" }).click({ timeout: 20_000 });
    const dialog = page.getByRole("dialog", { name: "Machine setup" });
    await dialog.getByText("N99", { exact: true }).waitFor();
    await dialog.getByPlaceholder("e.g. Circular 18").fill("Circular 18");
    await dialog.getByRole("button", { name: "Create" }).click();
    await page.locator(".zuvo-toast", { hasText: "Machine created" }).waitFor();
    await dialog.getByText("All panels are set up.").waitFor();
    await dialog.getByRole("button", { name: "Done" }).click();
    await dialog.waitFor({ state: "detached" });
    await jump("live");
    await page.locator(".zuvo-floor-map button", { hasText: /^Circular 18/ }).waitFor();
    const saved = await untilFactory(
      (doc) => doc.renamed_nodes?.N99 === "Circular 18",
      "the new machine's name in renamed_nodes",
    );
    assert.equal(saved.renamed_nodes.N99, "Circular 18");
  });

  test("a replaced panel is attached to its machine in place of the old one, which is then hidden", async () => {
    await force(world.cloud, { gateway_uid: "GWA1N7", node_id: "A02", scenario: "replace_panel" });
    await page.getByRole("button", { name: "1 new panel" }).click({ timeout: 20_000 });
    const dialog = page.getByRole("dialog", { name: "Machine setup" });
    await dialog.getByText("NEW PANEL").waitFor();
    await dialog.getByRole("button", { name: /Assign to an existing machine instead/ }).click();
    await dialog.getByPlaceholder("Type a machine name…").fill("A-02");
    await dialog.getByRole("button", { name: /^A-02/ }).click();
    await dialog.getByText(/^A-02 currently has panel A02 attached \(/).waitFor();
    await dialog.getByRole("button", { name: "Confirm" }).click();
    await page.locator(".zuvo-toast", { hasText: "Machine set up" }).waitFor();
    await dialog.getByText("Panel A02 is finished.").waitFor();
    await dialog.getByRole("button", { name: "Mark finished & hide" }).click();
    await page.locator(".zuvo-toast", { hasText: "Panel marked finished" }).waitFor();
    await dialog.getByText("All panels are set up.").waitFor();
    await dialog.getByRole("button", { name: "Done" }).click();
    const saved = await untilFactory(
      (doc) =>
        Object.entries(doc.renamed_nodes ?? {}).some(
          ([node, name]) => node !== "A02" && name === "A-02",
        ),
      "the new panel under the machine's name",
    );
    assert.ok(saved.renamed_nodes);
  });
});
