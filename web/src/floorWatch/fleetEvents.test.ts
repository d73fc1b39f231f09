import { describe, expect, it } from "vitest";
import type { IngestAnswer } from "../fleet/feedClock";
import { NOW, liveMachine } from "../fleet/fixtures";
import type { LiveMachine } from "../fleet/liveMachine";
import {
  FLEET_EVENTS_PER_NAME,
  FLEET_EVENT_RETENTION_MS,
  fleetEventLogKey,
  loadFleetEventLog,
  parseFleetEventLog,
  storeFleetEventLog,
} from "./fleetEventLog";
import { loggedFleetEvent } from "./fleetEventFixtures";
import { detectFleetEvents, suppressCaughtUpOffline, type FleetSnapshots } from "./fleetEvents";

const STEP = 15_000;
const name = (machine: LiveMachine) => machine.machineName ?? "";
const up = (overrides: Partial<LiveMachine> = {}, nowMs = NOW) =>
  liveMachine({ lastUpdate: nowMs, ...overrides });
// Heard last ten minutes ago: offline by the status rule.
const down = (overrides: Partial<LiveMachine> = {}, nowMs = NOW) =>
  liveMachine({ lastUpdate: nowMs - 600_000, ...overrides });

/** Looks at each list of machines in turn, 15 s apart, and gives the events of every look. */
function looks(frames: LiveMachine[][], shiftRunning?: boolean) {
  let snapshots: FleetSnapshots = new Map();
  return frames.map((machines, index) => {
    const result = detectFleetEvents(snapshots, machines, name, NOW + index * STEP, shiftRunning);
    snapshots = result.next;
    return result.events.map((event) => `${event.event}:${event.title}:${event.body}`);
  });
}

describe("detectFleetEvents", () => {
  it("seeds on first sight and logs every machine of a gateway that drops at once", () => {
    const floor = Array.from({ length: 20 }, (_, index) => `M${index + 1}`);
    const result = looks([
      floor.map((nodeId) => up({ nodeId })),
      floor.map((nodeId) => up({ nodeId })),
      floor.map((nodeId) => down({ nodeId }, NOW + 2 * STEP)),
    ]);
    expect(result[0]).toEqual([]);
    expect(result[1]).toEqual([]);
    expect(result[2]).toHaveLength(20);
    expect(result[2][0]).toBe("offline:M1:Machine is no longer reachable");
  });

  it("holds back the offline event of a standing machine outside every shift, not its return", () => {
    const events = looks(
      [[up()], [down({}, NOW + STEP)], [up({}, NOW + 2 * STEP)], [up({ rpm: 80, state: 1 })]],
      false,
    );
    expect(events).toEqual([[], [], ["online:N1:Machine is back online"], []]);
    // A machine that was running when it went quiet is reported even outside a shift.
    const running = { rpm: 80, state: 1 };
    expect(looks([[up(running)], [down(running, NOW + STEP)]], false)[1]).toEqual([
      "offline:N1:Machine is no longer reachable",
    ]);
  });

  it("stays quiet while a machine is down for a firmware update", () => {
    const updating = { updateRole: "target" };
    expect(
      looks([
        [up(updating)],
        [down(updating, NOW + STEP)],
        [up(updating, NOW + 2 * STEP)],
        [down(updating, NOW + 3 * STEP)],
        [down({}, NOW + 4 * STEP)],
      ]),
    ).toEqual([[], [], [], [], ["offline:N1:Machine is no longer reachable"]]);
  });

  it("reports each new raw fault bit once, in bit order, and never the roll bits", () => {
    const events = looks([
      [up()],
      [up({ faults: 1 + 4 })],
      [up({ faults: 1 + 4 })],
      [up({ faults: 1 + 4 + 1024 + 8 })],
      [up({ faults: 4096 })],
      [up({ faults: 4096, isDspc: true, nodeId: "N2" })],
      [up({ faults: 0, isDspc: true, nodeId: "N2" })],
      [up({ faults: 4096, isDspc: true, nodeId: "N2" })],
    ]);
    expect(events).toEqual([
      [],
      ["fault:N1:Top IRO — machine stopped", "fault:N1:Needle Detector — machine stopped"],
      [],
      ["fault:N1:Counter Complete — machine stopped"],
      ["fault:N1:Middle IRO — machine stopped"],
      [],
      [],
      [],
    ]);
  });

  it("gives a fault event its key and to-do", () => {
    const first = detectFleetEvents(new Map(), [up()], name, NOW);
    const { events } = detectFleetEvents(first.next, [up({ faults: 16 })], name, NOW + STEP);
    expect(events).toEqual([
      {
        kind: "fault",
        event: "fault",
        title: "N1",
        body: "Gate Opened — machine stopped",
        gatewayUid: "GW1",
        nodeId: "N1",
        faultKey: "gate",
        todo: "Clear the Gate Opened on the machine and reset it on the panel.",
      },
    ]);
  });

  it.each([
    [10, 11, ["roll:Jersey:Roll completed — total 11"]],
    [10, 13, ["roll:Jersey:Roll completed — total 13"]],
    [10, 15, []],
    [10, 10, []],
    [10, 2, []],
  ])("completed rolls %d -> %d", (from, to, expected) => {
    const named = { machineName: " Jersey " };
    expect(
      looks([[up({ ...named, completedRolls: from })], [up({ ...named, completedRolls: to })]])[1],
    ).toEqual(expected);
  });

  it("counts no rolls of a reading carried through another gateway", () => {
    const carried = { carriedLive: true as const };
    expect(
      looks([[up({ completedRolls: 4 })], [up({ completedRolls: 5, ...carried })]])[1],
    ).toEqual([]);
  });

  it("skips disabled and held machines and reads junk as nothing", () => {
    expect(
      looks([
        [up({ disabled: true }), up({ nodeId: "N2", dataHeld: true })],
        [down({ disabled: true }), down({ nodeId: "N2", dataHeld: true })],
      ]),
    ).toEqual([[], []]);
    const junk = {
      faults: "x",
      completedRolls: "many",
      rpm: "fast",
      machineName: 7,
    } as unknown as Partial<LiveMachine>;
    expect(() => looks([[up(junk)], [up(junk)], [down(junk, NOW + 2 * STEP)]])).not.toThrow();
    expect(looks([[up(junk)], [down(junk, NOW + STEP)]])[1]).toEqual([
      "offline:N1:Machine is no longer reachable",
    ]);
  });
});

