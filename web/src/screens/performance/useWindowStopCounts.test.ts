import { renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { liveMachine } from "../../fleet/fixtures";
import type { FaultEdge } from "../../fleet/faultEdgeOrder";
import type { MachineFaultEdges } from "../../history/floorStopCounts";
import { useWindowStopCounts, windowStopCount } from "./useWindowStopCounts";
import { NOW } from "./performanceFixtures";

const MIN = 60_000;
const at = (minutesAgo: number, onset: boolean): FaultEdge => ({
  timestamp: NOW - minutesAgo * MIN,
  onset,
});

describe("windowStopCount", () => {
  it.each([
    [
      "a roll wait resolved after 6 minutes is no stop",
      { roll_complete: [at(60, true), at(54, false)] },
      [],
      0,
    ],
    ["one resolved after 11 minutes is", { roll_complete: [at(60, true), at(49, false)] }, [], 1],
    [
      "a roll wait still latched counts to now",
      { roll_complete: [at(12, true)] },
      ["roll_complete"],
      1,
    ],
    [
      "a latched roll wait of 5 minutes is no stop",
      { roll_complete: [at(5, true)] },
      ["roll_complete"],
      0,
    ],
    [
      "every cleaned onset of another key counts, the unconfirmed trailing one does not",
      { break: [at(60, true), at(59, false), at(30, true), at(29, false), at(10, true)] },
      [],
      2,
    ],
    [
      "keys add up",
      { break: [at(60, true), at(59, false)], roll_complete: [at(40, true), at(20, false)] },
      [],
      2,
    ],
  ])("%s", (_name, edges, latched, expected) => {
    expect(windowStopCount(edges, new Set(latched), NOW)).toBe(expected);
  });
});

describe("useWindowStopCounts", () => {
  const machines = [liveMachine({ nodeId: "N1" }), liveMachine({ nodeId: "N2" })];
  const byMachine = { GW1_N1: { break: [at(60, true), at(59, false)] } };
  const latched = {};

  it("counts the machines the floor read holds, and is empty and loading without counts or while disabled", () => {
    const { result, rerender } = renderHook(
      ({ enabled, counts }) => useWindowStopCounts(machines, NOW, enabled, counts, {}, 240 * MIN),
      { initialProps: { enabled: true, counts: byMachine as Record<string, MachineFaultEdges> } },
    );
    expect([...result.current.byKey]).toEqual([["GW1_N1", 1]]);
    expect(result.current).toMatchObject({ loading: false, windowMs: 240 * MIN });
    rerender({ enabled: false, counts: byMachine });
    expect(result.current).toMatchObject({ loading: true });
    expect(result.current.byKey.size).toBe(0);
    rerender({ enabled: true, counts: {} });
    expect(result.current.loading).toBe(true);
  });

  it("keeps its answer through the minute while the live machines change", () => {
    const { result, rerender } = renderHook(
      ({ now, floor }) => useWindowStopCounts(floor, now, true, byMachine, latched, 240 * MIN),
      { initialProps: { now: NOW, floor: machines } },
    );
    const first = result.current;
    rerender({ now: NOW + 30_000, floor: machines.map((machine) => ({ ...machine, rpm: 20 })) });
    expect(result.current).toBe(first);
  });
});
