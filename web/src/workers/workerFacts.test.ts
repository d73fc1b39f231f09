// @vitest-environment node
import { describe, expect, it } from "vitest";
import { liveMachine } from "../fleet/fixtures";
import { indexMachineRefs } from "../fleet/machineIdentity";
import type { LiveMachine } from "../fleet/liveMachine";
import type { HistoryPoint } from "../fleet/historyPoint";
import { emptyRunClock, type RunClock } from "../production/runClock";
import { signIn } from "../testing/workerSessions";
import { MINUTE_MS } from "../runtime/time";
import {
  machineCountsForWorker,
  machineHoldersInWindow,
  machinesByRef,
  spansByWorker,
  workerLegs,
} from "./machineHolders";
import {
  mannedFloorEfficiency,
  workerFacts,
  workerRunningUnmanned,
  type WorkerFactsInput,
} from "./workerFacts";
import type { WorkerSession } from "./workerSession";

const START = Date.UTC(2026, 1, 5, 6, 0);
const NOW = START + 180 * MINUTE_MS;
const WINDOW = { startMs: START, endMs: START + 480 * MINUTE_MS };
const key = (gateway: string, node: string) => JSON.stringify([gateway, node]);

let ids = 0;
const held = (workerId: number, node: string, fromMin: number, toMin: number | null) =>
  signIn({
    id: `h${(ids += 1)}`,
    worker_id: workerId,
    slave_uid: node,
    start_time: START + fromMin * MINUTE_MS,
    end_time: toMin === null ? null : START + toMin * MINUTE_MS,
    status: toMin === null ? "active" : "completed",
  });

const n1 = liveMachine({ nodeId: "N1", operatorId: 12, rpm: 30, state: 1 });
const n2 = liveMachine({ nodeId: "N2", operatorId: 12, rpm: 30, state: 1 });
const FLEET = [n1, n2];
const INDEX = indexMachineRefs(FLEET);

const clock = (over: Partial<RunClock>): RunClock => ({
  ...emptyRunClock(),
  anchorMs: NOW,
  sampleEndTs: NOW,
  ...over,
});

function input(over: Partial<WorkerFactsInput> = {}): WorkerFactsInput {
  return {
    roster: [{ worker_id: 12, name: "Asha", status: "active" }],
    sessions: [],
    sessionsError: null,
    machines: FLEET,
    workerFleet: INDEX,
    shiftClocks: {
      byKey: new Map([
        [
          "GW1_N1",
          clock({
            runMs: 90 * MINUTE_MS,
            pwrMs: 120 * MINUTE_MS,
            stopMs: 30 * MINUTE_MS,
            idleStopMs: 30 * MINUTE_MS,
          }),
        ],
        [
          "GW1_N2",
          clock({
            runMs: 60 * MINUTE_MS,
            pwrMs: 120 * MINUTE_MS,
            stopMs: 60 * MINUTE_MS,
            doffWaitMs: 10 * MINUTE_MS,
            idleStopMs: 50 * MINUTE_MS,
          }),
        ],
      ]),
      rollsByKey: new Map(),
      shiftRowsByKey: new Map(),
      shiftRowsWindowStartMs: null,
    },
    window: WINDOW,
    nowMs: NOW,
    attendance: new Map(),
    ...over,
  };
}

describe("machineHoldersInWindow", () => {
  it("cuts each sign-in at the next one, the window and now, and skips unknown machines", () => {
    const holders = machineHoldersInWindow(
      [
        held(12, "N1", -60, null),
        held(13, "N1", 100, 103),
        held(14, "N9", 0, 10),
        held(15, "N2", 500, null),
        signIn({ id: "x", worker_id: 16, slave_uid: "N2", status: "cancelled", start_time: START }),
      ],
      INDEX,
      { startMs: START, endMs: NOW },
    );
    expect([...holders.keys()]).toEqual([key("GW1", "N1")]);
    expect(holders.get(key("GW1", "N1"))).toEqual([
      { workerId: 12, fromMs: START, toMs: START + 100 * MINUTE_MS },
      { workerId: 13, fromMs: START + 100 * MINUTE_MS, toMs: START + 103 * MINUTE_MS },
    ]);
  });

  it.each([
    ["nobody else", [], true],
    ["another worker for one minute", [[13, 1 * MINUTE_MS]], true],
    ["another worker for exactly two minutes", [[13, 2 * MINUTE_MS]], true],
    ["another worker for three minutes", [[13, 3 * MINUTE_MS]], false],
    [
      "two others for 90 s each",
      [
        [13, 90_000],
        [14, 90_000],
      ],
      true,
    ],
  ] as const)("the machine counts with %s: %s", (_name, others, counts) => {
    const spans = [
      { workerId: 12, fromMs: 0, toMs: 60 * MINUTE_MS },
      ...others.map(([workerId, ms]) => ({ workerId, fromMs: 0, toMs: ms })),
    ];
    expect(machineCountsForWorker(spans, 12)).toBe(counts);
  });
});

describe("workerLegs", () => {
  const fleet = machinesByRef(FLEET);
  const window = { startMs: START, endMs: NOW };
  it("takes held spans and a panel-only leg where nobody signed in", () => {
    const holders = machineHoldersInWindow([held(12, "N1", 30, null)], INDEX, window);
    const legs = workerLegs(
      spansByWorker(holders).get(12) ?? [],
      FLEET,
      holders,
      fleet,
      window,
      null,
    );
    expect(legs).toEqual([
      {
        machine: expect.objectContaining({ nodeId: "N1" }),
        fromMs: START + 30 * MINUTE_MS,
        toMs: NOW,
        open: true,
        fromSignIn: true,
      },
      {
        machine: expect.objectContaining({ nodeId: "N2" }),
        fromMs: START,
        toMs: NOW,
        open: true,
        fromSignIn: false,
      },
    ]);
  });
  it("gives none without a window or while the sign-ins fail", () => {
    expect(workerLegs([], FLEET, new Map(), fleet, null, null)).toEqual([]);
    expect(workerLegs([], FLEET, new Map(), fleet, window, "x")).toEqual([]);
  });
});

