// The fleet hooks and clients of the front end in Debian's Chromium against a local cloud
// that runs the simulated factory: the factory settings, the live fleet, the registry and
// the history reads.
import assert from "node:assert/strict";
import { fileURLToPath } from "node:url";
import { after, before, describe, test } from "node:test";
import { launchBrowser, localCloudContext, startLocalCloud } from "../harness.mjs";
import { serveProbePage } from "../protocol/probe_page.mjs";
import {
  callFunction,
  clockAfter,
  force,
  passwordToken,
  waitInPage,
  writeDocuments,
} from "./cloud.mjs";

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
  const profile = await page.evaluate(
    ({ email, password }) => window.fleetProbe.signIn(email, password),
    account,
  );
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
  callFunction(cloud, ownerToken, "shiftConfig", {
    action: "save",
    factory_id: FACTORY,
    timezone,
    shifts,
    no_shift_periods: [],
  });

before(async () => {
  [cloud, probe, browser] = await Promise.all([
    startLocalCloud({ simulate: true, readyTimeoutMs: 60000 }),
    serveProbePage(pageRoot),
    launchBrowser(),
  ]);
  ownerToken = await passwordToken(cloud, cloud.account);
  // A random uplink outage of the simulator must not decide the outcome.
  for (const gateway of ["GWA1N7", "GWB2K4", "GWC3R9", "GWD4T2"])
    await force(cloud, { gateway_uid: gateway, scenario: "auto" });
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
    const first = await waitInPage(
      page,
      settings,
      (s) => s?.shiftPlan === "ready" && !s.loading,
      "settings ready",
    );
    assert.equal(first.error, null);
    assert.equal(first.factoryName, "Northfield Knitting Mills");

    const holdingA = timetableHolding("A", ZONE);
    await saveTimetable(holdingA);
    const inA = await waitInPage(
      page,
      settings,
      (s) => s.shifts.join() === holdingA.expected.join(),
      "timetable A",
    );
    assert.equal(inA.currentShift?.name, "A");
    assert.ok(inA.currentShift.startMs <= Date.now() && Date.now() < inA.currentShift.endMs);
    assert.equal(inA.currentShift.endMs - inA.currentShift.startMs, 8 * HOUR);
    assert.deepEqual([inA.timezone, inA.appZone], [ZONE, ZONE]);

    const holdingB = timetableHolding("B", "Asia/Dubai");
    await saveTimetable(holdingB);
    const inB = await waitInPage(
      page,
      settings,
      (s) => s.shifts.join() === holdingB.expected.join(),
      "timetable B",
    );
    assert.equal(inB.currentShift?.name, "B");
    assert.equal(inB.currentShift.endMs - inB.currentShift.startMs, 16 * HOUR);
    assert.ok(inB.currentShift.startMs <= Date.now() && Date.now() < inB.currentShift.endMs);
    assert.deepEqual([inB.timezone, inB.appZone], ["Asia/Dubai", "Asia/Dubai"]);
    await saveTimetable(holdingA);
  });

  test("a worker added through the roster client and limits saved as a merge write arrive live", async () => {
    await page.evaluate((f) => window.fleetProbe.createWorker(f, 77, "Tara Field"), FACTORY);
    const withWorker = await waitInPage(
      page,
      settings,
      (s) => s.operators.some((w) => w.id === 77),
      "new worker",
    );
    assert.equal(withWorker.operators.find((w) => w.id === 77).name, "Tara Field");
    assert.ok(
      withWorker.operators.some((w) => w.id === 1 && w.name === "Asha Patil"),
      "the seeded roster stays",
    );

    const limits = { speedChangePct: 25, unexplainedStopMs: 20 * 60_000, slowFaultMs: 5 * 60_000 };
    await page.evaluate(([f, l]) => window.fleetProbe.saveLimits(f, l), [FACTORY, limits]);
    const saved = await waitInPage(
      page,
      settings,
      (s) => s.limits.thresholds?.speedChangePct === 25,
      "limits",
    );
    assert.deepEqual(saved.limits, { factoryId: FACTORY, thresholds: limits, known: true });
    assert.equal(
      saved.factoryName,
      "Northfield Knitting Mills",
      "the merge keeps the factory's other fields",
    );
  });
});

