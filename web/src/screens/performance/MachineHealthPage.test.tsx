import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { NO_STOP_REASON_COUNTS } from "../../history/useStopReasonCounts";
import { MachineHealthScreen } from "./MachineHealthPage";
import { NO_WINDOW_STOPS } from "./machineHealthRegion";
import { machineHealthViewModel } from "./machineHealthView";
import { healthInputs, runner } from "./performanceFixtures";

describe("the Machine Health screen", () => {
  it("says what it is loading, then draws the ranked rows that open their machine", () => {
    const pending = healthInputs([], {
      shiftClocks: { ...healthInputs([]).shiftClocks, loading: true },
      windowStops: NO_WINDOW_STOPS,
      stopCounts: { ...NO_STOP_REASON_COUNTS, loading: true },
      remindersLoading: true,
    });
    const { rerender } = render(<MachineHealthScreen intel={machineHealthViewModel(pending)} />);
    expect(screen.getAllByRole("status").map((node) => node.textContent)).toEqual([
      "Loading machine health",
      "Loading playbook",
      "Loading parts forecast",
    ]);
    const openMachine = vi.fn();
    const floor = [runner("N1", 30, 30), runner("N2", 15, 30)];
    rerender(
      <MachineHealthScreen intel={machineHealthViewModel(healthInputs(floor, { openMachine }))} />,
    );
    expect(screen.queryAllByRole("status")).toEqual([]);
    expect(screen.getByTestId("fleet-health").textContent).toMatch(/^\d+$/);
    fireEvent.click(screen.getByTitle("Open M-N2"));
    expect(openMachine).toHaveBeenCalledWith("GW1_N2");
  });
});
