import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { CalendarDay } from "./recordedDays";
import { RecordedDays } from "./RecordedDays";

const day = (i: number, open: (() => void) | null = null): CalendarDay => ({
  dayKey: `2026-01-${String(i + 1).padStart(2, "0")}`,
  dayOfMonth: i + 1,
  hours: open ? "7.5h" : "—",
  bg: open ? "rgba(16,185,129,.32)" : "rgba(130,145,165,.10)",
  ink: open ? "var(--ink)" : "var(--ink3)",
  tip: `${i + 1} Jan 2026 · ${open ? "7.5h signed in" : "no sign-in recorded"}`,
  open,
});

// The plot measures its box, and the test DOM has no layout: the plot gets a fixed size.
const SIZE = { width: 280, height: 200 };

describe("the recorded days", () => {
  it("draws a button per day, a week to a row, and opens only a day with hours", () => {
    const open = vi.fn();
    const days = Array.from({ length: 35 }, (_, i) => day(i, i === 8 ? open : null));
    render(<RecordedDays days={days} pending={false} error="" size={SIZE} />);
    const section = within(screen.getByRole("region", { name: "Recorded days" }));
    expect(section.getByText("RECORDED DAYS")).toBeTruthy();
    expect(section.getByRole("heading").textContent).toBe("Last 5 weeks · hours on machine");
    const cells = section.getAllByRole("button");
    expect(cells).toHaveLength(35);

    const worked = section.getByRole("button", { name: "9 Jan 2026 · 7.5h signed in" });
    expect([...worked.querySelectorAll("text")].map((t) => t.textContent)).toEqual(["9", "7.5h"]);
    const rect = worked.querySelector("rect");
    // The ninth day sits in the second column of the second week.
    expect([rect?.getAttribute("x"), rect?.getAttribute("y")]).toEqual(["42", "42"]);
    expect(rect?.getAttribute("fill")).toBe("rgba(16,185,129,.32)");
    expect(worked.querySelector("text")?.getAttribute("fill")).toBe("var(--ink)");
    expect(worked.getAttribute("tabindex")).toBe("0");
    fireEvent.click(worked);
    fireEvent.keyDown(worked, { key: "Enter" });
    fireEvent.keyDown(worked, { key: " " });
    fireEvent.keyDown(worked, { key: "a" });
    expect(open).toHaveBeenCalledTimes(3);

    const idle = cells[0];
    expect(idle.getAttribute("aria-disabled")).toBe("true");
    expect(idle.hasAttribute("tabindex")).toBe(false);
    expect(idle.textContent).toContain("—");
  });

  it("shows 35 cell skeletons while pending and the failure sentence after", () => {
    const { container, rerender } = render(<RecordedDays days={[]} pending error="" size={SIZE} />);
    expect(container.querySelectorAll(".zuvo-hist-day-skeleton")).toHaveLength(35);
    expect(screen.queryAllByRole("button")).toHaveLength(0);
    rerender(
      <RecordedDays
        days={[day(0)]}
        pending={false}
        error="Could not load records for this shift"
        size={SIZE}
      />,
    );
    expect(screen.getByRole("status").textContent).toBe("Could not load records for this shift");
    expect(screen.queryAllByRole("button")).toHaveLength(0);
  });
});
