import { describe, expect, it } from "vitest";
import { liveMachine } from "../../fleet/fixtures";
import { machinePicker, maintenanceHero, MACHINE_SEARCH_FROM } from "./maintenanceSide";

const floor = (due: Record<string, number>, armed: Record<string, number>) => ({
  dueByMachine: new Map(Object.entries(due)),
  armedByMachine: new Map(Object.entries(armed)),
});
const fleet = (count: number) =>
  Array.from({ length: count }, (_, n) =>
    liveMachine({ gatewayUid: "GW1", nodeId: `N${n}`, machineName: n === 3 ? "Jacquard" : "" }),
  );
const READ = { loading: false, error: null };

describe("the due figure", () => {
  it.each([
    [{ loading: true, error: null }, 2, ["…", "READING", "Reading reminders · 3 machines", false]],
    [
      { loading: false, error: "offline" },
      2,
      ["—", "UNAVAILABLE", "Reminders unavailable · 3 machines", false],
    ],
    [READ, 2, ["2", "DUE NOW", "4 armed · 3 machines", true]],
    [READ, 0, ["0", "ALL CLEAR", "4 armed · 3 machines", true]],
  ] as const)("%o with %s due", (read, due, [count, word, line, unprotected]) => {
    const hero = maintenanceHero(read, due, { armed: 4, unprotected: 1 }, 3);
    expect([hero.dueCount, hero.dueWord, hero.armedLine, hero.showUnprotected]).toEqual([
      count,
      word,
      line,
      unprotected,
    ]);
  });

  it("counts machines and unprotected ones in words", () => {
    expect(maintenanceHero(READ, 0, { armed: 1, unprotected: 1 }, 1)).toMatchObject({
      armedLine: "1 armed · 1 machine",
      unprotectedText: "1 machine has no service reminder yet",
    });
    expect(maintenanceHero(READ, 0, { armed: 0, unprotected: 2 }, 2).unprotectedText).toBe(
      "2 machines have no service reminder yet",
    );
  });
});

describe("the machine picker", () => {
  it("shows no search box below nine machines, and ignores a query then", () => {
    expect(
      machinePicker(fleet(MACHINE_SEARCH_FROM - 1), floor({}, {}), READ, null, "N1"),
    ).toMatchObject({
      showSearch: false,
      pickerEmpty: "",
    });
    expect(machinePicker(fleet(8), floor({}, {}), READ, null, "N1").rows).toHaveLength(8);
    expect(machinePicker(fleet(9), floor({}, {}), READ, null, "").showSearch).toBe(true);
  });

  it("finds machines by name or node id, ignoring case", () => {
    const picker = (query: string) => machinePicker(fleet(12), floor({}, {}), READ, null, query);
    expect(picker("jacq").rows.map((row) => row.name)).toEqual(["Jacquard"]);
    expect(picker("n1").rows.map((row) => row.key)).toEqual(["GW1_N1", "GW1_N10", "GW1_N11"]);
    expect(picker(" Rib ")).toMatchObject({ rows: [], pickerEmpty: "No machine called “Rib”" });
  });

  it("marks each machine by its reminders", () => {
    const rows = machinePicker(
      fleet(3),
      floor({ GW1_N0: 1 }, { GW1_N0: 2, GW1_N1: 1 }),
      READ,
      "GW1_N1",
      "",
    ).rows;
    expect(rows.map((row) => [row.pressed, row.dot, row.count, row.title])).toEqual([
      [false, "var(--off)", "3", "1 due · 2 armed"],
      [true, "var(--run)", "1", "1 reminder armed"],
      [false, "rgba(130,145,165,.28)", "", "No service reminder yet"],
    ]);
    expect(rows.every((row) => !row.countLoading)).toBe(true);
    expect(
      machinePicker(fleet(1), floor({}, {}), { loading: true, error: null }, null, "").rows[0],
    ).toMatchObject({ title: "Reading reminders", count: "", countLoading: true });
  });
});
