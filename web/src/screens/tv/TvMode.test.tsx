import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import "../../testing/unmountAfterEach";
import { liveMachine, NOW } from "../../fleet/fixtures";
import type { LiveMachine } from "../../fleet/liveMachine";
import { EMPTY_FLEET_SHIFT_HISTORY } from "../../history/fleetShiftHistory";
import { NO_STOP_REASON_COUNTS } from "../../history/useStopReasonCounts";
import type { TvWallProps } from "../../workspace/shell/workspaceScreens";
import { installFakeShell, removeFakeShell } from "../../testing/fakeShell";
import { TvMode } from "./TvMode";
import { tvTileLabel } from "./tvTiles";
import { TV_IDLE_MS, TV_PAGE_MS } from "./useTvTimers";
import { TV_ZOOM_CLOSE_MS } from "./tvZoom";

vi.mock("./tvTiles", async (original) => {
  const actual = await original<typeof import("./tvTiles")>();
  return { ...actual, tvTileLabel: vi.fn(actual.tvTileLabel) };
});

const NEEDLE = 1 << 2;

const knit = (n: number, o: Partial<LiveMachine> = {}) =>
  liveMachine({ nodeId: `N${n}`, machineName: `Knit ${n}`, rpm: 100 + n, state: 1, ...o });

function props(machines: LiveMachine[], o: Partial<TvWallProps> = {}): TvWallProps {
  return {
    theme: "dark",
    skin: "minimalism",
    factoryName: "Hall Works",
    machines,
    shiftClocks: EMPTY_FLEET_SHIFT_HISTORY,
    currentShift: undefined,
    gatewaysOnline: 1,
    gatewayUids: ["GW1"],
    gatewayLastSeenMs: { GW1: NOW },
    shiftRunning: undefined,
    nowMs: NOW,
    stopCounts: NO_STOP_REASON_COUNTS,
    orderAssignments: new Map(),
    onClose: vi.fn(),
    ...o,
  };
}

const tiles = () => screen.queryAllByRole("button", { name: /^Knit \d+ · / });
const tile = (n: number) => screen.getByRole("button", { name: new RegExp(`^Knit ${n} · `) });
const chip = (label: string) =>
  within(screen.getByRole("group", { name: "Show machines" })).getByRole("button", {
    name: new RegExp(label),
  });
