import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { buildLiveShiftView, type LiveShiftView } from "./liveShift/liveShiftView";
import type { WorkspaceViewModel } from "../../workspace/viewModel/types";
import { floorInput, machineNo, MIN, NOW, stoppedNo } from "./floorFixtures";
import {
  createLiveAndMachinesRegionBuilder,
  type LiveAndMachinesInput,
} from "./liveAndMachinesRegion";
import { LiveAndMachinesPage } from "./LiveAndMachinesPage";
import type { LiveMachine } from "../../fleet/liveMachine";

afterEach(cleanup);

function renderPage(
  machines: LiveMachine[],
  o: Parameters<typeof floorInput>[1] = {},
  shift?: LiveShiftView,
) {
  const input: LiveAndMachinesInput = floorInput(machines, o);
  const floor = createLiveAndMachinesRegionBuilder()(input);
  // The page reads only its regions; the rest of the view model is not drawn here.
  render(<LiveAndMachinesPage vm={{ floor, shift } as unknown as WorkspaceViewModel} />);
  return input;
}

describe("LiveAndMachinesPage on Live", () => {
  it("lists the machines that need attention in rank order and links the rest", () => {
    const machines = [
      machineNo(1, { faults: 1 }),
      ...Array.from({ length: 6 }, (_, i) => stoppedNo(i + 2, { faults: 1 })),
    ];
    const input = renderPage(machines);
    const panel = screen.getByRole("region", { name: "NEEDS YOU NOW" });
    const rows = within(panel).getAllByRole("listitem");
    expect(rows.map((row) => within(row).getAllByText(/^Knit/)[0].textContent)).toEqual([
      "Knit 2",
      "Knit 3",
      "Knit 4",
      "Knit 5",
      "Knit 6",
    ]);
    fireEvent.click(within(panel).getByRole("button", { name: "2 more on the Machines tab" }));
    expect(input.openMachines).toHaveBeenCalledWith("total");
    fireEvent.click(within(rows[0]).getByRole("button"));
    expect(input.openMachine).toHaveBeenCalledWith("GW1_N2");
  });

  it("draws the floor map and opens a machine from its tile", () => {
    const input = renderPage(Array.from({ length: 5 }, (_, i) => machineNo(i + 1)));
    const floor = screen.getByRole("region", { name: "THE FLOOR" });
    expect(within(floor).getByText("5 machines")).toBeTruthy();
    fireEvent.click(within(floor).getByRole("button", { name: "Knit 3 · Running" }));
    expect(input.openMachine).toHaveBeenCalledWith("GW1_N3");
    expect(screen.getByText(/Nothing needs you right now/)).toBeTruthy();
    expect(document.getElementById("zuvo-story-slot")).not.toBeNull();
  });

  it("draws the shift hero with the rolls finishing next", () => {
    const shift = {
      index: 0,
      name: "A",
      label: "Shift A",
      start: "06:00",
      end: "14:00",
      color: "",
      startMs: NOW - 120 * MIN,
      endMs: NOW + 360 * MIN,
      window: "6:00 AM – 2:00 PM",
      wrapsMidnight: false,
    };
    const machines = [
      machineNo(1, { count1: 700, target1: 1000 }),
      machineNo(2, { count1: 100, target1: 1000 }),
    ];
    const openMachine = vi.fn();
    renderPage(
      machines,
      {},
      buildLiveShiftView({
        machines,
        statusByKey: new Map(),
        shift,
        talliesByKey: new Map(),
        talliesWindowStartMs: null,
        clocksByKey: new Map(),
        historyLoading: false,
        shifts: [],
        openMachine,
        nowMs: NOW,
      }),
    );
    const hero = screen.getByRole("region", { name: "Active shift" });
    expect(within(hero).getByText("Shift A")).toBeTruthy();
    expect(within(hero).getByText("25%")).toBeTruthy();
    const queue = within(hero).getByRole("region", { name: "FINISHING NEXT" });
    const rows = within(queue).getAllByRole("button");
    expect(rows.map((row) => row.querySelector(".zuvo-queue-name")?.textContent)).toEqual([
      "Knit 1",
    ]);
    fireEvent.click(rows[0]);
    expect(openMachine).toHaveBeenCalledWith("GW1_N1");
  });

  it("opens the Machines screen filtered from a KPI tile", () => {
    const input = renderPage(Array.from({ length: 5 }, (_, i) => machineNo(i + 1)));
    const tile = screen.getByRole("button", { name: /^RUNNING/ });
    expect(tile.getAttribute("aria-pressed")).toBeNull();
    fireEvent.click(tile);
    expect(input.openMachines).toHaveBeenCalledWith("running");
  });
});

