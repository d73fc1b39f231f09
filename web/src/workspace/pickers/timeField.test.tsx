import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useState } from "react";
import { TimeField, POPOVER_ROOT_ATTR } from "./TimeField";
import { placePopover } from "./popoverPlacement";

afterEach(cleanup);

function Field({ start = "06:00", floating = false }: { start?: string; floating?: boolean }) {
  const [value, setValue] = useState(start);
  const field = <TimeField value={value} onChange={setValue} label="Shift start" />;
  return (
    <>
      {floating ? <div {...{ [POPOVER_ROOT_ATTR]: "" }}>{field}</div> : field}
      <output>{value}</output>
      <p>outside</p>
    </>
  );
}

const fieldButton = () => screen.getByRole("button", { name: /^Shift start:/ });
const value = () => screen.getByRole("status", { hidden: true }).textContent;

describe("time field", () => {
  it("labels the button with the time, or says it is not set", () => {
    render(<Field start="" />);
    expect(fieldButton().getAttribute("aria-label")).toBe("Shift start: not set");
    expect(fieldButton().textContent).toContain("Set time");
    cleanup();
    render(<Field start="19:05" />);
    expect(fieldButton().getAttribute("aria-label")).toBe("Shift start: 7:05 PM");
    expect(fieldButton().getAttribute("aria-expanded")).toBe("false");
  });

  it("restores the value from before opening on Cancel, even after several picks", () => {
    render(<Field />);
    fireEvent.click(fieldButton());
    const hour = screen.getByRole("listbox", { name: "Hour" });
    fireEvent.keyDown(hour, { key: "ArrowDown" });
    fireEvent.keyDown(hour, { key: "ArrowDown" });
    fireEvent.keyDown(screen.getByRole("listbox", { name: "Minute" }), { key: "End" });
    expect(value()).toBe("08:55");
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(value()).toBe("06:00");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(fieldButton());
  });

  it("cancels on Escape without passing it on, and keeps picks on an outside press", () => {
    const later = vi.fn();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") later();
    };
    window.addEventListener("keydown", onKey);
    try {
      render(<Field />);
      fireEvent.click(fieldButton());
      const hour = screen.getByRole("listbox", { name: "Hour" });
      fireEvent.keyDown(hour, { key: "ArrowDown" });
      fireEvent.keyDown(hour, { key: "Escape" });
      expect(value()).toBe("06:00");
      expect(later).not.toHaveBeenCalled();
      fireEvent.click(fieldButton());
      fireEvent.keyDown(screen.getByRole("listbox", { name: "Hour" }), { key: "ArrowUp" });
      fireEvent.mouseDown(screen.getByText("outside"));
      expect(screen.queryByRole("dialog")).toBeNull();
      expect(value()).toBe("05:00");
    } finally {
      window.removeEventListener("keydown", onKey);
    }
  });

  it("closes as Done on Enter in a drum and walks Tab between the button and the drums", () => {
    render(<Field />);
    fireEvent.click(fieldButton());
    fireEvent.keyDown(fieldButton(), { key: "Tab" });
    const hour = screen.getByRole("listbox", { name: "Hour" });
    expect(document.activeElement).toBe(hour);
    fireEvent.keyDown(hour, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(fieldButton());
    const done = screen.getByRole("button", { name: "Done" });
    done.focus();
    fireEvent.keyDown(done, { key: "Tab" });
    expect(document.activeElement).toBe(hour);
    fireEvent.keyDown(hour, { key: "ArrowDown" });
    fireEvent.keyDown(hour, { key: "Enter" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(value()).toBe("07:00");
  });

  it("draws into a popover root when the field sits inside one", () => {
    render(<Field floating />);
    fireEvent.click(fieldButton());
    const pop = screen.getByRole("dialog", { name: "Shift start" });
    expect(pop.parentElement?.hasAttribute(POPOVER_ROOT_ATTR)).toBe(true);
    expect(pop.getAttribute("data-side")).toBe("left");
  });
});

describe("popover placement", () => {
  const root = { left: 0, top: 0, width: 1000, height: 800 };
  const layout = { width: 1000, height: 800 };
  const content = { width: 280, height: 300 };
  it.each([
    [
      "below with room",
      { left: 100, top: 100, width: 120, height: 34 },
      "left",
      { left: 100, top: 142, maxHeight: 300, side: "below" },
    ],
    [
      "above near the bottom",
      { left: 100, top: 700, width: 120, height: 34 },
      "left",
      { left: 100, top: 392, maxHeight: 300, side: "above" },
    ],
    [
      "right-aligned",
      { left: 600, top: 100, width: 120, height: 34 },
      "right",
      { left: 440, top: 142, maxHeight: 300, side: "below" },
    ],
    [
      "clamped at the right edge",
      { left: 900, top: 100, width: 90, height: 34 },
      "left",
      { left: 712, top: 142, maxHeight: 300, side: "below" },
    ],
  ] as const)("%s", (_, field, align, want) => {
    expect(placePopover({ field, root, rootLayout: layout, content, align })).toEqual(want);
  });

  it("shrinks to the larger side when neither has room", () => {
    const field = { left: 100, top: 150, width: 120, height: 34 };
    const p = placePopover({
      field,
      root: { ...root, height: 400 },
      rootLayout: { width: 1000, height: 400 },
      content,
      align: "left",
    });
    expect(p).toEqual({ left: 100, top: 192, maxHeight: 200, side: "below" });
  });

  it("undoes the root's scaling", () => {
    const field = { left: 50, top: 50, width: 60, height: 17 };
    const p = placePopover({
      field,
      root: { left: 0, top: 0, width: 500, height: 400 },
      rootLayout: layout,
      content,
      align: "left",
    });
    expect(p).toMatchObject({ left: 100, top: 142, side: "below" });
  });
});