describe("suppressCaughtUpOffline", () => {
  const quiet = (nowMs: number) => down({ ingestRevision: 5 }, nowMs);
  const answer = (cloudRevision: number | null, askedAtMs = NOW + STEP): IngestAnswer => ({
    askedAtMs,
    cloudRevision,
    cloudRecordRevision: null,
  });

  function lookAgain(answers: ReadonlyMap<string, IngestAnswer>) {
    const first = detectFleetEvents(new Map(), [up({ ingestRevision: 5 })], name, NOW);
    const machines = [quiet(NOW + STEP)];
    const detection = detectFleetEvents(first.next, machines, name, NOW + STEP);
    return {
      first,
      machines,
      result: suppressCaughtUpOffline(first.next, detection, machines, answers),
    };
  }

  it("holds the offline event while the gateway still holds later readings, and judges again", () => {
    const { result } = lookAgain(new Map([["GW1", answer(9)]]));
    expect(result.events).toEqual([]);
    expect(result.askGateways).toEqual(new Set());
    expect(result.next.get("GW1_N1")?.down).toBe(false);
    const later = [quiet(NOW + 2 * STEP)];
    const again = detectFleetEvents(result.next, later, name, NOW + 2 * STEP);
    const confirmed = suppressCaughtUpOffline(
      result.next,
      again,
      later,
      new Map([["GW1", answer(5)]]),
    );
    expect(confirmed.events.map((event) => event.event)).toEqual(["offline"]);
    expect(confirmed.next.get("GW1_N1")?.down).toBe(true);
  });

  it("asks the gateway again when its answer is missing or older than the silence", () => {
    for (const answers of [
      new Map([["GW2", answer(5)]]),
      new Map([["GW1", answer(5, NOW - 600_000)]]),
    ]) {
      const { result } = lookAgain(answers);
      expect(result.events).toEqual([]);
      expect(result.askGateways).toEqual(new Set(["GW1"]));
    }
  });

  it("passes a confirmed offline through, and forgets a machine first seen while held", () => {
    expect(lookAgain(new Map([["GW1", answer(5)]])).result.events).toHaveLength(1);
    const machines = [quiet(NOW)];
    const detection = detectFleetEvents(new Map(), machines, name, NOW);
    const held = suppressCaughtUpOffline(
      new Map(),
      detection,
      machines,
      new Map([["GW1", answer(9, NOW)]]),
    );
    expect(held.next.has("GW1_N1")).toBe(false);
  });
});

describe("fleet event log", () => {
  const event = loggedFleetEvent;

  it("drops what is older than 14 days and keeps the newest 200 of each event name", () => {
    const offline = Array.from({ length: FLEET_EVENTS_PER_NAME + 1 }, (_, index) =>
      event(`off-${index}`, NOW - index * 1_000),
    );
    const rolls = [event("roll-1", NOW - 500, { event: "roll", kind: "roll" })];
    const stale = event("stale", NOW - FLEET_EVENT_RETENTION_MS - 1);
    const kept = parseFleetEventLog([stale, ...rolls, ...offline], NOW);
    expect(kept).toHaveLength(FLEET_EVENTS_PER_NAME + 1);
    expect(kept.map((entry) => entry.id)).not.toContain(`off-${FLEET_EVENTS_PER_NAME}`);
    expect(kept.map((entry) => entry.id)).not.toContain("stale");
    expect(kept.slice(0, 2).map((entry) => entry.id)).toEqual(["off-0", "roll-1"]);
  });

  it("drops malformed entries and reads a log that is not an array as empty", () => {
    const good = event("a", NOW);
    const bad = [
      { ...good, id: "" },
      { ...good, event: "exploded" },
      { ...good, kind: "warn" },
      { ...good, nodeId: "" },
      { ...good, atMs: "now" },
      { ...good, todo: 3 },
      null,
      "text",
    ];
    expect(parseFleetEventLog([...bad, good], NOW)).toEqual([good]);
    expect(parseFleetEventLog({ events: [good] }, NOW)).toEqual([]);
  });

  it("stores per factory and reads back; unreadable storage reads as empty", () => {
    localStorage.clear();
    storeFleetEventLog("F1", [event("a", NOW)]);
    expect(loadFleetEventLog("F1", NOW).map((entry) => entry.id)).toEqual(["a"]);
    expect(loadFleetEventLog("F2", NOW)).toEqual([]);
    localStorage.setItem(fleetEventLogKey("F1"), "{not json");
    expect(loadFleetEventLog("F1", NOW)).toEqual([]);
    expect(fleetEventLogKey("F1")).toBe("zuvo.app.fleetEvents.v1.F1");
  });
});
