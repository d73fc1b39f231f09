// The fleet hooks and clients of the front end in Debian's Chromium against a local cloud
// that runs the simulated factory: the factory settings, the live fleet, the registry and
// the history reads.
import assert from "node:assert/strict";
import { fileURLToPath } from "node:url";
import { after, before, describe, test } from "node:test";
import { launchBrowser, localCloudContext, startLocalCloud } from "../harness.mjs";
import { serveProbePage } from "../protocol/probe_page.mjs";
import { callFunction, clockAfter, force, passwordToken, waitInPage, writeDocuments } from "./cloud.mjs";

const pageRoot = fileURLToPath(new URL("./page/", import.meta.url));
const FACTORY = "demo-factory";
const ZONE = "Asia/Kolkata";
const HOUR = 3600_000;
/** The simulator publishes every 5 s; a forced state shows in the next cycle, give it two. */
const TWO_CYCLES_MS = 12_000;

let cloud, probe, browser, ownerToken;

async function probePage(account) {
  const context = await localCloudContext(browser, cloud.origin);
  const page = await context.newPage();
  page.on("pageerror", (e) => process.stderr.write(`[page] ${e.message}\n`));
  await page.goto(probe.origin + "/index.html");
  await page.waitForFunction(() => document.title === "probe ready");
  const profile = await page.evaluate(({ email, password }) => window.fleetProbe.signIn(email, password), account);
  return { page, profile };
}

/** A timetable of two shifts in which `current` ("A" or "B") holds the present moment. */
function timetableHolding(current, timezone) {
  const now = Date.now();
  const aStart = current === "A" ? clockAfter(now, timezone, -120) : clockAfter(now, timezone, 60);
  const aEnd = current === "A" ? clockAfter(now, timezone, 360) : clockAfter(now, timezone, 540);
  return {
    timezone,
    shifts: [
      { start_time: aStart, end_time: aEnd },
      { start_time: aEnd, end_time: aStart },
    ],
    expected: [`A ${aStart}-${aEnd}`, `B ${aEnd}-${aStart}`],
  };
}

const saveTimetable = ({ timezone, shifts }) =>
  callFunction(cloud, ownerToken, "shiftConfig", { action: "save", factory_id: FACTORY, timezone, shifts, no_shift_periods: [] });

before(async () => {
  [cloud, probe, browser] = await Promise.all([
    startLocalCloud({ simulate: true, readyTimeoutMs: 60000 }),
    serveProbePage(pageRoot),
    launchBrowser(),
  ]);
  ownerToken = await passwordToken(cloud, cloud.account);
  // A random uplink outage of the simulator must not decide the outcome.
  for (const gateway of ["GWA1N7", "GWB2K4", "GWC3R9", "GWD4T2"]) await force(cloud, { gateway_uid: gateway, scenario: "auto" });
});

after(async () => {
  await browser?.close();
  await probe?.close();
  await cloud?.stop();
});

