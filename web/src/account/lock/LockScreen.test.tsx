import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  LockScreen,
  UNLOCK_CLOSE_DELAY_MS,
  type LockGlance,
  type LockScreenProps,
} from "./LockScreen";

const NOW = Date.UTC(2026, 11, 16, 9, 30);
const GLANCE: LockGlance = {
  running: 3,
  stopped: 0,
  faulted: 1,
  offline: 0,
  unknown: 0,
  total: 4,
  headline: "1 machine needs someone",
  ink: "var(--off)",
};

function renderLock(overrides: Partial<LockScreenProps> = {}) {
  const props: LockScreenProps = {
    theme: "dark",
    skin: "minimalism",
    email: "owner@example.com",
    factoryName: "North Mill",
    machineCount: 4,
    glance: GLANCE,
    shift: null,
    gatewaysOnline: 1,
    gatewaysTotal: 2,
    lockedAtMs: NOW - 7 * 60_000,
    nowMs: NOW,
    onUnlocked: vi.fn(),
    onSignOut: vi.fn(),
    verify: vi.fn(async () => {}),
    ...overrides,
  };
  render(<LockScreen {...props} />);
  return props;
}

const glance = () => screen.queryByTestId("lock-glance");
const typeAndUnlock = async (password: string) => {
  fireEvent.change(screen.getByLabelText("PASSWORD"), { target: { value: password } });
  await act(async () => fireEvent.click(screen.getByRole("button", { name: "Unlock" })));
};

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("the lock screen's floor glance", () => {
  it("mutes the zero counts and names the reachable gateways", () => {
    renderLock();
    const box = within(glance()!);
    expect(box.getByText("1 machine needs someone")).toBeTruthy();
    const stopped = box.getByText("stopped · no fault").parentElement!;
    const running = box.getByText("running").parentElement!;
    expect(stopped.hasAttribute("data-muted")).toBe(true);
    expect(running.hasAttribute("data-muted")).toBe(false);
    expect(box.queryByText("status unavailable")).toBeNull();
    expect(box.getByText("4 machines")).toBeTruthy();
    expect(box.getByText("1/2 gateways reachable")).toBeTruthy();
  });

  it.each([
    [{ connectionOnline: false }, "This computer is offline"],
    [{ fleetError: "denied" }, "Could not update floor status"],
    [{ fleetLoading: true }, "Updating floor status…"],
    // Offline outranks an error, which outranks loading.
    [{ connectionOnline: false, fleetError: "x", fleetLoading: true }, "This computer is offline"],
  ])("replaces the headline with a note: %j", (state, note) => {
    renderLock(state);
    const box = within(glance()!);
    expect(box.getByText(note)).toBeTruthy();
    expect(box.queryByText(GLANCE.headline)).toBeNull();
    // The last known counts stay, with where they came from.
    expect(box.getByText("Based on last received readings")).toBeTruthy();
    expect(box.getByText("fault")).toBeTruthy();
  });

  it("leaves out counts and foot when a note stands over no machines", () => {
    renderLock({
      connectionOnline: false,
      machineCount: 0,
      glance: { ...GLANCE, running: 0, faulted: 0, total: 0, headline: "No machines yet" },
    });
    expect(glance()!.textContent).toBe("This computer is offline");
  });

  it("shows the unknown count only above zero, and a factory without gateways", () => {
    renderLock({ glance: { ...GLANCE, unknown: 2 }, gatewaysOnline: 0, gatewaysTotal: 0 });
    expect(within(glance()!).getByText("status unavailable")).toBeTruthy();
    expect(within(glance()!).getByText("No gateway yet")).toBeTruthy();
  });

  it("hides the glance across a restart through the stored flag", () => {
    renderLock();
    fireEvent.click(screen.getByRole("button", { name: "Hide floor status" }));
    expect(glance()).toBeNull();
    cleanup();
    renderLock();
    expect(glance()).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Show floor status here" }));
    expect(glance()).not.toBeNull();
    expect(localStorage.getItem("zuvo.lockGlanceHidden.v1")).toBeNull();
  });
});

describe("the lock screen's header and shift", () => {
  it("says how long ago it locked and which shift runs", () => {
    renderLock({
      shift: {
        label: "Shift A",
        timeLeft: "2h 05m left",
        progress: 40,
        window: "6:00 AM – 2:00 PM",
      },
    });
    expect(screen.getByText("Locked 7 minutes ago")).toBeTruthy();
    const bar = screen.getByRole("progressbar", { name: "Shift A progress" });
    expect(bar.getAttribute("aria-valuenow")).toBe("40");
    expect(screen.getByText("2h 05m left")).toBeTruthy();
  });

  it("falls back to the factory word and the between-shifts note", () => {
    renderLock({ factoryName: "  " });
    expect(screen.getByText("Your factory")).toBeTruthy();
    expect(screen.getByText("No shift running")).toBeTruthy();
  });
});

describe("unlocking", () => {
  it("welcomes back, hides the glance and opens after the close delay", async () => {
    vi.useFakeTimers({ now: NOW });
    const props = renderLock();
    await typeAndUnlock("right one");
    expect(props.verify).toHaveBeenCalledWith("right one");
    expect(screen.getByText("Welcome back")).toBeTruthy();
    expect(glance()).toBeNull();
    act(() => void vi.advanceTimersByTime(UNLOCK_CLOSE_DELAY_MS - 1));
    expect(props.onUnlocked).not.toHaveBeenCalled();
    act(() => void vi.advanceTimersByTime(1));
    expect(props.onUnlocked).toHaveBeenCalledTimes(1);
  });

  it("stays locked with the failure's sentence and an empty field", async () => {
    const verify = vi.fn(async () => {
      throw new Error("That password is not right. Try again, or sign out and back in.");
    });
    const props = renderLock({ verify });
    await typeAndUnlock("wrong");
    expect(screen.getByRole("alert").textContent).toContain("That password is not right.");
    expect((screen.getByLabelText("PASSWORD") as HTMLInputElement).value).toBe("");
    expect(props.onUnlocked).not.toHaveBeenCalled();
    expect(props.onSignOut).not.toHaveBeenCalled();
  });

  it("says it could not unlock when the failure has no sentence", async () => {
    renderLock({ verify: () => Promise.reject(new Error("")) });
    await typeAndUnlock("x");
    expect(screen.getByRole("alert").textContent).toContain("Could not unlock.");
  });

  it("checks once while a check runs", async () => {
    let finish = () => {};
    const verify = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    renderLock({ verify });
    fireEvent.change(screen.getByLabelText("PASSWORD"), { target: { value: "a" } });
    fireEvent.keyDown(screen.getByLabelText("PASSWORD"), { key: "Enter" });
    fireEvent.keyDown(screen.getByLabelText("PASSWORD"), { key: "Enter" });
    expect(screen.getByRole("button", { name: /Checking/ })).toBeTruthy();
    await act(async () => finish());
    expect(verify).toHaveBeenCalledTimes(1);
  });

  it("warns of Caps Lock and offers the way out", () => {
    const props = renderLock();
    const field = screen.getByLabelText("PASSWORD");
    expect(field.getAttribute("autocomplete")).toBe("new-password");
    fireEvent.keyDown(field, { key: "A", modifierCapsLock: true });
    expect(screen.getByText("Caps Lock is on.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Sign out instead" }));
    expect(props.onSignOut).toHaveBeenCalledTimes(1);
  });
});
