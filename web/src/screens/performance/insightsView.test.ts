import { describe, expect, it } from "vitest";
import { liveMachine } from "../../fleet/fixtures";
import { NO_STOP_REASON_COUNTS } from "../../history/useStopReasonCounts";
import { emptyRollTally, type RollTally } from "../../production/rollTally";
import { insightsViewModel, paretoRows } from "./insightsView";
import { NO_WINDOW_STOPS } from "./machineHealthRegion";
import { clock, healthInputs, HOUR, runner, type FloorMachine } from "./performanceFixtures";

const tally = (completed: number, incomplete: number): RollTally => ({
  ...emptyRollTally(),
  hasSamples: true,
  completed,
  incomplete,
});

function withRolls(floor: FloorMachine[], rolls: Record<string, RollTally>, over = {}) {
  const inputs = healthInputs(floor, over);
  return {
    ...inputs,
    shiftClocks: { ...inputs.shiftClocks, rollsByKey: new Map(Object.entries(rolls)) },
  };
}

describe("insightsViewModel", () => {
  it("multiplies availability 0.8, performance 0.9 and quality 0.95 into an OEE of 68%", () => {
    const vm = insightsViewModel(withRolls([runner("N1", 27, 30, 0.8)], { GW1_N1: tally(19, 1) }));
    expect(vm.oee).toBe("68%");
    expect(vm.oeeArcs.map((arc) => [arc.label, arc.value, arc.dash])).toEqual([
      ["AVAILABILITY", "80%", "170.9 213.6"],
      ["PERFORMANCE", "90%", "192.3 213.6"],
      ["QUALITY", "95%", "202.9 213.6"],
    ]);
  });

  it("gives twelve stops over six hours of run and one of repair a 30 minute MTBF and a 5 minute MTTR", () => {
    const machine = {
      ...runner("N1", 30, 30),
      clock: clock({
        runMs: 6 * HOUR,
        stopMs: 1.5 * HOUR,
        doffWaitMs: 0.5 * HOUR,
        peakRpmUsed: 30,
      }),
    };
    const stopCounts = {
      ...NO_STOP_REASON_COUNTS,
      counts: { break: 8, needle: 4, roll_complete: 5 },
      total: 17,
    };
    const vm = insightsViewModel(healthInputs([machine], { stopCounts }));
    expect(vm.cards.map((card) => [card.label, card.value])).toEqual([
      ["MTBF", "0h 30m"],
      ["MTTR", "0h 05m"],
      ["STOPS · THIS SHIFT", "12"],
      ["STOP TIME", "1h 30m"],
    ]);
  });

  it("watches machines 7.5% or more off their best speed, five at most, in floor order", () => {
    const floor = [
      runner("N1", 55.4, 60),
      runner("N2", 56, 60),
      runner("N3", 66, 60),
      ...["N4", "N5", "N6", "N7"].map((node) => runner(node, 40, 60)),
    ];
    const vm = insightsViewModel(healthInputs(floor));
    expect(
      vm.anomalies.map((row) => [row.name, row.rpm, row.expected, row.diff, row.icon]),
    ).toEqual([
      ["M-N1", "55.4", "60.0", "-7.7%", "trending_down"],
      ["M-N3", "66.0", "60.0", "+10.0%", "trending_up"],
      ["M-N4", "40.0", "60.0", "-33.3%", "trending_down"],
      ["M-N5", "40.0", "60.0", "-33.3%", "trending_down"],
      ["M-N6", "40.0", "60.0", "-33.3%", "trending_down"],
    ]);
    expect(insightsViewModel(healthInputs([runner("N2", 56, 60)])).anomaliesEmpty).toBe(
      "Every machine that is running is within 7.5% of its own best speed.",
    );
  });

  it("heads the Pareto with the window it counts", () => {
    expect(insightsViewModel(healthInputs([], { shiftRunning: true })).paretoTitle).toBe(
      "Stop-reason Pareto · this shift",
    );
    expect(insightsViewModel(healthInputs([], { shiftRunning: false })).paretoTitle).toBe(
      "Stop-reason Pareto · last 8 hours",
    );
  });

  it("compares the halls by speed-weighted run time, grading only what was measured enough", () => {
    const hallB = (nodeId: string) => ({
      machine: liveMachine({ nodeId, gatewayUid: "GW2", gatewayName: "" }),
      status: "stopped" as const,
      clock: clock({ runMs: HOUR, stopMs: 0, unknownMs: 0, offlineMs: 3 * HOUR }),
    });
    const off = { ...runner("N9", 30, 30), machine: liveMachine({ nodeId: "N9", disabled: true }) };
    const vm = insightsViewModel(healthInputs([runner("N1", 30, 30), hallB("N2"), off]));
    expect(
      vm.halls.map((hall) => [hall.name, hall.value, hall.width, hall.machines, hall.fill]),
    ).toEqual([
      ["Hall A", "90%", "90%", "1 machines", "linear-gradient(90deg,var(--run),var(--cy))"],
      ["GW2", "100%", "100%", "1 machines", "var(--ink3)"],
    ]);
  });

  it("says what is missing: pending, failed and unmeasured", () => {
    const waiting = healthInputs([{ ...runner("N1", 30, 30), clock: undefined }], {
      shiftClocks: { ...healthInputs([]).shiftClocks, loading: true },
      windowStops: NO_WINDOW_STOPS,
      stopCounts: { ...NO_STOP_REASON_COUNTS, loading: true },
    });
    expect(insightsViewModel(waiting)).toMatchObject({
      oeeLoading: true,
      paretoLoading: true,
      anomaliesLoading: true,
      empty: "",
    });
    const failed = insightsViewModel({
      ...waiting,
      shiftClocks: { ...waiting.shiftClocks, error: "denied" },
      stopCounts: { ...NO_STOP_REASON_COUNTS, error: "denied" },
    });
    expect(failed).toMatchObject({
      oee: "—",
      empty: "This shift's history is unavailable. Figures will return when the cloud can answer.",
      paretoEmpty: "Stop history is unavailable.",
      anomaliesEmpty: "Speed comparison is unavailable because shift history could not be read.",
    });
    expect(failed.cards[2].sub).toBe("stop history is unavailable");
    const quiet = insightsViewModel(healthInputs([]));
    expect(quiet.empty).toMatch(/^Nothing measured yet this shift/);
    expect(quiet.anomaliesEmpty).toBe(
      "No machine is running just now, so there is no speed to compare.",
    );
    expect(quiet.hallsEmpty).toBe("No gateway has reported a machine that is meant to run.");
  });
});

describe("paretoRows", () => {
  it("orders the reasons, scales them to the largest and sums their shares", () => {
    const rows = paretoRows({ break: 6, needle: 10, oil: 4, gate: 0, fuse: 2, lycra: 1 });
    expect(rows.map((row) => [row.label, row.count, row.width, row.cumulative])).toEqual([
      ["Needle Detector", 10, "100%", "43%"],
      ["Break", 6, "60%", "70%"],
      ["Oil Finish", 4, "40%", "87%"],
      ["Fuse Blown", 2, "20%", "96%"],
      ["Lycra", 1, "10%", "100%"],
    ]);
    expect(rows.map((row) => row.fill)).toEqual([
      "linear-gradient(90deg,var(--flt),var(--stop))",
      "linear-gradient(90deg,var(--flt),var(--stop))",
      "linear-gradient(90deg,var(--cy),var(--ind))",
      "linear-gradient(90deg,var(--cy),var(--ind))",
      "rgba(130,145,165,.38)",
    ]);
    expect(paretoRows({ a: 10, b: 6, c: 4 }).map((row) => row.cumulative)).toEqual([
      "50%",
      "80%",
      "100%",
    ]);
  });
});