describe("LiveAndMachinesPage on Machines", () => {
  const fleet = [machineNo(1), stoppedNo(2), stoppedNo(3)];

  it("uses the KPI tiles as a filter with a pressed state", () => {
    const input = renderPage(fleet, { screen: "fleet", filter: "stopped" });
    const stopped = screen.getByRole("button", { name: /^STOPPED/ });
    expect(stopped.getAttribute("aria-pressed")).toBe("true");
    expect(within(stopped).getByText("Selected")).toBeTruthy();
    fireEvent.click(stopped);
    fireEvent.click(screen.getByRole("button", { name: /^RUNNING/ }));
    expect(vitestCalls(input.setFilter)).toEqual([["total"], ["running"]]);
    expect(screen.getAllByRole("article").map((card) => card.getAttribute("aria-label"))).toEqual([
      "Knit 2, Stopped",
      "Knit 3, Stopped",
    ]);
  });

  it("pins a card without opening it and marks the pinned group", () => {
    const input = renderPage(fleet, { screen: "fleet", pinned: ["N3"] });
    const cards = screen.getAllByRole("article");
    expect(
      cards.map((card) => [
        card.getAttribute("data-drag-key"),
        card.getAttribute("data-drag-group"),
      ]),
    ).toEqual([
      ["GW1_N3", "pinned"],
      ["GW1_N1", "floor"],
      ["GW1_N2", "floor"],
    ]);
    fireEvent.click(
      within(cards[1]).getByRole("button", { name: "Pin Knit 1 to the top of the grid" }),
    );
    expect(input.togglePin).toHaveBeenCalledWith("N1");
    expect(input.openMachine).not.toHaveBeenCalled();
    fireEvent.click(cards[1]);
    expect(input.openMachine).toHaveBeenCalledWith("GW1_N1");
  });

  it("ends a running drag when the cards go away", () => {
    const input = renderPage(fleet, { screen: "fleet", dragKey: "GW1_N1" });
    expect(screen.getAllByRole("article")[0].getAttribute("data-dragging")).toBe("true");
    expect(document.querySelector(".zuvo-machine-grid")?.getAttribute("data-arranging")).toBe(
      "true",
    );
    cleanup();
    expect(input.endDrag).toHaveBeenCalledTimes(1);
  });

  it("searches, clears and says when nothing matches", () => {
    const input = renderPage(fleet, { screen: "fleet", fleetQuery: "loom" });
    expect(screen.getByText(/^No machine matches “loom”/)).toBeTruthy();
    expect(screen.getByText("nothing matches")).toBeTruthy();
    fireEvent.change(screen.getByRole("searchbox", { name: "Search machines" }), {
      target: { value: "knit" },
    });
    expect(input.setFleetQuery).toHaveBeenCalledWith("knit");
    fireEvent.click(screen.getByRole("button", { name: "Clear the search" }));
    expect(input.setFleetQuery).toHaveBeenLastCalledWith("");
    fireEvent.click(screen.getByRole("button", { name: /Desired RPM/ }));
    expect(input.openBestSpeeds).toHaveBeenCalled();
  });
});

function vitestCalls(fn: unknown): unknown[][] {
  return (fn as { mock: { calls: unknown[][] } }).mock.calls;
}
