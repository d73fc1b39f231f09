import { describe, expect, it } from "vitest";
import { holdInert } from "./inertHolds";

describe("inert holds", () => {
  it("keeps the element inert until the last holder lets go, whatever the order", () => {
    const element = document.createElement("div");
    const first = holdInert(element);
    const second = holdInert(element);
    first();
    first();
    expect(element.hasAttribute("inert")).toBe(true);
    second();
    expect(element.hasAttribute("inert")).toBe(false);
  });

  it("gives back an inert state the element had before the first hold", () => {
    const element = document.createElement("div");
    element.setAttribute("inert", "");
    const release = holdInert(element);
    release();
    expect(element.hasAttribute("inert")).toBe(true);
  });
});
