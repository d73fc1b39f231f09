import { describe, expect, it } from "vitest";
import {
  desiredRpmBoxText,
  desiredRpmMetaLine,
  desiredRpmPeaks,
  desiredRpmRows,
  diffDesiredRpmDrafts,
  fillEmptyFromCurrentRpm,
  searchDesiredRpmRows,
  type DesiredRpmDrafts,
} from "./desiredRpmDrafts";
import { machineNo, stoppedNo } from "./floorFixtures";

// N1 saved at 28 and running, N2 running fast with nothing saved, N3 crawling, N4 standing.
const rows = desiredRpmRows(
  [
    machineNo(1, { rpm: 24.44 }),
    machineNo(2, { rpm: 120, machineName: "Rib Two" }),
    machineNo(3, { rpm: 0.5 }),
    stoppedNo(4),
  ],
  { N1: { rpm: 28, effectiveFromMs: 0 }, N4: { rpm: 30.5, effectiveFromMs: 0 } },
);

describe("desired-RPM rows", () => {
  it("carry a positive live RPM, the saved speed and the box text", () => {
    expect(rows.map((row) => [row.nodeId, row.name, row.liveRpm, row.saved?.rpm])).toEqual([
      ["N1", "Knit 1", 24.44, 28],
      ["N2", "Rib Two", 120, undefined],
      ["N3", "Knit 3", 0.5, undefined],
      ["N4", "Knit 4", null, 30.5],
    ]);
    expect(desiredRpmBoxText(rows[0], {})).toBe("28");
    expect(desiredRpmBoxText(rows[0], { N1: "" })).toBe("");
    expect(desiredRpmBoxText(rows[1], {})).toBe("");
  });

  it("search by name or node id, trimmed and without case", () => {
    expect(searchDesiredRpmRows(rows, "  rib ").map((row) => row.nodeId)).toEqual(["N2"]);
    expect(searchDesiredRpmRows(rows, "n3").map((row) => row.nodeId)).toEqual(["N3"]);
    expect(searchDesiredRpmRows(rows, " ")).toBe(rows);
  });
});

describe("fill empty from current RPM", () => {
  it("fills running machines without a saved value and with an empty box, capped at 99.9", () => {
    expect(fillEmptyFromCurrentRpm(rows, {})).toEqual({ N2: "99.9" });
  });

  it("keeps typed drafts and saved values, skips machines below 1 RPM", () => {
    const drafts = { N1: "", N2: "40", N4: "31" };
    expect(fillEmptyFromCurrentRpm(rows, drafts)).toEqual(drafts);
    expect(fillEmptyFromCurrentRpm(rows, { N2: "  " })).toEqual({ N2: "99.9" });
  });
});

describe("diffDesiredRpmDrafts", () => {
  it.each<[string, DesiredRpmDrafts, [string, string][], string[]]>([
    ["no drafts", {}, [], []],
    ["the saved text typed again", { N1: "28" }, [], []],
    ["a trailing .0 is a change", { N1: "28.0" }, [["N1", "28.0"]], []],
    ["a set is trimmed", { N2: " 31.5 " }, [["N2", "31.5"]], []],
    ["an emptied box with a saved value clears", { N1: " ", N4: "" }, [], ["N1", "N4"]],
    ["an emptied box without a saved value is nothing", { N2: "" }, [], []],
  ])("%s", (_, drafts, sets, clears) => {
    const changes = diffDesiredRpmDrafts(rows, drafts);
    expect([[...changes.sets], changes.clears, changes.count]).toEqual([
      sets,
      clears,
      sets.length + clears.length,
    ]);
  });

  it("the meta line counts saved values over every row and the unsaved changes", () => {
    expect(desiredRpmMetaLine(rows, diffDesiredRpmDrafts(rows, {}))).toBe("2 of 4 set");
    expect(desiredRpmMetaLine(rows, diffDesiredRpmDrafts(rows, { N2: "30" }))).toBe(
      "2 of 4 set · 1 change not saved yet",
    );
    expect(desiredRpmMetaLine(rows, diffDesiredRpmDrafts(rows, { N2: "30", N1: "" }))).toBe(
      "2 of 4 set · 2 changes not saved yet",
    );
  });
});

describe("the bulk save's peaks", () => {
  it("round every set to one decimal like the single prompt, and send clears as null", () => {
    const changes = diffDesiredRpmDrafts(rows, { N1: "", N2: "28.46", N3: "28.04" });
    expect(desiredRpmPeaks(rows, changes)).toEqual({
      ok: true,
      peaks: { N2: 28.5, N3: 28, N1: null },
    });
  });

  it("refuse the whole save and name every bad row in floor order", () => {
    const changes = diffDesiredRpmDrafts(rows, { N4: "0.5", N1: "", N2: "120", N3: "fast" });
    expect(desiredRpmPeaks(rows, changes)).toEqual({
      ok: false,
      error:
        "Nothing was saved. Use a number from 1 to 99.9, or leave the box empty to remove one — check Rib Two, Knit 3, Knit 4.",
    });
  });
});
