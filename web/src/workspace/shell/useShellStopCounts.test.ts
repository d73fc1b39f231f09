import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { liveMachine, NOW } from "../../fleet/fixtures";
import type { RangeQuery } from "../../runtime/documents";
import type { StopReasonCountsDeps } from "../../history/useStopReasonCounts";
import { useShellStopCounts } from "./useShellStopCounts";

const START = NOW - 2 * 3_600_000;

function recordingDeps(seen: RangeQuery[]): StopReasonCountsDeps {
  return {
    readers: {
      readRange: async (query) => {
        seen.push(query);
        return [
          { id: "b", fault: "break", ts: START + 120_000, onset: false },
          { id: "a", fault: "break", ts: START + 60_000, onset: true },
        ];
      },
      readKept: async () => [],
    },
    random: () => 0.5,
    now: () => NOW,
  };
}

describe("useShellStopCounts", () => {
  const floor = [
    liveMachine({ gatewayUid: "GW1", nodeId: "N1", recorder: true }),
    liveMachine({ gatewayUid: "GW1", nodeId: "N2", recorder: true, heldCard: true }),
  ];

  it("reads the machines without held cards from the window's start, and only while visible", async () => {
    const seen: RangeQuery[] = [];
    const deps = recordingDeps(seen);
    const { result, rerender } = renderHook(
      ({ visible }) => useShellStopCounts(floor, START, visible, undefined, deps),
      { initialProps: { visible: false } },
    );
    await act(async () => {});
    expect(seen).toEqual([]);
    rerender({ visible: true });
    await act(async () => {});
    expect(seen.map((query) => [query.path[3], query.atLeast])).toEqual([["N1", START]]);
    expect(result.current).toMatchObject({ total: 1, counts: { break: 1 }, loading: false });
    expect(Object.keys(result.current.byMachine)).toEqual(["GW1_N1"]);
    const before = result.current;
    rerender({ visible: true });
    expect(result.current).toBe(before);
  });
});