describe("a refused timetable listener", () => {
  const staff = { email: "fleet-e2e-staff@example.test", password: "staff-e2e-pass-1" };
  let page, uid;
  const held = [];
  const settings = () => window.fleetProbe.settings();
  const settingsCalls = () => window.fleetProbe.settingsCalls();
  const timetable = `factory_configs/${FACTORY}/shift_config/current`;
  const membership = (factoryId) =>
    writeDocuments(cloud, [
      { op: "merge", path: `users/${uid}`, data: { factory_id: factoryId, role: "manager" } },
    ]);

  before(async () => {
    ({ uid } = await cloud.admin("/_local/auth/create-user", {
      ...staff,
      display_name: "Staff E2E",
      verified: true,
    }));
    await membership("");
    ({ page } = await probePage(staff));
    // The fallback read goes to the local cloud as usual; only its delivery waits for the test.
    await page.route("**/functions/shiftConfig", (route) => held.push(route));
  });

  test("falls back once to the function and keeps the live snapshot that arrives before the fallback's answer", async () => {
    await page.evaluate((f) => window.fleetProbe.mountSettings(f, 0), FACTORY);
    const refused = await waitInPage(
      page,
      settings,
      (s) => s !== null && held.length === 1 && s.error !== null,
      "refusal",
    );
    assert.match(refused.error, /permission/i);
    assert.equal(refused.shiftPlan, "loading", "the plan waits for the fallback");

    for (const recovery of [1, 2])
      await page.evaluate(([f, n]) => window.fleetProbe.mountSettings(f, n), [FACTORY, recovery]);
    // A recovery listens again and is refused again (one still listening lets the next go by).
    const calls = await waitInPage(
      page,
      settingsCalls,
      (c) => c.refusals[timetable] >= 2,
      "the recoveries' refusals",
    );
    assert.equal(calls.timetableCalls, 1, "a second refusal does not call the function again");
    assert.equal(held.length, 1, "nor does it reach the cloud");

    await membership(FACTORY);
    const fallback = await held[0].fetch();
    const answered = await fallback.json();
    assert.equal(fallback.status(), 200);
    const stale = answered.config.shifts.map((s) => `${s.start_time}-${s.end_time}`).join();

    const live = timetableHolding("B", ZONE);
    await saveTimetable(live);
    await page.evaluate((f) => window.fleetProbe.mountSettings(f, 3), FACTORY);
    const recovered = await waitInPage(
      page,
      settings,
      (s) => s.shifts.join() === live.expected.join(),
      "live snapshot",
    );
    assert.equal(recovered.shiftPlan, "ready");
    assert.notEqual(stale, live.shifts.map((s) => `${s.start_time}-${s.end_time}`).join());

    const delivered = page.waitForEvent("requestfinished", (r) =>
      r.url().endsWith("/functions/shiftConfig"),
    );
    await held[0].fulfill({ response: fallback });
    await delivered;
    // What the hook made of the answer shows in the probe's next drawing after it came.
    await waitInPage(page, settingsCalls, (c) => c.answers === 1, "the fallback's answer");
    const { draw } = await page.evaluate(settings);
    await page.evaluate((f) => window.fleetProbe.mountSettings(f, 3), FACTORY);
    const after = await waitInPage(page, settings, (s) => s.draw > draw, "a drawing after it");
    assert.deepEqual(
      after.shifts,
      live.expected,
      "the live snapshot wins over the later fallback answer",
    );
    assert.equal(after.error, null);
    assert.ok(after.operators.length > 0, "the roster recovers too");
  });
});

