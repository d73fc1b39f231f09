import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { liveMachine } from "../../../fleet/fixtures";
import type { LiveMachine } from "../../../fleet/liveMachine";
import {
  RegistryConflictError,
  type RegistryMachine,
  type UnassignedPanel,
} from "../../../fleet/registry/machineRegistry";
import { MINUTE_MS } from "../../../runtime/time";
import { NewPanelsBadge } from "./NewPanelsBadge";
import { PanelRegistryPanel, type PanelRegistryPanelProps } from "./PanelRegistryPanel";

const T = Date.UTC(2026, 11, 16, 9, 0);

const panel = (uid: string, sinceMs = T - 3 * MINUTE_MS): UnassignedPanel => ({
  slave_uid: uid,
  gateway_uid: "GW1",
  since_ms: sinceMs,
});

const machine = (
  id: string,
  name: string,
  over: Partial<RegistryMachine> = {},
): RegistryMachine => ({
  id,
  name,
  machine_no: Number(id.slice(1)),
  status: "active",
  ...over,
});

function fakeRegistry(queue: UnassignedPanel[], machines: RegistryMachine[] = []) {
  return {
    queue,
    machines,
    assign: vi.fn(
      async () =>
        ({ already: false }) as Awaited<ReturnType<PanelRegistryPanelProps["registry"]["assign"]>>,
    ),
    createAndAssign: vi.fn(async () => "m9" as string | undefined),
    bulkCreateAndAssign: vi.fn(async () => ({}) as Record<string, unknown>),
    retirePanel: vi.fn(async () => {}),
  };
}

function draw(
  registry: ReturnType<typeof fakeRegistry>,
  over: Partial<PanelRegistryPanelProps> = {},
) {
  const onClose = vi.fn();
  const onToast = vi.fn();
  const props: PanelRegistryPanelProps = {
    registry,
    machines: [],
    renamedNodes: {},
    gatewayName: () => "Hall A",
    nowMs: T,
    onClose,
    onToast,
    ...over,
  };
  const view = render(<PanelRegistryPanel {...props} />);
  const redraw = (change: Partial<PanelRegistryPanelProps>) =>
    view.rerender(<PanelRegistryPanel {...props} {...change} />);
  return { onClose, onToast, redraw };
}

