// @vitest-environment node
import { describe, expect, it } from "vitest";
import { SECOND_MS } from "../../runtime/time";
import { floorInput, linksAt, machineNo, MIN, NOW, offlineNo, stoppedNo } from "./floorFixtures";
import {
  createLiveAndMachinesRegionBuilder,
  type LiveAndMachinesInput,
} from "./liveAndMachinesRegion";
import type { LiveMachine } from "../../fleet/liveMachine";

const build = (machines: LiveMachine[], o: Parameters<typeof floorInput>[1] = {}) =>
  createLiveAndMachinesRegionBuilder()(floorInput(machines, o));
const fleetOf = (count: number) => Array.from({ length: count }, (_, i) => machineNo(i + 1));
const names = (list: ReadonlyArray<{ name: string }>) => list.map((item) => item.name);
const TOP_IRO = 1;

describe("cards or the floor map on Live", () => {
  it.each<[string, number, boolean, Partial<LiveAndMachinesInput>]>([
    ["3 machines", 3, true, {}],
    ["4 machines", 4, false, {}],
    ["3 machines before the fleet is ready", 3, false, { fleetReady: false }],
  ])("%s", (_, count, cards, o) => {
    const region = build(fleetOf(count), o);
    expect([region.showCards, region.liveFloor, region.cards.length > 0]).toEqual([
      cards,
      !cards,
      cards,
    ]);
    expect(region.liveCardsMoved).toBe(count > 3 && o.fleetReady !== false);
  });

  it("counts only enabled machines towards the limit and shows every enabled one, pinned first", () => {
    const machines = [...fleetOf(3), machineNo(9, { disabled: true })];
    const region = build(machines, { pinned: ["N3"], filter: "running", fleetQuery: "zzz" });
    expect(names(region.cards)).toEqual(["Knit 3", "Knit 1", "Knit 2"]);
    expect(region.cards.map((card) => card.dragGroup)).toEqual(["pinned", "floor", "floor"]);
  });

  it("always shows cards on Machines, never the floor panels", () => {
    const region = build(fleetOf(6), { screen: "fleet" });
    expect([
      region.showCards,
      region.liveFloor,
      region.liveCardsMoved,
      region.cards.length,
    ]).toEqual([true, false, false, 6]);
  });
});

describe("the floor map", () => {
  it.each<[number, string, number]>([
    [40, "repeat(auto-fill,minmax(132px,1fr))", 64],
    [41, "repeat(auto-fill,minmax(96px,1fr))", 50],
  ])("%i tiles", (count, columns, minHeight) => {
    const region = build(fleetOf(count));
    expect(region.floorSize).toMatchObject({ columns, minHeight });
    expect(region.floorNote).toBe(`${count} machines`);
  });

  it("leaves disabled machines out, ignores search and filter, and names the words and faults", () => {
    const region = build(
      [machineNo(1, { faults: TOP_IRO }), stoppedNo(2, { disabled: true }), offlineNo(3)],
      {
        sensorIncidents: [{ gatewayUid: "GW1", nodeId: "N1" }],
        fleetQuery: "nothing",
        filter: "offline",
      },
    );
    expect(region.floorMap.map((t) => [t.name, t.word, t.ink])).toEqual([
      ["Knit 1", "Fault", "var(--off)"],
      ["Knit 3", "Machine offline", "var(--flt)"],
    ]);
    expect(region.floorMap[0]).toMatchObject({
      sensor: true,
      title: "Knit 1 · Fault · Top IRO · Speed sensor warning",
    });
    expect(region.floorMap[1].title).toBe("Knit 3 · Machine offline");
  });

  it("follows the stored order, skipping gone machines and appending new ones in fleet order", () => {
    const region = build(fleetOf(5), { order: ["GW1_N4", "GW1_GONE", "GW1_N2"] });
    expect(names(region.floorMap)).toEqual(["Knit 4", "Knit 2", "Knit 1", "Knit 3", "Knit 5"]);
    expect(region.floorKeys).toEqual(["GW1_N4", "GW1_N2", "GW1_N1", "GW1_N3", "GW1_N5"]);
  });

  it("opens the machine page from a tile", () => {
    const input = floorInput(fleetOf(5));
    createLiveAndMachinesRegionBuilder()(input).floorMap[2].go();
    expect(input.openMachine).toHaveBeenCalledWith("GW1_N3");
  });
});

