import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { ShiftHero as ShiftHeroModel } from "../../production/liveShiftSummary";
import { ShiftHero } from "./ShiftHero";

afterEach(cleanup);

const SHIFT_A: ShiftHeroModel = {
  name: "A",
  window: "6:00 AM – 2:00 PM",
  elapsed: "2h 0m in",
  loading: false,
  rolls: "12",
  progress: "25%",
  mix: "",
  left: "6h 0m left",
  showClash: false,
  clashTitle: "",
  clashBody: "",
  stats: [{ label: "ROLLS EXPECTED BY SHIFT END", value: "48", ink: "", hint: "" }],
  ranks: [],
};

describe("the shift hero's dot", () => {
  it.each([
    ["keeps its pulse going as the shift goes on", { elapsed: "2h 1m in", rolls: "13" }, false],
    ["pulses again for the next shift", { name: "B", window: "2:00 PM – 10:00 PM" }, true],
  ])("%s", (_name, change, restarts) => {
    const hero = (shift: ShiftHeroModel) => (
      <ShiftHero shift={shift} rollQueue={[]} rollQueueEmpty="" />
    );
    const { container, rerender } = render(hero(SHIFT_A));
    const dot = () => container.querySelector(".zuvo-hero-dot");
    const before = dot();
    expect(before?.classList.contains("zuvo-pulse-dot")).toBe(true);
    rerender(hero({ ...SHIFT_A, ...change }));
    expect(dot() !== before).toBe(restarts);
  });
});
