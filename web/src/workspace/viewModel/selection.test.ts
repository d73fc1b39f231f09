import { describe, expect, it } from "vitest";
import { liveMachine } from "../../fleet/fixtures";
import { machineKey } from "../../fleet/machineIdentity";
import {
  chartSubjectOf,
  consumeLink,
  maintenanceFocusKey,
  orderedMachines,
  selectedMachineKey,
  type SelectionInput,
} from "./selection";
import { buildAlertsFeed } from "./alertsFeed";
import { NO_ALERT_DECISIONS, type AlertDecisions } from "../../alerts/alertGroups";
import type { AlertSource } from "../../alerts/alertSource";
import { defaultNotifyPrefs } from "../../alerts/notifyPrefs";
import { loggedFleetEvent } from "../../floorWatch/fleetEventFixtures";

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

describe("chartSubjectOf", () => {
  it.each([
    { selected: "GW1_N2", expected: b },
    { selected: null, expected: a },
    // A selection no longer in the fleet falls back like the machine page does.
    { selected: "GONE_X", expected: a },
  ])("selected $selected", ({ selected, expected }) => {
    expect(chartSubjectOf(fleet, selected)).toBe(expected);
  });

  it("is none without machines", () => {
    expect(chartSubjectOf([], "GW1_N1")).toBeUndefined();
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
  const AT = 1_750_000_000_000;
  const line = (groupKey: string, overrides: Partial<AlertSource> = {}): AlertSource => ({
    id: groupKey,
    groupKey,
    category: "MACHINE",
    severity: "WARNING",
    title: groupKey,
    body: "",
    atMs: AT,
    open: true,
    ...overrides,
  });
  const feedOf = (
    events: Parameters<typeof buildAlertsFeed>[0],
    sources: readonly AlertSource[],
    inbox: Parameters<typeof buildAlertsFeed>[2],
    switches: Parameters<typeof buildAlertsFeed>[3],
    decisions: AlertDecisions = NO_ALERT_DECISIONS,
  ) => buildAlertsFeed(events, sources, inbox, switches, decisions, AT);
  const sources = [
    line("unexplained-stop:GW1_N1"),
    line("maint:GW1_N1:oil", { category: "MAINTENANCE" }),
    line("fault:GW1_N2"),
  ];
  const allOn = Object.fromEntries(
    Object.keys(defaultNotifyPrefs().inbox).map((k) => [k, true]),
  ) as ReturnType<typeof defaultNotifyPrefs>["inbox"];

  it("keeps sources of listed kinds and maintenance notices only while their source is on", () => {
    const feed = feedOf(
      [],
      sources,
      { ...allOn, "stopped-too-long": false },
      { maintenance: false },
    );
    expect(feed.entries.map((s) => s.groupKey)).toEqual(["fault:GW1_N2"]);
    expect(feed.activeCount).toBe(1);
    expect(feedOf([], sources, allOn, {}).entries).toHaveLength(3);
  });

  it("lists the logged fleet events first; the badge counts groups whose newest line waits", () => {
    const roll = { kind: "roll", event: "roll", body: "Roll completed — total 11" } as const;
    const events = [
      loggedFleetEvent("fleet-3-1", AT + 3_000),
      loggedFleetEvent("fleet-2-1", AT + 2_000),
      loggedFleetEvent("fleet-2-2", AT + 2_000, { nodeId: "N2", ...roll }),
      loggedFleetEvent("fleet-1-1", AT + 1_000, {
        nodeId: "N3",
        event: "fault",
        faultKey: "top_iro",
      }),
    ];
    const feed = feedOf(events, [], allOn, {});
    expect(feed.entries.map((s) => s.id)).toEqual([
      "fleet-3-1",
      "fleet-2-1",
      "fleet-2-2",
      "fleet-1-1",
    ]);
    // Two offline lines of one machine are one row; the finished roll asks for nothing.
    expect(feed.activeCount).toBe(2);
    const rollsOnly = feedOf(events, [], defaultNotifyPrefs().inbox, {});
    expect(rollsOnly.entries.map((s) => s.id)).toEqual(["fleet-2-2"]);
    expect(rollsOnly.activeCount).toBe(0);
  });

  it("a group counts by its newest line: a settled summary after a waiting line settles it", () => {
    const feed = feedOf(
      [],
      [
        line("shift-summary:1", { atMs: AT + 1 }),
        line("shift-summary:1", { id: "s2", settled: true, atMs: AT + 2 }),
      ],
      allOn,
      {},
    );
    expect(feed.activeCount).toBe(0);
  });

  it("leaves archived, snoozed and resolved groups out of the badge", () => {
    const waiting = [line("a"), line("b"), line("c"), line("d")];
    const decided = {
      ...NO_ALERT_DECISIONS,
      archived: new Set(["a"]),
      snoozedUntil: { b: AT + 60_000, d: AT - 1 },
      resolvedLateAt: { c: AT },
    };
    const feed = feedOf([], waiting, allOn, {}, decided);
    expect(feed.activeCount).toBe(1);
    expect(feed.rows.find((row) => row.key === "d")?.status).toBe("active");
  });
});
