import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { liveMachine } from "../../fleet/fixtures";
import type { FactoryShiftConfig } from "../../production/shiftConfig";
import { SECOND_MS, setFactoryTimeZone } from "../../runtime/time";
import {
  buildSettingsViewModel,
  settingsUpdateCard,
  type SettingsInputs,
  type SettingsUpdateInput,
} from "./settingsModel";

// 10:00 in the factory's zone (UTC here): inside a 06:00–14:00 shift.
const T = Date.UTC(2026, 11, 16, 10, 0, 5);
const noop = () => {};

const shift = (name: string, start: string, end: string) => ({
  name,
  label: `${name} Shift`,
  start,
  end,
  color: "#00b4d8",
});

function plan(over: Partial<FactoryShiftConfig> = {}): FactoryShiftConfig {
  return {
    shifts: [
      shift("A", "06:00", "14:00"),
      shift("B", "14:00", "22:00"),
      shift("C", "22:00", "06:00"),
    ],
    timezone: "UTC",
    timezoneRequired: false,
    noShiftPeriods: [],
    ...over,
  };
}

function inputs(over: Partial<SettingsInputs> = {}): SettingsInputs {
  return {
    shiftConfig: plan(),
    shiftPlanState: "ready",
    factoryName: "Northfield Knitting",
    factoryId: "F-100",
    gatewayUids: [],
    gatewayNames: {},
    gatewayLastSeenMs: {},
    machines: [],
    themeMode: "auto",
    onSetThemeMode: noop,
    soundOn: true,
    onToggleSound: noop,
    onPlayChime: noop,
    onRenameFactory: noop,
    uiScaleLabel: "100%",
    onScale: noop,
    onResetWorkspaceViews: noop,
    native: false,
    platform: null,
    deviceZone: "UTC",
    onCopy: noop,
    copiedKey: null,
    onJump: noop,
    appVersion: "1.0.6",
    autostartOn: null,
    onToggleAutostart: noop,
    idleLockMinutes: 15,
    onSetIdleLock: noop,
    onOpenLink: noop,
    onReplayWalkthrough: null,
    update: {
      supported: false,
      offered: null,
      currentVersion: "1.0.6",
      manual: false,
      onCheck: noop,
    },
    onEditPlan: noop,
    nowMs: T,
    ...over,
  };
}

beforeEach(() => setFactoryTimeZone("UTC"));
afterEach(() => setFactoryTimeZone(null));

