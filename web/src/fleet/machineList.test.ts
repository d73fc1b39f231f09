// @vitest-environment node
import { describe, expect, it } from "vitest";
import { compareNaturalText, naturalMachineOrder, sortMachinesNaturally } from "./machineOrder";
import { machineSearch, normalizeSearchText, type MachineSearchRow } from "./machineSearch";

describe("natural machine order", () => {
  const names = (items: Array<{ name?: string; id: string }>) =>
    sortMachinesNaturally(items, (item) => item).map((item) => item.name ?? `#${item.id}`);

  // Equal numbers fall back to the plain text, so M02 comes before M2.
  it("sorts numbered names first, then names without digits, then unnamed by id", () => {
    const sorted = names([
      { name: "Line", id: "n9" },
      { name: "M10", id: "n1" },
      { id: "n10" },
      { name: "M2", id: "n2" },
      { name: "n3", id: "N3" },
      { name: "Alpha", id: "n5" },
      { id: "n2" },
      { name: "M02", id: "n7" },
    ]);
    expect(sorted).toEqual(["M02", "M2", "M10", "Alpha", "Line", "#n2", "n3", "#n10"]);
  });

  it("compares texts run by run", () => {
    expect(compareNaturalText("knit 9b", "knit 10a")).toBeLessThan(0);
    expect(compareNaturalText("A1", "a1")).toBe(0);
    expect(compareNaturalText("a1", "a1b")).toBeLessThan(0);
    expect(naturalMachineOrder({ name: "A 2", id: "x" }, { name: "B 2", id: "y" })).toBeLessThan(0);
    expect(naturalMachineOrder({ name: "M5", id: "b" }, { name: "M5", id: "a" })).toBeGreaterThan(
      0,
    );
  });

  it("keeps the input order for ties", () => {
    const items = [
      { name: "M1", id: "x", tag: 1 },
      { name: "M1", id: "x", tag: 2 },
    ];
    expect(sortMachinesNaturally(items, (item) => item).map((item) => item.tag)).toEqual([1, 2]);
  });
});

describe("machineSearch", () => {
  const rows: MachineSearchRow[] = [
    {
      name: "M12 Left",
      id: "ZUVO-SLV-77",
      nodeId: "77",
      worker: "Priya",
      workerCode: "W12",
      gateway: "Hall A",
      gatewayUid: "GW1",
      status: "running",
    },
    {
      name: "Circular 3",
      id: "ZUVO-SLV-12",
      nodeId: "12",
      worker: "Ravi",
      gateway: "Hall B",
      gatewayUid: "GW2",
      status: "stopped",
    },
    {
      name: "मशीन 4",
      id: "ZUVO-SLV-5",
      nodeId: "5",
      gateway: "Hall A",
      gatewayUid: "GW1",
      status: "offline",
    },
    {
      name: "இயந்திரம் 5",
      id: "ZUVO-SLV-6",
      nodeId: "6",
      gateway: "Hall C",
      gatewayUid: "GW3",
      status: "stopped",
    },
  ];
  const highlighted = (row: MachineSearchRow, range: readonly [number, number] | null) =>
    range ? row.name?.slice(range[0], range[1]) : null;

  it("finds M12 Left at rank 0 for m-12 and highlights M12", () => {
    const { hits } = machineSearch(rows, "m-12");
    expect(hits[0].row).toBe(rows[0]);
    expect(hits[0].rank).toBe(0);
    expect(highlighted(hits[0].row, hits[0].range)).toBe("M12");
  });

  it("needs both words of left 12, ranks 1.5 and highlights Left", () => {
    const { hits } = machineSearch(rows, "left 12");
    expect(hits).toHaveLength(1);
    expect(hits[0].rank).toBe(1.5);
    expect(highlighted(hits[0].row, hits[0].range)).toBe("Left");
  });

  it.each([
    ["name inside", "ular", [[1, 1, "name"]]],
    ["id", "slv6", [[3, 2, "id"]]],
    ["worker", "ravi", [[1, 3, "worker"]]],
    [
      "gateway",
      "hall a",
      [
        [0, 4, "gateway"],
        [2, 4, "gateway"],
        [1, 4.5, "gateway"],
        [3, 4.5, "gateway"],
      ],
    ],
    ["status needs three letters", "st", []],
    [
      "status",
      "stop",
      [
        [1, 5, "status"],
        [3, 5, "status"],
      ],
    ],
    ["Hindi name", "मशीन", [[2, 0, "name"]]],
    ["Tamil name", "இயந்திரம்", [[3, 0, "name"]]],
    ["punctuation only", "--", []],
  ] as const)("ranks a match on the %s", (_name, query, expected) => {
    const { hits } = machineSearch(rows, query);
    expect(hits.map((hit) => [rows.indexOf(hit.row), hit.rank, hit.field])).toEqual(expected);
  });

  it("limits the hits and counts the rest", () => {
    expect(machineSearch(rows, "hall", 2)).toMatchObject({ more: 2 });
    expect(machineSearch(rows, "hall", 0).hits).toHaveLength(1);
  });

  it("maps normalised characters back onto the text as written", () => {
    const normalized = normalizeSearchText("A-b 1");
    expect(normalized.text).toBe("ab1");
    expect(normalized.starts).toEqual([0, 2, 4]);
  });
});
