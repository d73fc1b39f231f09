import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { configOf, shift } from "../../testing/shiftConfigs";
import { shiftBoardFixture } from "./performanceFixtures";
import { ShiftBoardScreen } from "./ShiftBoardPage";
import { shiftBoardViewModel, type ShiftBoardInputs } from "./shiftBoardView";

const inputs = (over: Partial<ShiftBoardInputs>) =>
  shiftBoardFixture({
    shiftConfig: configOf([shift("A", "06:00", "18:00"), shift("B", "18:00", "06:00")]),
    ...over,
  });

describe("the Shift Board screen", () => {
  it("draws the hour marks and bands, says it is loading the feed, and the feed's title toggles it", () => {
    const toggleFeed = vi.fn();
    render(
      <ShiftBoardScreen
        board={shiftBoardViewModel(inputs({ sessionsLoading: true, toggleFeed }))}
      />,
    );
    expect(screen.getByText("00:00")).toBeTruthy();
    expect(screen.getByText("24:00")).toBeTruthy();
    expect(screen.getByTestId("shift-day-band").children).toHaveLength(3);
    expect(screen.getByRole("status").textContent).toBe("Loading worker sessions");
    fireEvent.click(screen.getByRole("button", { name: "Worker sessions · click for handovers" }));
    expect(toggleFeed).toHaveBeenCalledTimes(1);
  });
});
