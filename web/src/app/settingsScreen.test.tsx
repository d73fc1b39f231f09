import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { PAGES } from "./pages";
import {
  idleSettingsPageState,
  PLAIN_PAGE_STATES,
  plainWorkspaceState,
} from "../testing/workspaceState";
import { workspaceInputs } from "../testing/workspaceInputs";
import { buildWorkspaceViewModel } from "../workspace/viewModel/buildWorkspaceViewModel";
import { pageViewOf } from "../workspace/viewModel/pages";
import type { WorkspaceInputs } from "../workspace/viewModel/types";
import type { SettingsPageState } from "../screens/settings/settingsRegion";

const T = Date.UTC(2026, 11, 16, 10, 0);

function draw(over: Partial<WorkspaceInputs> = {}, page: Partial<SettingsPageState> = {}) {
  const input = workspaceInputs({ nowMs: T, floorNowMs: T, ...over });
  const states = [...PLAIN_PAGE_STATES];
  states[PAGES.findIndex((p) => p.key === "stg")] = idleSettingsPageState(page);
  const state = plainWorkspaceState(input, states, { view: "settings", toasts: [] });
  const vm = buildWorkspaceViewModel(state, input, PAGES);
  const View = pageViewOf(PAGES, "settings");
  render(View ? <View vm={vm} /> : null);
  return vm;
}

const sectionIds = () =>
  [...document.querySelectorAll(".zuvo-settings-page > section")].map((section) => section.id);

afterEach(cleanup);

describe("the Settings page", () => {
  it("draws its sections in order, notifications sixth, and no desktop-only block in a browser", () => {
    draw({ autostartOn: true });
    expect(sectionIds()).toEqual([
      "zuvo-stg-shifts",
      "zuvo-stg-factory",
      "zuvo-stg-look",
      "zuvo-stg-desktop",
      "zuvo-stg-alerts",
      "zuvo-stg-connection",
      "zuvo-stg-about",
    ]);
    expect(document.querySelector(".zuvo-native-settings")).toBeNull();
    expect(screen.queryByText("Display size")).toBeNull();
    expect(screen.getByRole("button", { name: "Reset workspace views" })).toBeTruthy();
    expect(document.getElementById("zuvo-skin-slot")).not.toBeNull();
  });

  it("opens the shift plan from its button, the chips and the zone question", () => {
    const editShiftPlan = vi.fn();
    const base = workspaceInputs();
    draw({
      actions: { ...base.actions, editShiftPlan },
      shiftConfig: { ...base.shiftConfig, timezoneRequired: true },
    });
    fireEvent.click(screen.getByRole("button", { name: /Edit shift plan/ }));
    fireEvent.click(
      screen.getByRole("button", { name: /This factory has never had a timezone set/ }),
    );
    const chips = document.querySelectorAll(".zuvo-stg-chip");
    expect(chips.length).toBeGreaterThan(0);
    fireEvent.click(chips[0]);
    expect(editShiftPlan).toHaveBeenCalledTimes(3);
    expect(document.querySelectorAll(".zuvo-shift-ring .zuvo-shift-arc").length).toBe(chips.length);
  });

  it("in the desktop app draws display size and start at login, whose switch toggles", () => {
    const onToggleAutostart = vi.fn();
    draw({ autostartOn: false, onToggleAutostart }, { native: true, platform: "linux" });
    const desktop = document.getElementById("zuvo-stg-desktop")!;
    expect(within(desktop).getByText("This computer")).toBeTruthy();
    expect(within(desktop).getByText("Linux")).toBeTruthy();
    expect(within(desktop).getByText("Display size")).toBeTruthy();
    const start = within(desktop).getByRole("switch", { name: "Start with Linux" });
    expect(start.getAttribute("aria-checked")).toBe("false");
    fireEvent.click(start);
    expect(onToggleAutostart).toHaveBeenCalledOnce();
  });

  it("jumps to a section and copies the factory id through the page's state", () => {
    const onJump = vi.fn();
    const onCopy = vi.fn();
    const base = workspaceInputs();
    draw({ user: { ...base.user, factoryName: "Northfield" } }, { onJump, onCopy });
    fireEvent.click(screen.getByRole("button", { name: /Connection/ }));
    expect(onJump).toHaveBeenCalledWith("zuvo-stg-connection");
    const factory = document.getElementById("zuvo-stg-factory")!;
    expect(within(factory).getByText(/Northfield/)).toBeTruthy();
    fireEvent.click(within(factory).getByRole("button", { name: /Copy/ }));
    expect(onCopy).toHaveBeenCalledWith("factory", expect.any(String));
  });

  it("leaves the shift dial out while the plan cannot be read", () => {
    draw({ shiftPlanState: "unavailable" });
    expect(document.querySelector(".zuvo-shift-ring")).not.toBeNull();
    expect(document.querySelectorAll(".zuvo-shift-arc")).toHaveLength(0);
    expect(screen.getByText(/nothing is shown here rather than a guess/)).toBeTruthy();
  });
});
