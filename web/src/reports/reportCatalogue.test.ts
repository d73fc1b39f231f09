import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  dateKeyDaysBefore,
  daysBetweenDateKeys,
  deleteMachineGroup,
  listMachineGroups,
  loadReportSetups,
  makeReportSetupId,
  removeReportSetup,
  REPORT_CATALOGUE,
  reportCatalogueRows,
  savedReportSetupRows,
  saveMachineGroup,
  storeReportSetups,
  upsertReportSetup,
  type ReportSetup,
  type ReportSetupWindow,
} from "./reportCatalogue";

const SETUPS_KEY = "zuvo-app-report-setups:F1";
const GROUPS_KEY = "zuvo.machineGroups.v1.F1";

function setup(
  id: string,
  name: string,
  window: ReportSetupWindow,
  more: Partial<ReportSetup> = {},
) {
  return { id, name, reportType: "overall", machineKeys: [], window, ...more };
}
const shiftWindow: ReportSetupWindow = { kind: "shift", shiftIndex: 0, daysBack: 1 };

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe("the catalogue", () => {
  it("offers the ten kinds in order with their mode labels", () => {
    const open = vi.fn();
    const rows = reportCatalogueRows(open);
    expect(rows.map((row) => [row.title, row.modeLabel])).toEqual([
      ["Live Report", "Live snapshot"],
      ["Rolls Production", "Date + shift"],
      ["Overall Report", "Date + shift"],
      ["Shift Comparison", "Shift vs shift"],
      ["Production Efficiency", "Date + shift"],
      ["Stop Time Analysis", "Date + shift"],
      ["RPM Changes", "Date + shift"],
      ["Set Counter Changes", "Date + shift"],
      ["Machine Analysis", "Date + shift"],
      ["Worker Timings", "Date + shift"],
    ]);
    expect(REPORT_CATALOGUE.map((entry) => entry.reportType)).not.toContain("order_summary");
    rows[3].go();
    expect(open).toHaveBeenCalledWith(REPORT_CATALOGUE[3]);
    expect(REPORT_CATALOGUE[3]).toMatchObject({
      reportType: "shift_comparison",
      ink: "var(--run)",
    });
  });
});

describe("saved set-up rows", () => {
  const actions = () => ({
    shiftName: (index: number) => ["Morning", "Evening"][index],
    run: vi.fn(),
    remove: vi.fn(),
  });

  it.each([
    [{ kind: "range", spanMinutes: 30 }, "last 30 min"],
    [{ kind: "range", spanMinutes: 60 }, "last 1 hour"],
    [{ kind: "range", spanMinutes: 90 }, "last 1h 30m"],
    [{ kind: "range", spanMinutes: 120 }, "last 2 hours"],
    [{ kind: "range", spanMinutes: 2_879.8 }, "last 48 hours"],
    [{ kind: "range", spanMinutes: 2_880 }, "last 2 days"],
    [{ kind: "range", spanMinutes: 4_320 }, "last 3 days"],
    [{ kind: "shift", shiftIndex: 0, daysBack: 0 }, "Morning · today"],
    [{ kind: "shift", shiftIndex: 2, daysBack: 1 }, "Shift 3 · yesterday"],
    [
      { kind: "vs", shiftIndex: 0, daysBack: 2, shiftIndexB: 1, daysBackB: 1 },
      "Morning 2 days ago vs Evening yesterday",
    ],
  ] as [ReportSetupWindow, string][])("%j reads %s", (window, text) => {
    const [row] = savedReportSetupRows([setup("s1", "Mine", window)], actions());
    expect(row.sub).toBe(`Overall Report · all machines · ${text}`);
  });

  it("counts the machines, skips kinds no longer offered and acts on its set-up", () => {
    const given = actions();
    const one = setup("s1", "One", shiftWindow, { machineKeys: ["GW1_1"] });
    const two = setup("s2", "Two", shiftWindow, { machineKeys: ["GW1_1", "mch:7"] });
    const gone = setup("s3", "Old", shiftWindow, { reportType: "order_summary" });
    const rows = savedReportSetupRows([one, gone, two], given);
    expect(rows.map((row) => [row.name, row.sub.split(" · ")[1]])).toEqual([
      ["One", "1 machine"],
      ["Two", "2 machines"],
    ]);
    rows[1].run();
    rows[1].remove();
    expect(given.run).toHaveBeenCalledWith(two);
    expect(given.remove).toHaveBeenCalledWith("s2");
  });
});

