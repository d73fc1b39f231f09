import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { liveMachine, NOW } from "../../fleet/fixtures";
import type { LiveMachine } from "../../fleet/liveMachine";
import { machineKey } from "../../fleet/machineIdentity";
import { workspaceInputs } from "../../testing/workspaceInputs";
import { NO_PAGE_STATE, pageList, type AnyWorkspacePage } from "./pages";
import type { RegionContext, WorkspaceInputs, WorkspaceViewModel } from "./types";
import { useWorkspaceViewModel } from "./useWorkspaceViewModel";

interface TestRegions {
  names: { list: string[] };
  clock: { at: number };
}

function testPages() {
  const seen: { actions?: RegionContext["actions"] } = {};
  const buildNames = vi.fn(({ ordered }: { ordered: readonly LiveMachine[] }) => ({
    list: ordered.map(machineKey),
  }));
  const pages = pageList(
    {
      key: "names",
      useState: NO_PAGE_STATE,
      inputs: (ctx: RegionContext) => {
        seen.actions = ctx.actions;
        return { ordered: ctx.ordered };
      },
      build: buildNames,
      screens: [],
      View: null,
    } as AnyWorkspacePage,
    {
      key: "clock",
      useState: NO_PAGE_STATE,
      inputs: (ctx: RegionContext) => ({ at: ctx.nowMs }),
      build: ({ at }: { at: number }) => ({ at }),
      screens: [],
      View: null,
    } as AnyWorkspacePage,
  );
  return { pages, buildNames, seen };
}

type TestVm = WorkspaceViewModel & Partial<TestRegions>;

function renderBuilder(first: Partial<WorkspaceInputs>) {
  const { pages, buildNames, seen } = testPages();
  const hook = renderHook(({ input }) => useWorkspaceViewModel(input, pages) as TestVm, {
    initialProps: { input: workspaceInputs(first) },
  });
  return {
    ...hook,
    buildNames,
    seen,
    rerenderWith: (next: Partial<WorkspaceInputs>) =>
      hook.rerender({ input: workspaceInputs(next) }),
  };
}

const fleet = [
  liveMachine({ nodeId: "N1" }),
  liveMachine({ nodeId: "N2" }),
  liveMachine({ gatewayUid: "GW2", nodeId: "N1" }),
];

afterEach(() => {
  window.history.replaceState(null, "", "/");
  localStorage.clear();
});

describe("buildWorkspaceViewModel", () => {
  it("a one-second tick rebuilds only what reads the time", () => {
    const { result, rerenderWith, buildNames } = renderBuilder({ machines: fleet });
    const before = result.current;
    rerenderWith({ machines: fleet, nowMs: NOW + 1000, floorNowMs: NOW });
    const after = result.current;
    expect(after.clock).toEqual({ at: NOW + 1000 });
    expect(after.clock).not.toBe(before.clock);
    for (const key of [
      "names",
      "toasts",
      "modal",
      "themeVars",
      "alerts",
      "historyPopup",
      "openMachine",
      "openScreen",
      "rootRef",
      "pushToast",
    ] as const) {
      expect(after[key], key).toBe(before[key]);
    }
    expect(buildNames).toHaveBeenCalledTimes(1);

    // A data change rebuilds the region that reads it.
    rerenderWith({ machines: fleet.slice(0, 2), nowMs: NOW + 1000 });
    expect(result.current.names).toEqual({ list: ["GW1_N1", "GW1_N2"] });
  });

  it("opens a machine, sets the page flags and closes a pop-up when the shown machine goes away", () => {
    const { result, rerenderWith, seen } = renderBuilder({ machines: fleet });
    expect(result.current.isLive).toBe(true);
    act(() => result.current.openMachine("GW2_N1"));
    expect(result.current).toMatchObject({
      view: "machine",
      isMachine: true,
      isLiveOrFleet: false,
      selectedKey: "GW2_N1",
    });

    act(() => seen.actions?.setModal({ kind: "rolls" }));
    expect(result.current).toMatchObject({ isHistoryPopup: true, isMachineDetailPopupOpen: true });

    // The machine left the fleet: the first machine is shown and the pop-up about the old one closes.
    rerenderWith({ machines: fleet.slice(0, 2) });
    expect(result.current.selectedKey).toBe("GW1_N1");
    expect(result.current.isHistoryPopup).toBe(false);

    act(() => result.current.openFleet("faulted"));
    expect(result.current).toMatchObject({ view: "fleet", isFleet: true, isLiveOrFleet: true });
  });

  it("draws an opened form for the machine in maintenance focus, and a tick leaves it as it is", () => {
    const { result, rerenderWith, seen } = renderBuilder({ machines: fleet });
    act(() => seen.actions?.setModal({ kind: "bulkAlerts" }));
    expect(result.current.modal).toMatchObject({
      display: "flex",
      isForm: true,
      title: "Bulk add alerts",
    });
    expect(result.current.modal.form?.counterTile?.label).toBe("LIVE TOTAL COUNTER · N1");
    const cell = result.current.modal.form!.rows[0].cells[0].control;
    act(() => {
      if (cell.type === "text") cell.onChange("Oil");
    });
    expect(result.current.modal.form!.rows[0].cells[0].control).toMatchObject({ value: "Oil" });
    const before = result.current.modal;
    rerenderWith({ machines: fleet, nowMs: NOW + 1000 });
    expect(result.current.modal).toBe(before);
  });

  it("a deep link to a node on two gateways says so and selects the first machine", () => {
    window.history.replaceState(null, "", "/?node=N1#machine");
    const { result, rerenderWith } = renderBuilder({ machines: fleet, fleetSelectionReady: false });
    expect(result.current.view).toBe("machine");
    expect(result.current.selectedKey).toBeNull();
    rerenderWith({ machines: fleet, fleetSelectionReady: true });
    expect(result.current.selectedKey).toBe("GW1_N1");
    expect(result.current.toasts.map((t) => t.title)).toEqual(["Machine link unavailable"]);
  });

  it("a deep link to one machine selects it once the fleet is ready", () => {
    window.history.replaceState(null, "", "/?node=N2");
    const { result } = renderBuilder({ machines: fleet });
    expect(result.current.view).toBe("machine");
    expect(result.current.selectedKey).toBe("GW1_N2");
    expect(result.current.toasts).toEqual([]);
  });
});
