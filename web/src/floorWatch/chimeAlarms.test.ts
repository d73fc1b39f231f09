import { describe, expect, it } from "vitest";
import type { IngestAnswer } from "../fleet/feedClock";
import { NOW, liveMachine } from "../fleet/fixtures";
import type { LiveMachine } from "../fleet/liveMachine";
import { chimeAlarmOf, chimeAlarmPass } from "./chimeAlarms";

const WIRING = 503;
const wired = (overrides: Partial<LiveMachine> = {}) =>
  liveMachine({ isDspc: true, faults: WIRING, ...overrides });
const quiet = (overrides: Partial<LiveMachine> = {}) =>
  liveMachine({ lastUpdate: NOW - 600_000, ...overrides });

/** The fresh alarms of each run in turn. */
function runs(frames: LiveMachine[][], answers?: ReadonlyMap<string, IngestAnswer>) {
  let remembered: ReadonlySet<string> | null = null;
  return frames.map((machines) => {
    const pass = chimeAlarmPass(remembered, machines, NOW, answers);
    remembered = pass.remembered;
    return pass.fresh.map((fresh) => `${fresh.alarm}:${fresh.key}`);
  });
}

describe("chimeAlarmOf", () => {
  it.each([
    ["a DSP-C wiring fault", wired(), "fault"],
    ["an ordinary fault bit", liveMachine({ faults: 1 }), null],
    ["a lost machine", quiet(), "offline"],
    ["a lost machine in a firmware update", quiet({ updateRole: "target" }), null],
    ["a wiring fault during an update", wired({ updateRole: "target" }), "fault"],
    ["a disabled machine", quiet({ disabled: true }), null],
    ["a held machine", wired({ dataHeld: true }), null],
    ["junk", liveMachine({ faults: "x", rpm: "y" } as unknown as Partial<LiveMachine>), null],
  ])("%s", (_name, machine, alarm) => {
    expect(chimeAlarmOf(machine, NOW)).toBe(alarm);
  });
});

describe("chimeAlarmPass", () => {
  it("remembers on the first run and tells each new alarm once", () => {
    expect(
      runs([
        [wired({ nodeId: "A" }), liveMachine({ nodeId: "B" })],
        [wired({ nodeId: "A" }), wired({ nodeId: "B" })],
        [wired({ nodeId: "A" }), wired({ nodeId: "B" })],
        [wired({ nodeId: "A" }), liveMachine({ nodeId: "B" })],
        [wired({ nodeId: "A" }), quiet({ nodeId: "B" })],
      ]),
    ).toEqual([[], ["fault:GW1_B"], [], [], ["offline:GW1_B"]]);
  });

  it("keeps its memory through a run without machines", () => {
    expect(runs([[wired()], [], [wired()]])).toEqual([[], [], []]);
  });

  it("holds back an offline machine until its gateway's answer confirms it", () => {
    const machine = quiet({ ingestRevision: 5 });
    const late = new Map([
      ["GW1", { askedAtMs: NOW, cloudRevision: 9, cloudRecordRevision: null }],
    ]);
    const held = chimeAlarmPass(new Set(), [machine], NOW, late);
    expect(held.fresh).toEqual([]);
    expect(held.remembered).toEqual(new Set());
    expect(held.askGateways).toEqual(new Set());
    const stale = new Map([
      ["GW1", { askedAtMs: NOW - 900_000, cloudRevision: 5, cloudRecordRevision: null }],
    ]);
    expect(chimeAlarmPass(new Set(), [machine], NOW, stale).askGateways).toEqual(new Set(["GW1"]));
    const confirmed = new Map([
      ["GW1", { askedAtMs: NOW, cloudRevision: 5, cloudRecordRevision: null }],
    ]);
    expect(chimeAlarmPass(held.remembered, [machine], NOW, confirmed).fresh).toEqual([
      { key: "GW1_N1", alarm: "offline" },
    ]);
  });
});
