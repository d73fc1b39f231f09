import { describe, expect, it } from "vitest";
import type { LiveMachine } from "../../fleet/liveMachine";
import { floorGlance } from "./floorGlance";
import { machineNo, NOW, offlineNo, stoppedNo } from "./floorFixtures";

const unknownNo = (n: number) => machineNo(n, { speedMeasurementFenced: true });

describe("floorGlance", () => {
  it.each<[string, LiveMachine[], string, string]>([
    ["no machines", [], "No machines yet", "var(--ink3)"],
    ["none enabled", [machineNo(1, { disabled: true })], "No enabled machines", "var(--ink3)"],
    [
      "one fault, one offline",
      [machineNo(1, { faults: 1 }), offlineNo(2)],
      "1 machine needs someone",
      "var(--off)",
    ],
    [
      "two faults",
      [stoppedNo(1, { faults: 1 }), machineNo(2, { faults: 1 })],
      "2 machines need someone",
      "var(--off)",
    ],
    ["all offline", [offlineNo(1), offlineNo(2)], "The floor is not reachable", "var(--off)"],
    [
      "unknown before offline",
      [unknownNo(1), offlineNo(2), machineNo(3)],
      "1 machine with status unavailable",
      "var(--dis)",
    ],
    [
      "some offline",
      [offlineNo(1), machineNo(2), stoppedNo(3)],
      "1 offline, 1 running",
      "var(--flt)",
    ],
    [
      "all running, a disabled one aside",
      [machineNo(1), machineNo(2), stoppedNo(3, { disabled: true })],
      "Everything is running",
      "var(--run)",
    ],
    [
      "some stopped",
      [stoppedNo(1), stoppedNo(2), machineNo(3)],
      "2 stopped, 1 running",
      "var(--stop)",
    ],
  ])("%s", (_, machines, headline, ink) => {
    const glance = floorGlance(machines, NOW);
    expect([glance.headline, glance.ink]).toEqual([headline, ink]);
    expect(glance.calm).toBe(headline === "Everything is running");
  });

  it("counts each machine once, offline before faulted", () => {
    const glance = floorGlance(
      [offlineNo(1, { faults: 1 }), machineNo(2, { faults: 1 }), machineNo(3), stoppedNo(4)],
      NOW,
    );
    expect(glance).toMatchObject({
      offline: 1,
      faulted: 1,
      running: 1,
      stopped: 1,
      unknown: 0,
      total: 4,
    });
  });
});