describe("the shift plan at a glance", () => {
  it.each([
    {
      name: "three 8-hour shifts",
      config: plan(),
      text: "Your shifts cover all 24 hours. If the factory does not run at night",
      ink: "var(--run)",
    },
    {
      name: "two shifts and a No-Shift night",
      config: plan({
        shifts: [shift("A", "06:00", "14:00"), shift("B", "14:00", "22:00")],
        noShiftPeriods: [{ start_time: "22:00", end_time: "06:00" }],
      }),
      text: "Your shifts and No-Shift hours cover all 24 hours.",
      ink: "var(--run)",
    },
    {
      name: "6 AM–2 PM with 1 PM–9 PM",
      config: plan({ shifts: [shift("A", "06:00", "14:00"), shift("B", "13:00", "21:00")] }),
      text: "Two of your shifts claim the same hours — 1:00 PM to 2:00 PM.",
      ink: "var(--stop)",
    },
    {
      name: "a No-Shift block inside a shift",
      config: plan({ noShiftPeriods: [{ start_time: "12:00", end_time: "13:30" }] }),
      text: "Some No-Shift hours are also inside a shift — 12:00 PM to 1:30 PM.",
      ink: "var(--stop)",
    },
    {
      name: "an uncovered night",
      config: plan({ shifts: [shift("A", "06:00", "14:00"), shift("B", "14:00", "22:00")] }),
      text: "Your shifts do not cover all 24 hours yet — 10:00 PM to 6:00 AM is uncovered.",
      ink: "var(--stop)",
    },
    {
      name: "no shifts",
      config: plan({ shifts: [] }),
      text: "No shifts configured yet",
      ink: "var(--stop)",
    },
  ])("$name reads its coverage sentence", ({ config, text, ink }) => {
    const { coverage } = buildSettingsViewModel(inputs({ shiftConfig: config }));
    expect(coverage.text.startsWith(text)).toBe(true);
    expect(coverage.ink).toBe(ink);
  });

  it("names the running shift, counts the No-Shift blocks and marks the others dimmer", () => {
    const stg = buildSettingsViewModel(
      inputs({
        shiftConfig: plan({
          shifts: [shift("A", "06:00", "14:00"), shift("B", "14:00", "22:00")],
          noShiftPeriods: [{ start_time: "22:00", end_time: "06:00" }],
        }),
      }),
    );
    expect(stg.shiftCount).toBe("2 Shifts · 1 No-Shift");
    expect(stg.shiftNow).toBe("A Shift is on now");
    expect(stg.shiftSummary).toBe("2 Shifts · 1 No-Shift · A Shift is on now");
    expect(stg.bands.map((band) => [band.name, band.tag, band.opacity])).toEqual([
      ["A Shift", "ON NOW", 1],
      ["B Shift", "", 0.82],
      ["No shift", "", 1],
    ]);
    expect(stg.shifts.map((chip) => [chip.short || chip.icon, chip.times, chip.pressed])).toEqual([
      ["A", "6:00 AM → 2:00 PM", true],
      ["B", "2:00 PM → 10:00 PM", false],
      ["bedtime", "10:00 PM → 6:00 AM", false],
    ]);
  });

  it("says the factory is closed inside a No-Shift block", () => {
    const stg = buildSettingsViewModel(
      inputs({
        shiftConfig: plan({
          shifts: [shift("A", "12:00", "20:00")],
          noShiftPeriods: [{ start_time: "20:00", end_time: "12:00" }],
        }),
      }),
    );
    expect(stg.shiftNow).toBe("No-Shift period — the factory is closed right now");
    expect(stg.bands[1].tag).toBe("CLOSED NOW");
    expect(stg.shifts[1].tag).toBe("CLOSED NOW");
  });

  it("draws one 6 AM–2 PM shift as a third of the circle starting a quarter round", () => {
    const stg = buildSettingsViewModel(
      inputs({ shiftConfig: plan({ shifts: [shift("A", "06:00", "14:00")] }) }),
    );
    const c = 2 * Math.PI * 52;
    expect(stg.bands).toHaveLength(1);
    expect(stg.bands[0].dash).toBe(`${(c / 3).toFixed(2)} ${c.toFixed(2)}`);
    expect(stg.bands[0].offset).toBe((-c / 4).toFixed(2));
    expect(stg.bands[0].width).toBe("33.33%");
    expect(stg.bands[0].hours).toBe("8h");
    // 10:00 is minute 600 of the day; the mark is centred on it.
    expect(stg.showNow).toBe(true);
    expect(stg.nowOffset).toBe(((-600 / 1440) * c + 1.3).toFixed(2));
  });

  it.each([
    {
      state: "loading" as const,
      count: "Shifts",
      summary: "",
      icon: "schedule",
      localTime: "Wed, 16 Dec, 10:00:05 AM",
    },
    {
      state: "unavailable" as const,
      count: "—",
      summary: "The shift plan could not be read just now",
      icon: "cloud_off",
      localTime: "—",
    },
  ])(
    "draws no guessed dial while the plan is $state",
    ({ state, count, summary, icon, localTime }) => {
      const stg = buildSettingsViewModel(inputs({ shiftPlanState: state }));
      expect(stg.bands).toEqual([]);
      expect(stg.shifts).toEqual([]);
      expect(stg.showNow).toBe(false);
      expect(stg.shiftCount).toBe(count);
      expect(stg.shiftSummary).toBe(summary);
      expect(stg.coverage.icon).toBe(icon);
      expect(stg.localTime).toBe(localTime);
      expect(stg.tz).toBe("—");
    },
  );
});

