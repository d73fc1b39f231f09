import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { ALL_LISTED, alertsModelInputs } from "../../testing/alertsModelInputs";
import { MINUTE_MS, setFactoryTimeZone } from "../../runtime/time";
import { alertLine } from "../../alerts/alertFixtures";
import { groupAlertEntries, NO_ALERT_DECISIONS } from "../../alerts/alertGroups";
import {
  alertKindLabel,
  buildAlertsModel,
  snoozeNote,
  watchedMachineTally,
  weeklyAlertLoad,
} from "./alertsModel";
import type { AlertSource } from "../../alerts/alertSource";

// 10:00 in UTC, the zone these tests read the factory clock in.
const NOW = Date.UTC(2026, 11, 16, 10, 0);

const inputs = (
  sources: readonly AlertSource[],
  fields: Parameters<typeof alertsModelInputs>[2] = {},
) => alertsModelInputs(sources, NOW, fields);

const target = (atMs: number) => ({ gatewayUid: "GW", nodeId: "A02", atMs });

beforeEach(() => setFactoryTimeZone("UTC"));
afterEach(() => setFactoryTimeZone(null));

describe("alert rows", () => {
  it("reads DONE for a settled line and FIXED with its time to fix for an exact resolution", () => {
    const roll = alertLine("fleet:roll:GW_A01", NOW - 10 * MINUTE_MS, {
      category: "SYSTEM",
      severity: "SUCCESS",
      settled: true,
      open: false,
    });
    const stop = alertLine("unexplained-stop:GW_A02", NOW - 40 * MINUTE_MS, {
      target: target(NOW - 55 * MINUTE_MS),
      todo: "Ask why it stopped.",
    });
    const model = buildAlertsModel(
      inputs([roll, stop], {
        decisions: { resolvedAt: { "unexplained-stop:GW_A02": NOW - 5 * MINUTE_MS } },
      }),
    );
    const [done, fixed] = model.rows;
    expect(done).toMatchObject({
      state: "DONE",
      stateInk: "var(--run)",
      cat: "ROLL DONE",
      took: null,
    });
    expect(fixed).toMatchObject({
      state: "FIXED",
      took: "Fixed in 35m",
      todo: null,
      cat: "STOPPED TOO LONG",
      sev: "NEEDS A LOOK",
      opacity: 0.72,
      dotInk: "var(--ink3)",
      time: "9:20 AM",
      ago: "40m ago",
    });
  });

  it("moves a snoozed row out of Active, notes its return in All, and brings it back when the snooze ends", () => {
    const fault = alertLine("fleet:fault:GW_A03:FRONT", NOW - 2 * MINUTE_MS, {
      category: "FAULT",
      open: false,
    });
    const snoozed = { snoozedUntil: { [fault.groupKey]: NOW + 25 * MINUTE_MS } };
    const active = buildAlertsModel(inputs([fault], { scope: "active", decisions: snoozed }));
    expect(active.rows).toEqual([]);
    expect(active.unread).toBe("0");
    const all = buildAlertsModel(inputs([fault], { decisions: snoozed }));
    expect(all.rows[0]).toMatchObject({ state: "SNOOZED", snoozeNote: "Back in 25m", snoozes: [] });
    const later = buildAlertsModel(
      inputs([fault], { scope: "active", decisions: snoozed, nowMs: NOW + 26 * MINUTE_MS }),
    );
    expect(later.rows.map((r) => r.state)).toEqual(["NEW"]);
    expect(later.unread).toBe("1");
  });

  it("gives the row's buttons: open machine at the start, snoozes, put away and the evidence", () => {
    const stop = alertLine("unexplained-stop:GW_A02", NOW - 3 * MINUTE_MS, {
      target: target(NOW - 20 * MINUTE_MS),
      evidence: ["Stopped since 9:40 AM"],
    });
    const model = inputs([stop], { shiftEndMs: NOW + 2 * 60 * MINUTE_MS });
    const [row] = buildAlertsModel(model).rows;
    expect(row.snoozes.map((s) => s.label)).toEqual(["Snooze 30m", "Snooze till shift end"]);
    row.snoozes[0].run();
    row.snoozes[1].run();
    expect(model.actions.snooze).toHaveBeenNthCalledWith(1, stop.groupKey, NOW + 30 * MINUTE_MS);
    expect(model.actions.snooze).toHaveBeenNthCalledWith(2, stop.groupKey, NOW + 120 * MINUTE_MS);
    row.openMachine();
    expect(model.openMachine).toHaveBeenCalledWith("GW", "A02", NOW - 20 * MINUTE_MS);
    row.toggle();
    expect(model.actions.setArchived).toHaveBeenCalledWith(stop.groupKey, true);
    expect(row).toMatchObject({
      canOpen: true,
      hasEvidence: true,
      evidence: null,
      archiveLabel: "Put away",
    });
    expect(row.whyLabel).toBe("Why am I seeing this?");
    const open = buildAlertsModel({ ...model, openKey: stop.groupKey }).rows[0];
    expect(open).toMatchObject({
      evidence: ["Stopped since 9:40 AM"],
      whyLabel: "Hide the working",
    });
    open.toggleWhy();
    expect(model.toggleOpen).toHaveBeenCalledWith(stop.groupKey);
    const archived = buildAlertsModel(
      inputs([stop], { decisions: { archived: new Set([stop.groupKey]) } }),
    ).rows[0];
    expect(archived).toMatchObject({ state: "ARCHIVED", archiveLabel: "Bring back", snoozes: [] });
  });

  it("repeats, still-going rows, maintenance's own button and the snooze notes", () => {
    const yesterday = NOW - 20 * 60 * MINUTE_MS;
    const lines = [yesterday, NOW - 30 * MINUTE_MS, NOW - 10 * MINUTE_MS].map((at) =>
      alertLine("fleet:offline:GW_A04", at, { category: "CONNECTION", severity: "CRITICAL" }),
    );
    const due = alertLine("maintenance:due:x", NOW - 60 * MINUTE_MS, {
      category: "MAINTENANCE",
      open: false,
    });
    const model = inputs([...lines, due]);
    const [offline, maint] = buildAlertsModel(model).rows;
    expect(offline).toMatchObject({
      state: "STILL GOING",
      repeat: "×3",
      repeatNote: "3 times since 15 Dec 2026, 2:00 PM",
      sev: "URGENT",
      cat: "OFFLINE",
      catInk: "var(--off)",
    });
    expect(maint.extra?.label).toBe("Open Maintenance");
    maint.extra?.run();
    expect(model.openMaintenance).toHaveBeenCalled();
    expect(maint.state).toBe("NEW");
    expect([
      snoozeNote(NOW - 1, NOW),
      snoozeNote(NOW + 89 * MINUTE_MS, NOW),
      snoozeNote(NOW + 90 * MINUTE_MS, NOW),
      snoozeNote(NOW + 150 * MINUTE_MS, NOW),
    ]).toEqual(["Back now", "Back in 1h 29m", "Back at 11:30 AM", "Back at 12:30 PM"]);
  });

  it.each([
    ["fleet:fault:GW_A01:TOP", "FAULT", "FAULT"],
    ["fleet:offline:GW_A01", "CONNECTION", "OFFLINE"],
    ["fleet:online:GW_A01", "CONNECTION", "BACK ONLINE"],
    ["fleet:roll:GW_A01", "SYSTEM", "ROLL DONE"],
    ["unexplained-stop:GW_A01", "MACHINE", "STOPPED TOO LONG"],
    ["slow-fault:GW_A01|TOP", "FAULT", "FAULT LEFT STANDING"],
    ["speed-change:GW_A01", "MACHINE", "SPEED CHANGED"],
    ["shift-summary:2026-12-16:morning", "SYSTEM", "SHIFT SUMMARY"],
    ["sensor-incident:abc", "MACHINE", "SPEED SENSOR"],
    ["maintenance:due:1", "MAINTENANCE", "MAINTENANCE"],
    ["discovery:A3", "DISCOVERY", "NEW MACHINE"],
    ["net:drop", "CONNECTION", "CONNECTION"],
    ["panel:fault", "FAULT", "FAULT"],
    ["fleet:faulty:x", "SYSTEM", "ALERT"],
    ["other", "MACHINE", "ALERT"],
  ])("labels %s (%s) as %s", (key, category, label) => {
    expect(alertKindLabel(key, category)).toBe(label);
  });
});

