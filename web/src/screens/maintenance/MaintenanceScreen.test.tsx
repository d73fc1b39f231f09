import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { liveMachine } from "../../fleet/fixtures";
import { reminder } from "./maintenanceFixtures";
import { MaintenanceScreen } from "./MaintenanceScreen";
import { buildMaintenanceView, type MaintenanceViewInputs } from "./maintenanceView";
import { groupByMachine } from "./useMaintenance";
import { idleLogEditor, viewInputs } from "./viewInputsFixture";

afterEach(cleanup);

const NOW = Date.parse("2026-03-10T12:00:00Z");
const machines = [
  liveMachine({ gatewayUid: "GW1", nodeId: "N1", machineName: "Rib 1", totalCount: 500, rpm: 10 }),
];
const logEditor = (editable: boolean) =>
  idleLogEditor({
    editable,
    setCell: vi.fn(),
    columns: [
      { id: "c1", label: "Job" },
      { id: "c2", label: "" },
    ],
    rows: [{ id: "r1", values: { c1: "Oiled", c2: "" } }],
  });

function draw(fields: Partial<MaintenanceViewInputs>) {
  const inputs = viewInputs({ machines, nowMs: NOW, ...fields });
  const { container } = render(<MaintenanceScreen maint={buildMaintenanceView(inputs)} />);
  return { container, inputs };
}

describe("the Maintenance screen", () => {
  it("draws the focused machine, its reminders and an editable log", () => {
    const onAlertActions = vi.fn();
    const editor = logEditor(true);
    const { container } = draw({
      byMachine: groupByMachine([
        reminder({ id: "a", name: "Needles", targetTotal: 800, threshold: 400 }),
      ]),
      onAlertActions,
      logEditor: editor,
    });
    expect(container.querySelector('[data-tour="maint-side"]')).not.toBeNull();
    expect(container.querySelector('[data-tour="maint-machine"]')?.textContent).toContain("Rib 1");
    expect(container.querySelector('[data-tour="maint-add"]')).not.toBeNull();
    fireEvent.keyDown(screen.getByTitle("Click to edit or delete this reminder"), { key: "Enter" });
    expect(onAlertActions).toHaveBeenCalledWith(expect.objectContaining({ id: "a" }));
    expect(container.querySelectorAll(".zuvo-logcell-head")).toHaveLength(2);
    fireEvent.change(container.querySelector('[data-log-cell="0:1"]')!, {
      target: { value: "Ravi" },
    });
    expect(editor.setCell).toHaveBeenCalledWith(0, "c2", "Ravi");
    expect(screen.getByText("Click any box to change it")).toBeTruthy();
    expect(container.querySelectorAll(".zuvo-logtool-del")).toHaveLength(3);
  });

  it("draws each machine's count as a skeleton while the reminders load, then the count", () => {
    const countOf = (fields: Partial<MaintenanceViewInputs>) => {
      const { container } = draw(fields);
      const pick = container.querySelector(".zuvo-maint-pick")!;
      const drawn = [pick.querySelector(".zuvo-skeleton") !== null, pick.textContent];
      cleanup();
      return drawn;
    };
    expect(countOf({ loading: true })).toEqual([true, " Rib 1"]);
    expect(countOf({ byMachine: groupByMachine([reminder({ id: "a" })]) })).toEqual([
      false,
      " Rib 11",
    ]);
  });

  it("a read-only log shows its cells without tools or hint", () => {
    const { container } = draw({
      detailsError: "offline",
      detailsStale: true,
      logEditor: logEditor(false),
    });
    expect((container.querySelector('[data-log-cell="-1:0"]') as HTMLInputElement).readOnly).toBe(
      true,
    );
    expect(container.querySelector('[data-log-cell="0:0"]')).not.toBeNull();
    expect(container.querySelectorAll(".zuvo-logtool")).toHaveLength(0);
    expect(screen.queryByText("Click any box to change it")).toBeNull();
    expect(screen.getByText("Could not refresh service log — showing the last read.")).toBeTruthy();
  });

  it("with no machine shows no rows and no tools", () => {
    const { container } = draw({ machines: [], logEditor: logEditor(false) });
    expect(screen.getByText("No machines yet")).toBeTruthy();
    expect(
      container.querySelectorAll(".zuvo-maint-reminder, .zuvo-logrow, .zuvo-logtool"),
    ).toHaveLength(0);
  });
});