describe("the factory clock and zone", () => {
  it("splits the clock and notes a computer on another zone", () => {
    const stg = buildSettingsViewModel(inputs({ deviceZone: "Europe/Berlin" }));
    expect(stg.clockDigits).toBe("10:00:05");
    expect(stg.clockMeridiem).toBe("AM");
    expect(stg.showTzNote).toBe(true);
    expect(stg.tzSuggest).toBe(
      "Every time here is the factory's own clock (UTC). This computer is on Europe/Berlin.",
    );
    expect(buildSettingsViewModel(inputs()).showTzNote).toBe(false);
  });

  it("asks for a zone when the factory never had one", () => {
    const stg = buildSettingsViewModel(inputs({ shiftConfig: plan({ timezoneRequired: true }) }));
    expect(stg.showTzAsk).toBe(true);
    expect(stg.tzAskTitle).toBe("This factory has never had a timezone set");
    expect(stg.tzAsk).toBe(
      "Until one is chosen, every clock, shift boundary and report is being cut on Asia/Kolkata time. Open the shift plan and choose the one where the machines are.",
    );
    expect(buildSettingsViewModel(inputs()).showTzAsk).toBe(false);
  });
});

describe("this computer", () => {
  it("in a browser is this browser, with no start-at-login row", () => {
    const stg = buildSettingsViewModel(inputs({ autostartOn: false }));
    expect(stg.workspaceLabel).toBe("This browser");
    expect(stg.sections.find((s) => s.id === "zuvo-stg-desktop")?.label).toBe("This browser");
    expect(stg.platform).toBe("Browser");
    expect(stg.aboutPlatform).toBe("Browser app");
    expect(stg.hasAutostart).toBe(false);
  });

  it.each([
    {
      platform: "linux" as const,
      name: "Linux",
      sub: "Opens quietly to the notification area when the computer starts",
    },
    {
      platform: "mac" as const,
      name: "macOS",
      sub: "Opens quietly to the menu bar when you log in",
    },
  ])("in the $name desktop app offers start with $name", ({ platform, name, sub }) => {
    const toggle = vi.fn();
    const stg = buildSettingsViewModel(
      inputs({ native: true, platform, autostartOn: true, onToggleAutostart: toggle }),
    );
    expect(stg.workspaceLabel).toBe("This computer");
    expect(stg.platform).toBe(name);
    expect(stg.aboutPlatform).toBe(`${name} desktop app`);
    expect(stg.hasAutostart).toBe(true);
    expect(stg.autostartLabel).toBe(`Start with ${name}`);
    expect(stg.autostartSub).toBe(sub);
    expect(stg.autostartLook.word).toBe("On");
    stg.toggleAutostart();
    expect(toggle).toHaveBeenCalledOnce();
  });

  it.each([
    { minutes: 60, value: "After 1 hour", button: "1h" },
    { minutes: 15, value: "After 15 minutes", button: "15m" },
    { minutes: 0, value: "Never", button: "Never" },
  ])(
    "reads the idle lock of $minutes minutes as $value, and marks its $button choice",
    ({ minutes, value, button }) => {
      const set = vi.fn();
      const stg = buildSettingsViewModel(inputs({ idleLockMinutes: minutes, onSetIdleLock: set }));
      expect(stg.lockValue).toBe(value);
      expect(stg.lockChoices.map((c) => c.label)).toEqual(["Never", "5m", "15m", "30m", "1h"]);
      expect(stg.lockChoices.filter((c) => c.chosen).map((c) => c.label)).toEqual([button]);
      stg.lockChoices.find((c) => c.minutes === 5)?.choose();
      expect(set).toHaveBeenCalledWith(5);
    },
  );

  it("hides start at login while the shell has not said whether it is on", () => {
    const stg = buildSettingsViewModel(inputs({ native: true, platform: "linux" }));
    expect(stg.hasAutostart).toBe(false);
  });
});

