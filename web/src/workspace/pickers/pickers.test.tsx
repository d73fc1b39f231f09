import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useState } from "react";
import { DatePicker } from "./DatePicker";
import { TimePicker } from "./TimePicker";
import { ChoiceList } from "./ChoiceList";
import type { ChoiceChip, ChoiceOption } from "../dialog/promptRequest";

afterEach(cleanup);

function Dates({
  start,
  min,
  max,
  onCommit,
}: {
  start: string;
  min?: string;
  max?: string;
  onCommit?: (d: string) => void;
}) {
  const [value, setValue] = useState(start);
  return (
    <DatePicker
      value={value}
      todayIso="2026-12-15"
      minIso={min}
      maxIso={max}
      onChange={setValue}
      onCommit={onCommit}
    />
  );
}

describe("date picker", () => {
  it("moves with the keys, follows into the next month and commits on Enter", async () => {
    const onCommit = vi.fn();
    render(<Dates start="2026-12-30" onCommit={onCommit} />);
    const grid = screen.getByRole("grid");
    fireEvent.keyDown(grid, { key: "ArrowDown" });
    expect(screen.getByText("January 2027")).toBeTruthy();
    expect(screen.getByRole("gridcell", { selected: true }).getAttribute("aria-label")).toBe(
      "Wednesday, 6 January 2027",
    );
    await act(() => new Promise((r) => requestAnimationFrame(() => r(undefined))));
    expect(document.activeElement?.getAttribute("aria-label")).toBe("Wednesday, 6 January 2027");
    fireEvent.keyDown(screen.getByRole("grid"), { key: "Enter" });
    expect(onCommit).toHaveBeenCalledWith("2027-01-06");
  });

  it("starts on today for the 30th of February and keeps one tab stop", () => {
    render(<Dates start="2026-02-30" />);
    const tabbable = screen.getAllByRole("gridcell").filter((c) => c.tabIndex === 0);
    expect(tabbable.map((c) => c.getAttribute("aria-label"))).toEqual([
      "Tuesday, 15 December 2026",
    ]);
  });

  it("limits a 90-day range: no next month, no tomorrow, no days past the end", () => {
    const onCommit = vi.fn();
    render(<Dates start="2026-12-15" min="2026-09-16" max="2026-12-15" onCommit={onCommit} />);
    expect(screen.getByRole("button", { name: "Next month" })).toHaveProperty("disabled", true);
    expect(screen.getByRole("button", { name: "Previous month" })).toHaveProperty(
      "disabled",
      false,
    );
    expect(screen.queryByText("Tomorrow")).toBeNull();
    const later = screen.getByRole("gridcell", { name: "Wednesday, 16 December 2026" });
    expect(later.getAttribute("aria-disabled")).toBe("true");
    fireEvent.click(later);
    expect(screen.getByRole("gridcell", { selected: true }).getAttribute("aria-label")).toBe(
      "Tuesday, 15 December 2026",
    );
    fireEvent.click(screen.getByText("A week ago"));
    expect(screen.getByRole("gridcell", { selected: true }).getAttribute("aria-label")).toBe(
      "Tuesday, 8 December 2026",
    );
    fireEvent.click(screen.getByRole("button", { name: "Previous month" }));
    expect(screen.getByText("November 2026")).toBeTruthy();
    expect(screen.getByRole("grid").getAttribute("data-dir")).toBe("back");
  });
});

function Times({ start, onCommit }: { start: string; onCommit?: (t: string) => void }) {
  const [value, setValue] = useState(start);
  return (
    <>
      <TimePicker
        value={value}
        onChange={setValue}
        onCommit={onCommit}
        quick={[{ label: "Shift start", value: "06:00" }]}
      />
      <output>{value}</output>
    </>
  );
}

