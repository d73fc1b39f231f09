import { describe, expect, it } from "vitest";
import { MINUTE_MS } from "../runtime/time";
import { alertKindOfGroup, isInboxSourceListed, isListedInInbox } from "./alertKinds";
import {
  DEFAULT_FLOOR_LIMITS,
  defaultNotifyPrefs,
  engineSettingsFromPrefs,
  isQuietAt,
  normalizeFloorLimits,
  normalizeNotifyPrefs,
  normalizeQuietClock,
  parseAlertThresholds,
  toStoredThresholds,
} from "./notifyPrefs";

describe("floor limits", () => {
  it.each([
    [
      "3 minutes take the default",
      { unexplainedStopMs: 3 * MINUTE_MS },
      { unexplainedStopMs: 15 * MINUTE_MS },
    ],
    [
      "300 minutes take the default, not 240",
      { slowFaultMs: 300 * MINUTE_MS },
      { slowFaultMs: 15 * MINUTE_MS },
    ],
    [
      "17.4 minutes round to 17",
      { unexplainedStopMs: 17.4 * MINUTE_MS },
      { unexplainedStopMs: 17 * MINUTE_MS },
    ],
    ["60 % takes the default, not 50", { speedChangePct: 60 }, { speedChangePct: 10 }],
    ["12.6 % rounds", { speedChangePct: 12.6 }, { speedChangePct: 13 }],
    [
      "the bounds are inside",
      { speedChangePct: 5, slowFaultMs: 240 * MINUTE_MS },
      { speedChangePct: 5, slowFaultMs: 240 * MINUTE_MS },
    ],
    ["not finite", { speedChangePct: Number.NaN, unexplainedStopMs: Infinity }, {}],
    ["wrong types", { speedChangePct: true, unexplainedStopMs: null }, {}],
  ])("%s", (_name, partial, expected) => {
    expect(normalizeFloorLimits(partial)).toEqual({ ...DEFAULT_FLOOR_LIMITS, ...expected });
  });

  it.each([
    [{ stopped_minutes: 30 }, { ...DEFAULT_FLOOR_LIMITS, unexplainedStopMs: 30 * MINUTE_MS }],
    [
      { stopped_minutes: 20, fault_minutes: 45, speed_change_pct: 25 },
      { unexplainedStopMs: 20 * MINUTE_MS, slowFaultMs: 45 * MINUTE_MS, speedChangePct: 25 },
    ],
    [{ fault_minutes: 1000 }, DEFAULT_FLOOR_LIMITS],
    [{}, null],
    [{ other: 5 }, null],
    [null, null],
    [[30], null],
    ["30", null],
  ])("alert_thresholds %j", (stored, expected) => {
    expect(parseAlertThresholds(stored)).toEqual(expected);
  });

  it("writes whole minutes back after normalising", () => {
    expect(
      toStoredThresholds({
        unexplainedStopMs: 17.4 * MINUTE_MS,
        slowFaultMs: 2 * MINUTE_MS,
        speedChangePct: 20,
      }),
    ).toEqual({
      stopped_minutes: 17,
      fault_minutes: 15,
      speed_change_pct: 20,
    });
  });
});