describe("NEEDS YOU NOW", () => {
  it("ranks a stopped fault above a running one, then sensors, then lost links", () => {
    const machines = [
      machineNo(1),
      offlineNo(2),
      machineNo(3, { faults: TOP_IRO }),
      machineNo(4),
      stoppedNo(5, { faults: TOP_IRO | 2 }),
      machineNo(6, { lastUpdate: NOW - 4 * MIN }),
    ];
    const region = build(machines, {
      sensorIncidents: [
        { gatewayUid: "GW1", nodeId: "N4" },
        { gatewayUid: "gw1", nodeId: "n2" },
      ],
    });
    expect(region.needsNow.map((r) => [r.name, r.rank, r.icon, r.word])).toEqual([
      ["Knit 5", 0, "warning", "Fault"],
      ["Knit 3", 1, "warning", "Fault"],
      ["Knit 4", 2, "sensors", "Speed sensor"],
      ["Knit 6", 3, "cloud_off", "Machine offline"],
      ["Knit 2", 5, "cloud_off", "Machine offline"],
    ]);
    expect(region.needsNow[0]).toMatchObject({
      reason: "Top IRO · Bottom IRO",
      title: "Knit 5 · Top IRO · Bottom IRO",
    });
    expect(region.needsNow[2]).toMatchObject({ ink: "var(--stop)", bg: "rgba(245,158,11,.12)" });
    expect(region.needsNow[3].reason).toMatch(
      /^Offline since \d{1,2}:\d\d [AP]M · it was running$/,
    );
    expect(region.needsNow[4].title).toContain("Knit 2 · Its gateway is fine");
    expect([region.needsNowMore, region.needsNowEmpty]).toEqual(["", ""]);
  });

  it("ranks a machine both faulted and offline by its link, and skips held, paused and switched-off ones", () => {
    const machines = [
      offlineNo(1, { faults: TOP_IRO, lastUpdate: NOW - 8 * MIN }),
      machineNo(2, { faults: TOP_IRO, dataHeld: true }),
      offlineNo(3, { updateRole: "target" }),
      stoppedNo(4, { online: false, lastUpdate: 0 }),
      machineNo(5),
    ];
    const region = build(machines);
    expect(region.needsNow.map((r) => [r.name, r.rank, r.reason])).toEqual([
      ["Knit 1", 4, expect.stringMatching(/^Offline since /)],
      ["Knit 4", 6, "Has never sent anything"],
    ]);
  });

  it("shows five rows and counts the rest", () => {
    const region = build(
      Array.from({ length: 7 }, (_, i) => stoppedNo(i + 1, { faults: TOP_IRO })),
    );
    expect(region.needsNow).toHaveLength(5);
    expect(region.needsNowMore).toBe("2 more on the Machines tab");
  });

  it("says nothing needs you when the floor is calm", () => {
    expect(build(fleetOf(4)).needsNowEmpty).toBe(
      "Nothing needs you right now. No machine has a fault, a speed-sensor warning or a lost connection.",
    );
  });
});