describe("tabs, put away and the empty texts", () => {
  it("shows Off on Rolls & shifts when rolls are switched off and says so when it is empty", () => {
    const listed = { ...ALL_LISTED, roll: false };
    const model = buildAlertsModel(inputs([], { listed, category: "rolls" }));
    const rolls = model.cats.find((c) => c.key === "rolls");
    expect(rolls?.count).toBe("Off");
    expect(model.cats.find((c) => c.key === "faults")?.count).toBe("0");
    expect(model.emptyText).toBe(
      "Nothing in this group right now. These alerts are switched off for this list. Turn them on in Settings › Notifications.",
    );
  });

  it("puts away only the active rows of the Faults tab", () => {
    const faults = [1, 2, 3, 4, 5].map((i) =>
      alertLine(`fleet:fault:GW_A0${i}:TOP`, NOW - i * MINUTE_MS, { category: "FAULT" }),
    );
    const snoozedFault = alertLine("fleet:fault:GW_A09:TOP", NOW - 9 * MINUTE_MS, {
      category: "FAULT",
    });
    const others = [alertLine("unexplained-stop:GW_A06", NOW - 7 * MINUTE_MS)];
    const model = inputs([...faults, snoozedFault, ...others], {
      category: "faults",
      decisions: { snoozedUntil: { [snoozedFault.groupKey]: NOW + MINUTE_MS } },
    });
    const built = buildAlertsModel(model);
    expect(built.readAllLabel).toBe("Put away 5");
    expect(built.cats.map((c) => c.count)).toEqual(["7", "1", "6", "0", "0", "0"]);
    built.readAll();
    expect(model.actions.archiveAll).toHaveBeenCalledWith(faults.map((f) => f.groupKey));
    const none = buildAlertsModel({ ...model, category: "connection" });
    expect(none).toMatchObject({ canReadAll: false, readAllLabel: "Nothing to put away" });
  });

  it.each([
    [
      "archived scope",
      { scope: "archived" as const },
      "Nothing put away yet. Alerts you deal with, and ones the floor fixes on its own, land here.",
    ],
    ["another tab", { category: "faults" as const }, "Nothing in this group right now."],
    [
      "some kinds off in a tab",
      { category: "faults" as const, listed: { ...ALL_LISTED, fault: false } },
      "Nothing in this group right now. Some of these alerts are switched off for this list. Turn them on in Settings › Notifications.",
    ],
    [
      "all machine kinds off and maintenance off",
      {
        listed: {
          ...ALL_LISTED,
          "stopped-too-long": false,
          "slow-to-clear": false,
          "speed-change": false,
          fault: false,
          offline: false,
          online: false,
        },
        maintenanceListed: false,
      },
      "Nothing here right now. Machine alerts are switched off for this list. Maintenance reminders are switched off for this list. Turn them on in Settings › Notifications.",
    ],
    [
      "maintenance tab, source off",
      { category: "maintenance" as const, maintenanceListed: false },
      "Nothing in this group right now. These alerts are switched off for this list. Turn them on in Settings › Notifications.",
    ],
    [
      "complete coverage",
      {},
      "All clear — nothing needs you. Machine problems, faults, connection drops and maintenance all appear here as they happen.",
    ],
  ])("empty text: %s", (_name, fields, text) => {
    expect(buildAlertsModel(inputs([], fields)).emptyText).toBe(text);
  });

  it("shows skeletons only while loading with no entries", () => {
    const loading = buildAlertsModel(inputs([], { loading: true }));
    expect(loading).toMatchObject({ loading: true, empty: false, emptyText: "" });
    expect(loading.skeletonRows).toHaveLength(4);
    const withRows = buildAlertsModel(
      inputs([alertLine("fleet:roll:GW_A1", NOW)], { loading: true }),
    );
    expect(withRows.loading).toBe(false);
  });
});

