import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { liveMachine } from "../../fleet/fixtures";
import { EMPTY_FLEET_SHIFT_HISTORY } from "../../history/fleetShiftHistory";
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

  it("is idle off the Live screen", () => {
    const input = workspaceInputs({ machines });
    const { result } = renderHook(() => useWorkspaceViewModel(input, pages));
    expect(result.current.shiftDigest).not.toBeNull();
    act(() => result.current.openScreen("orders"));
    expect(result.current.shiftDigest).toBeNull();
  });
});
