import { describe, expect, it } from "vitest";
import { pagesToRelease } from "./previewPages";

describe("the preview's kept pages", () => {
  it.each([
    ["paging on from the first page", [1, 2, 3], 3, []],
    ["paging on past the window", [1, 2, 3, 4], 4, [1]],
    ["a jump to the end", [3, 1, 2], 30, [1, 2, 3]],
    ["paging back towards the start", [7, 8, 9, 10], 7, [10]],
    ["the page shown alone", [5], 5, []],
  ])("%s", (_name, held, shown, released) => {
    expect(pagesToRelease(held, shown)).toEqual(released);
  });
});