describe("the saved set-ups store", () => {
  it("upserting Morning over morning replaces it and moves it to the top", () => {
    const list = [setup("a", "Night", shiftWindow), setup("b", "morning", shiftWindow)];
    const next = upsertReportSetup(list, setup("c", "Morning", shiftWindow));
    expect(next.map((entry) => [entry.id, entry.name])).toEqual([
      ["c", "Morning"],
      ["a", "Night"],
    ]);
    expect(
      upsertReportSetup(next, setup("a", "Night shift", shiftWindow)).map((e) => e.id),
    ).toEqual(["a", "c"]);
    expect(removeReportSetup(next, "c").map((entry) => entry.id)).toEqual(["a"]);
  });

  it("a thirteenth set-up pushes the oldest out", () => {
    let list: ReportSetup[] = [];
    for (let n = 1; n <= 13; n += 1)
      list = upsertReportSetup(list, setup(`s${n}`, `S${n}`, shiftWindow));
    expect(list).toHaveLength(12);
    expect(list[0].id).toBe("s13");
    expect(list.map((entry) => entry.id)).not.toContain("s1");
  });

  it("stores per factory and reads back what it stored", () => {
    const list = [
      setup("a", "Mine", { kind: "range", spanMinutes: 90 }, { machineKeys: ["GW1_1"] }),
    ];
    storeReportSetups("F1", list);
    expect(loadReportSetups("F1")).toEqual(list);
    expect(loadReportSetups("F2")).toEqual([]);
    storeReportSetups("", list);
    expect(localStorage.length).toBe(1);
  });

  it("drops invalid entries when read and keeps the valid ones in order", () => {
    const valid = setup("ok", "  Fine  ", shiftWindow);
    localStorage.setItem(
      SETUPS_KEY,
      JSON.stringify([
        valid,
        setup("ok", "Same id", shiftWindow),
        setup("r1", "Too long", { kind: "range", spanMinutes: 129_601 }),
        setup("r2", "Longest", { kind: "range", spanMinutes: 129_600 }),
        setup("s1", "Too far back", { kind: "shift", shiftIndex: 0, daysBack: 367 }),
        setup("s2", "Half a shift", { kind: "shift", shiftIndex: 0.5, daysBack: 1 }),
        setup("v1", "Bad pair", {
          kind: "vs",
          shiftIndex: 0,
          daysBack: 1,
          shiftIndexB: 1,
          daysBackB: -1,
        } as ReportSetupWindow),
        setup("n1", "   ", shiftWindow),
        { ...setup("t1", "No type", shiftWindow), reportType: "" },
        { ...setup("k1", "Odd keys", shiftWindow), machineKeys: ["GW1_1", 7, null] },
        { ...setup("k2", "No keys", shiftWindow), machineKeys: undefined },
        "not an entry",
      ]),
    );
    const read = loadReportSetups("F1");
    expect(read.map((entry) => [entry.id, entry.name, entry.machineKeys])).toEqual([
      ["ok", "Fine", []],
      ["r2", "Longest", []],
      ["k1", "Odd keys", ["GW1_1"]],
      ["k2", "No keys", []],
    ]);
  });

  it.each([["not json"], ['{"a":1}'], ["null"]])("a stored %s reads as no set-ups", (text) => {
    localStorage.setItem(SETUPS_KEY, text);
    expect(loadReportSetups("F1")).toEqual([]);
  });

  it("keeps only twelve when reading", () => {
    const many = Array.from({ length: 14 }, (_, n) => setup(`s${n}`, `S${n}`, shiftWindow));
    localStorage.setItem(SETUPS_KEY, JSON.stringify(many));
    expect(loadReportSetups("F1").map((entry) => entry.id)).toEqual(
      many.slice(0, 12).map((entry) => entry.id),
    );
  });

  it("a refused storage write is ignored", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(() => storeReportSetups("F1", [setup("a", "A", shiftWindow)])).not.toThrow();
    expect(saveMachineGroup("F1", "Row 1", ["GW1_1"])).toEqual([{ name: "Row 1", ids: ["GW1_1"] }]);
  });

  it.each([
    [1_700_000_000_000, "Morning Shift!", "morning-shift-loyw3v28"],
    [0, "--Ünïcode  line 2--", "n-code-line-2-0"],
    [36, "!!!", "setup-10"],
  ])("makeReportSetupId(%i, %s)", (now, name, id) => {
    expect(makeReportSetupId(now, name)).toBe(id);
  });
});

