import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { alertLine } from "../../alerts/alertFixtures";
import { buildAlertsModel, type AlertsModelInputs } from "./alertsModel";
import { MINUTE_MS, setFactoryTimeZone } from "../../runtime/time";
import { alertsModelInputs } from "../../testing/alertsModelInputs";
import type { WorkspaceViewModel } from "../../workspace/viewModel/types";
import { AlertsPage } from "./AlertsPage";

const NOW = Date.UTC(2026, 11, 16, 10, 0);

const stop = alertLine("unexplained-stop:GW_A02", NOW - 3 * MINUTE_MS, {
  title: "K-2 stopped 18m, no reason given",
  target: { gatewayUid: "GW", nodeId: "A02", atMs: NOW - 20 * MINUTE_MS },
  evidence: ["Stopped since 9:40 AM", "No fault on the panel"],
  todo: "Ask the knitter why K-2 stopped.",
});
const due = alertLine("maintenance:due:1", NOW - 9 * MINUTE_MS, {
  title: "Needle inspection due",
  category: "MAINTENANCE",
  open: false,
});

function draw(fields: Partial<AlertsModelInputs> = {}) {
  const input = alertsModelInputs([stop, due], NOW, {
    shiftEndMs: NOW + 60 * MINUTE_MS,
    ...fields,
  });
  const vm = { al: buildAlertsModel(input) } as WorkspaceViewModel;
  const view = render(<AlertsPage vm={vm} />);
  const redraw = (next: Partial<AlertsModelInputs>) =>
    view.rerender(
      <AlertsPage vm={{ al: buildAlertsModel({ ...input, ...next }) } as WorkspaceViewModel} />,
    );
  return { input, redraw };
}

const rowOf = (title: string) => screen.getByText(title).closest("article") as HTMLElement;

beforeEach(() => setFactoryTimeZone("UTC"));
afterEach(() => {
  cleanup();
  setFactoryTimeZone(null);
});

describe("AlertsPage", () => {
  it("draws the shelf with the unread figure, put away, the scopes and the tabs with their tour anchors", () => {
    const { input } = draw();
    const shelf = document.querySelector('[data-tour="alerts-shelf"]') as HTMLElement;
    expect(within(shelf).getByText("SIGNAL FEED")).toBeTruthy();
    expect(shelf.querySelector(".zuvo-al-figure")?.textContent).toBe("2");
    expect(document.querySelector('[data-tour="alerts-feed"]')).not.toBeNull();
    fireEvent.click(screen.getByRole("button", { name: /Put away 2/ }));
    expect(input.actions.archiveAll).toHaveBeenCalledWith([stop.groupKey, due.groupKey]);
    fireEvent.click(screen.getByRole("button", { name: /Archived/ }));
    expect(input.setScope).toHaveBeenCalledWith("archived");
    fireEvent.click(screen.getByRole("tab", { name: /Rolls & shifts/ }));
    expect(input.setCategory).toHaveBeenCalledWith("rolls");
    expect(screen.getByRole("tab", { name: /All/ }).getAttribute("aria-selected")).toBe("true");
  });

  it("runs the row's buttons and opens and hides the evidence", () => {
    const { input, redraw } = draw();
    const row = rowOf(stop.title);
    expect(within(row).getByText("What to do: Ask the knitter why K-2 stopped.")).toBeTruthy();
    fireEvent.click(within(row).getByRole("button", { name: "Open machine" }));
    expect(input.openMachine).toHaveBeenCalledWith("GW", "A02", NOW - 20 * MINUTE_MS);
    fireEvent.click(within(row).getByRole("button", { name: "Snooze till shift end" }));
    expect(input.actions.snooze).toHaveBeenCalledWith(stop.groupKey, NOW + 60 * MINUTE_MS);
    fireEvent.click(within(row).getByRole("button", { name: "Put away" }));
    expect(input.actions.setArchived).toHaveBeenCalledWith(stop.groupKey, true);
    expect(within(row).queryByText("WHAT WAS MEASURED")).toBeNull();
    fireEvent.click(within(row).getByRole("button", { name: "Why am I seeing this?" }));
    expect(input.toggleOpen).toHaveBeenCalledWith(stop.groupKey);
    redraw({ openKey: stop.groupKey });
    const open = rowOf(stop.title);
    expect(within(open).getByText("WHAT WAS MEASURED")).toBeTruthy();
    expect(within(open).getByText("No fault on the panel")).toBeTruthy();
    expect(within(open).getByRole("button", { name: "Hide the working" })).toBeTruthy();
    const maint = rowOf(due.title);
    expect(within(maint).queryByRole("button", { name: "Open machine" })).toBeNull();
    fireEvent.click(within(maint).getByRole("button", { name: "Open Maintenance" }));
    expect(input.openMaintenance).toHaveBeenCalled();
  });

  it("speaks while loading and shows the empty text and coverage line when nothing is listed", () => {
    const { redraw } = draw({ entries: [], loading: true });
    expect(screen.getByRole("status", { name: "Loading alerts" })).toBeTruthy();
    redraw({ entries: [], loading: false, scope: "archived" });
    expect(screen.queryByRole("status")).toBeNull();
    expect(screen.getByText(/Nothing put away yet/)).toBeTruthy();
    expect(screen.getByText(/Watching your 1 machine\./)).toBeTruthy();
    expect(screen.getByRole("button", { name: /Nothing to put away/ })).toHaveProperty(
      "disabled",
      true,
    );
  });
});
