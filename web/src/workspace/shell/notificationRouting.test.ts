import { describe, expect, it } from "vitest";
import {
  fleetEventItem,
  freshFloorMemory,
  nextFleetEventCounter,
  freshInboxMemory,
  ID_MEMORY_LIMIT,
  routeFloorAlerts,
  routeInbox,
  sensorIncidentItems,
  type FloorAlertLine,
  type InboxLine,
} from "./notificationRouting";

const notice = (
  id: string,
  category: InboxLine["category"] = "MAINTENANCE",
  settled = false,
): InboxLine => ({
  id,
  category,
  title: `T${id}`,
  body: `B${id}`,
  settled,
});
const alert = (id: string, groupKey: string): FloorAlertLine => ({
  id,
  groupKey,
  title: `T${id}`,
  body: `B${id}`,
});
const ids = (items: readonly { id: string }[]) => items.map((i) => i.id);

describe("inbox notices", () => {
  it("seeds the first loaded batch silently, then announces only new ids", () => {
    let memory = freshInboxMemory("f1");
    const waiting = routeInbox(memory, "f1", [notice("1")], false);
    expect(waiting.seen).toEqual([]);
    expect(waiting.announce).toEqual([]);

    // The stream carries maintenance notices only; faults and lost links come from the live feed.
    const first = routeInbox(
      waiting.memory,
      "f1",
      [
        notice("1"),
        notice("2"),
        notice("3", "SYSTEM"),
        notice("4", "MAINTENANCE", true),
        notice("6", "FAULT"),
        notice("7", "CONNECTION"),
      ],
      true,
    );
    expect(ids(first.seen)).toEqual(["inbox:1", "inbox:2"]);
    expect(first.seen.map((i) => i.kind)).toEqual(["maintenance", "maintenance"]);
    expect(first.announce).toEqual([]);
    memory = first.memory;

    const later = routeInbox(
      memory,
      "f1",
      [notice("1"), notice("2"), notice("5"), notice("8", "FAULT"), notice("9", "CONNECTION")],
      true,
    );
    expect(later.announce).toEqual([
      { kind: "maintenance", id: "inbox:5", title: "T5", body: "B5", group: "floor" },
    ]);
    expect(routeInbox(later.memory, "f1", [notice("5")], true).announce).toEqual([]);
  });

  it("starts afresh for another factory and cuts its memory to the current ids past the limit", () => {
    const seeded = routeInbox(freshInboxMemory("f1"), "f1", [notice("1")], true).memory;
    const other = routeInbox(seeded, "f2", [notice("1")], true);
    expect(ids(other.seen)).toEqual(["inbox:1"]);

    const many = Array.from({ length: ID_MEMORY_LIMIT }, (_, i) => notice(String(i)));
    const full = routeInbox(freshInboxMemory("f1"), "f1", many, true).memory;
    expect(full.ids.size).toBe(ID_MEMORY_LIMIT);
    const cut = routeInbox(full, "f1", [notice("new")], true);
    expect([...cut.memory.ids]).toEqual(["inbox:new"]);
    expect(ids(cut.announce)).toEqual(["inbox:new"]);
  });
});

describe("floor alerts", () => {
  it("marks the first pass seen, announces a later alert exactly once, and routes by the group key", () => {
    const first = routeFloorAlerts(freshFloorMemory("f1"), "f1", [
      alert("a", "unexplained-stop:GW1_N1"),
    ]);
    expect(ids(first.seen)).toEqual(["floor:a"]);
    expect(first.announce).toEqual([]);

    const sources = [
      alert("a", "unexplained-stop:GW1_N1"),
      alert("b", "slow-fault:GW1_N2"),
      alert("c", "speed-change:GW1_N3"),
      alert("d", "roll:GW1_N4"),
    ];
    const second = routeFloorAlerts(first.memory, "f1", sources);
    expect(second.announce.map((i) => [i.id, i.kind])).toEqual([
      ["floor:b", "slow-to-clear"],
      ["floor:c", "speed-change"],
    ]);
    // Rebuilt sources announce nothing again, the unrouted kind included.
    expect(routeFloorAlerts(second.memory, "f1", [...sources]).announce).toEqual([]);
    // A factory change is a first pass again.
    expect(routeFloorAlerts(second.memory, "f2", [alert("e", "slow-fault:X")]).announce).toEqual(
      [],
    );
  });

  it("cuts a memory past the limit to the current sources before consulting it", () => {
    const many = Array.from({ length: ID_MEMORY_LIMIT + 1 }, (_, i) =>
      alert(String(i), "slow-fault:X"),
    );
    const full = routeFloorAlerts(freshFloorMemory("f1"), "f1", many).memory;
    const next = routeFloorAlerts(full, "f1", [alert("7", "slow-fault:X")]);
    expect([...next.memory.handled]).toEqual(["7"]);
    expect(next.announce).toEqual([]);
  });
});

describe("sensor incidents and fleet events", () => {
  it("announces every incident the user did not dismiss", () => {
    const items = sensorIncidentItems([
      { id: "i1", name: "K-1", userAction: null },
      { id: "i2", name: "K-2", userAction: "dismiss" },
      { id: "i3", name: "K-3", userAction: "acknowledge" },
    ]);
    expect(items.map((i) => [i.id, i.title])).toEqual([
      ["sensor-incident:i1", "Check speed sensor · K-1"],
      ["sensor-incident:i3", "Check speed sensor · K-3"],
    ]);
    expect(items[0]).toMatchObject({
      kind: "fault",
      body: "Running is confirmed, but no speed measurement is available.",
    });
  });

  it("gives the same fleet event text a new id each time", () => {
    const event = { event: "offline", title: "K-1 went offline", body: "Hall A" };
    expect(fleetEventItem(event, 1)).toEqual({
      kind: "offline",
      id: "fleet:offline:K-1 went offline:Hall A#1",
      title: event.title,
      body: event.body,
    });
    expect(fleetEventItem(event, 2).id).not.toBe(fleetEventItem(event, 1).id);
  });

  it.each([
    { previous: 0, atMs: 1_700_000_000_000.5, next: 1_700_000_000_000 },
    { previous: 1_700_000_000_000, atMs: 1_700_000_000_000, next: 1_700_000_000_001 },
    { previous: 1_700_000_000_009, atMs: 1_700_000_000_002, next: 1_700_000_000_010 },
  ])("counts from the event's time: after $previous at $atMs comes $next", (c) => {
    expect(nextFleetEventCounter(c.previous, c.atMs)).toBe(c.next);
  });

  it("never gives a new session's event an id an earlier session used for the same text", () => {
    const event = { event: "fault", title: "K-1 faulted", body: "Needle" };
    const session = (startMs: number, events: number) => {
      let counter = 0;
      return Array.from({ length: events }, (_, i) => {
        counter = nextFleetEventCounter(counter, startMs + i * 10);
        return fleetEventItem(event, counter).id;
      });
    };
    const earlier = session(1_700_000_000_000, 50);
    const later = session(1_700_000_060_000, 50);
    expect(later.filter((id) => earlier.includes(id))).toEqual([]);
    expect(later[0]).toBe("fleet:fault:K-1 faulted:Needle#1700000060000");
  });
});