describe("the live fleet and the registry follow the simulated factory", () => {
  let page, profile;
  const fleet = () => window.fleetProbe.fleet();
  const machineOf = (view, gatewayUid, nodeId) =>
    view.machines.find((m) => m.gatewayUid === gatewayUid && m.nodeId === nodeId);

  before(async () => {
    ({ page, profile } = await probePage(cloud.account));
    await page.evaluate(
      ([f, g]) => window.fleetProbe.mountFleet(f, g),
      [profile.factoryId, profile.gateways],
    );
    await page.evaluate((f) => window.fleetProbe.mountRegistry(f), profile.factoryId);
  });

  test("every gateway's machines arrive with names, statuses and speeds, and each gateway switches to its board", async () => {
    assert.deepEqual([...profile.gateways].sort(), ["GWA1N7", "GWB2K4", "GWC3R9", "GWD4T2"]);
    const view = await waitInPage(
      page,
      fleet,
      (f) =>
        f !== null &&
        !f.loading &&
        f.machines.length === 40 &&
        Object.values(f.fromBoard).filter(Boolean).length === 4,
      "forty machines on four boards",
      // The burst gateway writes its record only every 30-60 s, and its board is taken once a
      // record vouches for it while the feed still names that revision: a loaded machine that
      // delivers the record a cycle late misses that write and waits for the next.
      180000,
    );
    assert.equal(view.error, null);
    assert.equal(view.gatewaysOnline, 4);
    for (const gateway of profile.gateways) {
      const machines = view.machines.filter((m) => m.gatewayUid === gateway);
      assert.equal(machines.length, 10, gateway);
      assert.equal(new Set(machines.map((m) => m.gatewayName)).size, 1);
      assert.notEqual(machines[0].gatewayName, gateway, "the gateway carries its factory name");
    }
    const statuses = new Set(view.machines.map((m) => m.status));
    assert.ok(!statuses.has("offline") && !statuses.has("disconnected"), [...statuses].join());
    const running = view.machines.filter((m) => m.status === "running");
    assert.ok(running.length > 0, "some machines run");
    // A start ramps up from a tenth of the running speed (18-33 RPM in the demo factory), so only a
    // machine at speed must be at 2 RPM or more.
    for (const m of running) {
      const floor = m.starting ? 0.1 : 2;
      assert.ok(
        m.rpm === null || (m.rpm >= floor && m.rpm <= 40),
        `${m.nodeId} at ${m.rpm} RPM${m.starting ? " (starting)" : ""}`,
      );
    }
    assert.ok(
      view.machines.every((m) => typeof m.name === "string" && m.name !== ""),
      "every machine has its name",
    );
  });

  test("a machine the simulator stops and restarts is followed on the board within a feed cycle", async () => {
    const [gateway, node] = ["GWB2K4", "B05"];
    const running = (f) =>
      machineOf(f, gateway, node)?.status === "running" && machineOf(f, gateway, node).rpm > 0;
    await force(cloud, { gateway_uid: gateway, node_id: node, scenario: "running" });
    await waitInPage(page, fleet, running, "running machine", TWO_CYCLES_MS);
    await force(cloud, { gateway_uid: gateway, node_id: node, scenario: "idle" });
    const stopped = await waitInPage(
      page,
      fleet,
      (f) => machineOf(f, gateway, node)?.status === "stopped",
      "stopped machine",
      TWO_CYCLES_MS,
    );
    assert.equal(machineOf(stopped, gateway, node).rpm ?? 0, 0);
    assert.equal(stopped.fromBoard[gateway], true);

    await force(cloud, { gateway_uid: gateway, node_id: node, scenario: "running" });
    const restarted = await waitInPage(page, fleet, running, "restarted machine", TWO_CYCLES_MS);
    assert.equal(restarted.fromBoard[gateway], true);
    await force(cloud, { gateway_uid: gateway, node_id: node, scenario: "auto" });
  });

  test("the registry lists a machine for every panel of the live fleet", async () => {
    const registry = await waitInPage(
      page,
      () => window.fleetProbe.registry(),
      (r) => r?.ready && r.listState === "ready",
      "registry",
    );
    const live = (await page.evaluate(fleet)).machines
      .map((m) => `${m.gatewayUid}/${m.nodeId}`)
      .sort();
    assert.deepEqual(
      registry.machines
        .map((m) => m.panel)
        .filter(Boolean)
        .sort(),
      live,
    );
    assert.equal(new Set(registry.machines.map((m) => m.id)).size, registry.machines.length);
  });
});

