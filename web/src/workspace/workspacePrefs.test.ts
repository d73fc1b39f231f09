import { beforeEach, describe, expect, it } from "vitest";
import { clearScreenPrefs, prefsKey, readScreenPrefs, writeScreenPrefs } from "./workspacePrefs";
import { breakStorage } from "../testing/fakeMedia";

const scope = { uid: "u1", factoryId: "demo-factory" };
const stored = (screen: string, value: unknown) =>
  localStorage.setItem(
    prefsKey(scope, screen)!,
    typeof value === "string" ? value : JSON.stringify(value),
  );

beforeEach(() => localStorage.clear());

describe("preference keys", () => {
  it("joins version, uid, factory and screen as a JSON array", () => {
    expect(prefsKey(scope, "workers")).toBe(
      'zuvo.workspacePrefs.v1:["u1","demo-factory","workers"]',
    );
  });

  it.each([
    [{ uid: "u1 ", factoryId: "f" }, "live"],
    [{ uid: " u1", factoryId: "f" }, "live"],
    [{ uid: "", factoryId: "f" }, "live"],
    [{ uid: "u1", factoryId: "f\u0007" }, "live"],
    [{ uid: "u1", factoryId: "f\u007f" }, "live"],
    [{ uid: "x".repeat(257), factoryId: "f" }, "live"],
    [{ uid: "u1", factoryId: "f" }, "reports"],
    [null, "live"],
  ])("none for scope %j and screen %s", (s, screen) => {
    expect(prefsKey(s, screen)).toBeNull();
  });

  it("accepts ids of exactly 256 characters", () => {
    expect(prefsKey({ uid: "x".repeat(256), factoryId: "f" }, "live")).not.toBeNull();
  });
});

describe("reading preferences", () => {
  it.each([
    ["a valid record", { version: 1, preferences: { sort: "best-first" } }, "best-first"],
    [
      "a sort that no longer exists",
      { version: 1, preferences: { sort: "fastest" } },
      "needs-a-look",
    ],
    ["another version", { version: 2, preferences: { sort: "best-first" } }, "needs-a-look"],
    ["no preferences", { version: 1 }, "needs-a-look"],
    ["an array", [1], "needs-a-look"],
    ["broken JSON", "{version:1", "needs-a-look"],
    [
      "a long text",
      JSON.stringify({ version: 1, preferences: { sort: "a-to-z" }, pad: "x".repeat(5000) }),
      "needs-a-look",
    ],
  ])("%s gives %s", (_, value, sort) => {
    stored("workers", value);
    expect(readScreenPrefs(scope, "workers").sort).toBe(sort);
  });

  it("counts only the object's own properties", () => {
    const inherited = JSON.stringify({
      version: 1,
      preferences: { __proto__: { sort: "a-to-z" } },
    });
    stored("workers", inherited);
    expect(readScreenPrefs(scope, "workers").sort).toBe("needs-a-look");
  });

  it.each([
    ["live", { filter: "gateways" }, { filter: "gateways" }],
    ["live", { filter: "idle" }, { filter: "total" }],
    ["machine", { selectedMachineKey: "gw1_12" }, { selectedMachineKey: "gw1_12" }],
    ["machine", { selectedMachineKey: null }, { selectedMachineKey: null }],
    ["machine", { selectedMachineKey: "x".repeat(513) }, { selectedMachineKey: null }],
    ["maintenance", { selectedMachineKey: " gw1_12" }, { selectedMachineKey: null }],
    [
      "alerts",
      { scope: "archived", category: "faults" },
      { scope: "archived", category: "faults" },
    ],
    ["alerts", { scope: "archived" }, { scope: "active", category: "all" }],
    ["orders", { filter: "done" }, { filter: "active" }],
    ["performance", { month: "prior" }, { month: "prior" }],
    ["shifts", { feed: "handover" }, { feed: "handover" }],
  ])("%s %j reads as %j", (screen, prefs, want) => {
    stored(screen, { version: 1, preferences: prefs as unknown });
    expect(readScreenPrefs(scope, screen as "live")).toEqual(want);
  });

  it("gives defaults without a usable scope or storage", () => {
    expect(readScreenPrefs({ uid: "u1 ", factoryId: "f" }, "alerts")).toEqual({
      scope: "active",
      category: "all",
    });
    const repair = breakStorage();
    try {
      expect(readScreenPrefs(scope, "shifts")).toEqual({ feed: "recent" });
    } finally {
      repair();
    }
  });
});

describe("writing preferences", () => {
  it("merges the change into the stored record", () => {
    writeScreenPrefs(scope, "alerts", { scope: "all" });
    writeScreenPrefs(scope, "alerts", { category: "connection" });
    expect(JSON.parse(localStorage.getItem(prefsKey(scope, "alerts")!)!)).toEqual({
      version: 1,
      preferences: { scope: "all", category: "connection" },
    });
  });

  it("keeps every alert tab, Rolls & shifts too, for the next start", () => {
    for (const category of ["machines", "faults", "connection", "rolls", "maintenance"] as const) {
      writeScreenPrefs(scope, "alerts", { category });
      expect(readScreenPrefs(scope, "alerts").category).toBe(category);
    }
  });

  it("writes nothing that fails the check, and keeps the longest valid record", () => {
    writeScreenPrefs(scope, "machine", { selectedMachineKey: "gw_1" });
    writeScreenPrefs(scope, "machine", { selectedMachineKey: "x".repeat(600) });
    expect(readScreenPrefs(scope, "machine").selectedMachineKey).toBe("gw_1");
    const long = { uid: "u".repeat(256), factoryId: "f".repeat(256) };
    writeScreenPrefs(long, "machine", { selectedMachineKey: "k".repeat(512) });
    expect(readScreenPrefs(long, "machine").selectedMachineKey).toBe("k".repeat(512));
  });

  it("stores nothing for a uid with a trailing blank, and still answers the merged record", () => {
    const blank = { uid: "u1 ", factoryId: "f" };
    expect(writeScreenPrefs(blank, "workers", { sort: "a-to-z" })).toEqual({ sort: "a-to-z" });
    expect(localStorage.length).toBe(0);
  });

  it("clears all eight entries and reports whether it could", () => {
    for (const screen of ["live", "workers", "orders"] as const)
      writeScreenPrefs(scope, screen, {});
    localStorage.setItem("other", "kept");
    expect(clearScreenPrefs(scope)).toBe(true);
    expect(localStorage.length).toBe(1);
    const repair = breakStorage();
    try {
      expect(clearScreenPrefs(scope)).toBe(false);
    } finally {
      repair();
    }
  });
});
