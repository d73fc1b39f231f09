import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import "../../testing/unmountAfterEach";
import { DEFAULT_PRODUCT, type UpdaterState } from "../../updates/useAppUpdater";
import type { UpdatePhase } from "../../updates/updateTexts";
import { UpdateDialog } from "./UpdateDialog";
import { UpdatePill } from "./UpdatePill";

function updater(phase: UpdatePhase, over: Partial<UpdaterState> = {}): UpdaterState {
  const busy = ["downloading", "verifying", "installing", "closing"].includes(phase);
  return {
    supported: true,
    product: DEFAULT_PRODUCT,
    currentVersion: "1.0.6",
    offered: { version: "1.0.7", notes: "Faster charts.", downloadUrl: null },
    notes: "Faster charts.",
    phase,
    facts: "2 MB · a few seconds",
    progress: 0.42,
    phaseLabel: busy ? "Downloading" : "",
    timeRemaining: "",
    error: phase === "error" ? "The update could not be downloaded." : null,
    errorAftermath: "Nothing on this computer was changed. You are still on 1.0.6.",
    pillVisible: false,
    dialogOpen: true,
    isMac: false,
    canCancel: phase === "downloading",
    canDismiss: !busy,
    manual: "idle",
    openDialog: vi.fn(),
    closeDialog: vi.fn(),
    dismissPill: vi.fn(),
    updateNow: vi.fn(),
    remindLater: vi.fn(),
    cancel: vi.fn(),
    restartNow: vi.fn(),
    checkNow: vi.fn(),
    retry: vi.fn(),
    ...over,
  };
}

const backdrop = () => document.querySelector(".zuvo-up-scrim")!;

describe("UpdatePill", () => {
  it("names the version and hands View and the close button to their actions", () => {
    const onView = vi.fn();
    const onDismiss = vi.fn();
    render(<UpdatePill version="1.0.7" onView={onView} onDismiss={onDismiss} />);
    expect(screen.getByRole("status").textContent).toContain("Version 1.0.7 is ready");
    fireEvent.click(screen.getByRole("button", { name: "View" }));
    fireEvent.click(screen.getByRole("button", { name: "Hide this for now" }));
    expect(onView).toHaveBeenCalledTimes(1);
    expect(onDismiss).toHaveBeenCalledTimes(1);
  });
});

describe("UpdateDialog", () => {
  it("offers the update with Update now focused; Enter and Escape reach the actions", () => {
    const state = updater("available");
    render(<UpdateDialog updater={state} />);
    expect(screen.getByRole("dialog", { name: "Zuvo Vizedov Arozov 1.0.7 update" })).toBeTruthy();
    expect(document.activeElement?.textContent).toBe("Update now");
    expect(screen.getByText(DEFAULT_PRODUCT.keepCurrent)).toBeTruthy();
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Enter" });
    expect(state.updateNow).toHaveBeenCalled();
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(state.closeDialog).toHaveBeenCalled();
    fireEvent.mouseDown(backdrop());
    expect(state.closeDialog).toHaveBeenCalledTimes(2);
  });

  it.each(["verifying", "installing", "closing"] as const)(
    "cannot be closed while %s and shows no Cancel",
    (phase) => {
      const state = updater(phase);
      render(<UpdateDialog updater={state} />);
      fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
      fireEvent.mouseDown(backdrop());
      expect(state.closeDialog).not.toHaveBeenCalled();
      const cancel = screen.getByText("Cancel") as HTMLButtonElement;
      expect(cancel.disabled).toBe(true);
      expect(cancel.style.visibility).toBe("hidden");
    },
  );

  it("draws the download's progress with a Cancel while downloading", () => {
    const state = updater("downloading", { timeRemaining: "Almost done" });
    render(<UpdateDialog updater={state} />);
    const bar = screen.getByRole("progressbar");
    expect(bar.getAttribute("aria-valuenow")).toBe("42");
    expect((document.querySelector(".zuvo-up-fill") as HTMLElement).style.width).toBe("42%");
    expect(screen.getByText("Almost done")).toBeTruthy();
    fireEvent.click(screen.getByText("Cancel"));
    expect(state.cancel).toHaveBeenCalled();
  });

  it("shows the done view for a finished installation even with no update offered", () => {
    const state = updater("ready", { offered: null });
    render(<UpdateDialog updater={state} />);
    expect(screen.getByText("Updated to 1.0.6")).toBeTruthy();
    expect(document.activeElement?.textContent).toBe("Restart now");
    fireEvent.click(screen.getByText("Restart now"));
    expect(state.restartNow).toHaveBeenCalled();
  });

  it("shows the error with its aftermath; Not now closes and a reopened dialog offers again", () => {
    const state = updater("error");
    const { rerender } = render(<UpdateDialog updater={state} />);
    expect(screen.getByText("The update did not finish")).toBeTruthy();
    expect(screen.getByText(state.errorAftermath)).toBeTruthy();
    expect(document.activeElement?.textContent).toBe("Try again");
    fireEvent.click(screen.getByText("Not now"));
    expect(state.closeDialog).toHaveBeenCalled();
    rerender(<UpdateDialog updater={updater("available")} />);
    expect(screen.getByText("Update now")).toBeTruthy();
  });

  it("keeps Tab inside the panel", () => {
    render(<UpdateDialog updater={updater("available")} />);
    const buttons = screen.getAllByRole("button");
    const last = buttons[buttons.length - 1];
    last.focus();
    fireEvent.keyDown(document.activeElement!, { key: "Tab" });
    expect(document.activeElement).toBe(buttons[0]);
    fireEvent.keyDown(document.activeElement!, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(last);
  });
});
