import { describe, expect, it } from "vitest";
import { liveMachine } from "../../fleet/fixtures";
import { formatGroupedNumber } from "../../runtime/format";
import { reminder } from "./maintenanceFixtures";
import { alertCountText, focusCard, machineStatusChip, reminderRows } from "./focusedMachine";

const knitter = (rpm: number | null) =>
  liveMachine({
    gatewayUid: "GW1",
    nodeId: "N1",
    machineName: "Knitter",
    totalCount: 100_000,
    rpm,
  });

describe("the focused machine's reminders", () => {
  it("orders due ones first, then armed, then finished, fewer counts left first", () => {
    const rows = reminderRows(knitter(20), [
      reminder({ id: "done", status: "expired", targetTotal: 50 }),
      reminder({ id: "later", targetTotal: 190_000 }),
      reminder({ id: "passed", targetTotal: 90_000 }),
      reminder({ id: "soon", targetTotal: 112_000, threshold: 48_000 }),
      reminder({ id: "due", status: "due", targetTotal: 100_000 }),
    ]);
    expect(rows.map((row) => row.alert.id)).toEqual(["passed", "due", "soon", "later", "done"]);
    expect(rows.map((row) => [row.eta, row.etaIcon, row.left, row.leftLabel, row.w])).toEqual([
      ["Due now", "priority_high", "0", "COUNTS LEFT — PASSED", "100.0%"],
      ["Due now", "priority_high", "0", "COUNTS LEFT — PASSED", "100.0%"],
      ["in 10h", "schedule", "12,000", "COUNTS LEFT", "75.0%"],
      ["in 3.1d", "schedule", "90,000", "COUNTS LEFT", "2.0%"],
      ["Finished", "done_all", "—", "DONE", "100.0%"],
    ]);
    expect(rows[0]).toMatchObject({
      nameInk: "var(--off)",
      tip: "Click to acknowledge, edit or delete this reminder",
      delayMs: 0,
    });
    expect(rows[4]).toMatchObject({ tip: "Click to edit or delete this reminder", delayMs: 220 });
  });

  it("a stopped machine's armed reminders are not counting", () => {
    const [row] = reminderRows(knitter(0), [reminder({ id: "a", targetTotal: 101_000 })]);
    expect(row).toMatchObject({
      eta: "Machine is not counting",
      etaIcon: "pause_circle",
      etaInk: "var(--ink2)",
    });
  });

  it("shows a threshold that is not a number as a dash", () => {
    const [row] = reminderRows(knitter(10), [
      reminder({
        id: "a",
        threshold: null,
        targetTotal: null,
        mode: "absolute",
        pushEnabled: true,
      }),
    ]);
    expect(row).toMatchObject({
      threshold: "—",
      firesAt: "—",
      mode: "Absolute",
      push: "Push on",
      eta: "Machine is not counting",
    });
  });
});

describe("the focused machine's card", () => {
  it("names the machine with its status chip and total", () => {
    expect(focusCard(knitter(10), "disconnected")).toMatchObject({
      focusName: "Knitter",
      focusSub: "N1",
      focusTotal: formatGroupedNumber(100_000),
      focusStatus: "Not reporting",
      focusStatusIcon: "sensors_off",
    });
    expect(machineStatusChip("roll_complete").label).toBe("Roll complete");
    expect([
      alertCountText(true, false, 2),
      alertCountText(false, true, 2),
      alertCountText(false, false, 1),
    ]).toEqual(["Reading…", "Unavailable", "1 reminder"]);
  });
});
