import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { cardRowParts, colsForWidth, gridColumnCount, type CardRowPart } from "./cardRowWindow";

// Rows of 200 px with 12 px between them: a row starts every 212 px.
const LAYOUT = { cols: 4, rowHeight: 200, gap: 12 };
const PITCH = 212;
const band = (fromRow: number, toRow: number) => ({ top: fromRow * PITCH, bottom: toRow * PITCH });
const skip = (rows: number): CardRowPart => ({ kind: "skip", px: rows * PITCH - 12 });
const cards = (start: number, end: number): CardRowPart => ({ kind: "cards", start, end });

/** The height the parts take in the grid: each part plus the gap after all but the last. */
function heightOf(parts: readonly CardRowPart[], cols: number) {
  const px = parts.map((part) =>
    part.kind === "skip" ? part.px : Math.ceil((part.end - part.start) / cols) * PITCH - 12,
  );
  return px.reduce((sum, h) => sum + h, 0) + (parts.length - 1) * 12;
}

describe("cardRowParts", () => {
  it.each<[string, number, { top: number; bottom: number }, number[], CardRowPart[]]>([
    [
      "the top of the grid: the rows in view and two more",
      800,
      band(0, 3),
      [],
      [cards(0, 24), skip(194)],
    ],
    [
      "the grid's top edge below the view's",
      800,
      { top: -500, bottom: 100 },
      [],
      [cards(0, 12), skip(197)],
    ],
    ["the middle of the grid", 800, band(100, 103), [], [skip(98), cards(392, 424), skip(94)]],
    ["the end of the grid, its last row short", 30, band(6, 9), [], [skip(4), cards(16, 30)]],
    ["a view past the end of the grid", 30, band(40, 43), [], [skip(7), cards(28, 30)]],
    [
      "a dragged card far below the view",
      800,
      band(0, 3),
      [401],
      [cards(0, 24), skip(94), cards(400, 404), skip(99)],
    ],
    [
      "a focused card far above the view",
      800,
      band(100, 103),
      [5],
      [skip(1), cards(4, 8), skip(96), cards(392, 424), skip(94)],
    ],
    ["a kept card next to the drawn rows", 800, band(0, 3), [25], [cards(0, 28), skip(193)]],
    ["a kept card among the drawn rows", 800, band(0, 3), [7], [cards(0, 24), skip(194)]],
    ["a kept index no longer in the list", 8, band(0, 3), [12], [cards(0, 8)]],
    ["no cards", 0, band(0, 3), [], []],
  ])("%s", (_, count, view, keep, parts) => {
    const drawn = cardRowParts(count, LAYOUT, view, keep);
    expect(drawn).toEqual(parts);
    if (count > 0)
      expect(heightOf(drawn, LAYOUT.cols)).toBe(Math.ceil(count / LAYOUT.cols) * PITCH - 12);
  });

  it("draws every card while the rows have no height", () => {
    expect(cardRowParts(50, { cols: 4, rowHeight: 0, gap: 0 }, band(0, 3))).toEqual([cards(0, 50)]);
  });
});

describe("colsForWidth", () => {
  // The column count when nothing tells it must match the grid's own width rule.
  const css = readFileSync(join(import.meta.dirname, "floor.css"), "utf8");
  const rule = /\.zuvo-machine-grid \{[^}]*\}/.exec(css)?.[0] ?? "";
  const track = Number(/repeat\(auto-fill, minmax\((\d+)px, 1fr\)\)/.exec(rule)?.[1]);
  const gap = Number(/\bgap: (\d+)px/.exec(rule)?.[1]);

  it("reads the grid's rule", () => {
    expect([track, gap]).toEqual([348, 12]);
  });

  it.each([1, 2, 3, 4, 7, 9])("fits %i columns exactly where the grid does", (cols) => {
    const width = cols * track + (cols - 1) * gap;
    expect(colsForWidth(width - 1)).toBe(Math.max(1, cols - 1));
    expect(colsForWidth(width)).toBe(cols);
  });
});

describe("gridColumnCount", () => {
  it.each([
    ["the resolved tracks of a laid-out grid", "384px 384px 384.5px", 1164, 3],
    ["one track", "1164px", 1164, 1],
    ["a rule not resolved (no layout)", "repeat(auto-fill, minmax(348px, 1fr))", 1164, 3],
    ["nothing", "", 720, 2],
    ["none", "none", 100, 1],
  ])("counts %s", (_, template, width, cols) => {
    expect(gridColumnCount(template, width)).toBe(cols);
  });
});