describe("the history clients read the simulated factory's records", () => {
  let page, profile, machineIds;
  const GATEWAY = "GWC3R9";
  const MINUTE = 60_000;
  const end = Date.now() - 10 * MINUTE;
  const start = end - 2 * HOUR;
  const call = (name, ...args) =>
    page.evaluate(([n, a]) => window.fleetProbe[n](...a), [name, args]);

  before(async () => {
    ({ page, profile } = await probePage(cloud.account));
    await page.evaluate((f) => window.fleetProbe.mountRegistry(f), profile.factoryId);
    const registry = await waitInPage(
      page,
      () => window.fleetProbe.registry(),
      (r) => r?.ready && r.listState === "ready",
      "registry",
    );
    machineIds = Object.fromEntries(
      registry.machines.filter((m) => m.panel).map((m) => [m.panel, m.id]),
    );
  });

  test("minute history of one machine, of its gateway, of its registry machine and through the batched reader agree", async () => {
    const single = await call("machineHistory", GATEWAY, "C03", start, end);
    assert.ok(
      single.rows >= 30 && single.rows <= 121,
      `${single.rows} minute rows in two hours, at most one a minute`,
    );
    assert.ok(single.firstMs >= start && single.lastMs <= end, "rows inside the window");
    assert.ok(single.measured > 0, "measured speeds");

    const scoped = await call(
      "machineHistory",
      GATEWAY,
      "C03",
      start,
      end,
      false,
      machineIds[`${GATEWAY}/C03`],
    );
    assert.deepEqual(scoped, single, "the registry machine's history is its panel's");

    const other = await call("machineHistory", GATEWAY, "C01", start, end);
    const perGateway = await call("gatewayHistory", GATEWAY, ["C01", "C03"], start, end);
    assert.deepEqual(perGateway, { C01: other, C03: single });

    const batched = await call("batchedHistory", [
      { key: "c01", gatewayUid: GATEWAY, slaveUid: "C01", startMs: start, endMs: end },
      { key: "c03", gatewayUid: GATEWAY, slaveUid: "C03", startMs: start, endMs: end },
      { key: "d02", gatewayUid: "GWD4T2", slaveUid: "D02", startMs: start, endMs: end },
    ]);
    assert.deepEqual(
      batched.gatewayReads,
      [GATEWAY],
      "the two windows of one gateway share one read",
    );
    assert.deepEqual(batched.answers.c01, other);
    assert.deepEqual(batched.answers.c03, single);
    assert.ok(batched.answers.d02.rows > 0);
  });

  test("the hourly tier covers a week in hourly rollups", async () => {
    const weekEnd = Date.now();
    const hourly = await call(
      "machineHistory",
      GATEWAY,
      "C03",
      weekEnd - 7 * 24 * HOUR,
      weekEnd,
      true,
    );
    assert.ok(hourly.rows >= 6 * 24 && hourly.rows <= 7 * 24 + 1, `${hourly.rows} hours`);
    assert.equal(hourly.hourlyRollups, hourly.rows, "every row is a rollup");
  });

  test("a forced fault comes back from the grouped and the kept fault reads", async () => {
    const forcedAt = Date.now();
    await force(cloud, {
      gateway_uid: GATEWAY,
      node_id: "C04",
      scenario: "fault",
      fault: "needle",
      duration_ms: 10 * MINUTE,
    });
    const faults = await waitInPage(
      page,
      ([g, from]) => window.fleetProbe.faultHistory(g, "C04", from, Date.now() + 60_000),
      (h) => h.byKey.needle?.some((e) => e.onset && Date.parse(e.at) >= forcedAt - 1000),
      "needle onset",
      TWO_CYCLES_MS,
      [GATEWAY, forcedAt - 10 * MINUTE],
    );
    assert.ok(faults.countByKey.needle >= 1);
    const kept = await call("keptFaultEvents", GATEWAY, "C04", forcedAt - HOUR);
    assert.ok(kept.count >= 1, "kept events");
    assert.equal(kept.ids, kept.count, "each kept event once");
  });

  test("the stop breakdown and its worker absence follow a machine left without a worker", async () => {
    const whole = await call("stopBreakdown", GATEWAY, "C05", Date.now() - 6 * HOUR, Date.now());
    assert.equal(whole.ok, true, JSON.stringify(whole));
    assert.equal(whole.calculationVersion, "zuvo-local-1");
    assert.equal(whole.totalStops, whole.bucketStops, "the buckets add up to the stops");
    assert.notEqual(whole.absence, null);

    await force(cloud, { gateway_uid: GATEWAY, node_id: "C06", scenario: "idle_no_worker" });
    const since = Date.now() - 30 * MINUTE;
    const absent = await waitInPage(
      page,
      ([g, from]) => window.fleetProbe.stopBreakdown(g, "C06", from, Date.now()),
      (b) => b.ok && b.absence?.rows.some((r) => r.open),
      "open absence",
      TWO_CYCLES_MS,
      [GATEWAY, since],
    );
    assert.equal(absent.absence.coverage, "complete");
    assert.equal(absent.absence.summary.state, "absent");
    assert.ok(absent.absence.summary.count >= 1);
    await force(cloud, { gateway_uid: GATEWAY, node_id: "C06", scenario: "auto" });
  });

  test("the newest state event of a machine arrives live with its kind and a rising panel_seq", async () => {
    await call("watchNewestEvent", GATEWAY, "C07", "state_events", Date.now() - 6 * HOUR);
    const [first] = await waitInPage(
      page,
      () => window.fleetProbe.newestEvents(),
      (events) => events.length > 0,
      "the first state event",
      TWO_CYCLES_MS,
    );
    assert.equal(first.error, undefined, first.error);
    const forcedAt = Date.now();
    await force(cloud, { gateway_uid: GATEWAY, node_id: "C07", scenario: "idle" });
    const events = await waitInPage(
      page,
      () => window.fleetProbe.newestEvents(),
      (list) => list.some((e) => e.doc?.kind === "stop" && e.doc.ts >= forcedAt - 1000),
      "the forced stop",
      TWO_CYCLES_MS,
    );
    const stop = events.find((e) => e.doc?.kind === "stop" && e.doc.ts >= forcedAt - 1000).doc;
    assert.equal(typeof stop.panel_seq, "number");
    if (first.doc) assert.ok(stop.panel_seq > first.doc.panel_seq, "panel_seq rises");
    await force(cloud, { gateway_uid: GATEWAY, node_id: "C07", scenario: "auto" });
  });

  test("a recorder gap answers the missing-records sentence", async () => {
    await force(cloud, {
      gateway_uid: GATEWAY,
      node_id: "C08",
      scenario: "recorder_gap",
      duration_ms: 30 * MINUTE,
    });
    const refused = await call("stopBreakdown", GATEWAY, "C08", Date.now() - HOUR, Date.now());
    assert.deepEqual(refused, {
      ok: false,
      message: "Detailed machine records are missing for this period.",
      code: "RECORDER_HISTORY_INCOMPLETE",
    });
  });
});

