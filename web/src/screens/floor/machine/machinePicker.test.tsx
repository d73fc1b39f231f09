import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { liveMachine, NOW } from "../../../fleet/fixtures";
import { machineKey } from "../../../fleet/machineIdentity";
import { MachinePicker } from "./MachinePicker";
import { machinePickerRows, pickerFooter, pickerHits, stripFade } from "./machinePicker";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const SLOT = "picker-slot";
const fleet = [
  liveMachine({ nodeId: "N1", machineName: "M12 Left", rpm: 22, state: 1, lastUpdate: NOW }),
  liveMachine({ nodeId: "N2", machineName: "Knit 2", operatorId: 7, operatorName: " Asha " }),
  liveMachine({ nodeId: "N3", machineName: "Knit 3", gatewayName: " ", lastUpdate: NOW }),
  ...Array.from({ length: 9 }, (_, i) =>
    liveMachine({ nodeId: `K${i}`, machineName: `Loop ${i}`, lastUpdate: NOW }),
  ),
];

function rowsWith(selected: string | null, openMachine = vi.fn()) {
  return machinePickerRows(fleet, new Map(), NOW, selected, openMachine);
}

function renderPicker(openMachine = vi.fn(), selected: string | null = machineKey(fleet[0])) {
  const rows = rowsWith(selected, openMachine);
  render(
    <div className="zuvo-page">
      <div id={SLOT} />
      <MachinePicker slotId={SLOT} rows={rows} />
    </div>,
  );
  return screen.getByRole("combobox", { name: "Find a machine" });
}

describe("machinePickerRows", () => {
  it("gives each machine its ids, gateway, worker and status, and marks the selected one", () => {
    const [first, second, third] = rowsWith(machineKey(fleet[1]));
    expect(first).toMatchObject({
      name: "M12 Left",
      id: "ZUVO-SLV-N1",
      gateway: "Hall A",
      gatewayUid: "ZUVO-GTWY-GW1",
      worker: "",
      workerCode: "",
      status: "Running",
      selected: false,
    });
    expect(second).toMatchObject({ worker: "Asha", workerCode: "W0007", selected: true });
    expect(third.gateway).toBe("");
  });
});

describe("pickerHits", () => {
  it.each([
    ["m-12", "M12", " Left", "", "1 found"],
    ["left 12", "Left", "", "", "1 found"],
    ["asha", "", "Knit 2", "worker", "1 found"],
    ["slv-n3", "", "Knit 3", "id", "1 found"],
  ])("%s marks %j and says %j", (query, mark, after, why, footer) => {
    const { hits, more } = pickerHits(rowsWith(null), query);
    expect(hits[0]).toMatchObject({ mark, after, why });
    expect(pickerFooter(hits.length, more)).toBe(footer);
  });

  it("stops at 8 hits and counts the rest", () => {
    const { hits, more } = pickerHits(rowsWith(null), "loop");
    expect(hits).toHaveLength(8);
    expect(pickerFooter(hits.length, more)).toBe("1 more — keep typing");
  });

  it("joins the sub-line's non-empty items", () => {
    const [asha] = pickerHits(rowsWith(null), "asha").hits;
    expect(asha.sub).toBe("ZUVO-SLV-N2 · Hall A · Asha");
    const [knit3] = pickerHits(rowsWith(null), "knit 3").hits;
    expect(knit3.sub).toBe("ZUVO-SLV-N3");
  });
});

describe("stripFade", () => {
  it.each([
    [0, 300, 301, "none"],
    [0, 300, 302, "right"],
    [1.5, 300, 302, "left"],
    [50, 300, 600, "both"],
    [300, 300, 600, "left"],
  ])("scrolled %d of %d in %d is %s", (left, client, width, fade) => {
    expect(stripFade(left, client, width)).toBe(fade);
  });
});

