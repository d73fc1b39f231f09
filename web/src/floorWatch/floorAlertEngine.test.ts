import { describe, expect, it } from "vitest";
import { NOW, liveMachine } from "../fleet/fixtures";
import type { LiveMachine } from "../fleet/liveMachine";
import { formatTime } from "../runtime/format";
import { MINUTE_MS } from "../runtime/time";
import {
  EMPTY_ENGINE_STATE,
  medianMs,
  standingFaultsOf,
  tickFloorAlerts,
  unexplainedStopKind,
  type FloorAlert,
  type FloorAlertResolution,
  type FloorAlertState,
} from "./floorAlertEngine";

const STEP = 15_000;
const SETTINGS = {
  speedChangeOn: true,
  speedChangePct: 10,
  unexplainedStopOn: true,
  unexplainedStopMs: 15 * MINUTE_MS,
  slowFaultOn: true,
  slowFaultMs: 15 * MINUTE_MS,
};
const RUNNING = { rpm: 100, state: 1 };
const SIGNED_IN_STOP = { rpm: 0, state: 0, operatorId: 7 };
const TOP_IRO = 1;
const NEEDLE = 4;

type Reading = Partial<LiveMachine> | null;

interface Timeline {
  /** The machines' readings at pass i (null: the machine is not heard from). */
  at: (pass: number) => Reading[];
  passes: number;
  shiftRunning?: (pass: number) => boolean | undefined;
  settings?: Partial<typeof SETTINGS>;
  state?: FloorAlertState;
  startMs?: number;
}

interface Seen<T> {
  pass: number;
  item: T;
}

function run(timeline: Timeline) {
  let state = timeline.state ?? EMPTY_ENGINE_STATE;
  const raised: Array<Seen<FloorAlert>> = [];
  const resolved: Array<Seen<FloorAlertResolution>> = [];
  const start = timeline.startMs ?? NOW;
  for (let pass = 0; pass < timeline.passes; pass += 1) {
    const nowMs = start + pass * STEP;
    const machines = timeline.at(pass).flatMap((reading, index) => {
      const nodeId = `N${index + 1}`;
      // A machine not heard from keeps its last report from long ago.
      if (reading === null) return [liveMachine({ nodeId, lastUpdate: nowMs - 10 * MINUTE_MS })];
      return [liveMachine({ nodeId, lastUpdate: nowMs, ...reading })];
    });
    const result = tickFloorAlerts(state, {
      machines,
      nowMs,
      settings: { ...SETTINGS, ...timeline.settings },
      nameOf: (machine) => machine.machineName ?? "",
      shiftRunning: timeline.shiftRunning?.(pass),
    });
    state = result.state;
    raised.push(...result.raised.map((item) => ({ pass, item })));
    resolved.push(...result.resolved.map((item) => ({ pass, item })));
  }
  return { raised, resolved, state };
}

const passOf = (minutes: number) => (minutes * MINUTE_MS) / STEP;
const brief = (seen: Array<Seen<FloorAlert>>) =>
  seen.map(({ pass, item }) => ({ pass, id: item.id, severity: item.severity, title: item.title }));

describe("seeding", () => {
  it("raises nothing on the first two passes, whatever already holds", () => {
    const floor: Reading[] = [
      { ...SIGNED_IN_STOP },
      { rpm: 0, faults: TOP_IRO },
      { rpm: 3, state: 2 },
      { rpm: 240, state: 1 },
    ];
    const { raised, resolved } = run({ passes: 2, at: () => floor });
    expect(raised).toEqual([]);
    expect(resolved).toEqual([]);
  });

  it("counts a stop found at start from the first pass, not from the machine's own stop", () => {
    const { raised } = run({
      passes: passOf(15) + 1,
      at: () => [{ ...SIGNED_IN_STOP, workerSinceMs: NOW - 60 * MINUTE_MS }],
    });
    expect(brief(raised).map((seen) => seen.pass)).toEqual([passOf(15)]);
  });
});

