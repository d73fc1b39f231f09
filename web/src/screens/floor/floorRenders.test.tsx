import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { LiveMachine } from "../../fleet/liveMachine";
import type { WorkspaceViewModel } from "../../workspace/viewModel/types";
import { floorInput, linksAt, machineNo, NOW, stoppedNo } from "./floorFixtures";
import {
  createLiveAndMachinesRegionBuilder,
  type LiveAndMachinesInput,
  type LiveAndMachinesRegion,
} from "./liveAndMachinesRegion";
import { LiveAndMachinesPage } from "./LiveAndMachinesPage";

afterEach(cleanup);

/**
 * Counts the renders of each card and tile by the one field its component reads once per
 * render; a model object keeps its stand-in, so the page's memo sees what it would see.
 */
function renderCounter(field: string) {
  const counts = new Map<string, number>();
  const standIns = new WeakMap<object, object>();
  const counted = <T extends { key: string }>(model: T): T => {
    let standIn = standIns.get(model);
    if (!standIn) {
      standIn = new Proxy(model, {
        get(target, prop, receiver) {
          if (prop === field) counts.set(target.key, (counts.get(target.key) ?? 0) + 1);
          return Reflect.get(target, prop, receiver) as unknown;
        },
      });
      standIns.set(model, standIn);
    }
    return standIn as T;
  };
  return { counts, counted };
}

function floorPage(screenId: "live" | "fleet") {
  const build = createLiveAndMachinesRegionBuilder();
  const cards = renderCounter("cardTitle");
  const tiles = renderCounter("word");
  const vmOf = (input: LiveAndMachinesInput) => {
    const region: LiveAndMachinesRegion = build(input);
    const floor = {
      ...region,
      cards: region.cards.map(cards.counted),
      floorMap: region.floorMap.map(tiles.counted),
    };
    return { floor } as unknown as WorkspaceViewModel;
  };
  let input = floorInput([machineNo(1), machineNo(2), stoppedNo(3), machineNo(4), machineNo(5)], {
    screen: screenId,
  });
  const view = render(<LiveAndMachinesPage vm={vmOf(input)} />);
  return {
    cards: cards.counts,
    tiles: tiles.counts,
    update(change: (machines: readonly LiveMachine[]) => LiveMachine[], nowMs = input.nowMs) {
      const machines = change(input.machines);
      input = { ...input, machines, ordered: machines, nowMs, links: linksAt(machines, nowMs) };
      view.rerender(<LiveAndMachinesPage vm={vmOf(input)} />);
    },
  };
}

const same = (machines: readonly LiveMachine[]) => [...machines];
const withReading =
  (nodeId: string, o: Partial<LiveMachine>) => (machines: readonly LiveMachine[]) =>
    machines.map((m) => (m.nodeId === nodeId ? { ...m, ...o } : m));
const each = (counts: ReadonlyMap<string, number>) => Object.fromEntries([...counts].sort());

describe("redraws of the floor", () => {
  it("redraws only the card of the machine that changed, and ticks every last-seen age in place", () => {
    const page = floorPage("fleet");
    expect(screen.getAllByText("0s")).toHaveLength(5);
    page.update(withReading("N2", { count1: 99 }), NOW + 1000);
    expect(each(page.cards)).toEqual({ GW1_N1: 1, GW1_N2: 2, GW1_N3: 1, GW1_N4: 1, GW1_N5: 1 });
    expect(screen.getAllByText("1s")).toHaveLength(5);
    expect(screen.getByText("99")).toBeTruthy();
    page.update(same, NOW + 2000);
    expect(each(page.cards)).toEqual({ GW1_N1: 1, GW1_N2: 2, GW1_N3: 1, GW1_N4: 1, GW1_N5: 1 });
    expect(screen.getAllByText("2s")).toHaveLength(5);
  });

  it("redraws only the tile whose words changed on the Live floor map", () => {
    const page = floorPage("live");
    page.update(withReading("N4", { faults: 1 }), NOW + 1000);
    page.update(withReading("N1", { count1: 42 }), NOW + 2000);
    expect(each(page.tiles)).toEqual({ GW1_N1: 1, GW1_N2: 1, GW1_N3: 1, GW1_N4: 2, GW1_N5: 1 });
    expect(screen.getByRole("button", { name: "Knit 4 · Fault · Top IRO" })).toBeTruthy();
  });
});