describe("date keys of the set-up windows", () => {
  it.each([
    ["2026-03-01", "2026-03-03", 2],
    ["2026-03-28", "2026-03-30", 2],
    ["2024-02-28", "2024-03-01", 2],
    ["2026-03-03", "2026-03-01", 0],
    ["yesterday", "2026-03-01", 0],
  ])("from %s to %s is %i days", (from, to, days) => {
    expect(daysBetweenDateKeys(from, to)).toBe(days);
  });

  it("counts back across months and leaves an unreadable key as it is", () => {
    expect(dateKeyDaysBefore("2026-03-01", 1)).toBe("2026-02-28");
    expect(dateKeyDaysBefore("2026-01-05", 366)).toBe("2025-01-04");
    expect(dateKeyDaysBefore("soon", 3)).toBe("soon");
  });
});

describe("machine groups", () => {
  it("saves under the trimmed factory id, replacing a group of the same name", () => {
    expect(saveMachineGroup(" F1 ", "  Row one  ", [" GW1_1 ", "GW1_2", "GW1_1", " "])).toEqual([
      { name: "Row one", ids: ["GW1_1", "GW1_2"] },
    ]);
    saveMachineGroup("F1", "Row two", ["GW1_3"]);
    expect(saveMachineGroup("F1", "ROW ONE", ["GW1_9"])?.map((group) => group.name)).toEqual([
      "Row two",
      "ROW ONE",
    ]);
    expect(JSON.parse(localStorage.getItem(GROUPS_KEY)!)).toHaveLength(2);
    expect(deleteMachineGroup("F1", " row two ")).toEqual([{ name: "ROW ONE", ids: ["GW1_9"] }]);
    expect(listMachineGroups("F1")).toEqual([{ name: "ROW ONE", ids: ["GW1_9"] }]);
  });

  it("a thirteenth group is refused and the list stays; a twelfth may be replaced", () => {
    for (let n = 1; n <= 12; n += 1)
      expect(saveMachineGroup("F1", `G${n}`, [`GW1_${n}`])).not.toBeNull();
    const before = localStorage.getItem(GROUPS_KEY);
    expect(saveMachineGroup("F1", "G13", ["GW1_13"])).toBeNull();
    expect(localStorage.getItem(GROUPS_KEY)).toBe(before);
    expect(saveMachineGroup("F1", "g12", ["GW1_99"])?.at(-1)).toEqual({
      name: "g12",
      ids: ["GW1_99"],
    });
  });

  it.each([
    ["an empty name", "F1", "   ", ["GW1_1"]],
    ["no machines", "F1", "Row", [" ", ""]],
    ["no factory", "  ", "Row", ["GW1_1"]],
  ])("refuses %s", (_case, factory, name, ids) => {
    expect(saveMachineGroup(factory, name, ids)).toBeNull();
    expect(localStorage.length).toBe(0);
  });

  it("cuts names to 24 characters, never inside one, and skips invalid stored groups", () => {
    const long = "Ring frame 😀 row with a long name";
    localStorage.setItem(
      GROUPS_KEY,
      JSON.stringify([
        { name: long, ids: ["A", "A", " B "] },
        { name: "  ", ids: ["A"] },
        { name: "Empty", ids: [" "] },
        { name: 7, ids: ["A"] },
        { name: "No list", ids: "A" },
        null,
      ]),
    );
    expect(listMachineGroups("F1")).toEqual([
      { name: Array.from(long).slice(0, 24).join(""), ids: ["A", "B"] },
    ]);
    expect(listMachineGroups("F1")[0].name).toBe("Ring frame 😀 row with a ");
    expect(listMachineGroups("")).toEqual([]);
  });
});
