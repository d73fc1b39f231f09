// The set-up wizard of a new factory in Chromium, served by the local cloud itself: an owner
// made as scripts/new-owner makes one signs in, claims a spare gateway by its label, joins the
// gateway's simulated WiFi after one wrong password, resumes on the step it was on after a
// reload, names the panels, saves the shifts and lands in the workspace.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { join } from "node:path";
import { promisify } from "node:util";
import { after, before, describe, test } from "node:test";
import {
  launchBrowser,
  passwordSignIn,
  repoRoot,
  signInThroughForm,
  startLocalCloud,
  webDistLocal,
} from "../harness.mjs";

// A loaded 2-core machine: every wait is on a condition, with room to spare.
const DEADLINE_MS = 60_000;
// Past the simulated gateway's longest answer (a connect takes up to 6 s of its clock).
const GATEWAY_ANSWER_MS = 7_000;
const RIGHT_PASSWORD = "sunrise-loom-24";
const NEW_NAMES = ["Jacquard One", "Jacquard Two", "Rib Three", "Fleece Four"];

/** Runs scripts/new-owner against the suite's cloud: {email, password, label}. */
async function newOwner(cloud) {
  const { stdout } = await promisify(execFile)(join(repoRoot, "scripts", "new-owner"), [], {
    env: {
      ...process.env,
      ZUVO_LOCALCLOUD_PORT: new URL(cloud.origin).port,
      ZUVO_LOCALCLOUD_DATA: cloud.dataDir,
    },
  });
  const owner = /^New owner: (\S+) \/ (\S+)$/m.exec(stdout);
  const label = /^Gateway label to claim: (\S+)$/m.exec(stdout);
  assert.ok(owner && label, `new-owner printed: ${stdout}`);
  return { email: owner[1], password: owner[2], label: label[1] };
}