describe("speed change", () => {
  const cases: Array<{ name: string; speedAt: (pass: number) => number; raisedAt: number[] }> = [
    {
      name: "a new speed held 4 minutes",
      speedAt: (pass) => (pass < 2 ? 100 : 112),
      raisedAt: [2 + passOf(4)],
    },
    {
      name: "a reading under the limit cancels the candidate",
      speedAt: (pass) => (pass < 2 ? 100 : pass === 10 ? 104 : 112),
      raisedAt: [11 + passOf(4)],
    },
    {
      name: "a reading outside 5 % of the candidate starts a new one",
      speedAt: (pass) => (pass < 2 ? 100 : pass < 10 ? 112 : 125),
      raisedAt: [10 + passOf(4)],
    },
    {
      name: "speeds below 5 rpm keep the settled speed",
      speedAt: (pass) => (pass < 2 ? 100 : pass < 30 ? 3 : 100),
      raisedAt: [],
    },
    {
      name: "a slow reading clears the candidate without becoming one",
      speedAt: (pass) => (pass < 2 ? 100 : pass === 8 ? 4 : 112),
      raisedAt: [9 + passOf(4)],
    },
  ];
  it.each(cases)("$name", ({ speedAt, raisedAt }) => {
    const { raised } = run({ passes: 40, at: (pass) => [{ rpm: speedAt(pass), state: 1 }] });
    expect(raised.map((seen) => seen.pass)).toEqual(raisedAt);
  });

  it("words the alert from the settled and the new speed", () => {
    const { raised } = run({
      passes: 2 + passOf(4) + 1,
      at: (pass) => [{ rpm: pass < 2 ? 100 : 112, state: 1, machineName: "  Jersey 4 " }],
    });
    const alert = raised[0].item;
    expect(alert).toMatchObject({
      id: `speed-change:GW1_N1:${NOW + 2 * STEP}`,
      kind: "speed-change",
      severity: "notice",
      machineName: "Jersey 4",
      startedMs: NOW + 2 * STEP,
      raisedMs: NOW + (2 + passOf(4)) * STEP,
      groupKey: "speed-change:GW1_N1",
      title: "Jersey 4 sped up from 100 to 112 RPM",
      detail: "Up 12%. Held at the new speed for 4m.",
      todo: "Check whether the speed was changed on purpose for a new fabric.",
      evidence: [
        "Was running at 100.0 RPM.",
        "Now running at 112.0 RPM — a change of 12%.",
        "Your threshold is 10%.",
        "The new speed held for 4m before this was raised.",
      ],
    });
  });

  it("measures the next change from the new speed, and words a slow-down", () => {
    const { raised } = run({
      passes: 60,
      at: (pass) => [{ rpm: pass < 2 ? 100 : pass < 25 ? 112 : 90, state: 1 }],
    });
    expect(raised.map((seen) => [seen.item.title, seen.item.detail])).toEqual([
      ["N1 sped up from 100 to 112 RPM", "Up 12%. Held at the new speed for 4m."],
      ["N1 slowed down from 112 to 90 RPM", "Down 20%. Held at the new speed for 4m."],
    ]);
  });

  it("tracks nothing while speed changes are off", () => {
    const { raised } = run({
      passes: 40,
      settings: { speedChangeOn: false },
      at: (pass) => [{ rpm: pass < 2 ? 100 : 112, state: 1 }],
    });
    expect(raised).toEqual([]);
  });
});