const dialog = () => screen.getByRole("dialog", { name: "Machine setup" });
const click = (name: string | RegExp) =>
  act(async () => fireEvent.click(screen.getByRole("button", { name })));

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("the machine set-up panel, one panel at a time", () => {
  it("shows the current panel and moves on with Next panel", async () => {
    draw(fakeRegistry([panel("P1", T - 5 * MINUTE_MS), panel("P2"), panel("P3")]));
    expect(within(dialog()).getByText("1 of 3")).toBeTruthy();
    expect(screen.getByText("P1")).toBeTruthy();
    expect(screen.getByText("Hall A · connected 5m ago")).toBeTruthy();
    await click("Next panel →");
    expect(within(dialog()).getByText("2 of 3")).toBeTruthy();
    expect(screen.getByText("P2")).toBeTruthy();
  });

  it("moves on with a note when the panel it shows is set up elsewhere, and counts arrivals", () => {
    vi.useFakeTimers();
    const registry = fakeRegistry([panel("P1"), panel("P2")]);
    const { redraw } = draw(registry);
    redraw({ registry: { ...registry, queue: [panel("P2"), panel("P3"), panel("P4")] } });
    expect(
      screen.getByText("That panel was set up elsewhere — here is the next one."),
    ).toBeTruthy();
    expect(screen.getByText("+2 more panels arrived")).toBeTruthy();
    expect(screen.getByText("P2")).toBeTruthy();
    act(() => vi.advanceTimersByTime(4_500));
    expect(screen.queryByText(/set up elsewhere/)).toBeNull();
    expect(screen.getByText("+2 more panels arrived")).toBeTruthy();
    act(() => vi.advanceTimersByTime(1_500));
    expect(screen.queryByText(/more panels arrived/)).toBeNull();
  });

  it("creates a machine, refusing a name that differs from another only in case", async () => {
    const registry = fakeRegistry([panel("P1")], [machine("m1", "Circular 18")]);
    const { onToast } = draw(registry);
    const box = screen.getByPlaceholderText("e.g. Circular 18");
    fireEvent.change(box, { target: { value: "  circular   18 " } });
    await click("Create");
    expect(
      screen.getByText("That name is already used by another machine. Pick a different one."),
    ).toBeTruthy();
    expect(registry.createAndAssign).not.toHaveBeenCalled();
    fireEvent.change(box, { target: { value: "  Circular   19 " } });
    await click("Create");
    expect(registry.createAndAssign).toHaveBeenCalledWith("P1", "Circular 19");
    expect(onToast).toHaveBeenCalledWith({
      kind: "success",
      title: "Machine created",
      body: "Circular 19 is now set up and reporting.",
    });
    expect(screen.getByText("All panels are set up.")).toBeTruthy();
  });

  it("refuses a new machine's name over 48 characters rather than cut it", async () => {
    const registry = fakeRegistry([panel("P1")]);
    draw(registry);
    fireEvent.change(screen.getByPlaceholderText("e.g. Circular 18"), {
      target: { value: "W".repeat(500) },
    });
    await click("Create");
    expect(screen.getByText("A machine name can have at most 48 characters.")).toBeTruthy();
    expect(registry.createAndAssign).not.toHaveBeenCalled();
  });

  it("shows the conflict toast and the message when someone else got there first", async () => {
    const registry = fakeRegistry([panel("P1")]);
    registry.createAndAssign.mockRejectedValue(
      new RegistryConflictError("This panel is no longer waiting for a machine."),
    );
    const { onToast } = draw(registry);
    fireEvent.change(screen.getByPlaceholderText("e.g. Circular 18"), {
      target: { value: "Circular 18" },
    });
    await click("Create");
    expect(screen.getByText("This panel is no longer waiting for a machine.")).toBeTruthy();
    expect(onToast).toHaveBeenCalledWith({
      kind: "error",
      title: "Someone else got there first",
      body: "This panel is no longer waiting for a machine.",
    });
  });

  it("asks a name for a waiting machine without one before attaching", async () => {
    const registry = fakeRegistry(
      [panel("P1")],
      [machine("m4", "", { status: "waiting_for_panel", vacated_ms: T - 10 * MINUTE_MS })],
    );
    draw(registry);
    fireEvent.click(screen.getByRole("button", { name: /lost its panel 10m ago/ }));
    expect(
      screen.getByText("This machine has no name yet — give it one before attaching the panel."),
    ).toBeTruthy();
    expect((screen.getByRole("button", { name: "Assign" }) as HTMLButtonElement).disabled).toBe(
      true,
    );
    fireEvent.change(screen.getByPlaceholderText("e.g. Circular 12"), {
      target: { value: "Circular 4" },
    });
    await click("Assign");
    expect(registry.assign).toHaveBeenCalledWith("P1", "m4", {
      replace: false,
      name: "Circular 4",
    });
  });

  it("confirms a replacement, then offers to hide the replaced panel", async () => {
    const registry = fakeRegistry(
      [panel("NEW1")],
      [
        machine("m3", "Circular 3", {
          current_panel: { slave_uid: "OLD1", gateway_uid: "GW1", since_ms: T - 9 * MINUTE_MS },
        }),
        machine("m5", "Flatbed 5"),
      ],
    );
    registry.assign.mockResolvedValue({ already: false, machineId: "m3", replacedUid: "OLD1" });
    const old: LiveMachine = liveMachine({
      nodeId: "OLD1",
      online: false,
      lastUpdate: T - 5 * MINUTE_MS,
    });
    const { onToast } = draw(registry, { machines: [old] });
    await click(/Assign to an existing machine instead/);
    fireEvent.change(screen.getByPlaceholderText("Type a machine name…"), {
      target: { value: "circ" },
    });
    expect(screen.queryByText("Flatbed 5")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: /Circular 3/ }));
    expect(
      screen.getByText(
        "Circular 3 currently has panel OLD1 attached (last seen 5m ago). Confirming attaches the new panel NEW1 instead. The old panel's records stay safe — and after you confirm, you can hide its card from your screens.",
      ),
    ).toBeTruthy();
    await click("Confirm");
    expect(registry.assign).toHaveBeenCalledWith("NEW1", "m3", { replace: true });
    expect(onToast).toHaveBeenCalledWith(expect.objectContaining({ title: "Machine set up" }));
    expect(screen.getByText("Panel OLD1 is finished.")).toBeTruthy();
    await click("Mark finished & hide");
    expect(registry.retirePanel).toHaveBeenCalledWith("OLD1");
    expect(onToast).toHaveBeenCalledWith(
      expect.objectContaining({ title: "Panel marked finished" }),
    );
    expect(screen.getByText("All panels are set up.")).toBeTruthy();
  });

  it("takes the focus, and closes on Escape and on the backdrop", () => {
    const { onClose } = draw(fakeRegistry([panel("P1")]));
    expect(dialog().contains(document.activeElement)).toBe(true);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(onClose).toHaveBeenCalledOnce();
    fireEvent.click(dialog().parentElement!);
    expect(onClose).toHaveBeenCalledTimes(2);
    fireEvent.click(dialog());
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

describe("naming several panels at once", () => {
  const open = async () => click(/Name several at once/);
  const nameBox = (uid: string) => screen.getByLabelText(`Machine name for ${uid}`);

  it("marks two equal names and a taken one, and keeps Save off", async () => {
    draw(fakeRegistry([panel("P1"), panel("P2"), panel("P3")], [machine("m1", "Circular 1")]), {
      renamedNodes: { X9: "Knit 7" },
    });
    await open();
    fireEvent.change(nameBox("P1"), { target: { value: "Circular 20" } });
    fireEvent.change(nameBox("P2"), { target: { value: "circular 20" } });
    expect(screen.getAllByText("Already used by another machine.")).toHaveLength(2);
    const save = screen.getByRole("button", { name: "Save 2" }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    fireEvent.change(nameBox("P2"), { target: { value: "knit 7" } });
    expect(screen.getAllByText("Already used by another machine.")).toHaveLength(1);
    fireEvent.change(nameBox("P2"), { target: { value: "Circular 21" } });
    expect(screen.queryByText("Already used by another machine.")).toBeNull();
    expect((screen.getByRole("button", { name: "Save 2" }) as HTMLButtonElement).disabled).toBe(
      false,
    );
  });

  it("fills the series past taken names and keeps a failed row's own error", async () => {
    const registry = fakeRegistry(
      [panel("P1"), panel("P2"), panel("P3")],
      [machine("m1", "Machine 1")],
    );
    registry.bulkCreateAndAssign.mockResolvedValue({
      results: [
        { slave_uid: "P1", ok: true, machine_id: "m2" },
        { slave_uid: "P3", ok: false, error: "Another machine already has the name Machine 3." },
      ],
    });
    draw(registry, { renamedNodes: { X9: "machine 2" } });
    await open();
    fireEvent.change(nameBox("P2"), { target: { value: "Loom" } });
    await click(/Fill series/);
    expect(
      [nameBox("P1"), nameBox("P2"), nameBox("P3")].map((b) => (b as HTMLInputElement).value),
    ).toEqual(["Machine 3", "Loom", "Machine 4"]);
    fireEvent.change(nameBox("P2"), { target: { value: "" } });
    await click("Save 2");
    expect(registry.bulkCreateAndAssign).toHaveBeenCalledWith([
      { slave_uid: "P1", name: "Machine 3" },
      { slave_uid: "P3", name: "Machine 4" },
    ]);
    expect(screen.getByText("1 saved, 1 could not be saved — see below.")).toBeTruthy();
    expect(screen.getByText("Another machine already has the name Machine 3.")).toBeTruthy();
    expect(screen.queryByLabelText("Machine name for P1")).toBeNull();
    expect((nameBox("P3") as HTMLInputElement).value).toBe("Machine 4");
  });

  it("refuses a name over 48 characters in its row, and keeps Save off", async () => {
    draw(fakeRegistry([panel("P1")]));
    await open();
    fireEvent.change(nameBox("P1"), { target: { value: "W".repeat(49) } });
    expect(screen.getByText("A machine name can have at most 48 characters.")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Save 1" }) as HTMLButtonElement).disabled).toBe(
      true,
    );
    fireEvent.change(nameBox("P1"), { target: { value: "W".repeat(48) } });
    expect(screen.queryByText("A machine name can have at most 48 characters.")).toBeNull();
  });

  it("shows the whole call's failure", async () => {
    const registry = fakeRegistry([panel("P1")]);
    registry.bulkCreateAndAssign.mockRejectedValue(new Error(""));
    draw(registry);
    await open();
    fireEvent.change(nameBox("P1"), { target: { value: "Circular 1" } });
    await click("Save 1");
    expect(screen.getByText("That did not work. Please try again.")).toBeTruthy();
  });
});

describe("the new panels badge", () => {
  it("shows nothing without panels, else the count and opens the panel", () => {
    const open = vi.fn();
    const { rerender } = render(<NewPanelsBadge count={0} open={open} />);
    expect(screen.queryByRole("button")).toBeNull();
    rerender(<NewPanelsBadge count={1} open={open} />);
    expect(screen.getByRole("button", { name: "1 new panel" })).toBeTruthy();
    rerender(<NewPanelsBadge count={2} open={open} />);
    fireEvent.click(screen.getByRole("button", { name: "2 new panels" }));
    expect(open).toHaveBeenCalledOnce();
  });
});