describe("the rollups and shift counters read the simulated factory", () => {
  let page, profile;

  before(async () => {
    ({ page, profile } = await probePage(cloud.account));
    // shift A ran from three hours ago to an hour ago; B runs now
    const now = Date.now();
    const aStart = clockAfter(now, ZONE, -180);
    const bStart = clockAfter(now, ZONE, -60);
    await saveTimetable({
      timezone: ZONE,
      shifts: [
        { start_time: aStart, end_time: bStart },
        { start_time: bStart, end_time: aStart },
      ],
    });
    await page.evaluate((props) => window.fleetProbe.mountRollups(props), {
      factoryId: profile.factoryId,
      gatewayIds: profile.gateways,
      gatewayUid: "GWC3R9",
      nodeId: "C03",
    });
  });

  test("the earlier shift of today is counted from the machine's minute history", async () => {
    const view = await waitInPage(
      page,
      () => window.fleetProbe.rollups(),
      (r) => r?.counters.state === "ready" && r.slots.length === 2,
      "counter history",
      30_000,
    );
    assert.ok(view.counters.withTotals > 0, "minute rows with the lifetime counter");
    assert.deepEqual(
      view.slots.map((slot) => [slot.started, slot.isCurrent]),
      [
        [true, false],
        [true, true],
      ],
    );
    assert.ok(view.slots[0].value > 0, `shift A made ${view.slots[0].value} counts`);
  });

  test("the fleet's last hours are the demo factory's gateways summed", async () => {
    assert.ok(profile.gateways.length > 1, "more than one gateway");
    const view = await waitInPage(
      page,
      () => window.fleetProbe.rollups(),
      (r) => r && !r.hourly.loading && Object.keys(r.hourly.production).length > 0,
      "fleet hours",
      30_000,
    );
    assert.equal(view.hourly.error, null);
    const keys = Object.keys(view.hourly.production).sort();
    const separate = await page.evaluate(
      ([g, from]) => window.fleetProbe.hourlyProduction(g, from),
      [profile.gateways, keys[0]],
    );
    assert.ok(keys.length >= 20, `${keys.length} hours of the last 24`);
    for (const key of keys) assert.equal(view.hourly.production[key], separate[key], key);
  });
});

