import { describe, expect, it } from "vitest";
import { liveMachine, NOW } from "../../../fleet/fixtures";
import type { LiveMachine } from "../../../fleet/liveMachine";
import { machineKey } from "../../../fleet/machineIdentity";
import { englishOrdinal } from "../../../production/liveShiftSummary";
import { HOUR_MS, MINUTE_MS } from "../../../runtime/time";
import { buildLiveShiftView, type LiveShiftInput } from "./liveShiftView";
import { buildRollTally, type RollTally } from "../../../production/rollTally";
import { emptyRunClock, type RunClock } from "../../../production/runClock";
import type { ShiftInstance } from "../../../production/shiftCalendar";
import type { ShiftDefinition } from "../../../production/shiftConfig";

/** An eight-hour shift of which `share` has gone by at NOW. */
function shiftAt(share: number): ShiftInstance {
  const startMs = NOW - share * 8 * HOUR_MS;
  return {
    index: 0,
    name: "A",
    label: "A Shift",
    start: "06:00",
    end: "14:00",
    color: "#000",
    startMs,
    endMs: startMs + 8 * HOUR_MS,
    window: "6:00 AM–2:00 PM",
    wrapsMidnight: false,
  };
}

const TIMETABLE: ShiftDefinition[] = [
  { name: "A", label: "", start: "06:00", end: "14:00", color: "" },
  { name: "B", label: "", start: "14:00", end: "22:00", color: "" },
] as ShiftDefinition[];

/** A tally with `rolls` finished rolls and the live roll started at the last doff. */
function tallyOf(rolls: number, fromMs: number): RollTally {
  const rows = [];
  for (let i = 0; i <= rolls; i += 1) {
    rows.push(
      { ts: fromMs + i * 20 * MINUTE_MS, counter: 0, set: 1_000 },
      { ts: fromMs + i * 20 * MINUTE_MS + 19 * MINUTE_MS, counter: 990, set: 1_000 },
    );
  }
  return buildRollTally(rows.slice(0, -1));
}

const running = (nodeId: string, over: Partial<LiveMachine> = {}) =>
  liveMachine({
    nodeId,
    machineName: nodeId,
    rpm: 20,
    state: 1,
    count1: 100,
    target1: 1_000,
    ...over,
  });

function input(over: Partial<LiveShiftInput> = {}): LiveShiftInput {
  const shift = over.shift === undefined ? shiftAt(0.5) : over.shift;
  return {
    machines: [running("K1")],
    // Each machine judged by itself.
    statusByKey: new Map(),
    shift,
    talliesByKey: new Map(),
    talliesWindowStartMs: null,
    clocksByKey: new Map(),
    historyLoading: false,
    shifts: TIMETABLE,
    openMachine: () => {},
    nowMs: NOW,
    ...over,
  };
}

describe("shift hero", () => {
  it("says there is no shift", () => {
    expect(buildLiveShiftView(input({ shift: null })).shift).toMatchObject({
      name: "—",
      window: "No shift running right now",
      rolls: "—",
      progress: "0%",
      stats: [],
      ranks: [],
    });
  });

  it("waits for the fleet history before it answers", () => {
    const hero = buildLiveShiftView(input({ historyLoading: true })).shift;
    expect(hero).toMatchObject({
      loading: true,
      rolls: "—",
      mix: "Waiting for this shift's history",
    });
  });

  it("says the cloud did not answer when the history read no machine of this shift", () => {
    const shift = shiftAt(0.5);
    const hero = buildLiveShiftView(input({ shift, talliesWindowStartMs: shift.startMs })).shift;
    expect(hero).toMatchObject({
      loading: false,
      rolls: "—",
      mix: "Could not read this shift's rolls — the cloud did not answer",
    });
  });

  it.each([
    [0.15, "—", "Not enough of the shift has gone by to judge the pace yet."],
    [
      0.5,
      "8",
      "About 8.0 rolls by 2:00 PM at this shift's own rate so far — so the 8th roll would be on the machine. A projection, not a promise.",
    ],
    [
      0.95,
      "—",
      "The shift is nearly over — what is on the machines now is very close to what it will finish on.",
    ],
  ])("at %s of the shift with 4 rolls expects %s", (share, value, hint) => {
    const shift = shiftAt(share);
    const key = machineKey(running("K1"));
    const view = buildLiveShiftView(
      input({
        shift,
        talliesByKey: new Map([[key, tallyOf(4, shift.startMs)]]),
        talliesWindowStartMs: shift.startMs,
      }),
    );
    expect(view.shift.rolls).toBe("4");
    expect(view.shift.mix).toBe("4 rolls completed · 1 in progress");
    expect(view.shift.stats).toEqual([
      { label: "ROLLS EXPECTED BY SHIFT END", value, ink: "var(--ink)", hint },
    ]);
  });

  it("tells the time in and left, and the overlap warning of the shift", () => {
    const hero = buildLiveShiftView(input()).shift;
    expect(hero).toMatchObject({
      name: "A",
      window: "6:00 AM–2:00 PM",
      elapsed: "4h 00m in",
      left: "4h 00m left",
      progress: "50%",
      showClash: false,
    });
    expect(buildLiveShiftView(input({ shift: shiftAt(0) })).shift.elapsed).toBe("just started");
    expect(buildLiveShiftView(input({ shift: shiftAt(0.9999) })).shift.left).toBe("ending now");
    const clashing = [TIMETABLE[0], { ...TIMETABLE[1], start: "13:00" }];
    expect(buildLiveShiftView(input({ shifts: clashing })).shift).toMatchObject({
      showClash: true,
      clashTitle: "Shift times overlap",
    });
  });

  const clock = (runShare: number): RunClock => ({
    ...emptyRunClock(),
    runMs: runShare * HOUR_MS,
    stopMs: (1 - runShare) * HOUR_MS,
    pwrMs: HOUR_MS,
    anchorMs: NOW,
  });

  it("ranks the best and the weakest machine, leaving out ties and thinly measured clocks", () => {
    const machines = [
      running("K1"),
      running("K2"),
      running("K3"),
      running("K4", { disabled: true }),
    ];
    const clocks = (shares: number[], extra: Partial<RunClock>[] = []) =>
      new Map(machines.map((m, i) => [machineKey(m), { ...clock(shares[i]), ...extra[i] }]));
    const ranks = buildLiveShiftView(input({ machines, clocksByKey: clocks([0.9, 0.5, 0.7, 0.1]) }))
      .shift.ranks;
    expect(ranks).toEqual([
      { label: "BEST", name: "K1", value: "90%", ink: "var(--run)", icon: "trending_up" },
      { label: "WEAKEST", name: "K2", value: "50%", ink: "var(--stop)", icon: "trending_down" },
    ]);
    const thin = clocks([0.9, 0.5, 0.7, 0.1], [{}, { offlineMs: 2 * HOUR_MS }]);
    expect(
      buildLiveShiftView(input({ machines, clocksByKey: thin })).shift.ranks.map((r) => r.name),
    ).toEqual(["K1", "K3"]);
    expect(
      buildLiveShiftView(
        input({ machines: machines.slice(0, 2), clocksByKey: clocks([0.61, 0.614]) }),
      ).shift.ranks,
    ).toEqual([]);
  });
});