describe("look and sound", () => {
  it("plays the chime once when sound is switched on, not when it is switched off", () => {
    const chime = vi.fn();
    const toggle = vi.fn();
    buildSettingsViewModel(
      inputs({ soundOn: false, onPlayChime: chime, onToggleSound: toggle }),
    ).toggleSound();
    expect(chime).toHaveBeenCalledOnce();
    expect(toggle).toHaveBeenCalledOnce();
    buildSettingsViewModel(
      inputs({ soundOn: true, onPlayChime: chime, onToggleSound: toggle }),
    ).toggleSound();
    expect(chime).toHaveBeenCalledOnce();
    expect(toggle).toHaveBeenCalledTimes(2);
  });

  it("marks the chosen theme mode and chooses another", () => {
    const set = vi.fn();
    const stg = buildSettingsViewModel(inputs({ themeMode: "dark", onSetThemeMode: set }));
    expect(stg.themeModes.map((m) => [m.label, m.chosen])).toEqual([
      ["Match system", false],
      ["Light", false],
      ["Dark", true],
    ]);
    stg.themeModes[1].choose();
    expect(set).toHaveBeenCalledWith("light");
  });
});

describe("copy controls", () => {
  it("reads Copied only on the item just copied", () => {
    const copy = vi.fn();
    const stg = buildSettingsViewModel(
      inputs({ gatewayUids: ["GW1"], copiedKey: "factory", onCopy: copy }),
    );
    expect([stg.factoryIdCopy.label, stg.factoryIdCopy.tip]).toEqual([
      "Copied",
      "On your clipboard",
    ]);
    expect(stg.gateways[0].copy.label).toBe("Copy");
    stg.gateways[0].copy.copy();
    expect(copy).toHaveBeenCalledWith("gateway:GW1", "GW1");
  });

  it("has no factory id to copy without one", () => {
    const stg = buildSettingsViewModel(inputs({ factoryId: "" }));
    expect(stg.hasFactoryId).toBe(false);
    expect(stg.factoryId).toBe("—");
  });
});

describe("the connection", () => {
  it("counts a gateway reachable by its upload or by a machine reporting through it", () => {
    const stg = buildSettingsViewModel(
      inputs({
        gatewayUids: ["GW1", "GW2", "GW3"],
        gatewayNames: { GW1: "Hall A" },
        gatewayLastSeenMs: {
          GW1: T - 600 * SECOND_MS,
          GW2: T - 600 * SECOND_MS,
          GW3: T - 600 * SECOND_MS,
        },
        machines: [
          // Its uploads are stale, but a panel reports through it.
          liveMachine({ gatewayUid: "GW1", nodeId: "N1", lastUpdate: T }),
          // Carried by a neighbour: the neighbour is up, not this gateway.
          liveMachine({ gatewayUid: "GW2", nodeId: "N2", lastUpdate: T, carriedLive: true }),
        ],
      }),
    );
    expect(stg.gateways.map((g) => [g.name, g.status, g.machines])).toEqual([
      ["Hall A", "Reachable", "1 machine"],
      ["GW2", "Not reachable", "1 machine"],
      ["GW3", "Not reachable", "0 machines"],
    ]);
    expect(stg.gateways[0].lastUpload).toBe("last upload 10m ago");
    expect(stg.connSummary).toEqual({
      text: "1 of 3 reachable",
      icon: "cloud_off",
      ink: "var(--stop)",
    });
  });

  it.each<{ uids: string[]; seen: Record<string, number>; text: string }>([
    { uids: [], seen: {}, text: "No gateway claimed yet" },
    { uids: ["GW1"], seen: { GW1: T }, text: "Gateway reachable" },
    { uids: ["GW1", "GW2"], seen: { GW1: T, GW2: T }, text: "All gateways reachable" },
    { uids: ["GW1", "GW2"], seen: {}, text: "No gateway reachable" },
  ])("reads $text", ({ uids, seen, text }) => {
    const stg = buildSettingsViewModel(inputs({ gatewayUids: uids, gatewayLastSeenMs: seen }));
    expect(stg.connSummary.text).toBe(text);
    expect(stg.showNoGateways).toBe(uids.length === 0);
  });

  it.each([
    { ageS: 299, status: "Reachable" },
    { ageS: 300, status: "Not reachable" },
    // 40 s into a minute: the minute-floored age would still read 290 s.
    { ageS: 330, status: "Not reachable" },
  ])("judges a gateway silent for $ageS s on its exact age: $status", ({ ageS, status }) => {
    const nowMs = Date.UTC(2026, 11, 16, 10, 0, 40);
    const stg = buildSettingsViewModel(
      inputs({ nowMs, gatewayUids: ["GW1"], gatewayLastSeenMs: { GW1: nowMs - ageS * SECOND_MS } }),
    );
    expect(stg.gateways[0].status).toBe(status);
  });

  it("says when a gateway never uploaded", () => {
    const stg = buildSettingsViewModel(inputs({ gatewayUids: ["GW1"] }));
    expect(stg.gateways[0].lastUpload).toBe("no upload seen yet");
  });
});