describe("worker sign-ins follow the simulated factory", () => {
  let page, profile;
  const DAY = 24 * HOUR;
  const call = (name, ...args) =>
    page.evaluate(([n, a]) => window.fleetProbe[n](...a), [name, args]);

  before(async () => {
    ({ page, profile } = await probePage(cloud.account));
    await call("mountSignIns", profile.factoryId, Date.now() - 36 * DAY);
  });

  test("both listeners bring the back-filled weeks, and a forced sign-out completes the document with figures the checks accept", async () => {
    const feed = await waitInPage(
      page,
      () => window.fleetProbe.signIns(),
      (f) => f && !f.loading && f.count > 0,
      "sign-ins",
      30_000,
    );
    assert.equal(feed.error, null);
    // Five weeks of shifts on the demo floor, under the pause.
    assert.ok(feed.count > 2000 && feed.count <= 4000, `${feed.count} sign-ins`);
    assert.ok(feed.byStatus.completed > feed.byStatus.active, JSON.stringify(feed.byStatus));
    const open = await call("firstOpenDelivery", profile.factoryId);
    // Only open ones; just after a shift change there may be none.
    assert.deepEqual(
      Object.keys(open).filter((status) => status !== "active"),
      [],
    );
    assert.equal(open.active ?? 0, feed.open.length);

    // An open sign-in that already has minute rows: the workers sign in by the shift plan, so
    // just after a shift change there may be none, or only ones begun within the minute; the
    // factory's clock is then moved on a minute at a time until there is one.
    let chosen = null;
    for (let minute = 0; chosen === null && minute < 15; minute += 1) {
      if (minute > 0) await cloud.admin("/_local/sim/advance", { ms: 60_000 });
      const { open: openNow } = await call("signIns");
      for (const id of [...openNow].reverse()) {
        const answer = await call("signInFigures", profile.factoryId, id);
        assert.equal(answer.error, null, id);
        if (answer.metrics?.has_records) {
          chosen = { id, figures: answer.metrics };
          break;
        }
      }
    }
    assert.ok(chosen, "an open sign-in with minute rows");
    assert.equal(chosen.figures.partial, true);
    assert.equal(chosen.figures.end_ms, null);

    const session = await call("signInRecord", chosen.id);
    await force(cloud, {
      gateway_uid: session.gateway_uid,
      node_id: session.slave_uid,
      scenario: "sign_out",
    });
    const closed = await waitInPage(
      page,
      (id) => window.fleetProbe.signInRecord(id),
      (s) => s?.status === "completed",
      "the sign-out",
      TWO_CYCLES_MS,
      chosen.id,
    );
    assert.ok(closed.end_time >= closed.start_time);
    assert.equal(closed.duration_ms, closed.end_time - closed.start_time);
    // The closed document carries its own figures, kept by the reader only when they match it.
    assert.ok(closed.service_metrics, "stored figures on the completed sign-in");
    assert.equal(closed.service_metrics.end_ms, closed.end_time);
    assert.equal(closed.service_metrics.computed_at_ms, closed.end_time);
    const after = await call("signInFigures", profile.factoryId, chosen.id);
    assert.equal(after.error, null);
    assert.equal(after.metrics.end_ms, closed.end_time);
    assert.ok(after.metrics.through_ms <= closed.end_time);
    assert.equal(after.metrics.has_records, true);
  });
});
