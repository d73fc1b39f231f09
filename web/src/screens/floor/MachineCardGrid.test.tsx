import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { LiveMachine } from "../../fleet/liveMachine";
import { floorInput, machineNo } from "./floorFixtures";
import { createLiveAndMachinesRegionBuilder } from "./liveAndMachinesRegion";
import { MachineCardGrid } from "./MachineCardGrid";

// A laid-out page: a 600 px scroll container whose content starts the grid 100 px down; the
// grid is 1440 px wide (4 columns) and every row of cards is 200 px high.
const VIEW_PX = 600;
const GRID_TOP_PX = 100;
const ROW_PX = 200;
let scrolled = 0;

beforeEach(() => {
  scrolled = 0;
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    if (this.classList.contains("zuvo-machine-grid"))
      return new DOMRect(0, GRID_TOP_PX - scrolled, 1440, 3000);
    if (this.classList.contains("test-scroller")) return new DOMRect(0, 0, 1440, VIEW_PX);
    return new DOMRect();
  });
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (
    this: HTMLElement,
  ) {
    return this.classList.contains("test-scroller") ? VIEW_PX : 0;
  });
  vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(function (
    this: HTMLElement,
  ) {
    return this.classList.contains("zuvo-machine-card") ? ROW_PX : 0;
  });
});
afterEach(cleanup);

const floorOf = (machines: LiveMachine[]) =>
  createLiveAndMachinesRegionBuilder()(floorInput(machines, { screen: "fleet" }));
const sixty = () => Array.from({ length: 60 }, (_, i) => machineNo(i + 1));

function renderGrid(machines: LiveMachine[]) {
  const build = createLiveAndMachinesRegionBuilder();
  const page = (list: LiveMachine[]) => (
    <div className="test-scroller" style={{ overflowY: "auto" }}>
      <MachineCardGrid floor={build(floorInput(list, { screen: "fleet" }))} />
    </div>
  );
  const view = render(page(machines));
  const scroller = view.container.querySelector<HTMLElement>(".test-scroller")!;
  return {
    drawn: () =>
      [...view.container.querySelectorAll<HTMLElement>("[data-drag-key]")].map((card) =>
        card.getAttribute("aria-label"),
      ),
    card: (name: string) => view.container.querySelector<HTMLElement>(`[aria-label^="${name},"]`),
    skipped: () =>
      [...view.container.querySelectorAll<HTMLElement>(".zuvo-card-rows-skipped")].map(
        (block) => block.style.height,
      ),
    scrollTo(px: number) {
      scrolled = px;
      act(() => {
        fireEvent.scroll(scroller);
      });
    },
    update: (list: LiveMachine[]) => view.rerender(page(list)),
  };
}

describe("MachineCardGrid on a laid-out page", () => {
  it("draws the rows in view and two more, and stands in for the rest with their height", () => {
    const grid = renderGrid(sixty());
    // Rows 0 to 2 are in view, 3 and 4 are drawn ahead; 10 of the 15 rows are left out.
    expect(grid.drawn()).toHaveLength(20);
    expect(grid.drawn()[0]).toMatch(/^Knit 1,/);
    expect(grid.skipped()).toEqual([`${10 * ROW_PX}px`]);
  });

  it("draws a card scrolled into view with the values of the latest update", () => {
    const machines = sixty();
    const grid = renderGrid(machines);
    expect(grid.card("Knit 50")).toBeNull();
    const changed = machines.map((m) => (m.nodeId === "N50" ? { ...m, rpm: 0, state: 0 } : m));
    grid.update(changed);
    const expected = floorOf(changed).cards.find((card) => card.name === "Knit 50")!;
    expect(expected.status).not.toBe(
      floorOf(machines).cards.find((card) => card.name === "Knit 50")!.status,
    );

    grid.scrollTo(10 * ROW_PX + GRID_TOP_PX);
    const card = grid.card("Knit 50");
    expect(card?.getAttribute("aria-label")).toBe(`Knit 50, ${expected.status}`);
    expect(card?.querySelector(".zuvo-card-rpm-value")?.textContent).toBe(expected.rpm);
    // Rows 8 to 14 are drawn now, the first eight stood in for by one block.
    expect(grid.drawn()[0]).toMatch(/^Knit 33,/);
    expect(grid.skipped()).toEqual([`${8 * ROW_PX}px`]);
  });

  it("keeps the card holding the focus drawn when the grid scrolls away from it", () => {
    const grid = renderGrid(sixty());
    const focused = grid.card("Knit 2")!;
    act(() => focused.focus());
    grid.scrollTo(10 * ROW_PX + GRID_TOP_PX);
    expect(grid.card("Knit 2")).toBe(focused);
    expect(document.activeElement).toBe(focused);
    expect(grid.card("Knit 9")).toBeNull();
    act(() => focused.blur());
    expect(grid.card("Knit 2")).toBeNull();
  });
});

describe("MachineCardGrid without layout", () => {
  it("draws every card", () => {
    vi.restoreAllMocks();
    const view = render(<MachineCardGrid floor={floorOf(sixty())} />);
    expect(view.container.querySelectorAll("[data-drag-key]")).toHaveLength(60);
  });

  it("lays the cards out in the columns the view model gives", () => {
    vi.restoreAllMocks();
    const view = render(<MachineCardGrid floor={floorOf(sixty())} />);
    const grid = view.container.querySelector<HTMLElement>(".zuvo-machine-grid")!;
    expect(grid.style.gridTemplateColumns).toBe("repeat(auto-fill,minmax(348px,1fr))");
  });
});
