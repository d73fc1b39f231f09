import { describe, expect, it } from "vitest";
import { liveMachine } from "../../fleet/fixtures";
import { countsUntilDue } from "../../production/productionFigures";
import { groupByMachine } from "./useMaintenance";
import { reminder } from "./maintenanceFixtures";
import {
  countdownText,
  floorReminders,
  reminderBarPercent,
  reminderStatusChip,
} from "./reminderForecasts";

const NOW = Date.parse("2026-03-10T12:00:00Z");
const machine = (
  nodeId: string,
  totalCount: number,
  rpm: number | null,
  machineName = `M ${nodeId}`,
) => liveMachine({ gatewayUid: "GW1", nodeId, totalCount, rpm, machineName });

describe("countdownText", () => {
  it.each([
    [null, "Machine is not counting"],
    [0, "within the hour"],
    [0.99, "within the hour"],
    [1, "in 1h"],
    [10, "in 10h"],
    [23.4, "in 23h"],
    [24, "in 1.0d"],
    [60, "in 2.5d"],
  ])("%s hours read %s", (hours, text) => {
    expect(countdownText(hours)).toBe(text);
  });
});

describe("the reminder bar", () => {
  it.each([
    ["armed", 10_000, 2_500, 75],
    ["armed", 10_000, 9_990, 2],
    ["armed", 10_000, 0, 100],
    ["armed", 3, 2, 33.3],
    ["armed", null, 5, 2],
    ["expired", 10_000, 9_990, 100],
  ] as const)("%s, threshold %s with %s left fills %s %%", (status, threshold, left, percent) => {
    const forecast = countsUntilDue(left, 0, 10);
    expect(reminderBarPercent({ status, threshold }, forecast)).toBe(percent);
  });

  it("chips name the status", () => {
    expect(reminderStatusChip("due").label).toBe("Due");
    expect(reminderStatusChip("expired").label).toBe("Finished");
    expect(reminderStatusChip("armed").label).toBe("Armed");
  });
});

describe("reminders across the floor", () => {
  it("eight due reminders show five chips and one for the three others", () => {
    const machines = Array.from({ length: 8 }, (_, n) => machine(`N${n}`, 0, 10));
    const alerts = machines.map((_, n) =>
      reminder({ id: `a${n}`, name: `R${n}`, status: "due", machineKey: `GW1_N${n}`, dueAt: "" }),
    );
    const floor = floorReminders(machines, groupByMachine(alerts), NOW);
    expect(floor.dueChips.map((chip) => chip.name)).toEqual([
      "R0",
      "R1",
      "R2",
      "R3",
      "R4",
      "+3 more due",
    ]);
    expect(floor.dueChips[5]).toEqual({
      name: "+3 more due",
      machine: "on other machines",
      when: "still due",
      focusKey: "GW1_N5",
    });
    expect(floor.dueChips[0].when).toBe("due now");
  });

  it("a due reminder of a machine gone from the floor says so and refreshes", () => {
    const alerts = [
      reminder({
        id: "a",
        name: "Oil",
        status: "due",
        machineKey: "GW9_N4",
        nodeId: "N4",
        dueAt: "2026-03-10T09:00:00Z",
      }),
      reminder({ id: "b", status: "due", machineKey: "GW9_N5", nodeId: "", dueAt: "" }),
      reminder({ id: "c", status: "armed", machineKey: "GW9_N6" }),
    ];
    const floor = floorReminders([machine("N1", 0, 10)], groupByMachine(alerts), NOW);
    expect(floor.dueChips).toEqual([
      { name: "Oil", machine: "N4", when: "due 3h ago · not on the floor", focusKey: null },
      { name: "b", machine: "GW9_N5", when: "due now · not on the floor", focusKey: null },
    ]);
    expect(floor).toMatchObject({ armed: 0, unprotected: 1 });
  });

  it("lists the nearest armed reminders with their forecasts, due ones first", () => {
    const machines = [machine("N1", 100_000, 20), machine("N2", 5_000, 0), machine("N3", 0, 10)];
    const alerts = [
      reminder({ id: "far", machineKey: "GW1_N1", targetTotal: 190_000 }),
      reminder({ id: "soon", machineKey: "GW1_N1", targetTotal: 112_000 }),
      reminder({ id: "stopped", machineKey: "GW1_N2", targetTotal: 6_000 }),
      reminder({ id: "passed", machineKey: "GW1_N2", targetTotal: 4_000 }),
      reminder({ id: "fifth", machineKey: "GW1_N1", targetTotal: 500_000 }),
      reminder({ id: "done", machineKey: "GW1_N1", status: "expired" }),
    ];
    const floor = floorReminders(machines, groupByMachine(alerts), NOW);
    expect(
      floor.upcoming.map((entry) => [entry.id, entry.eta, entry.left, entry.ink, entry.delayMs]),
    ).toEqual([
      ["passed", "Due now", "counter passed", "var(--off)", 0],
      ["stopped", "Machine is not counting", "1,000 counts left", "var(--ink2)", 50],
      ["soon", "in 10h", "12,000 counts left", "var(--stop)", 100],
      ["far", "in 3.1d", "90,000 counts left", "var(--ink2)", 150],
    ]);
    expect(floor).toMatchObject({ armed: 5, unprotected: 1 });
    expect(floor.armedByMachine.get("GW1_N1")).toBe(3);
  });
});