describe("MachinePicker", () => {
  it("draws nothing without its slot", () => {
    render(<MachinePicker slotId="absent" rows={rowsWith(null)} />);
    expect(screen.queryByRole("toolbar")).toBeNull();
  });

  it("draws a chip per machine in the slot; a chip selects its machine", () => {
    const openMachine = vi.fn();
    renderPicker(openMachine);
    const strip = screen.getByRole("toolbar", { name: "Machines" });
    expect(strip.parentElement?.parentElement?.id).toBe(SLOT);
    expect(strip.getAttribute("data-fade")).toBe("none");
    const chips = within(strip).getAllByRole("button");
    expect(chips).toHaveLength(fleet.length);
    expect(chips[0].getAttribute("aria-pressed")).toBe("true");
    expect(chips[0].title).toBe("ZUVO-SLV-N1 · Hall A");
    fireEvent.click(chips[1]);
    expect(openMachine).toHaveBeenCalledWith(machineKey(fleet[1]));
  });

  it("an overflowing strip turns a plain wheel sideways and fades the ends it hides", () => {
    renderPicker();
    const strip = screen.getByRole("toolbar", { name: "Machines" });
    Object.defineProperty(strip, "clientWidth", { value: 300 });
    Object.defineProperty(strip, "scrollWidth", { value: 900 });
    fireEvent.scroll(strip);
    expect(strip.getAttribute("data-fade")).toBe("right");
    const wheel = new WheelEvent("wheel", { deltaY: 120, cancelable: true });
    act(() => {
      strip.dispatchEvent(wheel);
    });
    expect(wheel.defaultPrevented).toBe(true);
    expect(strip.scrollLeft).toBe(120);
    fireEvent.scroll(strip);
    expect(strip.getAttribute("data-fade")).toBe("both");
    // A sideways wheel is the strip's own.
    const sideways = new WheelEvent("wheel", { deltaX: 40, deltaY: 10, cancelable: true });
    strip.dispatchEvent(sideways);
    expect(sideways.defaultPrevented).toBe(false);
  });

  it("lists hits while focused with text; the arrows wrap and Enter picks the highlight", () => {
    const openMachine = vi.fn();
    const field = renderPicker(openMachine);
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: "knit" } });
    const options = screen.getAllByRole("option");
    expect(options.map((o) => o.textContent)).toEqual([
      expect.stringContaining("Knit 2"),
      expect.stringContaining("Knit 3"),
    ]);
    expect(screen.getByText("2 found")).toBeTruthy();
    fireEvent.keyDown(field, { key: "ArrowUp" });
    expect(screen.getAllByRole("option")[1].getAttribute("aria-selected")).toBe("true");
    fireEvent.keyDown(field, { key: "ArrowDown" });
    expect(screen.getAllByRole("option")[0].getAttribute("aria-selected")).toBe("true");
    fireEvent.keyDown(field, { key: "ArrowDown" });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(openMachine).toHaveBeenCalledWith(machineKey(fleet[2]));
    expect((field as HTMLInputElement).value).toBe("");
  });

  it("says so when nothing matches", () => {
    const field = renderPicker();
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: "  zzz " } });
    expect(screen.queryAllByRole("option")).toHaveLength(0);
    expect(screen.getByText("No machine matches “zzz”")).toBeTruthy();
    fireEvent.keyDown(field, { key: "Enter" });
  });

  it("Escape clears the text, then leaves the field without reaching the workspace", () => {
    const openMachine = vi.fn();
    const onWindowKey = vi.fn();
    window.addEventListener("keydown", onWindowKey);
    const field = renderPicker(openMachine);
    field.focus();
    fireEvent.change(field, { target: { value: "knit" } });
    fireEvent.keyDown(field, { key: "Escape" });
    expect((field as HTMLInputElement).value).toBe("");
    expect(document.activeElement).toBe(field);
    fireEvent.keyDown(field, { key: "Escape" });
    expect(document.activeElement).not.toBe(field);
    expect(openMachine).not.toHaveBeenCalled();
    expect(onWindowKey).not.toHaveBeenCalled();
    window.removeEventListener("keydown", onWindowKey);
  });

  it("keeps the list 120 ms after the field loses focus, so a click on a hit lands", () => {
    vi.useFakeTimers();
    const openMachine = vi.fn();
    const field = renderPicker(openMachine);
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: "asha" } });
    fireEvent.blur(field);
    act(() => vi.advanceTimersByTime(119));
    fireEvent.click(screen.getByRole("option"));
    expect(openMachine).toHaveBeenCalledWith(machineKey(fleet[1]));

    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: "asha" } });
    fireEvent.blur(field);
    act(() => vi.advanceTimersByTime(120));
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("the clear button empties the field", () => {
    const field = renderPicker();
    fireEvent.change(field, { target: { value: "knit" } });
    fireEvent.click(screen.getByRole("button", { name: "Clear the search" }));
    expect((field as HTMLInputElement).value).toBe("");
  });
});
