import { StrictMode } from "react";
import { act, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { FIRST_PAINT_MARK, FirstPaintMark } from "./firstPaintMark";

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
const marks = () => performance.getEntriesByName(FIRST_PAINT_MARK);

describe("FirstPaintMark", () => {
  afterEach(() => performance.clearMarks(FIRST_PAINT_MARK));

  it("marks one frame after the first commit, also when effects run twice", async () => {
    const { rerender } = render(
      <StrictMode>
        <FirstPaintMark />
      </StrictMode>,
    );
    expect(marks()).toHaveLength(0);
    await act(nextFrame);
    expect(marks()).toHaveLength(1);
    rerender(
      <StrictMode>
        <FirstPaintMark />
        <p>later</p>
      </StrictMode>,
    );
    await act(nextFrame);
    expect(marks()).toHaveLength(1);
  });

  it("holds back the work the first frame does not need until that frame has painted", async () => {
    vi.resetModules();
    const fresh = await import("./firstPaintMark");
    let settled = false;
    void fresh.afterFirstPaint().then(() => {
      settled = true;
    });
    render(<fresh.FirstPaintMark />);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(settled).toBe(false);
    await act(nextFrame);
    expect(marks()).toHaveLength(1);
    await vi.waitFor(() => expect(settled).toBe(true));
  });

  it("a second page start in the same document keeps the first mark", async () => {
    render(<FirstPaintMark />);
    await act(nextFrame);
    const [first] = marks();
    render(<FirstPaintMark />);
    await act(nextFrame);
    expect(marks()).toEqual([first]);
  });
});
