import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { TvWallExit } from "./TvWallExit";

afterEach(cleanup);

describe("TvWallExit", () => {
  it.each([
    ["Escape", {}, 1],
    ["F9", {}, 1],
    ["Escape", { ctrlKey: true }, 0],
    ["Escape", { altKey: true }, 0],
    ["f", {}, 0],
  ])("%s %o leaves TV mode %i times", (key, mods, times) => {
    const onClose = vi.fn();
    render(<TvWallExit onClose={onClose} />);
    fireEvent.keyDown(window, { key, ...mods });
    expect(onClose).toHaveBeenCalledTimes(times);
  });

  it("offers its way out as a focused button", () => {
    const onClose = vi.fn();
    render(<TvWallExit onClose={onClose} />);
    const button = screen.getByRole("button", { name: /Leave TV mode/ });
    expect(document.activeElement).toBe(button);
    fireEvent.click(button);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("stops listening once gone", () => {
    const onClose = vi.fn();
    const { unmount } = render(<TvWallExit onClose={onClose} />);
    unmount();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();
  });
});
