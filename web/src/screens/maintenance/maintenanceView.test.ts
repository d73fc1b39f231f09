import { describe, expect, it, vi } from "vitest";
import { liveMachine } from "../../fleet/fixtures";
import { reminder } from "./maintenanceFixtures";
import {
  buildMaintenanceView,
  STALE_LIST_NOTE,
  type MaintenanceViewInputs,
} from "./maintenanceView";
import { groupByMachine } from "./useMaintenance";
import { viewInputs } from "./viewInputsFixture";

const NOW = Date.parse("2026-03-10T12:00:00Z");

function inputs(fields: Partial<MaintenanceViewInputs> = {}): MaintenanceViewInputs {
  const machines = [
    liveMachine({
      gatewayUid: "GW1",
      nodeId: "N1",
      machineName: "Rib 1",
      totalCount: 1_000,
      rpm: 10,
    }),
    liveMachine({
      gatewayUid: "GW1",
      nodeId: "N2",
      machineName: "Rib 2",
      totalCount: 5_000,
      rpm: 0,
    }),
  ];
  return viewInputs({
    machines,
    statusByKey: new Map([["GW1_N2", "stopped" as const]]),
    byMachine: groupByMachine([
      reminder({ id: "a", machineKey: "GW1_N2", targetTotal: 6_000, threshold: 4_000 }),
      reminder({ id: "b", machineKey: "GW1_N2", status: "due", dueAt: "" }),
    ]),
    dueCount: 1,
    focusKey: "GW1_N2",
    setFocusKey: vi.fn(),
    onAlertActions: vi.fn(),
    openAddPart: vi.fn(),
    nowMs: NOW,
    ...fields,
  });
}

describe("the maintenance region", () => {
  it("shows the focused machine's reminders and the floor's due ones", () => {
    const given = inputs();
    const maint = buildMaintenanceView(given);
    expect(maint).toMatchObject({
      dueCount: "1",
      dueWord: "DUE NOW",
      armedLine: "1 armed · 2 machines",
      showUnprotected: true,
      unprotectedText: "1 machine has no service reminder yet",
      focusName: "Rib 2",
      focusStatus: "Stopped",
      alertCount: "2 reminders",
      showRows: true,
      showEmpty: false,
      showSearch: false,
    });
    expect(maint.rows.map((row) => [row.alert.id, row.eta])).toEqual([
      ["b", "Due now"],
      ["a", "Machine is not counting"],
    ]);
    maint.rows[0].onClick();
    expect(given.onAlertActions).toHaveBeenCalledWith(expect.objectContaining({ id: "b" }));
    maint.dueChips[0].onClick();
    expect(given.setFocusKey).toHaveBeenCalledWith("GW1_N2");
  });

  it("falls back to the first machine and keeps the list when a refresh fails", () => {
    const maint = buildMaintenanceView(inputs({ focusKey: "GONE_X", error: "offline" }));
    expect(maint).toMatchObject({
      focusName: "Rib 1",
      showStale: true,
      staleNote: STALE_LIST_NOTE,
      showError: false,
      showEmpty: true,
      dueCount: "—",
    });
  });

  it("a failed first read shows the error, and no part button without details", () => {
    const maint = buildMaintenanceView(
      inputs({ byMachine: new Map(), error: "offline", detailsError: "offline" }),
    );
    expect(maint).toMatchObject({
      showError: true,
      errorText: "offline",
      alertCount: "Unavailable",
      showEmpty: false,
    });
    expect(maint.openAddPart).toBeUndefined();
  });

  it("no machines at all", () => {
    const maint = buildMaintenanceView(inputs({ machines: [], byMachine: new Map() }));
    expect(maint).toMatchObject({
      showNoMachines: true,
      focusName: "",
      showRows: false,
      showLogTable: false,
    });
  });
});
