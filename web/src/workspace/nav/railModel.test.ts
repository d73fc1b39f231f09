import { describe, expect, it, vi } from "vitest";
import type { ScreenId } from "../screens";
import { avatarInitials, buildRailModel, type RailInput, type RailModel } from "./railModel";

function input(change: Partial<RailInput> = {}): RailInput {
  return {
    view: "live",
    openScreen: vi.fn(),
    activeAlertCount: 0,
    desktop: true,
    macLook: false,
    collapsed: false,
    toggleCollapsed: vi.fn(),
    user: {
      displayName: "Asha Rao",
      email: "asha@mill.example",
      role: "owner",
      factoryName: "Northfield Knitting Mills",
    },
    version: "1.0.6",
    openAbout: vi.fn(),
    ...change,
  };
}

const allRows = (m: RailModel) => [
  ...m.navMonitor,
  ...m.navManage,
  ...m.navAnalyse,
  ...m.navMorning,
  ...m.navPlus,
  ...m.navFoot,
];
const row = (m: RailModel, key: ScreenId) => allRows(m).find((r) => r.key === key)!;

describe("rail rows", () => {
  it("lists every screen but the machine page and the account once, in drawing order", () => {
    expect(allRows(buildRailModel(input())).map((r) => r.key)).toEqual([
      "live",
      "fleet",
      "alerts",
      "orders",
      "workers",
      "maintenance",
      "machines",
      "reports",
      "performance",
      "loop",
      "intel",
      "insights",
      "shifts",
      "settings",
    ]);
  });

  it.each<[ScreenId, ScreenId[]]>([
    ["live", ["live"]],
    ["machine", ["fleet"]],
    ["fleet", ["fleet"]],
    ["shifts", ["shifts"]],
    ["account", []],
  ])("on %s the current rows are %j", (view, current) => {
    const m = buildRailModel(input({ view }));
    expect(
      allRows(m)
        .filter((r) => r.current === "page")
        .map((r) => r.key),
    ).toEqual(current);
    expect(m.me.current).toBe(view === "account" ? "page" : false);
  });

  it.each([
    [0, false, "Alerts"],
    [-2, false, "Alerts"],
    [Number.NaN, false, "Alerts"],
    [7, "7", "Alerts, 7 unread"],
  ])("an alert count of %s gives badge %j", (count, badge, aria) => {
    const m = buildRailModel(input({ activeAlertCount: count }));
    expect(row(m, "alerts")).toMatchObject({ badge, aria });
    expect(allRows(m).filter((r) => r.badge !== false).length).toBe(badge === false ? 0 : 1);
  });

  it.each<[string, boolean, boolean, ScreenId, string]>([
    ["desktop, other systems", true, false, "live", "Ctrl+1"],
    ["desktop, other systems", true, false, "settings", "Ctrl+9"],
    ["desktop, Mac look", true, true, "alerts", "Cmd+3"],
    ["desktop, a screen without a number", true, false, "machines", ""],
    ["browser", false, true, "live", ""],
  ])("%s: %s names %j", (_name, desktop, macLook, key, keys) => {
    expect(row(buildRailModel(input({ desktop, macLook })), key).keys).toBe(keys);
  });

  it("a row goes to its own screen", () => {
    const openScreen = vi.fn();
    const m = buildRailModel(input({ openScreen }));
    row(m, "machines").go();
    m.me.go();
    expect(openScreen.mock.calls).toEqual([["machines"], ["account"]]);
  });
});

describe("nav state", () => {
  it.each([
    [true, "72px", "min", "Show the menu names"],
    [false, "228px", "open", "Collapse the menu to icons"],
  ])("collapsed %s", (collapsed, w, railState, hint) => {
    const toggleCollapsed = vi.fn();
    const m = buildRailModel(input({ collapsed, toggleCollapsed }));
    expect(m.nav).toMatchObject({ collapsed, w, railState, hint });
    m.nav.toggle();
    expect(toggleCollapsed).toHaveBeenCalledOnce();
  });
});

describe("user card", () => {
  it.each([
    [
      "display name",
      { displayName: "  Asha Rao ", email: "a@b.c", role: "owner", factoryName: "Mill" },
      "Asha Rao",
      "Owner · Mill",
      "AR",
    ],
    [
      "e-mail when the name is blank",
      { displayName: "  ", email: "ravi.k@mill.in", role: "staff", factoryName: "" },
      "ravi.k@mill.in",
      "Staff",
      "RK",
    ],
    ["nothing at all", { displayName: null, email: "", role: "", factoryName: "" }, "—", "—", "—"],
    [
      "factory without a role",
      { displayName: "Meena", email: "", role: "", factoryName: "Mill" },
      "Meena",
      "Mill",
      "ME",
    ],
  ])("%s", (_name, user, name, role, initials) => {
    expect(buildRailModel(input({ user })).me).toMatchObject({
      name,
      role,
      initials,
      hint: "Open your account",
    });
  });

  it.each([
    ["Asha Rao", "AR"],
    ["asha", "AS"],
    ["a.rao@mill.in", "AR"],
    ["  x  ", "X"],
    ["", "—"],
    ["   ", "—"],
  ])("initials of %j are %j", (text, initials) => {
    expect(avatarInitials(text)).toBe(initials);
  });
});

describe("build chip", () => {
  it("carries the version and opens About", () => {
    const openAbout = vi.fn();
    const m = buildRailModel(input({ openAbout }));
    expect(m.build).toMatchObject({
      version: "1.0.6",
      versionTip: "Click for About and keyboard shortcuts",
    });
    m.build.about();
    expect(openAbout).toHaveBeenCalledOnce();
  });
});
