import { StrictMode } from "react";
import { act, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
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

  it("a second page start in the same document keeps the first mark", async () => {
    render(<FirstPaintMark />);
    await act(nextFrame);
    const [first] = marks();
    render(<FirstPaintMark />);
    await act(nextFrame);
    expect(marks()).toEqual([first]);
  });
});