describe("the update card", () => {
  const update = (over: Partial<SettingsUpdateInput>): SettingsUpdateInput => ({
    supported: true,
    offered: null,
    currentVersion: "1.0.6",
    manual: false,
    onCheck: noop,
    ...over,
  });
  it.each([
    { over: { manual: true }, status: "Checking…", button: "Checking…", icon: "progress_activity" },
    {
      over: { offered: "1.1.0" },
      status: "1.1.0 ready",
      button: "See what's new",
      icon: "system_update_alt",
    },
    {
      over: { lastCheck: "offline" as const },
      status: "No internet",
      button: "Try again",
      icon: "update",
    },
    {
      over: { lastCheck: "failed" as const },
      status: "Could not check",
      button: "Try again",
      icon: "update",
    },
    {
      over: { lastCheck: "current" as const },
      status: "Up to date",
      button: "Check again",
      icon: "update",
    },
    { over: {}, status: "", button: "Check now", icon: "update" },
  ])("reads $status / $button", ({ over, status, button, icon }) => {
    const card = settingsUpdateCard(update(over));
    expect([card.updateStatus, card.updateButton, card.updateIcon]).toEqual([status, button, icon]);
    expect(card.updateVersion).toBe("ZCS 1.0.6");
  });

  it("does nothing on a press while a check runs", () => {
    const check = vi.fn();
    const card = settingsUpdateCard(update({ manual: true, onCheck: check }));
    expect(card.updateButtonOpacity).toBe(0.6);
    expect(card.updateButtonActive).toBe(false);
    card.checkUpdates();
    expect(check).not.toHaveBeenCalled();
    settingsUpdateCard(update({ onCheck: check })).checkUpdates();
    expect(check).toHaveBeenCalledOnce();
  });

  it("is absent without an updater", () => {
    expect(buildSettingsViewModel(inputs()).hasUpdater).toBe(false);
  });
});

describe("help and legal links", () => {
  it("puts the walkthrough first when it can be replayed and opens fixed addresses", () => {
    const open = vi.fn();
    const stg = buildSettingsViewModel(inputs({ onReplayWalkthrough: noop, onOpenLink: open }));
    expect(stg.helpLinks.map((link) => link.label)).toEqual([
      "Replay the walkthrough",
      "Email support",
      "WhatsApp support",
      "Support page",
    ]);
    expect(stg.legalLinks.map((link) => link.label)).toEqual([
      "Privacy policy",
      "Terms and conditions",
      "Your data and requests",
    ]);
    stg.legalLinks[0].open();
    expect(open).toHaveBeenCalledWith("https://dashboard.zuvo.example/privacy");
    expect(buildSettingsViewModel(inputs()).helpLinks[0].label).toBe("Email support");
  });
});

describe("the addresses the links open", () => {
  // The desktop opener takes only these patterns, "*" standing for any run of characters.
  const patterns: string[] = JSON.parse(
    readFileSync(join(import.meta.dirname, "../../../../config/app.json"), "utf8"),
  ).plugins.opener.allowedUrls;
  const admitted = (address: string) =>
    patterns.some((pattern) =>
      new RegExp(
        `^${pattern
          .split("*")
          .map((part) => part.replace(/[.?+^${}()|[\]\\/]/g, "\\$&"))
          .join(".*")}$`,
      ).test(address),
    );

  it("are each admitted by the desktop opener", () => {
    const open = vi.fn();
    const { helpLinks, legalLinks } = buildSettingsViewModel(inputs({ onOpenLink: open }));
    for (const link of [...helpLinks, ...legalLinks]) link.open();
    const addresses = open.mock.calls.map(([address]) => address as string);
    expect(addresses).toHaveLength(6);
    expect(addresses.filter((address) => !admitted(address))).toEqual([]);
  });
});
