import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { liveMachine, NOW } from "../../fleet/fixtures";
import type { DesiredSpeed } from "../../fleet/registry/desiredSpeeds";
import type { PageStateContext } from "../../workspace/viewModel/types";
import { buildBestSpeeds, useBestSpeedsState } from "./bestSpeeds";
import { BestSpeedsModal } from "./BestSpeedsModal";

afterEach(cleanup);

const machines = [
  liveMachine({ nodeId: "N1", machineName: "Rib 1", rpm: 24.26 }),
  liveMachine({ nodeId: "N2", machineName: "Jersey 2", rpm: 0 }),
  liveMachine({ nodeId: "N3", machineName: "Fleece 3", rpm: 120 }),
];
const SAVED: Record<string, DesiredSpeed> = { N2: { rpm: 28, effectiveFromMs: NOW - 1 } };

function Harness({
  bulk,
  onFloor = true,
}: {
  bulk: (peaks: Record<string, number | null>) => Promise<void>;
  onFloor?: boolean;
}) {
  const [open, setOpen] = useState(true);
  const [root] = useState(() => document.body.appendChild(document.createElement("div")));
  const ctx = {
    ui: { modal: open ? { kind: "bestSpeeds" } : null },
    flags: { isLiveOrFleet: onFloor },
    ordered: machines,
    input: { desiredSpeeds: SAVED, actions: { setMachinePeakBulk: bulk } },
    actions: { setModal: () => setOpen(false) },
  } as unknown as PageStateContext;
  const region = buildBestSpeeds({ state: useBestSpeedsState(ctx), nowMs: NOW });
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        reopen
      </button>
      <BestSpeedsModal region={region} root={root} />
    </>
  );
}

const box = (name: string) =>
  within(screen.getByText(name).closest(".zuvo-bs-row") as HTMLElement).getByLabelText(
    "Desired RPM",
  ) as HTMLInputElement;
const type = (name: string, text: string) =>
  fireEvent.change(box(name), { target: { value: text } });
const save = () =>
  act(async () => fireEvent.click(screen.getByRole("button", { name: /Save changes/ })));
const meta = () => screen.getByTestId("best-speeds-meta").textContent;

describe("BestSpeedsModal", () => {
  it("saves two speeds in one call, rounded as the single prompt rounds them, and clears the drafts", async () => {
    const bulk = vi.fn(async () => {});
    render(<Harness bulk={bulk} />);
    expect(screen.getByRole("dialog", { name: "Review Desired RPM" })).toBeTruthy();
    expect(meta()).toBe("1 of 3 set");
    expect(box("Jersey 2").value).toBe("28");
    type("Rib 1", "28.46");
    type("Jersey 2", "28.0");
    expect(meta()).toBe("1 of 3 set · 2 changes not saved yet");
    await save();
    expect(bulk).toHaveBeenCalledWith({ N1: 28.5, N2: 28 });
    expect(meta()).toBe("1 of 3 set");
  });

  it("refuses the whole save naming the bad rows, and a failed call keeps the drafts with its sentence", async () => {
    const bulk = vi.fn(async () => Promise.reject(new Error("The factory is not yours.")));
    render(<Harness bulk={bulk} />);
    type("Rib 1", "0.5");
    type("Fleece 3", "fast");
    await save();
    expect(bulk).not.toHaveBeenCalled();
    expect(screen.getByRole("alert").textContent).toBe(
      "Nothing was saved. Use a number from 1 to 99.9, or leave the box empty to remove one — check Rib 1, Fleece 3.",
    );
    type("Fleece 3", "");
    expect(screen.queryByRole("alert")).toBeNull();
    type("Rib 1", "25");
    await save();
    expect(screen.getByRole("alert").textContent).toBe("The factory is not yours.");
    expect(box("Rib 1").value).toBe("25");
  });

  it("closes once the screen is no longer the Live or Machines page", () => {
    const bulk = vi.fn(async () => {});
    const { rerender } = render(<Harness bulk={bulk} />);
    expect(screen.getByRole("dialog")).toBeTruthy();
    rerender(<Harness bulk={bulk} onFloor={false} />);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("fills only empty boxes of running machines, searches, and opens again cleared", () => {
    render(<Harness bulk={vi.fn(async () => {})} />);
    fireEvent.click(screen.getByRole("button", { name: "Fill empty from current RPM" }));
    expect([box("Rib 1").value, box("Jersey 2").value, box("Fleece 3").value]).toEqual([
      "24.3",
      "28",
      "99.9",
    ]);
    fireEvent.change(screen.getByLabelText("Search machines"), { target: { value: " JERSEY " } });
    expect(screen.queryByText("Rib 1")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "reopen" }));
    expect(screen.getByLabelText<HTMLInputElement>("Search machines").value).toBe("");
    expect(box("Rib 1").value).toBe("");
  });
});
