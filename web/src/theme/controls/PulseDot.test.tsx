import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render } from "@testing-library/react";
import { PulseDot } from "./PulseDot";

afterEach(cleanup);

const dotOf = (container: HTMLElement) => container.querySelector(".zuvo-pulse-dot");

describe("PulseDot", () => {
  it.each([
    ["keeps its pulse going through a new colour", "Live · 2/3 gateways", "var(--off)", false],
    ["pulses again on a new status", "Live · 3/3 gateways", "var(--run)", true],
  ])("%s", (_name, status, ink, restarts) => {
    const pulse = "zuvoPulse 2.4s ease-in-out infinite";
    const { container, rerender } = render(
      <PulseDot status="Live · 2/3 gateways" className="x" style={{ animation: pulse }} />,
    );
    const before = dotOf(container);
    rerender(
      <PulseDot status={status} className="x" style={{ animation: pulse, background: ink }} />,
    );
    const after = dotOf(container);
    // A dot mounted anew starts its animation from the first of its few pulses.
    expect(after === before).toBe(!restarts);
    expect(after?.getAttribute("style")).toContain(pulse);
    expect(container.querySelectorAll(".zuvo-pulse-dot")).toHaveLength(1);
  });
});
