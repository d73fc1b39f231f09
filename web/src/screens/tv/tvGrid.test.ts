// @vitest-environment node
import { describe, expect, it } from "vitest";
import { tvGridLayout, tvHolderGuess, tvScreenScale, tvTileTier } from "./tvGrid";

const TV = { width: 1920, height: 1080 };

describe("tvScreenScale", () => {
  it.each([
    [TV, 1],
    [{ width: 3840, height: 2160 }, 2],
    [{ width: 800, height: 400 }, 0.62],
    [{ width: 9000, height: 9000 }, 2.6],
    [{ width: 1920, height: 540 }, 0.62],
  ])("%o scales by %f", (size, scale) => {
    expect(tvScreenScale(size)).toBeCloseTo(scale, 6);
  });
});

describe("tvGridLayout", () => {
  const tvArea = tvHolderGuess(TV, 1);

  it("fits 12 machines of a 1920 x 1080 window on one page of readable tiles", () => {
    const layout = tvGridLayout(12, tvArea, 1);
    expect([layout.pages, layout.perPage]).toEqual([1, 12]);
    expect(layout.columns * layout.rows).toBeGreaterThanOrEqual(12);
    expect(layout.tileWidth).toBeGreaterThanOrEqual(84);
    expect(layout.tileHeight).toBeGreaterThanOrEqual(66);
    expect(tvTileTier(layout.tileWidth, layout.tileHeight)).toBe("full");
  });

  it("splits machines evenly over the fewest pages once the smallest tile no longer fits them", () => {
    // 10 columns of 84 + 10 and 4 rows of 66 + 10: a capacity of 40.
    const layout = tvGridLayout(100, { width: 930, height: 294 }, 1);
    expect([layout.capacity, layout.pages, layout.perPage]).toEqual([40, 3, 34]);
  });

  it("caps a single machine at 36 % of the width and 56 % of the height, between 1.3 and 1.9 wide", () => {
    const layout = tvGridLayout(1, tvArea, 1);
    expect(layout.tileWidth).toBeLessThanOrEqual(0.36 * tvArea.width);
    expect(layout.tileHeight).toBeLessThanOrEqual(0.56 * tvArea.height);
    const aspect = layout.tileWidth / layout.tileHeight;
    expect(aspect).toBeGreaterThanOrEqual(1.29);
    expect(aspect).toBeLessThanOrEqual(1.91);
  });

  it("draws no tile and one page without machines", () => {
    expect(tvGridLayout(0, tvArea, 1)).toMatchObject({
      columns: 1,
      rows: 1,
      pages: 1,
      tileWidth: 0,
    });
  });

  it("prefers a readable grid, then the larger tile, then fewer empty cells", () => {
    const layout = tvGridLayout(6, { width: 1200, height: 400 }, 1);
    expect([layout.columns, layout.rows]).toEqual([3, 2]);
  });

  it("scales the gap and the unit with the screen and floors the tile to whole pixels", () => {
    const layout = tvGridLayout(7, { width: 1001.7, height: 603.3 }, 1.26);
    expect(layout.gap).toBe(13);
    expect(Number.isInteger(layout.tileWidth) && Number.isInteger(layout.tileHeight)).toBe(true);
    expect(layout.unit).toBeCloseTo(Math.min(layout.tileWidth / 100, layout.tileHeight / 56), 9);
  });
});

describe("tvTileTier", () => {
  it.each([
    [232, 140, "full"],
    [230, 140, "middle"],
    [232, 139, "middle"],
    [122, 84, "middle"],
    [121, 84, "min"],
    [122, 83, "min"],
  ])("%i x %i is %s", (width, height, tier) => {
    expect(tvTileTier(width, height)).toBe(tier);
  });
});