describe("the Machines cards", () => {
  const machines = [
    machineNo(1, { operatorId: 7, machineName: "Rib knit 01" }),
    stoppedNo(2, { machineName: "Rib-Knit 02", gatewayName: "Shed B" }),
    offlineNo(3),
    stoppedNo(4, { faults: TOP_IRO, operatorName: "Asha" }),
  ];
  const fleet = (o: Partial<LiveAndMachinesInput>) => build(machines, { screen: "fleet", ...o });

  it.each<[string, Partial<LiveAndMachinesInput>, string[]]>([
    ["the lower-case worker code", { fleetQuery: "w0007" }, ["Rib knit 01"]],
    [
      "a hyphen where a name has a blank",
      { fleetQuery: "rib-knit" },
      ["Rib knit 01", "Rib-Knit 02"],
    ],
    ["the gateway name", { fleetQuery: "shed b" }, ["Rib-Knit 02"]],
    ["the worker name", { fleetQuery: "ASHA" }, ["Knit 4"]],
    ["punctuation only", { fleetQuery: "--" }, ["Rib knit 01", "Rib-Knit 02", "Knit 3", "Knit 4"]],
    ["the stopped filter, faults included", { filter: "stopped" }, ["Rib-Knit 02", "Knit 4"]],
    ["the faulted filter", { filter: "faulted" }, ["Knit 4"]],
    ["the offline filter", { filter: "offline" }, ["Knit 3"]],
    [
      "search, filter and pins together",
      { fleetQuery: "knit", filter: "stopped", pinned: ["N4"] },
      ["Knit 4", "Rib-Knit 02"],
    ],
  ])("by %s", (_, o, shown) => {
    expect(names(fleet(o).cards)).toEqual(shown);
  });

  it.each<[string, Partial<LiveAndMachinesInput>, string, string]>([
    ["no query", {}, "4 shown", ""],
    ["a query with matches", { fleetQuery: " rib " }, "2 of 4", ""],
    [
      "a query without matches",
      { fleetQuery: "  loom 9 " },
      "nothing matches",
      "No machine matches “loom 9”. Search by machine name, machine id, gateway, or the worker signed in.",
    ],
  ])("search texts with %s", (_, o, note, empty) => {
    const region = fleet(o);
    expect([region.searchNote, region.searchEmpty, region.hasFleetQuery]).toEqual([
      note,
      empty,
      note !== "4 shown",
    ]);
  });
});

describe("empty and connecting states", () => {
  it.each<[string, LiveMachine[], Partial<LiveAndMachinesInput>, string]>([
    [
      "a fleet error",
      [],
      { fleetError: "Permission denied." },
      "Your machines are knitting normally — this computer was not allowed to read them just now, so nothing can be shown here. Permission denied.",
    ],
    ["loading", [], { fleetLoading: true, fleetReady: false }, "Connecting to your factory…"],
    [
      "a silent claimed gateway",
      [],
      {},
      "Your gateway is claimed and the app is waiting for it to report. Machines appear here the moment the gateway sends its first reading — check its power and SIM/network light if this takes more than a few minutes.",
    ],
    [
      "no gateway",
      [],
      { gatewayCount: 0 },
      "No machines yet, because no gateway is claimed on this account. Open the Account screen, type the gateway ID printed on the box (ZUVO-GTWY-…), and your machines will appear here on their own.",
    ],
    ["machines", fleetOf(2), {}, ""],
  ])("liveEmpty with %s", (_, machines, o, text) => {
    expect(build(machines, o).liveEmpty).toBe(text);
  });

  it("draws placeholders only while the first machines are on their way", () => {
    const connecting = build([], { fleetLoading: true, fleetReady: false });
    expect([
      connecting.liveConnecting,
      connecting.connectingTiles.length,
      connecting.connectingCards,
    ]).toEqual([true, 8, 3]);
    const partly = build(fleetOf(1), { fleetLoading: true, fleetReady: false });
    expect([partly.liveConnecting, partly.connectingTiles.length, partly.connectingCards]).toEqual([
      false,
      0,
      0,
    ]);
  });

  it("explains a floor whose machines are all switched off", () => {
    const region = build([machineNo(1, { disabled: true })]);
    expect([region.floorEmpty, region.floorNote, region.needsNowEmpty]).toEqual([
      "Every machine is switched off in Settings, so there is nothing to draw.",
      "",
      "",
    ]);
  });
});

describe("memory between renders", () => {
  it("reuses the lists while their inputs stay the same", () => {
    const builder = createLiveAndMachinesRegionBuilder();
    const input = floorInput(fleetOf(50), { screen: "fleet" });
    const first = builder(input);
    const again = builder({ ...input, fleetQuery: input.fleetQuery });
    expect(again.floorMap).toBe(first.floorMap);
    expect(again.cards).toBe(first.cards);
    const later = builder({ ...input, nowMs: NOW + 1000 });
    expect(later.cards).not.toBe(first.cards);
  });
});