describe("workerFacts", () => {
  it("counts the live machines through their shift clocks", () => {
    const [facts] = workerFacts(
      input({ sessions: [held(12, "N1", 0, null), held(12, "N2", 0, null)] }),
    );
    expect(facts.mine.map((m) => m.nodeId)).toEqual(["N1", "N2"]);
    expect(facts.handedOver).toEqual([]);
    expect(facts.since).toBe(START);
    expect(facts.numbers.runMs).toBe(150 * MINUTE_MS);
    expect(facts.lossMs).toBe(90 * MINUTE_MS);
  });

  it("leaves out a machine another worker held for three minutes, not for one", () => {
    const base = [held(12, "N1", 0, null), held(12, "N2", 0, 60), held(12, "N2", 61, null)];
    const one = workerFacts(input({ sessions: [...base, held(13, "N2", 60, 61)] }))[0];
    expect(one.handedOver).toEqual([]);
    const three = workerFacts(
      input({
        sessions: [
          held(12, "N1", 0, null),
          held(12, "N2", 0, 60),
          held(13, "N2", 60, 63),
          held(12, "N2", 63, null),
        ],
      }),
    )[0];
    expect(three.handedOver.map((m) => m.nodeId)).toEqual(["N2"]);
    expect(three.numbers.runMs).toBe(90 * MINUTE_MS);
  });

  it("takes no machine while the sign-ins fail", () => {
    const [facts] = workerFacts(input({ sessionsError: "x" }));
    expect(facts.handedOver.map((m) => m.nodeId)).toEqual(["N1", "N2"]);
    expect(facts.numbers.machineCount).toBe(0);
  });

  it("does not start the assignment from a machine whose panel shows someone else", () => {
    const other = liveMachine({ nodeId: "N3", operatorId: 40 });
    const sessions: WorkerSession[] = [held(12, "N3", -30, null), held(12, "N1", 10, null)];
    const [facts] = workerFacts(
      input({
        machines: [...FLEET, other],
        workerFleet: indexMachineRefs([...FLEET, other]),
        sessions,
      }),
    );
    expect(facts.since).toBe(START + 10 * MINUTE_MS);
  });

  it("reads the legs over their own rows when every leg has rows of this window", () => {
    const rows = (from: number, to: number): HistoryPoint[] =>
      Array.from({ length: to - from + 1 }, (_, i) => ({
        ts: START + (from + i) * MINUTE_MS,
        rpm: 30,
        state: 1,
        faults: 0,
      }));
    const sessions = [held(12, "N1", 60, 120)];
    const machines = [n1, { ...n2, operatorId: 40 }];
    const facts = workerFacts(
      input({
        sessions,
        machines,
        shiftClocks: {
          ...input().shiftClocks,
          shiftRowsByKey: new Map([["GW1_N1", rows(0, 180)]]),
          shiftRowsWindowStartMs: START,
        },
      }),
    )[0];
    expect(facts.numbers.runMs).toBe(60 * MINUTE_MS);
    expect(facts.mine.map((m) => m.nodeId)).toEqual(["N1"]);
  });

  it("skips inactive roster workers and marks the demo worker", () => {
    const roster = [
      { worker_id: 12, name: "Asha", status: "active" as const },
      { worker_id: 13, name: "Gone", status: "inactive" as const },
      { worker_id: 999, name: "Demo Worker", status: "active" as const },
    ];
    expect(workerFacts(input({ roster })).map((f) => [f.op.worker_id, f.isDemo])).toEqual([
      [12, false],
      [999, true],
    ]);
  });
});

describe("floor figures", () => {
  const machines: LiveMachine[] = [
    n1,
    liveMachine({ nodeId: "N2", operatorId: 0, rpm: 30, state: 1 }),
    liveMachine({ nodeId: "N3", operatorId: 0, rpm: 30, state: 1, liveOperatorIdKnown: false }),
    liveMachine({ nodeId: "N4", operatorId: 0, rpm: 30, state: 1, disabled: true }),
    liveMachine({ nodeId: "N5", operatorId: 0, rpm: 0, state: 0 }),
    liveMachine({
      nodeId: "N6",
      operatorId: 0,
      rpm: 30,
      state: 1,
      online: false,
      lastUpdate: NOW - 3_600_000,
    }),
  ];
  it("finds the machines knitting with nobody signed on", () => {
    expect(workerRunningUnmanned(machines, NOW).map((m) => m.nodeId)).toEqual(["N2"]);
  });
  it("reads manned efficiency over the manned machines only", () => {
    const clocks = new Map([
      [
        "GW1_N1",
        clock({
          runMs: 90 * MINUTE_MS,
          pwrMs: 120 * MINUTE_MS,
          stopMs: 30 * MINUTE_MS,
          idleStopMs: 30 * MINUTE_MS,
        }),
      ],
      ["GW1_N2", clock({ runMs: 0, pwrMs: 120 * MINUTE_MS, stopMs: 120 * MINUTE_MS })],
    ]);
    expect(mannedFloorEfficiency(machines, clocks, NOW)).toEqual({
      achievedPct: 75,
      doffWaitMs: 0,
      idleStopMs: 30 * MINUTE_MS,
      mannedMachines: 1,
    });
  });
});
