// @vitest-environment node
import { describe, expect, it } from "vitest";
import { liveMachine, NOW } from "../fleet/fixtures";
import { PLAIN_PAGE_STATES, plainWorkspaceState } from "../testing/workspaceState";
import { workspaceInputs } from "../testing/workspaceInputs";
import type { UiFields } from "../workspace/useWorkspaceUiState";
import { buildWorkspaceViewModel } from "../workspace/viewModel/buildWorkspaceViewModel";
import type { WorkspaceInputs } from "../workspace/viewModel/types";
import { PAGES } from "./pages";

const fleet = [
  liveMachine({ nodeId: "N1", machineName: "Alpha", rpm: 24, state: 1 }),
  liveMachine({ nodeId: "N2", machineName: "Beta" }),
  // Silent for 200 s: past the offline limit, short of disconnected.
  liveMachine({ nodeId: "N3", machineName: "Gamma", rpm: 24, state: 1, lastUpdate: NOW - 200_000 }),
];

/** Builds for one UI state as the shell does render after render: with one memory. */
function builder(view: Partial<UiFields>) {
  const fields: Partial<UiFields> = { toasts: [], order: [], pinned: [], ...view };
  const { memo } = plainWorkspaceState(workspaceInputs(), [], fields);
  return (next: Partial<WorkspaceInputs>) => {
    const input = workspaceInputs(next);
    const state = plainWorkspaceState(input, PLAIN_PAGE_STATES, fields);
    return buildWorkspaceViewModel({ ...state, memo }, input, PAGES);
  };
}

describe("the workspace view model, built without React", () => {
  it("draws the Machines screen from one judgement of each machine", () => {
    const build = builder({ view: "fleet" });
    const vm = build({ machines: fleet });
    expect(vm.isFleet).toBe(true);
    const floor = vm.floor!;
    expect(floor.cards.map((card) => card.name)).toEqual(["Alpha", "Beta", "Gamma"]);
    expect(floor.floorMap.map((tile) => tile.word)).toEqual([
      "Running",
      "Stopped",
      "Machine offline",
    ]);
    const kpi = Object.fromEntries(floor.pageKpis.map((tile) => [tile.key, tile.value]));
    expect(kpi).toMatchObject({ total: 3, running: 1, stopped: 1, offline: 1 });
    // Live's own region stays idle on the Machines screen.
    expect(vm.shift).toBeNull();
  });

  it("a tick rebuilds what reads the clock and hands back the rest", () => {
    const build = builder({ view: "fleet" });
    const before = build({ machines: fleet });
    const after = build({ machines: fleet, nowMs: NOW + 1000 });
    expect(after.floor).not.toBe(before.floor);
    for (const key of ["themeVars", "toasts", "modal", "shift"] as const)
      expect(after[key], key).toBe(before[key]);
    // The same inputs again: the very same region.
    expect(build({ machines: fleet, nowMs: NOW + 1000 }).floor).toBe(after.floor);
  });

  it("shows the shift region on Live and leaves the floor's cards to the map past three machines", () => {
    const build = builder({ view: "live" });
    const vm = build({ machines: fleet });
    expect(vm.isLive).toBe(true);
    expect(vm.shift).not.toBeNull();
    expect(vm.floor?.showCards).toBe(true);
    const more = [...fleet, liveMachine({ nodeId: "N4" })];
    const crowded = build({ machines: more });
    expect(crowded.floor?.liveFloor).toBe(true);
    expect(crowded.liveCardsMoved).toBe(true);
  });

  it("the tray counts at floor now while the drawn screen waits on a hidden window's screen now", () => {
    const build = builder({ view: "fleet" });
    const pair = [fleet[0], fleet[1]];
    expect(build({ machines: pair }).trayText).toBe("1 stopped · 1 running");
    // Hidden: screen now stays at NOW while floor now moves on past the offline limit.
    const hidden = build({ machines: pair, floorNowMs: NOW + 200_000 });
    expect(hidden.trayText).toBe("2 offline · 0 running");
    expect(hidden.floor?.floorMap.map((tile) => tile.word)).toEqual(["Running", "Stopped"]);
  });
});