describe("unexplained stop", () => {
  it("raises a warning at the limit and an alarm at twice the limit, and no third step", () => {
    const { raised } = run({ passes: passOf(60), at: () => [{ ...SIGNED_IN_STOP }] });
    expect(brief(raised)).toEqual([
      {
        pass: passOf(15),
        id: `unexplained-stop:GW1_N1:${NOW}:1`,
        severity: "warn",
        title: "N1 — stopped 15m, no reason given",
      },
      {
        pass: passOf(30),
        id: `unexplained-stop:GW1_N1:${NOW}:2`,
        severity: "alarm",
        title: "N1 — stopped 30m, no reason given",
      },
    ]);
    expect(raised[0].item.detail).toBe("Powered on, not knitting, and no fault on the panel.");
    expect(raised[1].item.detail).toBe("Still stopped, and now twice as long as your 15m limit.");
    expect(raised[0].item.evidence).toEqual([
      `Stopped since ${formatTime(NOW)}.`,
      "The machine is powered and reachable, so this is not an outage.",
      "No fault is occurring on the panel and the roll is not waiting to come off.",
      "Somebody is signed in on this machine.",
      "Your limit is 15m.",
    ]);
  });

  const kinds: Array<{
    name: string;
    reading: Partial<LiveMachine>;
    kind: string | null;
    title?: string;
    presence?: string;
    todo?: string;
  }> = [
    {
      name: "nobody signed in",
      reading: { operatorId: 0, liveOperatorIdKnown: true },
      kind: "no_worker",
      title: "N1 — stopped 15m, nobody signed in",
      presence: "Nobody is signed in on this machine.",
      todo: "Have the operator sign in with their Worker ID, or switch the machine off if it should not run.",
    },
    {
      name: "no operator reading",
      reading: { liveOperatorIdKnown: false },
      kind: "no_reason",
      title: "N1 — stopped 15m, no reason given",
      presence: "The machine's latest reading did not say who is signed in.",
      todo: "Ask the operator to enter a stop reason on the panel, or get the machine running.",
    },
    { name: "a fault on the panel", reading: { operatorId: 7, faults: NEEDLE }, kind: null },
    { name: "a roll waiting to come off", reading: { operatorId: 7, faults: 1024 }, kind: null },
    { name: "running", reading: { operatorId: 7, rpm: 80, state: 1 }, kind: null },
  ];
  it.each(kinds)("$name", ({ reading, kind, title, presence, todo }) => {
    expect(unexplainedStopKind(liveMachine(reading), NOW)).toBe(kind);
    const { raised } = run({ passes: passOf(15) + 1, at: () => [reading] });
    if (kind === null) {
      expect(raised.filter((seen) => seen.item.kind === "unexplained-stop")).toEqual([]);
      return;
    }
    expect(raised[0].item).toMatchObject({ title, todo });
    expect(raised[0].item.evidence[3]).toBe(presence);
  });

  it("raises only the alarm when a pass finds the stop past twice the limit", () => {
    const first = run({ passes: 2, at: () => [{ ...SIGNED_IN_STOP }] });
    const late = run({
      passes: 2,
      state: first.state,
      startMs: NOW + 31 * MINUTE_MS,
      at: () => [{ ...SIGNED_IN_STOP }],
    });
    expect(late.raised.map((seen) => [seen.pass, seen.item.severity])).toEqual([[0, "alarm"]]);
  });

  it("resolves late, unwatched, when no shift runs", () => {
    const { raised, resolved } = run({
      passes: passOf(20),
      at: () => [{ ...SIGNED_IN_STOP }],
      shiftRunning: (pass) => pass < passOf(16),
    });
    expect(raised).toHaveLength(1);
    expect(resolved).toEqual([
      {
        pass: passOf(16),
        item: {
          groupKey: "unexplained-stop:GW1_N1",
          atMs: NOW + 16 * MINUTE_MS,
          watched: false,
        },
      },
    ]);
  });

  it("forgets a stop whose machine went offline: the store settles it when it is back", () => {
    const back = passOf(20);
    const { resolved, raised } = run({
      passes: passOf(25),
      at: (pass) => [
        pass < passOf(16) ? { ...SIGNED_IN_STOP } : pass < back ? null : { ...RUNNING },
      ],
    });
    expect(raised).toHaveLength(1);
    expect(resolved).toEqual([]);
  });

  it("starts afresh when a machine comes back still stopped, leaving the old alert open", () => {
    const { raised, resolved } = run({
      passes: passOf(40),
      at: (pass) => [pass >= passOf(16) && pass < passOf(20) ? null : { ...SIGNED_IN_STOP }],
    });
    expect(resolved).toEqual([]);
    expect(brief(raised).map((seen) => [seen.pass, seen.id])).toEqual([
      [passOf(15), `unexplained-stop:GW1_N1:${NOW}:1`],
      [passOf(35), `unexplained-stop:GW1_N1:${NOW + 20 * MINUTE_MS}:1`],
    ]);
  });
});

