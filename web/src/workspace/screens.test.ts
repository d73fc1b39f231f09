import { describe, expect, it } from "vitest";
import { installFakeShell, removeFakeShell } from "../testing/fakeShell";
import { startPageFromUrl } from "./screens";

describe("start screen from the address", () => {
  it.each([
    ["#alerts", "", "alerts"],
    ["#operators", "", "workers"],
    ["#nodes", "?page=orders", "machine"],
    ["#nowhere", "", "live"],
    ["#loop", "", "live"],
    ["#constructor", "", "live"],
    ["", "?page=reports", "reports"],
    ["", "?page=operators&node=7", "workers"],
    ["", "?node=7", "machine"],
    ["#", "?node=7", "machine"],
    ["", "", "live"],
    ["", "?page=", "live"],
  ])("hash %j and query %j open %s", (hash, search, want) => {
    expect(startPageFromUrl({ hash, search })).toBe(want);
  });
});

describe("start screen in the desktop app", () => {
  it("is always the live floor, whatever the address says", () => {
    installFakeShell();
    try {
      expect(startPageFromUrl({ hash: "#alerts", search: "?page=orders" })).toBe("live");
    } finally {
      removeFakeShell();
    }
  });
});
