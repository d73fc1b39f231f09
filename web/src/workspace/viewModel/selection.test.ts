import { describe, expect, it } from "vitest";
import { liveMachine } from "../../fleet/fixtures";
import { machineKey } from "../../fleet/machineIdentity";
import {
  consumeLink,
  maintenanceFocusKey,
  orderedMachines,
  selectedMachineKey,
  type SelectionInput,
} from "./selection";
import { buildAlertsFeed } from "./alertsFeed";
import { defaultNotifyPrefs } from "../../alerts/notifyPrefs";

const a = liveMachine({ gatewayUid: "GW1", nodeId: "N1" });
const b = liveMachine({ gatewayUid: "GW1", nodeId: "N2" });
const c = liveMachine({ gatewayUid: "GW2", nodeId: "N1" });
const fleet = [a, b, c];
const keysOf = (list: readonly { gatewayUid: string; nodeId: string }[]) => list.map(machineKey);

describe("orderedMachines", () => {
  it.each([
    { order: [], expected: ["GW1_N1", "GW1_N2", "GW2_N1"] },
    { order: ["GW2_N1"], expected: ["GW2_N1", "GW1_N1", "GW1_N2"] },
    // Removed machines and repeats are skipped; every current machine appears exactly once.
    { order: ["GONE_X", "GW1_N2", "GW1_N2", "GW2_N1"], expected: ["GW1_N2", "GW2_N1", "GW1_N1"] },
  ])("card order $order", ({ order, expected }) => {
    expect(keysOf(orderedMachines(fleet, order))).toEqual(expected);
  });

  it("hands back the fleet itself without a card order", () => {
    expect(orderedMachines(fleet, [])).toBe(fleet);
    expect(orderedMachines([], ["GW1_N1"])).toEqual([]);
  });
});

describe("selectedMachineKey", () => {
  const base: SelectionInput = {
    ordered: fleet,
    keys: new Set(keysOf(fleet)),
    storedKey: null,
    view: "machine",
    ready: true,
    pendingLink: null,
  };
  it.each<[string, Partial<SelectionInput>, string | null]>([
    ["a stored key that exists", { storedKey: "GW1_N2", view: "live" }, "GW1_N2"],
    [
      "a stored key of a removed machine falls back to the first machine",
      { storedKey: "GONE_X" },
      "GW1_N1",
    ],
    [
      "no fallback before the fleet selection is ready",
      { storedKey: "GONE_X", ready: false },
      null,
    ],
    ["no fallback off the machine view", { view: "live" }, null],
    ["an empty fleet selects nothing", { ordered: [], keys: new Set() }, null],
    ["a pending link to one machine", { pendingLink: "N2", storedKey: "GW1_N1" }, "GW1_N2"],
    ["a pending link by live key", { pendingLink: "GW2_N1" }, "GW2_N1"],
    [
      "a pending link to a node on two gateways selects nothing yet",
      { pendingLink: "N1", storedKey: "GW1_N2" },
      null,
    ],
    [
      "a pending link is ignored off the machine view",
      { pendingLink: "N2", view: "live", storedKey: "GW1_N1" },
      "GW1_N1",
    ],
  ])("%s", (_name, change, expected) => {
    expect(selectedMachineKey({ ...base, ...change })).toBe(expected);
  });

  it("consuming a link that names no single machine selects the first and says so", () => {
    expect(consumeLink(fleet, "N1")).toEqual({ key: "GW1_N1", unavailable: true });
    expect(consumeLink(fleet, "N2")).toEqual({ key: "GW1_N2", unavailable: false });
    expect(consumeLink([], "N2")).toEqual({ key: null, unavailable: true });
  });

  it("the maintenance focus falls back to the first machine once ready", () => {
    const keys = new Set(keysOf(fleet));
    expect(maintenanceFocusKey(fleet, keys, "GW2_N1", false)).toBe("GW2_N1");
    expect(maintenanceFocusKey(fleet, keys, "GONE_X", true)).toBe("GW1_N1");
    expect(maintenanceFocusKey(fleet, keys, null, false)).toBeNull();
  });
});

describe("buildAlertsFeed", () => {
  const sources = [
    { groupKey: "unexplained-stop:GW1_N1" },
    { groupKey: "maint:GW1_N1:oil", category: "MAINTENANCE" },
    { groupKey: "fault:GW1_N2" },
  ];
  it("keeps sources of listed kinds and maintenance notices only while their source is on", () => {
    const allOn = Object.fromEntries(
      Object.keys(defaultNotifyPrefs().inbox).map((k) => [k, true]),
    ) as ReturnType<typeof defaultNotifyPrefs>["inbox"];
    const feed = buildAlertsFeed(
      sources,
      { ...allOn, "stopped-too-long": false },
      { maintenance: false },
    );
    expect(feed.entries.map((s) => s.groupKey)).toEqual(["fault:GW1_N2"]);
    expect(feed.activeCount).toBe(1);
    expect(buildAlertsFeed(sources, allOn, {}).entries).toHaveLength(3);
  });
});