describe("fault left standing", () => {
  it("words a yarn break and another fault differently", () => {
    const { raised } = run({
      passes: passOf(15) + 1,
      at: () => [{ faults: TOP_IRO }, { faults: NEEDLE, isDspc: true }],
    });
    const since = formatTime(NOW);
    expect(raised.map((seen) => seen.item)).toMatchObject([
      {
        id: `slow-fault:GW1_N1|top_iro:${NOW}`,
        groupKey: "slow-fault:GW1_N1|top_iro",
        severity: "warn",
        title: "Top IRO on N1 — showing for 15m",
        detail: `Usually a broken yarn waiting to be re-threaded — at every reading since ${since}.`,
        todo: "Clear the Top IRO on the machine and reset it on the panel.",
        evidence: [
          `Top IRO — a yarn break — first seen at ${since}.`,
          "It has shown at every reading since — 15m so far.",
          "Between readings it may be clearing and coming straight back; the machine's own popup lists each exact occurrence.",
          "Your limit for a fault left standing is 15m.",
          "Not enough clears of this fault have been seen yet to say what normal is here.",
        ],
      },
      {
        title: "Needle Detector on N2 — showing for 15m",
        detail: `At every reading since ${since} — one long fault, or one that keeps coming straight back.`,
        evidence: expect.arrayContaining([`Needle Detector first seen at ${since}.`]),
      },
    ]);
  });

  it("quotes the floor's normal clearing time once five clears were seen", () => {
    // Machine 1 shows a Top IRO for 7 minutes of every 10, clearing at minutes 7, 17, 27, ...;
    // machine 2 holds one from minute 30 (raised with four clears seen), machine 3 from minute 40.
    const clearing = (pass: number) => (pass % passOf(10) < passOf(7) ? TOP_IRO : 0);
    const heldFrom = (minute: number, pass: number) =>
      pass >= passOf(minute) ? { faults: TOP_IRO } : { ...RUNNING };
    const { raised, resolved, state } = run({
      passes: passOf(66),
      at: (pass) => [{ faults: clearing(pass) }, heldFrom(30, pass), heldFrom(40, pass)],
    });
    expect(state.faultSamples.get("top_iro")).toEqual([7, 7, 7, 7, 7, 7].map((m) => m * MINUTE_MS));
    const alertOf = (nodeId: string) => raised.find((seen) => seen.item.nodeId === nodeId)?.item;
    expect(alertOf("N2")?.evidence[4]).toBe(
      "Not enough clears of this fault have been seen yet to say what normal is here.",
    );
    expect(alertOf("N3")?.detail).toBe(
      `At every reading since ${formatTime(NOW + 40 * MINUTE_MS)} — your floor normally has it re-threaded in about 7m.`,
    );
    expect(alertOf("N3")?.evidence[4]).toBe(
      "Your floor normally has Top IRO re-threaded in about 7m (from 5 times it stopped showing while the app was open, measured at the panel's once-a-minute readings).",
    );
    expect(resolved).toEqual([]);
  });

  it("keeps the newest 40 clears and takes none from a machine it cannot see", () => {
    const samples = Array.from({ length: 40 }, (_, index) => (index + 1) * 1_000);
    const state: FloorAlertState = {
      ...EMPTY_ENGINE_STATE,
      seeded: true,
      faultSamples: new Map([["top_iro", samples]]),
      fault: new Map([
        ["GW1_N1|top_iro", { startedMs: NOW - 20 * MINUTE_MS, raised: true }],
        ["GW1_N2|top_iro", { startedMs: NOW - 20 * MINUTE_MS, raised: true }],
      ]),
    };
    const { state: next, resolved } = run({
      passes: 1,
      state,
      at: () => [{ ...RUNNING }, null],
    });
    const kept = next.faultSamples.get("top_iro") ?? [];
    expect(kept).toHaveLength(40);
    expect(kept[0]).toBe(2_000);
    expect(kept[39]).toBe(20 * MINUTE_MS);
    expect(resolved.map((seen) => seen.item)).toEqual([
      { groupKey: "slow-fault:GW1_N1|top_iro", atMs: NOW, watched: true },
    ]);
    expect(next.fault.size).toBe(0);
  });

  it("treats a panel inching below 5 rpm as standing", () => {
    expect(standingFaultsOf(liveMachine({ state: 2, rpm: 3, faults: TOP_IRO }))).toEqual([
      { key: "top_iro", label: "Top IRO" },
    ]);
    expect(standingFaultsOf(liveMachine({ state: 2, rpm: 30, faults: TOP_IRO }))).toEqual([]);
    expect(standingFaultsOf(liveMachine({ faults: 1024 + 8 }))).toEqual([]);
    const { raised } = run({
      passes: passOf(15) + 1,
      at: () => [{ state: 2, rpm: 3, faults: TOP_IRO }],
    });
    expect(raised.map((seen) => seen.item.kind)).toEqual(["slow-fault"]);
  });
});

describe("bad records", () => {
  it("reads junk as 0 and names a nameless machine by its node id", () => {
    const junk = [
      { rpm: "fast", state: "on", faults: "lots", machineName: 5 },
      { rpm: Number.NaN, state: null, faults: {}, operatorId: "x" },
      { rpm: undefined, faults: Number.POSITIVE_INFINITY },
    ] as unknown as Reading[];
    let result: ReturnType<typeof run> | undefined;
    expect(() => {
      result = run({ passes: passOf(16), at: () => junk });
    }).not.toThrow();
    expect(result?.raised.map((seen) => seen.item.machineName)).toEqual(["N1", "N2", "N3"]);
  });

  it("survives a name function that throws", () => {
    const machines = [liveMachine()];
    expect(() =>
      tickFloorAlerts(EMPTY_ENGINE_STATE, {
        machines,
        nowMs: NOW,
        settings: SETTINGS,
        nameOf: () => {
          throw new Error("no roster");
        },
      }),
    ).not.toThrow();
  });
});

describe("medianMs", () => {
  it.each([
    [[], 0],
    [[5], 5],
    [[9, 1, 5], 5],
    [[1, 2], 2],
    [[4, 1, 2, 10], 3],
  ])("%j -> %d", (list, median) => {
    expect(medianMs(list)).toBe(median);
  });
});