describe("cards and tiles across live updates and ticks", () => {
  const floor = () => [
    machineNo(1),
    machineNo(2, { lastUpdate: NOW - 170 * SECOND_MS }),
    machineNo(3, { operatorId: 999, workerSinceMs: NOW - 100 * SECOND_MS }),
    offlineNo(4),
    stoppedNo(5, { faults: TOP_IRO }),
  ];
  const ALL = ["GW1_N1", "GW1_N2", "GW1_N3", "GW1_N4", "GW1_N5"];
  type Step = (input: LiveAndMachinesInput) => Partial<LiveAndMachinesInput>;
  const later =
    (ms: number): Step =>
    (input) => ({ nowMs: input.nowMs + ms, links: linksAt(input.machines, input.nowMs + ms) });
  const replaced =
    (n: number, o: Partial<LiveMachine>): Step =>
    (input) => {
      const machines = input.machines.map((m) => (m.nodeId === `N${n}` ? { ...m, ...o } : m));
      return { machines, ordered: machines, links: linksAt(machines, input.nowMs) };
    };

  // Which cards and tiles come out as new objects from a build at `fromMs` after NOW; every
  // other one must be the very object of that build.
  it.each<[string, number, Step, string[], string[]]>([
    ["a tick of the screen clock", 0, later(1 * SECOND_MS), [], []],
    [
      "a new reading of one machine",
      0,
      replaced(1, { count1: 11, lastUpdate: NOW }),
      ["GW1_N1"],
      [],
    ],
    ["the same reading again in a new record", 0, replaced(1, {}), [], []],
    ["a fault on one machine", 0, replaced(1, { faults: TOP_IRO }), ["GW1_N1"], ["GW1_N1"]],
    [
      "a machine falling silent past the offline limit",
      0,
      later(15 * SECOND_MS),
      ["GW1_N2"],
      ["GW1_N2"],
    ],
    ["the demo worker's minutes going up", 15 * SECOND_MS, later(10 * SECOND_MS), ["GW1_N3"], []],
    ["a pin", 0, () => ({ pinned: ["N5"] }), ["GW1_N5"], []],
    ["a selection", 0, () => ({ selectedKey: "GW1_N4" }), ["GW1_N4"], []],
    ["a drag picking up a card", 0, () => ({ dragKey: "GW1_N1" }), ["GW1_N1"], []],
    ["a new open-machine action", 0, () => ({ openMachine: () => {} }), ALL, ALL],
  ])("%s", (_, fromMs, step, newCards, newTiles) => {
    const byKey = <T extends { key: string }>(list: readonly T[]) =>
      new Map(list.map((item) => [item.key, item]));
    const fresh = <T extends { key: string }>(before: readonly T[], after: readonly T[]) => {
      const old = byKey(before);
      return after
        .filter((item) => old.get(item.key) !== item)
        .map((item) => item.key)
        .sort();
    };
    const liveBuild = createLiveAndMachinesRegionBuilder();
    const fleetBuild = createLiveAndMachinesRegionBuilder();
    const input = floorInput(floor(), { nowMs: NOW + fromMs });
    const next = { ...input, ...step(input) };
    const fleet = { screen: "fleet" as const };
    const cardsBefore = fleetBuild({ ...input, ...fleet }).cards;
    const tilesBefore = liveBuild(input).floorMap;
    expect(fresh(cardsBefore, fleetBuild({ ...next, ...fleet }).cards)).toEqual(newCards);
    expect(fresh(tilesBefore, liveBuild(next).floorMap)).toEqual(newTiles);
  });

  it("draws what changed on the card it kept for nobody else", () => {
    const build = createLiveAndMachinesRegionBuilder();
    const input = floorInput(floor(), { screen: "fleet" });
    build(input);
    const step = replaced(1, { count1: 55 })(input);
    const after = build({ ...input, ...step }).cards;
    expect(after[0].counter).toBe("55");
    expect(after[0].onClick).not.toBe(undefined);
    after[0].onClick();
    expect(input.openMachine).toHaveBeenCalledWith("GW1_N1");
  });
});
