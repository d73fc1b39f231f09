import { describe, expect, it } from "vitest";
import { startScreenFromAddress } from "./screens";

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
    expect(startScreenFromAddress({ hash, search })).toBe(want);
  });
});
