import { renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { liveMachine, NOW } from "../../../fleet/fixtures";
import { EMPTY_FLEET_SHIFT_HISTORY } from "../../../history/fleetShiftHistory";
import { buildRollTally } from "../../../production/rollTally";
import { workspaceInputs } from "../../../testing/workspaceInputs";
import { MINUTE_MS } from "../../../runtime/time";
import { liveShiftPage } from "./liveShiftRegion";
import { pageList } from "../../../workspace/viewModel/pages";
import type { WorkspaceInputs } from "../../../workspace/viewModel/types";
import { useWorkspaceViewModel } from "../../../workspace/viewModel/useWorkspaceViewModel";

afterEach(() => localStorage.clear());

// NOW is 14:30 in Kolkata: shift B began at 08:30 UTC.
const B_START = NOW - 30 * 60_000;
const machines = [liveMachine({ nodeId: "N1", rpm: 20, state: 1, count1: 40, target1: 1000 })];
// One roll of 980 of 1,000 came off at 08:50 UTC.
const tally = buildRollTally([
  { ts: B_START, counter: 600, set: 1000 },
  { ts: B_START + 20 * MINUTE_MS, counter: 980, set: 1000 },
  { ts: B_START + 21 * MINUTE_MS, counter: 2, set: 1000 },
]);
const readFor = (windowStartMs: number) => ({
  ...EMPTY_FLEET_SHIFT_HISTORY,
  rollsByKey: new Map([["GW1_N1", tally]]),
  rollsWindowStartMs: windowStartMs,
  shiftRowsWindowStartMs: windowStartMs,
});

function shiftRegion(shiftClocks: WorkspaceInputs["shiftClocks"]) {
  const pages = pageList(liveShiftPage);
  const { result } = renderHook(() =>
    useWorkspaceViewModel(workspaceInputs({ machines, shiftClocks }), pages),
  );
  return result.current.shift;
}

describe("the Live screen's shift region", () => {
  it.each([
    ["tallies read for the running shift count", readFor(B_START), "1"],
    ["tallies of another window wait", readFor(B_START - 8 * 60 * MINUTE_MS), "—"],
    ["no answer yet waits", EMPTY_FLEET_SHIFT_HISTORY, "—"],
  ])("%s", (_name, shiftClocks, rolls) => {
    expect(shiftRegion(shiftClocks)?.shift.rolls).toBe(rolls);
  });
});