const dialog = () => screen.queryByRole("dialog");
const key = (k: string) => fireEvent.keyDown(window, { key: k });
/** The zoom shrinks away before it is gone. */
const settle = () => act(() => vi.advanceTimersByTime(300));

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("TvMode", () => {
  it("draws every enabled machine with the fleet's counts, the header and the bar", () => {
    render(
      <TvMode
        {...props([knit(1), knit(2, { faults: NEEDLE, rpm: 0 }), knit(3, { disabled: true })])}
      />,
    );
    expect(tiles()).toHaveLength(2);
    expect(screen.getByText("Hall Works")).toBeTruthy();
    expect(screen.getByText("LIVE").getAttribute("title")).toBe("1 of 1 gateways online");
    expect(screen.getByText("No shift running")).toBeTruthy();
    expect(screen.getByRole("img", { name: "1 running, 1 fault" })).toBeTruthy();
    expect(chip("FAULT").textContent).toBe("1FAULT");
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("says so when there are no machines", () => {
    render(<TvMode {...props([])} />);
    expect(screen.getByText(/^No machines connected yet — this display fills in/)).toBeTruthy();
    expect(screen.queryByRole("img")).toBeNull();
  });

  it("returns to every machine when the chosen chip's last machine clears", () => {
    const faulted = [knit(1), knit(2, { faults: NEEDLE, rpm: 0 })];
    const { rerender } = render(<TvMode {...props(faulted)} />);
    fireEvent.click(chip("FAULT"));
    expect(tiles()).toHaveLength(1);
    expect(chip("FAULT").getAttribute("aria-pressed")).toBe("true");
    rerender(<TvMode {...props([knit(1), knit(2, { rpm: 0, state: 0 })])} />);
    expect(tiles()).toHaveLength(2);
    expect(chip("MACHINES").getAttribute("aria-pressed")).toBe("true");
  });

  it("closes the zoom, then clears the filter, then leaves on three presses of Escape", () => {
    const onClose = vi.fn();
    render(<TvMode {...props([knit(1), knit(2, { rpm: 0, state: 0 })], { onClose })} />);
    fireEvent.click(chip("STOPPED"));
    fireEvent.click(tile(2));
    expect(dialog()?.getAttribute("aria-label")).toBe("Knit 2");
    expect(screen.getByText("Back")).toBeTruthy();
    key("Escape");
    settle();
    expect(dialog()).toBeNull();
    expect(document.activeElement).toBe(tile(2));
    expect(screen.getByText("Show all")).toBeTruthy();
    key("Escape");
    expect(tiles()).toHaveLength(2);
    expect(onClose).not.toHaveBeenCalled();
    key("Escape");
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["F9", {}, 1],
    ["Escape", { ctrlKey: true }, 0],
    ["Escape", { altKey: true }, 0],
  ])("%s %o leaves TV mode %i times", (k, mods, times) => {
    const onClose = vi.fn();
    render(<TvMode {...props([knit(1)], { onClose })} />);
    fireEvent.keyDown(window, { key: k, ...mods });
    expect(onClose).toHaveBeenCalledTimes(times);
  });

  it("leaves by its button, and stops listening once gone", () => {
    const onClose = vi.fn();
    const { unmount } = render(<TvMode {...props([knit(1)], { onClose })} />);
    fireEvent.click(screen.getByRole("button", { name: /Leave TV mode/ }));
    expect(onClose).toHaveBeenCalledTimes(1);
    unmount();
    key("Escape");
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("puts the document in full screen on f and takes it out on F, a refusal ignored", () => {
    const request = vi.fn(() => Promise.reject(new Error("refused")));
    const exit = vi.fn(() => Promise.resolve());
    Object.assign(document.documentElement, { requestFullscreen: request });
    Object.assign(document, { exitFullscreen: exit });
    render(<TvMode {...props([knit(1)])} />);
    key("f");
    expect(request).toHaveBeenCalledTimes(1);
    Object.defineProperty(document, "fullscreenElement", {
      value: document.body,
      configurable: true,
    });
    key("F");
    expect(exit).toHaveBeenCalledTimes(1);
    Object.defineProperty(document, "fullscreenElement", { value: null, configurable: true });
  });

  it("puts the desktop window itself in full screen on f, and back", async () => {
    let full = false;
    const shell = installFakeShell({
      "plugin:window|is_fullscreen": () => full,
      "plugin:window|set_fullscreen": ({ fullscreen }: Record<string, unknown>) =>
        void (full = fullscreen === true),
    });
    const request = vi.fn(() => Promise.resolve());
    Object.assign(document.documentElement, { requestFullscreen: request });
    try {
      render(<TvMode {...props([knit(1)])} />);
      key("f");
      await act(async () => {});
      expect(full).toBe(true);
      key("f");
      await act(async () => {});
      expect(full).toBe(false);
      expect(request).not.toHaveBeenCalled();
      expect(shell.commands()).toContain("plugin:window|set_fullscreen");
    } finally {
      removeFakeShell();
    }
  });

  describe("pages", () => {
    // The test window holds 99 of the smallest tiles.
    const floor = Array.from({ length: 150 }, (_, i) => knit(i + 1));

    it("turn every 15 s, wrapping, with the pager's label", () => {
      render(<TvMode {...props(floor)} />);
      expect(screen.getByRole("status", { name: "Page 1 of 2" }).textContent).toContain("1 / 2");
      expect(tiles()).toHaveLength(75);
      act(() => vi.advanceTimersByTime(TV_PAGE_MS - 1));
      expect(screen.getByRole("status").textContent).toContain("1 / 2");
      act(() => vi.advanceTimersByTime(1));
      expect(screen.getByRole("status", { name: "Page 2 of 2" })).toBeTruthy();
      expect(tile(150)).toBeTruthy();
      act(() => vi.advanceTimersByTime(TV_PAGE_MS));
      expect(screen.getByRole("status", { name: "Page 1 of 2" })).toBeTruthy();
    });

    it("never turn while a machine is zoomed", () => {
      render(<TvMode {...props(floor)} />);
      fireEvent.click(tile(3));
      act(() => vi.advanceTimersByTime(3 * TV_PAGE_MS));
      expect(screen.getByRole("status", { name: "Page 1 of 2" })).toBeTruthy();
    });

    it("mark a wall of more than 48 tiles a page dense", () => {
      render(<TvMode {...props(floor)} />);
      expect(screen.getByTestId("tv-wall").className).toContain("tv-dense");
    });
  });

  it("hides the pointer and the controls after 4 s of stillness, and shows them on a move", () => {
    render(<TvMode {...props([knit(1)])} />);
    const wall = screen.getByTestId("tv-wall");
    act(() => vi.advanceTimersByTime(TV_IDLE_MS - 1));
    expect(wall.className).not.toContain("zuvo-tv-still");
    act(() => vi.advanceTimersByTime(1));
    expect(wall.className).toContain("zuvo-tv-still");
    fireEvent.pointerMove(window);
    expect(wall.className).not.toContain("zuvo-tv-still");
  });

  describe("the zoom", () => {
    const three = [knit(1), knit(2), knit(3)];

    it("steps with the arrows and its buttons, wrapping round the tiles", () => {
      render(<TvMode {...props(three)} />);
      fireEvent.click(tile(3));
      key("ArrowRight");
      expect(dialog()?.getAttribute("aria-label")).toBe("Knit 1");
      key("ArrowLeft");
      key("ArrowLeft");
      expect(dialog()?.getAttribute("aria-label")).toBe("Knit 2");
      fireEvent.click(screen.getByRole("button", { name: "Next machine" }));
      expect(dialog()?.getAttribute("aria-label")).toBe("Knit 3");
    });

    it("does nothing on a step with only one machine", () => {
      render(<TvMode {...props([knit(1)])} />);
      fireEvent.click(tile(1));
      fireEvent.click(screen.getByRole("button", { name: "Next machine" }));
      key("ArrowLeft");
      expect(dialog()?.getAttribute("aria-label")).toBe("Knit 1");
    });

    it("closes by itself 60 s after it opened, and 60 s after the last step", () => {
      render(<TvMode {...props(three)} />);
      fireEvent.click(tile(1));
      act(() => vi.advanceTimersByTime(TV_ZOOM_CLOSE_MS - 1));
      expect(dialog()).not.toBeNull();
      act(() => vi.advanceTimersByTime(1));
      settle();
      expect(dialog()).toBeNull();
      fireEvent.click(tile(1));
      act(() => vi.advanceTimersByTime(TV_ZOOM_CLOSE_MS / 2));
      key("ArrowRight");
      act(() => vi.advanceTimersByTime(TV_ZOOM_CLOSE_MS - 1));
      expect(dialog()?.getAttribute("aria-label")).toBe("Knit 2");
      act(() => vi.advanceTimersByTime(1));
      settle();
      expect(dialog()).toBeNull();
    });

    it("closes when its machine leaves the tiles, and on a press outside", () => {
      const { rerender } = render(<TvMode {...props(three)} />);
      fireEvent.click(tile(2));
      rerender(<TvMode {...props([knit(1), knit(3)])} />);
      settle();
      expect(dialog()).toBeNull();
      fireEvent.click(tile(1));
      fireEvent.click(dialog()!.parentElement!);
      settle();
      expect(dialog()).toBeNull();
    });

    it("shows the machine's panel, its stops read or still being read", () => {
      const loading = { ...NO_STOP_REASON_COUNTS, loading: true };
      const { rerender } = render(<TvMode {...props(three, { stopCounts: loading })} />);
      fireEvent.click(tile(2));
      const panel = within(dialog()!);
      expect(panel.getByText("Reading this shift's stops…")).toBeTruthy();
      expect(panel.getByText("No shift is running.")).toBeTruthy();
      rerender(<TvMode {...props(three)} />);
      expect(panel.getByText("No stops this shift.")).toBeTruthy();
    });

    it("gives the focus to its close button", () => {
      render(<TvMode {...props(three)} />);
      fireEvent.click(tile(2));
      expect(document.activeElement).toBe(screen.getByRole("button", { name: "Back to the wall" }));
    });
  });

  it("moves the focus through the grid with the arrows, Home and End", () => {
    render(<TvMode {...props([knit(1), knit(2), knit(3), knit(4)])} />);
    tile(1).focus();
    fireEvent.keyDown(tile(1), { key: "ArrowRight" });
    expect(document.activeElement).toBe(tile(2));
    fireEvent.keyDown(tile(2), { key: "End" });
    expect(document.activeElement).toBe(tile(4));
    fireEvent.keyDown(tile(4), { key: "Home" });
    expect(document.activeElement).toBe(tile(1));
  });

  it("redraws only the tile whose figures changed on a tick of 100 machines", () => {
    const floor = Array.from({ length: 100 }, (_, i) => knit(i + 1));
    const { rerender } = render(<TvMode {...props(floor)} />);
    vi.mocked(tvTileLabel).mockClear();
    const next = floor.map((m, i) => (i === 41 ? { ...m, rpm: 55 } : m));
    rerender(<TvMode {...props(next, { nowMs: NOW + 1_000 })} />);
    expect(vi.mocked(tvTileLabel).mock.calls.map(([t]) => t.name)).toEqual(["Knit 42"]);
  });
});