describe("time picker", () => {
  it("wraps the drums, writes the whole time on each pick and commits on Enter", () => {
    const onCommit = vi.fn();
    render(<Times start="12:55" onCommit={onCommit} />);
    const value = () => screen.getByRole("status", { hidden: true }).textContent;
    fireEvent.keyDown(screen.getByRole("listbox", { name: "Hour" }), { key: "ArrowDown" });
    expect(value()).toBe("13:55");
    fireEvent.keyDown(screen.getByRole("listbox", { name: "Minute" }), { key: "ArrowDown" });
    expect(value()).toBe("13:00");
    fireEvent.keyDown(screen.getByRole("listbox", { name: "Morning or afternoon" }), {
      key: "End",
    });
    expect(value()).toBe("13:00");
    fireEvent.keyDown(screen.getByRole("listbox", { name: "Morning or afternoon" }), {
      key: "Home",
    });
    expect(value()).toBe("01:00");
    fireEvent.keyDown(screen.getByRole("listbox", { name: "Hour" }), { key: "ArrowUp" });
    expect(value()).toBe("00:00");
    fireEvent.keyDown(screen.getByRole("listbox", { name: "Minute" }), { key: "Enter" });
    expect(onCommit).toHaveBeenCalledWith("00:00");
  });

  it("picks by click, commits by double click and presses the matching chip", () => {
    const onCommit = vi.fn();
    render(<Times start="19:7" onCommit={onCommit} />);
    expect(screen.getByText("Shift start").getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(screen.getByRole("option", { name: "30" }));
    expect(screen.getByRole("status", { hidden: true }).textContent).toBe("06:30");
    fireEvent.doubleClick(screen.getByRole("option", { name: "PM" }));
    expect(onCommit).toHaveBeenCalledWith("06:30");
  });

  // A scroll seen just before a key (the drum being placed, or a wheel turn) leaves a settle
  // pending; it must not read the drum halfway through the key's smooth scroll.
  describe("a key pressed while a scroll settles", () => {
    afterEach(() => vi.useRealTimers());

    it.each([
      { case: "one key", keys: 1, shown: "07:00" },
      { case: "three quick keys", keys: 3, shown: "09:00" },
    ])("keeps $case", ({ keys, shown }) => {
      vi.useFakeTimers();
      render(<Times start="06:00" />);
      const hour = screen.getByRole("listbox", { name: "Hour" });
      let top = 5 * 34;
      // the smooth scroll the key starts has not moved the drum yet
      Object.defineProperty(hour, "scrollTop", { get: () => top, set: () => {} });
      Object.defineProperty(hour, "scrollTo", { value: () => {} });
      fireEvent.scroll(hour);
      for (let key = 0; key < keys; key += 1) {
        act(() => vi.advanceTimersByTime(20));
        fireEvent.keyDown(hour, { key: "ArrowDown" });
      }
      act(() => vi.advanceTimersByTime(200));
      expect(screen.getByRole("status", { hidden: true }).textContent).toBe(shown);
      // once the drum has arrived and the guard has passed, a user's scroll picks again
      top = (4 + keys) * 34;
      act(() => vi.advanceTimersByTime(500));
      top = 2 * 34;
      fireEvent.scroll(hour);
      act(() => vi.advanceTimersByTime(200));
      expect(screen.getByRole("status", { hidden: true }).textContent).toBe("03:00");
    });
  });
});

const machines = (n: number): ChoiceOption[] =>
  Array.from({ length: n }, (_, i) => ({
    id: `m${i + 1}`,
    label: `Line ${i + 1}`,
    sub: `GW-${(i % 2) + 1}`,
  }));

function Choices(props: {
  options: ChoiceOption[];
  multi?: boolean;
  quickPicks?: ChoiceChip[];
  save?: boolean;
}) {
  const [chosen, setChosen] = useState<string[]>([]);
  const [list, setList] = useState<ChoiceChip[]>([{ label: "Old hall", ids: ["gone"] }]);
  const groups = props.save
    ? {
        list,
        onSave: (name: string, ids: string[]) => {
          if (name === "full") return null;
          const next = [...list, { label: name, ids }];
          setList(next);
          return next;
        },
        onDelete: (label: string) => list.filter((g) => g.label !== label),
      }
    : undefined;
  return (
    <ChoiceList
      options={props.options}
      chosen={chosen}
      multi={props.multi ?? false}
      quickPicks={props.quickPicks}
      groups={groups}
      onChange={setChosen}
    />
  );
}

describe("choice list", () => {
  it.each([
    [7, false],
    [8, true],
  ])("with %i options offers search: %s", (n, offered) => {
    render(<Choices options={machines(n)} />);
    const search = screen.queryByRole("textbox", { name: "Search the list" });
    expect(search !== null).toBe(offered);
    if (search) expect(document.activeElement).toBe(search);
  });

  it("filters by every word, counts, and says when nothing matches", () => {
    render(<Choices options={machines(12)} multi />);
    const search = screen.getByRole("textbox", { name: "Search the list" });
    expect(screen.getByText("12 in this factory · 0 selected")).toBeTruthy();
    fireEvent.change(search, { target: { value: "line 1 GW-2" } });
    expect(screen.getAllByRole("checkbox").map((r) => r.textContent)).toEqual([
      "Line 10GW-2",
      "Line 12GW-2",
    ]);
    expect(screen.getByText("2 of 12 · 0 selected")).toBeTruthy();
    fireEvent.change(search, { target: { value: " loom " } });
    expect(screen.getByText("Nothing here matches “loom”.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Clear the search" }));
    expect(screen.getAllByRole("checkbox")).toHaveLength(12);
  });

  it("replaces a single choice and toggles multi choices with Space and Enter", () => {
    const { unmount } = render(<Choices options={machines(3)} />);
    fireEvent.keyDown(screen.getByRole("radio", { name: /Line 1/ }), { key: " " });
    fireEvent.keyDown(screen.getByRole("radio", { name: /Line 2/ }), { key: "Enter" });
    expect(screen.getAllByRole("radio").map((r) => r.getAttribute("aria-checked"))).toEqual([
      "false",
      "true",
      "false",
    ]);
    unmount();
    render(<Choices options={machines(3)} multi />);
    fireEvent.keyDown(screen.getByRole("checkbox", { name: /Line 1/ }), { key: " " });
    fireEvent.keyDown(screen.getByRole("checkbox", { name: /Line 3/ }), { key: " " });
    fireEvent.keyDown(screen.getByRole("checkbox", { name: /Line 1/ }), { key: "Enter" });
    expect(screen.getAllByRole("checkbox").map((r) => r.getAttribute("aria-checked"))).toEqual([
      "false",
      "false",
      "true",
    ]);
  });

  it("applies quick picks, disables gone groups, saves and forgets groups", () => {
    render(
      <Choices
        options={machines(3)}
        multi
        save
        quickPicks={[{ label: "Stopped right now", ids: ["m2", "m3", "x"] }]}
      />,
    );
    const gone = screen.getByRole("button", { name: /^Old hall/ });
    expect(gone).toHaveProperty("disabled", true);
    expect(gone.getAttribute("title")).toBe(
      "The machines in this group are no longer on this account.",
    );
    fireEvent.click(screen.getByRole("button", { name: /^Stopped right now/ }));
    expect(
      screen.getByRole("button", { name: /^Stopped right now/ }).getAttribute("aria-pressed"),
    ).toBe("true");
    const name = screen.getByRole("textbox", { name: "Name this selection as a group" });
    expect(name.getAttribute("placeholder")).toBe("Name these 2 machines to reuse them…");
    fireEvent.change(name, { target: { value: "full" } });
    fireEvent.keyDown(name, { key: "Enter" });
    expect(screen.getByRole("status").textContent).toBe(
      "Could not save: name it, tick at least one machine, and keep at most 12 groups.",
    );
    fireEvent.change(name, { target: { value: " Back row " } });
    fireEvent.click(screen.getByRole("button", { name: "Save group" }));
    expect(screen.getByRole("status").textContent).toBe("Saved — tap “Back row” any time.");
    expect((name as HTMLInputElement).value).toBe("");
    fireEvent.click(screen.getByRole("button", { name: "Forget the group Old hall" }));
    expect(screen.queryByRole("button", { name: /^Old hall/ })).toBeNull();
    expect(screen.getByRole("button", { name: /^Back row/ }).getAttribute("aria-pressed")).toBe(
      "true",
    );
  });
});