describe("coverage", () => {
  it("counts 2 of 10 machines unheard since 9:05 AM and names the 8 watched when empty", () => {
    const machines = [
      ...Array.from({ length: 8 }, () => ({ status: "running" })),
      { status: "offline", lastSeen: Date.UTC(2026, 11, 16, 9, 5) / 1000 },
      { status: "disconnected", lastSeen: Date.UTC(2026, 11, 16, 9, 40) },
      { status: "offline", disabled: true, lastSeen: Date.UTC(2026, 11, 16, 3, 0) },
    ];
    const coverage = watchedMachineTally(machines);
    expect(coverage).toEqual({
      watched: 8,
      unwatched: 2,
      total: 10,
      darkSinceMs: Date.UTC(2026, 11, 16, 9, 5),
      complete: false,
    });
    const model = buildAlertsModel(inputs([], { coverage }));
    expect(model.coverage).toBe(
      "Not watching 2 machines since 9:05 AM — anything that happened there is not in this list.",
    );
    expect(model).toMatchObject({ coverageOk: false, coverageInk: "var(--stop)" });
    expect(model.emptyText).toBe(
      "Nothing from the 8 machines being watched. The others are not reachable, so this list cannot speak for them.",
    );
  });

  it.each([
    [[], "No machines to watch yet."],
    [[{ status: "running" }], "Watching your 1 machine."],
    [[{ status: "running" }, { status: "stopped" }], "Watching all 2 machines."],
    [
      [{ status: "offline" }],
      "Not watching 1 machine — anything that happened there is not in this list.",
    ],
  ])("coverage line %#", (machines, text) => {
    expect(buildAlertsModel(inputs([], { coverage: watchedMachineTally(machines) })).coverage).toBe(
      text,
    );
  });
});

