import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { alertLine } from "../alerts/alertFixtures";
import { PLAIN_PAGE_STATES, plainWorkspaceState } from "../testing/workspaceState";
import { workspaceInputs } from "../testing/workspaceInputs";
import { buildWorkspaceViewModel } from "../workspace/viewModel/buildWorkspaceViewModel";
import { pageViewOf } from "../workspace/viewModel/pages";
import type { WorkspaceInputs } from "../workspace/viewModel/types";
import { PAGES } from "./pages";

// On a minute, so the next second is in the same preview step and minute.
const T = Date.UTC(2026, 11, 16, 10, 0);

function draw(view: "alerts" | "settings", over: Partial<WorkspaceInputs>) {
  const input = workspaceInputs({ nowMs: T, floorNowMs: T, ...over });
  const state = plainWorkspaceState(input, PLAIN_PAGE_STATES, { view, toasts: [] });
  const vm = buildWorkspaceViewModel(state, input, PAGES);
  const View = pageViewOf(PAGES, view);
  expect(View).not.toBeNull();
  render(View ? <View vm={vm} /> : null);
  return { state, input, vm };
}

afterEach(cleanup);

describe("the Faults & Alerts screen", () => {
  it("lists the shell's alert lines and routes a put away to the alert actions", () => {
    const alertActions = { setArchived: vi.fn(), snooze: vi.fn(), archiveAll: vi.fn() };
    const fault = alertLine("fleet:fault:GW_A01:TOP", T - 60_000, {
      category: "FAULT",
      severity: "CRITICAL",
      title: "K-1",
      todo: "Clear the Top IRO on the machine and reset it on the panel.",
    });
    const prefs = workspaceInputs().prefs;
    const notify = { ...prefs.notify, inbox: { ...prefs.notify.inbox, fault: true } };
    draw("alerts", {
      inboxSources: [fault],
      alertActions,
      prefs: { ...prefs, notify },
    });
    const row = screen.getByTestId("alert-row");
    expect(within(row).getByText("FAULT")).toBeTruthy();
    expect(
      within(row).getByText(
        "What to do: Clear the Top IRO on the machine and reset it on the panel.",
      ),
    ).toBeTruthy();
    fireEvent.click(within(row).getByRole("button", { name: "Put away" }));
    expect(alertActions.setArchived).toHaveBeenCalledWith(fault.groupKey, true);
  });
});

describe("the Settings screen's notifications", () => {
  it("shows only INBOX cells in a browser", () => {
    draw("settings", {});
    expect(screen.getByTestId("notifications-state").textContent).toBe("INBOX");
    expect(document.getElementById("zuvo-stg-alerts")).not.toBeNull();
    expect(screen.queryByText("POP-UP")).toBeNull();
    expect(screen.queryByText("POP-UPS ON THIS COMPUTER")).toBeNull();
    expect(screen.getAllByText("INBOX").length).toBeGreaterThan(7);
  });

  it("keeps its region between ticks and turns the preview every five seconds", () => {
    const { state, input, vm } = draw("settings", {});
    const at = (nowMs: number) =>
      buildWorkspaceViewModel(state, { ...input, nowMs, floorNowMs: nowMs }, PAGES).na;
    expect(at(T + 1_000)).toBe(vm.na);
    expect(at(T + 4_999)).toBe(vm.na);
    expect(at(T + 5_000)).not.toBe(vm.na);
  });
});
