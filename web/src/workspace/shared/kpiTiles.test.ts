// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import type { KpiFilter } from "../workspacePrefs";
import type { FleetCounts } from "./fleetCounts";
import { buildKpiTiles, type KpiTilesInput } from "./kpiTiles";

const COUNTS: FleetCounts = {
  total: 5,
  running: 3,
  stopped: 0,
  stoppedClear: 0,
  unknown: 0,
  offline: 2,
  faulted: 0,
};

function tiles(o: Partial<KpiTilesInput> = {}) {
  const input: KpiTilesInput = {
    counts: COUNTS,
    gatewaysOnline: 1,
    gatewayCount: 2,
    gatewaysUpdating: 0,
    screen: "fleet",
    filter: "total",
    setFilter: vi.fn(),
    openMachines: vi.fn(),
    ...o,
  };
  return { input, tiles: buildKpiTiles(input) };
}
const byKey = (list: ReturnType<typeof tiles>["tiles"], key: KpiFilter) =>
  list.find((t) => t.key === key)!;

describe("buildKpiTiles", () => {
  it.each<[string, Partial<KpiTilesInput>, boolean]>([
    ["no unknown machine", {}, false],
    ["an unknown machine", { counts: { ...COUNTS, unknown: 1 } }, true],
    ["the Machines filter is unknown", { filter: "unknown" }, true],
    ["Live with the unknown filter kept", { screen: "live", filter: "unknown" }, false],
  ])("the STATUS UNAVAILABLE tile with %s: %s", (_, o, present) => {
    expect(tiles(o).tiles.some((t) => t.label === "STATUS UNAVAILABLE")).toBe(present);
  });

  it("draws a zero tile in the quiet ink and the gateways tile as online/count", () => {
    const list = tiles().tiles;
    expect(byKey(list, "stopped")).toMatchObject({
      value: 0,
      color: "var(--ink3)",
      ink: "var(--ink3)",
    });
    expect(byKey(list, "running")).toMatchObject({
      value: 3,
      color: "var(--run)",
      ink: "var(--ink)",
    });
    expect(byKey(list, "gateways")).toMatchObject({ value: "1/2", color: "var(--ind)" });
  });

  it("on Machines marks the filter tile selected and dims the others", () => {
    const list = tiles({ filter: "offline" }).tiles;
    const offline = byKey(list, "offline");
    expect(offline).toMatchObject({
      selected: true,
      pressed: true,
      opacity: 1,
      hint: "Show every machine",
    });
    expect(offline.shadow).toBe("var(--sh-in), 0 0 0 2px var(--flt)");
    expect(offline.bg).toContain("color-mix(in srgb,var(--flt) 16%,var(--c1))");
    expect(byKey(list, "running")).toMatchObject({
      selected: false,
      pressed: false,
      opacity: 0.62,
      hint: "Show only the running machines",
    });
    expect(byKey(list, "gateways")).toMatchObject({ selected: false, opacity: 0.62 });
    expect(byKey(list, "gateways").pressed).toBeUndefined();
  });

  it("toggles the filter on Machines and opens Machines from Live", () => {
    const fleet = tiles({ filter: "running" });
    byKey(fleet.tiles, "running").go();
    byKey(fleet.tiles, "stopped").go();
    byKey(fleet.tiles, "gateways").go();
    expect(vi.mocked(fleet.input.setFilter).mock.calls).toEqual([
      ["total"],
      ["stopped"],
      ["total"],
    ]);

    const live = tiles({ screen: "live", filter: "running" });
    expect(live.tiles.every((t) => !t.selected && t.pressed === undefined && t.opacity === 1)).toBe(
      true,
    );
    byKey(live.tiles, "faulted").go();
    byKey(live.tiles, "gateways").go();
    expect(vi.mocked(live.input.openMachines!).mock.calls).toEqual([["faulted"], ["total"]]);
    expect(byKey(live.tiles, "faulted").hint).toBe(
      "Open the Machines tab showing the machines with a fault",
    );
    expect(byKey(live.tiles, "total").hint).toBe("Open the Machines tab showing every machine");
  });

  it("notes machines paused for an update and gateways updating", () => {
    const list = tiles({ counts: { ...COUNTS, pausedForUpdate: 2 }, gatewaysUpdating: 1 }).tiles;
    expect(byKey(list, "offline").note).toBe("2 paused for update");
    expect(byKey(list, "gateways").note).toBe("1 updating");
    expect(byKey(list, "running").note).toBe("");
  });
});