describe("the set-up wizard of a new factory", () => {
  let cloud, browser, page, owner, ownerUid, ownerToken;
  const wizard = () => page.getByTestId("onboarding-wizard");
  const heading = (text) => wizard().getByRole("heading", { name: text });
  const advanceGateway = () => cloud.admin("/_local/sim/advance", { ms: GATEWAY_ANSWER_MS });
  /** A document's typed fields as the owner reads it. */
  const cloudDocument = async (path) => {
    const res = await fetch(
      `${cloud.origin}/v1/projects/zuvo-local/databases/(default)/documents/${path}`,
      { headers: { Authorization: `Bearer ${ownerToken}` } },
    );
    return (await res.json()).fields ?? {};
  };
  const ownerRecord = () => cloudDocument(`users/${ownerUid}`);
  /** Moves the gateway's clock on until `seen` shows in the page. */
  const advanceUntil = async (seen) => {
    const end = Date.now() + DEADLINE_MS;
    while (Date.now() < end) {
      await advanceGateway();
      const shown = await seen
        .waitFor({ timeout: 3_000 })
        .then(() => true)
        .catch(() => false);
      if (shown) return;
    }
    assert.fail(`${seen} did not show; the wizard read:\n${await wizard().innerText()}`);
  };

  before(async () => {
    [cloud, browser] = await Promise.all([
      startLocalCloud({ simulate: true, args: ["--web-root", webDistLocal] }),
      launchBrowser(),
    ]);
    owner = await newOwner(cloud);
    const signedIn = await passwordSignIn(cloud, owner);
    [ownerUid, ownerToken] = [signedIn.localId, signedIn.idToken];
    const context = await browser.newContext({ reducedMotion: "reduce" });
    page = await context.newPage();
    page.on("pageerror", (e) => process.stderr.write(`[page] ${e.message}\n`));
    await page.goto(cloud.origin + "/");
    await signInThroughForm(page, owner);
  });
  after(async () => {
    await browser?.close();
    await cloud?.stop();
  });

  test("a new owner meets the welcome step, not the workspace", async () => {
    await heading("Welcome to Zuvo Vizedov Arozov").waitFor({ timeout: DEADLINE_MS });
    assert.equal(await page.getByTestId("workspace-shell").count(), 0);
    await wizard().getByRole("button", { name: "Get Started" }).click();
    await heading("Claim Your Gateways").waitFor({ timeout: DEADLINE_MS });
  });

  test("a demo factory's gateway is refused and the printed label is claimed", async () => {
    const field = wizard().getByLabel("GATEWAY ID");
    await field.fill("ZUVO-GTWY-GWA1N7");
    await wizard().getByRole("button", { name: "Add", exact: true }).click();
    await wizard()
      .getByText("That gateway is already claimed by a factory.")
      .waitFor({ timeout: DEADLINE_MS });
    await field.fill(owner.label.toLowerCase());
    await wizard().getByRole("button", { name: "Add", exact: true }).click();
    await wizard().locator(".zuvo-ob-row", { hasText: owner.label }).waitFor({
      timeout: DEADLINE_MS,
    });
    await wizard().getByRole("button", { name: "Continue" }).click();
    await heading("Network Configuration").waitFor({ timeout: DEADLINE_MS });
  });

  test("a reload on the network step resumes there", async () => {
    const end = Date.now() + DEADLINE_MS;
    while (Number((await ownerRecord()).onboarding_step?.integerValue) !== 3) {
      assert.ok(Date.now() < end, "the wizard's progress never reached the cloud");
      await new Promise((r) => setTimeout(r, 200));
    }
    await page.reload();
    const form = page.locator('input[type="email"]');
    await Promise.race([
      heading("Network Configuration").waitFor({ timeout: DEADLINE_MS }),
      form.waitFor({ timeout: DEADLINE_MS }),
    ]);
    if (await form.isVisible()) await signInThroughForm(page, owner);
    await heading("Network Configuration").waitFor({ timeout: DEADLINE_MS });
  });

  test("the gateway scans, refuses a wrong password and then connects", async () => {
    await wizard().getByRole("button", { name: "Configure" }).click();
    await wizard().getByTestId("gateway-wifi-setup").waitFor({ timeout: DEADLINE_MS });
    const scanSent = page.waitForResponse(/\/functions\/sendGatewayCommand$/, {
      timeout: DEADLINE_MS,
    });
    await wizard().getByRole("button", { name: "Scan", exact: true }).click();
    assert.equal((await scanSent).status(), 200);
    const network = wizard().locator(".zuvo-ob-network", { hasText: "Sunrise-Knits" });
    await advanceUntil(network);
    await network.click();
    const password = wizard().getByLabel("PASSWORD FOR SUNRISE-KNITS");
    await password.fill("not-the-password");
    await wizard().getByRole("button", { name: "Connect", exact: true }).click();
    await advanceUntil(
      wizard().getByText("Wrong password for Sunrise-Knits. Please check and try again."),
    );
    assert.equal(await password.inputValue(), "");
    await password.fill(RIGHT_PASSWORD);
    await wizard().getByRole("button", { name: "Connect", exact: true }).click();
    await advanceUntil(heading("Network Configuration"));
    await wizard().locator(".zuvo-ob-row", { hasText: "WiFi configured" }).waitFor({
      timeout: DEADLINE_MS,
    });
    await wizard().getByRole("button", { name: "Continue" }).click();
  });

  test("the gateway's panels are found and named", async () => {
    await heading("Name Your Machines").waitFor({ timeout: DEADLINE_MS });
    const inputs = wizard().locator("input.zuvo-ob-input");
    const end = Date.now() + DEADLINE_MS;
    while ((await inputs.count()) < NEW_NAMES.length) {
      assert.ok(Date.now() < end, "the claimed gateway's panels never showed");
      await advanceGateway();
      await wizard().getByRole("button", { name: "Rescan" }).click();
      await wizard()
        .getByText(/panels? found/)
        .waitFor({ timeout: DEADLINE_MS });
    }
    for (const [i, name] of NEW_NAMES.entries()) await inputs.nth(i).fill(name);
    await wizard().getByRole("button", { name: "Continue" }).click();
    await heading("Set Up Work Shifts").waitFor({ timeout: DEADLINE_MS });
  });

  test("three shifts are saved, the names kept and the workspace opened", async () => {
    await wizard().locator("#zuvo-ob-zone").selectOption("Asia/Kolkata");
    await wizard().getByRole("group", { name: "Number of shifts" }).getByText("3").click();
    await wizard().getByRole("button", { name: "Save Shift Config" }).click();
    await page.getByTestId("workspace-shell").waitFor({ timeout: DEADLINE_MS });
    assert.equal(await wizard().count(), 0);
    const record = await ownerRecord();
    assert.equal(record.onboarding_complete?.booleanValue, true);
    const factory = await cloudDocument(`factory_configs/${record.factory_id.stringValue}`);
    const names = Object.values(factory.renamed_nodes?.mapValue?.fields ?? {}).map(
      (v) => v.stringValue,
    );
    assert.deepEqual(names.sort(), [...NEW_NAMES].sort());
  });
});
