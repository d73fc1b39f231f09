import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { liveMachine, NOW } from "../../../fleet/fixtures";
import type { WorkspaceViewModel } from "../../../workspace/viewModel/types";
import { buildMachineDetailModel, type MachineDetailInput } from "./machineDetailModel";
import { detailInput, reasonRow, reasonsOf } from "./machineFixtures";
import { MACHINE_PICKER_SLOT_ID, MachinePage } from "./MachinePage";
import { EARLIER_SHIFT_TAP_RETRY, type ShiftCounterCard } from "./shiftCounterCards";

afterEach(cleanup);

const running = liveMachine({ machineName: "Knit 7", rpm: 22.5, state: 1, lastUpdate: NOW });

function card(over: Partial<ShiftCounterCard>): ShiftCounterCard {
  return {
    key: "0",
    label: "A Shift",
    window: "",
    value: "600",
    loading: false,
    note: "",
    retry: null,
    ...over,
  };
}

function renderPage(over: Partial<MachineDetailInput> = {}) {
  const md = buildMachineDetailModel(detailInput(running, over));
  render(<MachinePage vm={{ md } as unknown as WorkspaceViewModel} />);
  return md;
}

describe("MachinePage", () => {
  it("draws the header, both stacks and the speed history region of the machine", () => {
    const goBack = vi.fn();
    const md = renderPage({ goBack });
    expect(document.querySelector(".zuvo-machine-page")?.getAttribute("data-screen")).toBe(
      md.screenKey,
    );
    expect(document.getElementById(MACHINE_PICKER_SLOT_ID)).not.toBeNull();
    expect(screen.getByText("MACHINE")).toBeTruthy();
    expect(screen.getByTestId("machine-name").textContent).toBe("Knit 7");
    expect(screen.getByTestId("machine-rpm").textContent).toBe("22.5");
    expect(screen.getByTestId("machine-window").textContent).toBe("A Shift (6:00 AM–2:00 PM)");
    for (const name of ["Machine now", "This shift", "Speed history"])
      expect(screen.getByRole("region", { name })).toBeTruthy();
    fireEvent.click(screen.getByTitle("Back to Live"));
    expect(goBack).toHaveBeenCalledOnce();
  });

  it("shows the control card and speed sensor banners only when the model has them", () => {
    renderPage();
    expect(screen.queryAllByRole("alert")).toHaveLength(0);
    cleanup();
    renderPage({
      machine: liveMachine({ faults: 247, isDspc: true }),
      sensorWarned: true,
    });
    const banners = screen.getAllByRole("alert").map((banner) => banner.textContent);
    expect(banners).toEqual([
      expect.stringMatching(/^CONTROL CARD FAILUREInputs X10.*X10X11X12X13$/),
      expect.stringMatching(/^SPEED SENSOR NEEDS ATTENTIONRPM readings/),
    ]);
  });

  it("draws the back-after note only while the machine has one", () => {
    renderPage();
    expect(document.querySelector(".zuvo-md-back-after")).toBeNull();
    cleanup();
    renderPage({
      backAfter: {
        atMs: NOW,
        wasDarkMs: 12 * 60_000,
        countsMade: 1450,
        rollsTakenOff: 2,
        counterReset: false,
      },
    });
    expect(screen.getByRole("status").textContent).toBe(
      "Back after 12 min · counter went up 1,450 while it was away · 2 rolls taken off",
    );
  });

  it("speaks the loading tiles and boxes by their labels", () => {
    renderPage({ rollsLoading: true, clocksLoading: true });
    expect(screen.getByRole("status", { name: "Loading ROLLS" })).toBeTruthy();
    expect(screen.getByRole("status", { name: "Loading Efficiency" })).toBeTruthy();
  });

  it("a counter card whose shift failed reads again on a tap; the others are not buttons", () => {
    const retry = vi.fn();
    renderPage({
      counters: {
        cards: [
          card({ key: "0", value: "—", note: EARLIER_SHIFT_TAP_RETRY, retry }),
          card({ key: "1", label: "B Shift", loading: true }),
          card({ key: "total", label: "Total", value: "1,900" }),
        ],
        restartedThisShift: false,
      },
    });
    const counters = screen.getByLabelText("Shift counters");
    expect(within(counters).getAllByRole("button")).toHaveLength(1);
    expect(within(counters).getByRole("status", { name: "Loading B Shift" })).toBeTruthy();
    fireEvent.click(within(counters).getByRole("button"));
    expect(retry).toHaveBeenCalledOnce();
    expect(within(counters).getByText("1,900")).toBeTruthy();
  });

  it("the ROLLS tile opens the rolls, Maintenance its screen, the pencil the rename and Desired RPM the prompt", () => {
    const [openRolls, openMaintenance, rename, setPeak] = [vi.fn(), vi.fn(), vi.fn(), vi.fn()];
    renderPage({ openRolls, openMaintenance, rename, setPeak, rollsDone: null });
    fireEvent.click(screen.getByText("ROLLS"));
    fireEvent.click(screen.getByRole("button", { name: "Maintenance" }));
    fireEvent.click(screen.getByRole("button", { name: "Rename machine" }));
    const peak = screen.getByRole("button", { name: "Desired RPM" });
    expect(peak.title).toBe("Set the RPM this machine should run at");
    fireEvent.click(peak);
    expect(openRolls).toHaveBeenCalledOnce();
    expect(openMaintenance).toHaveBeenCalledOnce();
    expect(rename).toHaveBeenCalledOnce();
    expect(setPeak).toHaveBeenCalledOnce();
  });

  it("draws the stop-reason rail with its live row, and the offline row; a tap opens the reason", () => {
    const openGate = vi.fn();
    const openOffline = vi.fn();
    const rows = [
      reasonRow("gate", "Gate Open", "2", {
        live: true,
        tag: "NOW",
        tip: "Occurring",
        open: openGate,
      }),
      reasonRow("break", "Break", "1"),
    ];
    const reasons = reasonsOf(rows, {
      offline: {
        sub: "Last: 10:30 AM to now · 15 min",
        count: "2",
        live: true,
        tip: "",
        open: openOffline,
      },
    });
    renderPage({ reasons });
    const rail = document.querySelectorAll(".zuvo-md-rail .zuvo-md-reason");
    expect([...rail].map((row) => row.textContent)).toEqual(["Gate OpenNOW2", "Break1"]);
    fireEvent.click(rail[0]);
    expect(openGate).toHaveBeenCalledOnce();
    const offline = document.querySelector('[data-reason="offline"]') as HTMLElement;
    expect(offline.textContent).toBe("OfflineNOW2Last: 10:30 AM to now · 15 min");
    fireEvent.click(offline);
    expect(openOffline).toHaveBeenCalledOnce();
  });

  it.each([
    [
      "loading",
      { loading: true },
      () => screen.getByRole("status", { name: "Loading stop history" }),
    ],
    ["failed", { failed: true }, () => screen.getByText("Could not load records for this shift")],
  ])("the rail while %s", (_name, over, find) => {
    renderPage({ reasons: reasonsOf([reasonRow("gate", "Gate Open", "2")], over) });
    expect(find()).toBeTruthy();
    expect(document.querySelector(".zuvo-md-rail .zuvo-md-reason")).toBeNull();
  });
});