describe("factory settings follow the local cloud", () => {
  let page;
  const settings = () => window.fleetProbe.settings();

  before(async () => {
    ({ page } = await probePage(cloud.account));
    await page.evaluate((f) => window.fleetProbe.mountSettings(f), FACTORY);
  });

  test("the timetable saved by another client reaches the hook, the shift calendar and the factory zone", async () => {
    const first = await waitInPage(page, settings, (s) => s?.shiftPlan === "ready" && !s.loading, "settings ready");
    assert.equal(first.error, null);
    assert.equal(first.factoryName, "Northfield Knitting Mills");

    const holdingA = timetableHolding("A", ZONE);
    await saveTimetable(holdingA);
    const inA = await waitInPage(page, settings, (s) => s.shifts.join() === holdingA.expected.join(), "timetable A");
    assert.equal(inA.currentShift?.name, "A");
    assert.ok(inA.currentShift.startMs <= Date.now() && Date.now() < inA.currentShift.endMs);
    assert.equal(inA.currentShift.endMs - inA.currentShift.startMs, 8 * HOUR);
    assert.deepEqual([inA.timezone, inA.appZone], [ZONE, ZONE]);

    const holdingB = timetableHolding("B", "Europe/London");
    await saveTimetable(holdingB);
    const inB = await waitInPage(page, settings, (s) => s.shifts.join() === holdingB.expected.join(), "timetable B");
    assert.equal(inB.currentShift?.name, "B");
    assert.equal(inB.currentShift.endMs - inB.currentShift.startMs, 16 * HOUR);
    assert.ok(inB.currentShift.startMs <= Date.now() && Date.now() < inB.currentShift.endMs);
    assert.deepEqual([inB.timezone, inB.appZone], ["Europe/London", "Europe/London"]);
    await saveTimetable(holdingA);
  });

  test("a worker added through the roster client and limits saved as a merge write arrive live", async () => {
    await page.evaluate((f) => window.fleetProbe.createWorker(f, 77, "Tara Field"), FACTORY);
    const withWorker = await waitInPage(page, settings, (s) => s.operators.some((w) => w.id === 77), "new worker");
    assert.equal(withWorker.operators.find((w) => w.id === 77).name, "Tara Field");
    assert.ok(withWorker.operators.some((w) => w.id === 1 && w.name === "Asha Patil"), "the seeded roster stays");

    const limits = { speedChangePct: 25, unexplainedStopMs: 20 * 60_000, slowFaultMs: 5 * 60_000 };
    await page.evaluate(([f, l]) => window.fleetProbe.saveLimits(f, l), [FACTORY, limits]);
    const saved = await waitInPage(page, settings, (s) => s.limits.thresholds?.speedChangePct === 25, "limits");
    assert.deepEqual(saved.limits, { factoryId: FACTORY, thresholds: limits, known: true });
    assert.equal(saved.factoryName, "Northfield Knitting Mills", "the merge keeps the factory's other fields");
  });
});

describe("a refused timetable listener", () => {
  const staff = { email: "fleet-e2e-staff@example.test", password: "staff-e2e-pass-1" };
  let page, uid;
  const held = [];
  const settings = () => window.fleetProbe.settings();
  const membership = (factoryId) =>
    writeDocuments(cloud, [{ op: "merge", path: `users/${uid}`, data: { factory_id: factoryId, role: "manager" } }]);

  before(async () => {
    ({ uid } = await cloud.admin("/_local/auth/create-user", { ...staff, display_name: "Staff E2E", verified: true }));
    await membership("");
    ({ page } = await probePage(staff));
    // The fallback read goes to the local cloud as usual; only its delivery waits for the test.
    await page.route("**/functions/shiftConfig", (route) => held.push(route));
  });

  test("falls back once to the function and keeps the live snapshot that arrives before the fallback's answer", async () => {
    await page.evaluate((f) => window.fleetProbe.mountSettings(f, 0), FACTORY);
    const refused = await waitInPage(page, settings, (s) => s !== null && held.length === 1 && s.error !== null, "refusal");
    assert.match(refused.error, /permission/i);
    assert.equal(refused.shiftPlan, "loading", "the plan waits for the fallback");

    for (const recovery of [1, 2]) await page.evaluate(([f, n]) => window.fleetProbe.mountSettings(f, n), [FACTORY, recovery]);
    await new Promise((r) => setTimeout(r, 1000));
    assert.equal(held.length, 1, "a second refusal does not call the function again");

    await membership(FACTORY);
    const fallback = await held[0].fetch();
    const answered = await fallback.json();
    assert.equal(fallback.status(), 200);
    const stale = answered.config.shifts.map((s) => `${s.start_time}-${s.end_time}`).join();

    const live = timetableHolding("B", ZONE);
    await saveTimetable(live);
    await page.evaluate((f) => window.fleetProbe.mountSettings(f, 3), FACTORY);
    const recovered = await waitInPage(page, settings, (s) => s.shifts.join() === live.expected.join(), "live snapshot");
    assert.equal(recovered.shiftPlan, "ready");
    assert.notEqual(stale, live.shifts.map((s) => `${s.start_time}-${s.end_time}`).join());

    const delivered = page.waitForEvent("requestfinished", (r) => r.url().endsWith("/functions/shiftConfig"));
    await held[0].fulfill({ response: fallback });
    await delivered;
    await page.evaluate(() => new Promise((r) => setTimeout(r, 300)));
    const after = await page.evaluate(settings);
    assert.deepEqual(after.shifts, live.expected, "the live snapshot wins over the later fallback answer");
    assert.equal(after.error, null);
    assert.ok(after.operators.length > 0, "the roster recovers too");
  });
});
