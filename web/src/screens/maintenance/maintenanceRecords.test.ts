import { describe, expect, it } from "vitest";
import { alertTargetTotal, countsUntilDue } from "../../production/productionFigures";
import {
  columnPlaceholder,
  partTitle,
  readAlerts,
  readServiceLog,
  timeAgoShort,
} from "./maintenanceRecords";

describe("reminder targets and forecasts", () => {
  it.each([
    ["addon", 1_200_000, 50_000, 1_250_000],
    ["absolute", 1_200_000, 1_250_000, 1_250_000],
    ["Absolute total", 9_000_000, 1_250_000, 1_250_000],
    ["ABSOLUTE", undefined, 500, 500],
    ["addon", "not a number", 300, 300],
    ["addon", 1_000, "300", 1_300],
    ["addon", 1_000, "", null],
    ["addon", 1_000, "  ", null],
    ["addon", 1_000, "abc", null],
    ["addon", 1_000, -1, null],
    ["absolute", 1_000, Number.NaN, null],
  ])("%s at %s with threshold %s fires at %s", (mode, current, threshold, expected) => {
    expect(alertTargetTotal(mode, current, threshold)).toBe(expected);
  });

  it("forecasts from the counts left and the speed", () => {
    expect(countsUntilDue(112_000, 100_000, 20)).toEqual({
      countsLeft: 12_000,
      hours: 10,
      due: false,
    });
    expect(countsUntilDue(112_000, 100_000, 0).hours).toBeNull();
    expect(countsUntilDue(112_000, 112_500, 20)).toEqual({ countsLeft: 0, hours: 0, due: true });
  });
});

describe("timeAgoShort", () => {
  const now = Date.parse("2026-03-10T12:00:00Z");
  it.each([
    ["", ""],
    ["garbage", "just now"],
    ["2026-03-10T12:05:00Z", "just now"],
    ["2026-03-10T11:59:50Z", "1m ago"],
    ["2026-03-10T11:01:00Z", "59m ago"],
    ["2026-03-10T11:00:00Z", "1h ago"],
    ["2026-03-08T12:00:01Z", "47h ago"],
    ["2026-03-08T12:00:00Z", "2d ago"],
  ])("%s reads %s", (iso, expected) => {
    expect(timeAgoShort(iso, now)).toBe(expected);
  });
});

describe("reading records", () => {
  it("skips reminders without an id and leaves unreadable values empty", () => {
    const alerts = readAlerts([
      { name: "no id" },
      null,
      "text",
      {
        id: "a1",
        name: "Oil",
        mode: "Absolute",
        threshold: "lots",
        target_total: 9,
        status: "odd",
      },
      { id: 7, mode: "addon", threshold: 300, status: "due", push_enabled: "yes" },
    ]);
    expect(alerts.map((alert) => alert.id)).toEqual(["a1", "7"]);
    expect(alerts[0]).toMatchObject({
      mode: "absolute",
      threshold: null,
      targetTotal: 9,
      status: "armed",
    });
    expect(alerts[1]).toMatchObject({
      mode: "addon",
      threshold: 300,
      status: "due",
      pushEnabled: false,
    });
    expect(readAlerts({ alerts: [] })).toEqual([]);
  });

  it("reads a log whose columns or rows are not lists as empty", () => {
    expect(readServiceLog({ columns: "x", rows: { a: 1 }, updated_at: "s1" })).toEqual({
      columns: [],
      rows: [],
      updatedAt: "s1",
    });
    expect(readServiceLog(null)).toBeNull();
    expect(
      readServiceLog({
        columns: [{ id: "c", label: 3 }, { label: "no id" }],
        rows: [{ id: "r", values: { c: 12 } }],
      }),
    ).toEqual({
      columns: [{ id: "c", label: "3" }],
      rows: [{ id: "r", values: { c: "12" } }],
      updatedAt: "",
    });
  });

  it("titles a part by its title, its first column, its name, else Part", () => {
    expect(partTitle({ title: " Belt ", values: {} })).toBe("Belt");
    expect(partTitle({ title: "", values: { col_0: "Sinker", name: "x" } })).toBe("Sinker");
    expect(partTitle({ title: " ", values: { name: " Cam " } })).toBe("Cam");
    expect(partTitle({ title: "", values: { col_0: "  " } })).toBe("Part");
  });

  it("names column placeholders by position", () => {
    expect([0, 1, 2, 3, 4, 5, 9].map(columnPlaceholder)).toEqual([
      "e.g. Name",
      "e.g. Date",
      "e.g. Who",
      "e.g. Cost",
      "e.g. Notes",
      "e.g. Column title",
      "e.g. Column title",
    ]);
  });
});