describe("englishOrdinal", () => {
  it.each([
    [1, "1st"],
    [2, "2nd"],
    [3, "3rd"],
    [4, "4th"],
    [11, "11th"],
    [12, "12th"],
    [13, "13th"],
    [21, "21st"],
    [102, "102nd"],
    [111, "111th"],
    [113, "113th"],
  ])("%i is %s", (n, text) => {
    expect(englishOrdinal(n)).toBe(text);
  });
});

describe("roll queue", () => {
  const at = (nodeId: string, counter: number, over: Partial<LiveMachine> = {}) =>
    running(nodeId, { count1: counter, ...over });

  it("takes rolls from 55 %, at most six, furthest along first", () => {
    const machines = [
      at("M54", 549),
      at("M55", 550),
      at("M60", 600),
      at("M70", 700),
      at("M80", 800),
      at("M85", 850),
      at("M88", 880),
      at("M89", 890),
    ];
    const rows = buildLiveShiftView(input({ machines })).rollQueue;
    expect(rows.map((row) => row.name)).toEqual(["M89", "M88", "M85", "M80", "M70", "M60"]);
    expect(
      buildLiveShiftView(input({ machines: machines.slice(0, 2) })).rollQueue.map(
        (row) => row.name,
      ),
    ).toEqual(["M55"]);
  });

  it("estimates a running roll from its speed, and marks it urgent from 90 %", () => {
    const opened: string[] = [];
    const [calm, urgent] = buildLiveShiftView(
      input({
        machines: [at("Calm", 600), at("Hot", 950)],
        openMachine: (key) => opened.push(key),
      }),
    ).rollQueue.reverse();
    expect(calm).toMatchObject({
      pct: "60%",
      w: "60.0%",
      eta: "~20m",
      etaNote: "too new to judge — assumes it keeps this speed",
      left: "400",
      urgent: false,
      ink: "var(--cy)",
      fill: "linear-gradient(90deg,var(--cy),var(--ind))",
      tip: "Calm · Hall A · 60% of set value · 400 left · about ~20m",
    });
    expect(urgent).toMatchObject({
      urgent: true,
      ink: "var(--stop)",
      fill: "linear-gradient(90deg,var(--stop),var(--flt))",
    });
    urgent.go();
    expect(opened).toEqual(["GW1_Hot"]);
  });

  it("shows a standing machine's status word in its colour instead of a finish time", () => {
    const machines = [at("Stood", 950, { rpm: 0 }), at("Faulted", 960, { rpm: 0, faults: 1 })];
    const rows = buildLiveShiftView(input({ machines })).rollQueue;
    expect(rows.map((row) => [row.name, row.eta, row.etaNote, row.ink])).toEqual([
      ["Faulted", "Fault", "", "var(--off)"],
      ["Stood", "Stopped", "", "var(--stop)"],
    ]);
  });

  it("orders equal percentages by the sooner finish, then by name", () => {
    const machines = [
      at("B", 700, { rpm: 10 }),
      at("C", 700, { rpm: 30 }),
      at("A", 700, { rpm: 10 }),
    ];
    expect(buildLiveShiftView(input({ machines })).rollQueue.map((row) => row.name)).toEqual([
      "C",
      "A",
      "B",
    ]);
  });

  it.each([
    [[at("S", 100, { rpm: 0 })], "No machine is running, so no roll is on its way."],
    [
      [at("R", 100, { target1: 0 })],
      "Nothing to count down to yet — no machine has a set value the panel can measure a roll against.",
    ],
    [
      [at("R", 0, { count1: null })],
      "Nothing to count down to yet — no running machine has sent both a set value and a counter reading.",
    ],
    [
      [at("R1", 200), at("R2", 420)],
      "No roll is close yet. R2 is furthest along at 42%, maybe 29m away if it keeps this speed — rolls appear here once they pass 55%.",
    ],
  ])("says why the queue is empty", (machines, text) => {
    const view = buildLiveShiftView(input({ machines }));
    expect(view.rollQueue).toEqual([]);
    expect(view.rollQueueEmpty).toBe(text);
  });

  it("says nothing while the queue has rows", () => {
    expect(buildLiveShiftView(input({ machines: [at("R", 900)] })).rollQueueEmpty).toBe("");
  });
});