describe("notification preferences", () => {
  it("defaults: pop-ups only for maintenance and discovery, the list only for rolls; the engine examines nothing", () => {
    const prefs = normalizeNotifyPrefs(undefined);
    expect(prefs).toEqual(defaultNotifyPrefs());
    expect(
      Object.entries(prefs.kinds)
        .filter(([, on]) => on)
        .map(([kind]) => kind),
    ).toEqual(["maintenance", "discovery"]);
    expect(
      Object.entries(prefs.inbox)
        .filter(([, on]) => on)
        .map(([kind]) => kind),
    ).toEqual(["roll"]);
    expect(prefs.quiet).toEqual({ on: false, from: "22:00", to: "06:00", allowCritical: true });
    expect(engineSettingsFromPrefs(prefs)).toMatchObject({
      speedChangeOn: false,
      unexplainedStopOn: false,
      slowFaultOn: false,
    });
  });

  it("an older record with pop-up switches only keeps rolls, faults, offline and back-online listed", () => {
    const prefs = normalizeNotifyPrefs({
      kinds: { "stopped-too-long": true, "speed-change": "yes", fault: false, roll: false },
    });
    expect(prefs.inbox).toEqual({
      "stopped-too-long": true,
      "slow-to-clear": false,
      "speed-change": false,
      fault: true,
      offline: true,
      online: true,
      roll: true,
    });
    expect(prefs.kinds.fault).toBe(false);
  });

  it("checks every field on its own", () => {
    const prefs = normalizeNotifyPrefs({
      desktopOn: false,
      onlyWhenHidden: "no",
      kinds: { offline: true, maintenance: 1 },
      inbox: { roll: false, online: true },
      quiet: { on: true, from: "7:5:30", to: "25:70", allowCritical: null },
      floor: { speedChangePct: 30 },
    });
    expect(prefs.desktopOn).toBe(false);
    expect(prefs.onlyWhenHidden).toBe(true);
    expect(prefs.kinds.offline).toBe(true);
    expect(prefs.kinds.maintenance).toBe(true);
    expect(prefs.inbox).toMatchObject({ roll: false, online: true, fault: false });
    expect(prefs.quiet).toEqual({ on: true, from: "07:05", to: "23:59", allowCritical: true });
    expect(prefs.floor).toEqual({ ...DEFAULT_FLOOR_LIMITS, speedChangePct: 30 });
  });

  it.each([
    ["22:00", "22:00"],
    ["6:30", "06:30"],
    ["06:30:15", "06:30"],
    ["6:30 PM", null],
    ["630", null],
    ["", null],
  ])("quiet clock %j", (text, expected) => {
    expect(normalizeQuietClock(text)).toBe(expected);
  });

  it.each([
    ["22:00", "06:00", 23 * 60, true],
    ["22:00", "06:00", 5 * 60 + 59, true],
    ["22:00", "06:00", 6 * 60, false],
    ["13:00", "14:00", 13 * 60 + 30, true],
    ["22:00", "22:00", 22 * 60, false],
    ["9 pm", "06:00", 23 * 60, false],
  ])("quiet %s–%s at minute %i: %s", (from, to, minute, quiet) => {
    expect(isQuietAt({ on: true, from, to, allowCritical: true }, minute)).toBe(quiet);
  });

  it("an engine check is on when either column is on", () => {
    const prefs = defaultNotifyPrefs();
    prefs.kinds["speed-change"] = true;
    prefs.inbox["slow-to-clear"] = true;
    prefs.floor.speedChangePct = 25;
    expect(engineSettingsFromPrefs(prefs)).toEqual({
      speedChangeOn: true,
      speedChangePct: 25,
      unexplainedStopOn: false,
      unexplainedStopMs: 15 * MINUTE_MS,
      slowFaultOn: true,
      slowFaultMs: 15 * MINUTE_MS,
    });
  });
});

describe("alert groups in the Alerts list", () => {
  it.each([
    ["fleet:fault:GW1:12", "fault"],
    ["fleet:roll:GW1:12", "roll"],
    ["fleet:maintenance:GW1", null],
    ["fleet:fault", null],
    ["unexplained-stop:GW1:12", "stopped-too-long"],
    ["slow-fault:GW1:12:247", "slow-to-clear"],
    ["speed-change:GW1:12", "speed-change"],
    ["order:42", null],
  ])("%s → %s", (key, kind) => {
    expect(alertKindOfGroup(key)).toBe(kind);
  });

  it("hides a group only when its kind's switch is off; maintenance notices follow the user's source", () => {
    const inbox = defaultNotifyPrefs().inbox;
    expect(isListedInInbox("fleet:roll:GW1:1", inbox)).toBe(true);
    expect(isListedInInbox("fleet:fault:GW1:1", inbox)).toBe(false);
    expect(isListedInInbox("order:1", inbox)).toBe(true);
    expect(
      isInboxSourceListed({ groupKey: "service:7", category: "MAINTENANCE" }, inbox, false),
    ).toBe(false);
    expect(
      isInboxSourceListed({ groupKey: "service:7", category: "MAINTENANCE" }, inbox, true),
    ).toBe(true);
    expect(isInboxSourceListed({ groupKey: "order:1", category: "ORDERS" }, inbox, false)).toBe(
      true,
    );
  });
});
