import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { liveMachine, NOW } from "../../fleet/fixtures";
import { EMPTY_FLEET_SHIFT_HISTORY } from "../../history/fleetShiftHistory";
import { emptyRunClock } from "../../production/runClock";
import { workspaceInputs } from "../../testing/workspaceInputs";
import { pageList } from "../../workspace/viewModel/pages";
import { shiftDigestPage } from "./shiftDigestRegion";
import type { WorkspaceInputs } from "../../workspace/viewModel/types";
import { useWorkspaceViewModel } from "../../workspace/viewModel/useWorkspaceViewModel";

afterEach(() => localStorage.clear());

const pages = pageList(shiftDigestPage);
const machines = [liveMachine({ nodeId: "N1", machineName: "Alpha", rpm: 20, state: 1 })];

function digestRegion(over: Partial<WorkspaceInputs>) {
  let input = workspaceInputs({ machines, ...over });
  const hook = renderHook(() => useWorkspaceViewModel(input, pages));
  return {
    region: () => hook.result.current.shiftDigest,
    next: (change: Partial<WorkspaceInputs>) => {
      input = { ...input, ...change };
      hook.rerender();
    },
  };
}

describe("the Live screen's shift digest region", () => {
  it("keeps its object while its inputs stay the same and rebuilds when the clocks change", () => {
    const view = digestRegion({ shiftClocks: { ...EMPTY_FLEET_SHIFT_HISTORY, loading: true } });
    const first = view.region();
    expect(first?.digest.empty).toBe(
      "Reading the shift so far — this fills in as each machine answers.",
    );
    view.next({ prefs: { ...workspaceInputs().prefs } });
    expect(view.region()).toBe(first);
    view.next({ shiftClocks: { ...EMPTY_FLEET_SHIFT_HISTORY, error: "Denied." } });
    expect(view.region()).not.toBe(first);
    expect(view.region()?.trust.sub).toBe("the cloud did not answer");
  });

  // NOW is 14:30 in Kolkata: shift B began at 08:30 UTC.
  const B_START = NOW - 30 * 60_000;
  const clocksFor = (windowStartMs: number) => ({
    ...EMPTY_FLEET_SHIFT_HISTORY,
    byKey: new Map([
      [
        "GW1_N1",
        { ...emptyRunClock(), hasSamples: true, anchorMs: NOW, runMs: 600_000, stopMs: 1_200_000 },
      ],
    ]),
    shiftRowsWindowStartMs: windowStartMs,
  });
  it.each([
    ["clocks read for the running shift count", clocksFor(B_START), 1],
    ["the last shift's clocks wait for this one's", clocksFor(B_START - 8 * 3_600_000), 0],
  ])("%s", (_name, shiftClocks, rows) => {
    expect(digestRegion({ shiftClocks }).region()?.loss.rows).toHaveLength(rows);
  });

  it("is idle off the Live screen", () => {
    const input = workspaceInputs({ machines });
    const { result } = renderHook(() => useWorkspaceViewModel(input, pages));
    expect(result.current.shiftDigest).not.toBeNull();
    act(() => result.current.openScreen("orders"));
    expect(result.current.shiftDigest).toBeNull();
  });
});
