import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { HistoryPoint } from "../../fleet/historyPoint";
import { MINUTE_MS, setFactoryTimeZone } from "../../runtime/time";
import {
  csvCell,
  dateTimeSecondsText,
  dateTimeSecondsTexts,
  csvCommentHeader,
  fleetSnapshotCsv,
  periodText,
  speedHistoryCsv,
  type FleetSnapshotRow,
} from "./csv";

// 14:35:07 on 5 February 2026 in Kolkata.
const AT = Date.UTC(2026, 1, 5, 9, 5, 7);

beforeEach(() => setFactoryTimeZone("Asia/Kolkata"));
afterEach(() => setFactoryTimeZone(null));

describe("csvCell", () => {
  it.each<[string | number | null | undefined, string]>([
    [null, ""],
    [undefined, ""],
    [12.5, "12.5"],
    ["plain", "plain"],
    ["=SUM(A1:A9)", "'=SUM(A1:A9)"],
    ["+91 98", "'+91 98"],
    ["-3", "'-3"],
    ["@cmd", "'@cmd"],
    ["\tindent", "'\tindent"],
    ["\rback", `"'\rback"`],
    ['say "hi"', '"say ""hi"""'],
    ["Rao, K.", '"Rao, K."'],
    ["two\nlines", '"two\nlines"'],
    ["=A1,B1", `"'=A1,B1"`],
  ])("%j → %j", (value, cell) => {
    expect(csvCell(value)).toBe(cell);
  });
});

describe("csvCommentHeader", () => {
  it.each([
    ["the factory name", "Shree\r\nKnits", "f-1", "# Factory: Shree Knits"],
    ["the id without a name", "  ", "f-1", "# Factory: f-1"],
    ["neither", "", "", "# Factory: not known"],
    ["one cell even with a comma", "Knits, =cmd", "f-1", '"# Factory: Knits, =cmd"'],
  ])("names %s", (_name, factoryName, factoryId, line) => {
    const header = csvCommentHeader({
      report: "Fleet snapshot",
      factoryName,
      factoryId,
      period: "Live",
      generatedMs: AT,
    });
    expect(header).toHaveLength(6);
    expect(header[1]).toBe(line);
  });
});

const point = (minutes: number, fields: Partial<HistoryPoint> = {}): HistoryPoint => ({
  ts: AT + minutes * MINUTE_MS,
  rpm: 20,
  ...fields,
});

describe("speedHistoryCsv", () => {
  const text = speedHistoryCsv(
    [
      point(1, { rpm: null }),
      point(0, { rpm: 21.5, counter: 40, total: 9000, state: 1, faults: 1032 }),
    ],
    "=M1",
    { factoryName: "Shree\nKnits", factoryId: "f-1", period: "Shift A · x", generatedMs: AT },
  );
  const lines = text.split("\n");

  it("opens with the seven comment lines and the machine", () => {
    expect(lines.slice(0, 7)).toEqual([
      "# Zuvo Vizedov Arozov - Machine speed history",
      "# Factory: Shree Knits",
      "# Machine: =M1",
      "# Period: Shift A · x",
      "# Time zone: Asia/Kolkata - every time in this file is the factory's own clock",
      "# Generated: 5 Feb 2026 2:35:07 PM",
      "#",
    ]);
  });

  it("writes one row per reading in time order, with no line feed after the last", () => {
    expect(lines.slice(7)).toEqual([
      "Machine,Timestamp (UTC),Factory time (Asia/Kolkata),RPM (blank when unavailable),Counter,Total counter,State,Faults",
      "'=M1,2026-02-05T09:05:07.000Z,5 Feb 2026 2:35:07 PM,21.5,40,9000,1,0x0408",
      "'=M1,2026-02-05T09:06:07.000Z,5 Feb 2026 2:36:07 PM,,,,,",
    ]);
    expect(text.endsWith("\n")).toBe(false);
  });
});

describe("periodText", () => {
  it.each([
    ["within one factory day", "Shift A", 60, "Shift A · 5 Feb 2026 2:35:07 PM to 3:35:07 PM"],
    [
      "across the factory's midnight",
      "Night",
      600,
      "Night · 5 Feb 2026 2:35:07 PM to 6 Feb 2026 12:35:07 AM",
    ],
    ["without a label", " ", 1, "5 Feb 2026 2:35:07 PM to 2:36:07 PM"],
  ])("%s", (_name, label, minutes, text) => {
    expect(periodText(label, AT, AT + minutes * MINUTE_MS)).toBe(text);
  });
});

describe("fleetSnapshotCsv", () => {
  const row: FleetSnapshotRow = {
    name: "A-01",
    nodeId: "7",
    gateway: "Hall 1",
    status: "Running",
    rpm: "21.4",
    counter: 120,
    set: 0,
    totalCount: 5000,
    completedRolls: 3,
    efficiencyPct: 87.26,
    worker: "W0007 · Rao, K.",
    lastSeenMs: AT,
    online: true,
  };
  const lines = fleetSnapshotCsv(
    [
      row,
      {
        ...row,
        name: "B-02",
        set: 400,
        counter: null,
        totalCount: null,
        completedRolls: null,
        efficiencyPct: null,
        worker: "",
        lastSeenMs: 0,
        online: false,
      },
    ],
    { factoryName: "", factoryId: "f-1", generatedMs: AT },
  ).split("\n");

  it("has no machine line and the live period", () => {
    expect(lines.slice(0, 6)).toEqual([
      "# Zuvo Vizedov Arozov - Fleet snapshot",
      "# Factory: f-1",
      "# Period: Live - every machine as it stood at the moment below",
      "# Time zone: Asia/Kolkata - every time in this file is the factory's own clock",
      "# Generated: 5 Feb 2026 2:35:07 PM",
      "#",
    ]);
  });

  it("writes each machine with its empty cells where a value is unknown", () => {
    expect(lines.slice(6)).toEqual([
      "Machine,Node ID,Gateway,Status,RPM,Counter,Set value,Total counter,Completed rolls,Efficiency % (this shift),Worker,Last seen - factory time (Asia/Kolkata),Online",
      'A-01,7,Hall 1,Running,21.4,120,,5000,3,87.3,"W0007 · Rao, K.",5 Feb 2026 2:35:07 PM,yes',
      "B-02,7,Hall 1,Running,21.4,,400,,,,,,no",
    ]);
  });
});

describe("dateTimeSecondsTexts", () => {
  // Every minute of three days, then every 7 min 13.5 s: a clock change, midnights, odd offsets.
  it.each([
    ["America/New_York", Date.UTC(2026, 2, 7, 12)],
    ["Asia/Kathmandu", Date.UTC(2026, 1, 5)],
    ["Australia/Lord_Howe", Date.UTC(2026, 3, 3, 12)],
    // Its clocks go forward at 15:30 UTC, half-way through an hour.
    ["Australia/Lord_Howe", Date.UTC(2026, 9, 2, 12)],
  ])("reads as the plain text in %s", (zone, fromMs) => {
    setFactoryTimeZone(zone);
    const texts = dateTimeSecondsTexts();
    for (const step of [60_000, 433_500])
      for (let ms = fromMs; ms < fromMs + 3 * 86_400_000; ms += step)
        expect(texts(ms), new Date(ms).toISOString()).toBe(dateTimeSecondsText(ms));
  });
});
