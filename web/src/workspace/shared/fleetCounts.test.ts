// @vitest-environment node
import { describe, expect, it } from "vitest";
import { liveMachine, NOW } from "../../fleet/fixtures";
import type { LiveMachine } from "../../fleet/liveMachine";
import { countFleetStates, fleetSummaryText } from "./fleetCounts";

const running = (o: Partial<LiveMachine> = {}) => liveMachine({ rpm: 120, state: 1, ...o });
const stopped = (o: Partial<LiveMachine> = {}) => liveMachine(o);
const offline = (o: Partial<LiveMachine> = {}) => liveMachine({ lastUpdate: NOW - 200_000, ...o });
const unknown = (o: Partial<LiveMachine> = {}) =>
  liveMachine({ speedMeasurementFenced: true, ...o });
const TOP_IRO = 1;

// The fixtures share one live key, so no fleet judgement is handed in: each machine is judged itself.
const countAtNow = (machines: LiveMachine[]) => countFleetStates(machines, new Map(), NOW);

describe("countFleetStates", () => {
  it("counts a faulted machine as faulted and stopped, an offline faulted one only as offline", () => {
    const counts = countAtNow([
      running(),
      stopped({ faults: TOP_IRO }),
      offline({ faults: TOP_IRO, updateRole: "target" }),
      stopped({ disabled: true }),
    ]);
    expect(counts).toEqual({
      total: 3,
      running: 1,
      stopped: 1,
      stoppedClear: 0,
      unknown: 0,
      offline: 1,
      faulted: 1,
      pausedForUpdate: 1,
    });
  });

  it("leaves pausedForUpdate out when no machine pauses", () => {
    expect(countAtNow([offline()])).not.toHaveProperty("pausedForUpdate");
  });

  it("never counts a running machine with a fault as running", () => {
    const counts = countAtNow([running({ faults: TOP_IRO })]);
    expect(counts).toMatchObject({ running: 0, stopped: 1, faulted: 1 });
  });
});

describe("fleetSummaryText", () => {
  it.each<[string, LiveMachine[], string]>([
    ["no machine", [], "No machines yet"],
    ["only disabled machines", [stopped({ disabled: true })], "No machines yet"],
    ["one running", [running()], "All 1 machines running"],
    ["four running", [running(), running(), running(), running()], "All 4 machines running"],
    [
      "one faulted and stopped among four",
      [running(), running(), running(), stopped({ faults: TOP_IRO })],
      "1 fault · 3 running",
    ],
    ["two faults", [stopped({ faults: TOP_IRO }), stopped({ faults: 2 })], "2 faults · 0 running"],
    [
      "every kind, in the fixed order",
      [offline(), unknown(), stopped(), stopped({ faults: TOP_IRO }), running()],
      "1 fault · 1 offline · 1 status unavailable · 1 stopped · 1 running",
    ],
    // A faulted machine whose status is unavailable must not hide a plainly stopped one.
    [
      "a faulted unknown beside a plain stop",
      [unknown({ faults: TOP_IRO }), stopped()],
      "1 fault · 1 status unavailable · 1 stopped · 0 running",
    ],
    ["all offline", [offline(), offline()], "2 offline · 0 running"],
  ])("%s", (_, machines, text) => {
    expect(fleetSummaryText(countAtNow(machines))).toBe(text);
  });
});