describe("weeklyAlertLoad", () => {
  const stops = (n: number) =>
    Array.from({ length: n }, (_, i) =>
      alertLine(
        `unexplained-stop:GW_A${i % 2 === 0 ? "01" : String(i + 10)}|${i}`,
        NOW - (i + 1) * MINUTE_MS,
      ),
    );

  it("shows the tune text for a week of 25 floor-alert rows and no card for 2 rows", () => {
    const busy = buildAlertsModel(
      inputs(stops(25), { machineNameOf: (key) => (key === "GW_A01" ? "K-1" : null) }),
    );
    expect(busy).toMatchObject({ hasWeek: true, hasTune: true });
    expect(busy.week).toBe(
      "25 things needed you this week. All still waiting. K-1 was behind 13 of them.",
    );
    expect(busy.tune).toBe(
      "That is more than most weeks should need. Settings lets you raise the limits so only the worse ones reach you.",
    );
    const quiet = buildAlertsModel(inputs(stops(2)));
    expect(quiet).toMatchObject({ hasWeek: false, hasTune: false, week: "" });
  });

  it("counts moments, dealt-with rows and leaves out old, settled and summary rows", () => {
    const key = "fleet:fault:GW_B01:TOP";
    const sources = [
      alertLine(key, NOW - 3 * MINUTE_MS),
      alertLine(key, NOW - 2 * MINUTE_MS),
      alertLine("fleet:offline:GW_B02", NOW - MINUTE_MS),
      alertLine("fleet:online:GW_B03", NOW - MINUTE_MS),
      alertLine("fleet:roll:GW_B04", NOW - MINUTE_MS, { settled: true }),
      alertLine("shift-summary:x", NOW - MINUTE_MS),
      alertLine("fleet:offline:GW_B05", NOW - 10_081 * MINUTE_MS),
    ];
    const entries = groupAlertEntries({
      sources,
      decisions: { ...NO_ALERT_DECISIONS, archived: new Set(["fleet:offline:GW_B02"]) },
      nowMs: NOW,
    });
    const load = weeklyAlertLoad({ entries, nowMs: NOW, nameOf: () => null });
    expect(load).toMatchObject({
      rows: 3,
      occurrences: 4,
      dealtWith: 1,
      open: 2,
      busy: false,
      hasEnough: true,
      worstMachine: null,
    });
    const model = buildAlertsModel({ ...inputs([]), entries });
    expect(model.week).toBe(
      "3 things needed you this week, from 4 separate moments. You dealt with 1 of them.",
    );
    expect(weeklyAlertLoad({ entries: [], nowMs: NOW, nameOf: () => null })).toEqual({
      rows: 0,
      occurrences: 0,
      dealtWith: 0,
      open: 0,
      busy: false,
      worstMachine: null,
      worstMachineRows: 0,
      hasEnough: false,
    });
  });
});
