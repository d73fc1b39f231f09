import { describe, expect, it, vi } from "vitest";
import { liveMachine } from "../../fleet/fixtures";
import type { HistoryPoint } from "../../fleet/historyPoint";
import type { MachineStatus } from "../../fleet/liveMachine";
import { NO_STOP_REASON_COUNTS } from "../../history/useStopReasonCounts";
import type { FleetHour } from "../../production/fleetRollups";
import { currentShift } from "../../production/shiftCalendar";
import type { FactoryShiftConfig } from "../../production/shiftConfig";
import { shiftCounterDelta } from "../../production/shiftCounters";
import { configOf, shift } from "../../testing/shiftConfigs";
import { signIn } from "../../testing/workerSessions";
import type { WorkerSession } from "../../workers/workerSession";
import { shiftBoardFixture, THREE_SHIFTS } from "./performanceFixtures";
import { walksOf } from "./shiftBoardRegion";
import { runningShiftTotal } from "./shiftBoardTotals";
import { handoverTarget, shiftBoardViewModel, type ShiftBoardInputs } from "./shiftBoardView";

const DAY = Date.UTC(2026, 1, 5);
const HOUR = 3_600_000;
const THREE = THREE_SHIFTS;

function board(over: Partial<ShiftBoardInputs> & { config?: FactoryShiftConfig } = {}) {
  const { config = configOf(THREE), ...rest } = over;
  const nowMs = over.nowMs ?? DAY + 15 * HOUR;
  return shiftBoardViewModel(
    shiftBoardFixture({
      shiftConfig: config,
      activeShift: currentShift(config, nowMs),
      nowMs,
      ...rest,
    }),
  );
}

describe("the day band", () => {
  it("splits a night shift at midnight and positions every band in percent of the day", () => {
    const vm = board({ config: configOf([shift("N", "22:00", "06:00")]) });
    expect(vm.bands.map((band) => [band.label, band.left, band.width])).toEqual([
      ["N Shift", "91.67%", "8.33%"],
      ["", "0.00%", "25.00%"],
    ]);
    expect(vm.shiftCards[0].window).toBe("10:00 PM – 6:00 AM");
    expect(vm.hourMarks).toEqual(["00:00", "06:00", "12:00", "18:00", "24:00"]);
  });

  it("gives a shift whose times do not parse a midnight card and no band, and shows the first no-shift window", () => {
    const config = {
      ...configOf([shift("A", "6 am", "14:00"), shift("B", "14:00", "22:00")]),
      noShiftPeriods: [
        { start_time: "22:00", end_time: "06:00" },
        { start_time: "12:00", end_time: "13:00" },
      ],
    };
    const vm = board({ config });
    expect(vm.shiftCards.map((card) => card.window)).toEqual([
      "12:00 AM – 2:00 PM",
      "2:00 PM – 10:00 PM",
    ]);
    expect(vm.bands.map((band) => band.label)).toEqual(["B Shift"]);
    expect(vm.hasNoShift).toBe(true);
    expect(vm.noShift).toMatchObject({
      label: "No-shift window",
      window: "10:00 PM – 6:00 AM",
      length: "8h 00m",
    });
  });

  it("has nothing to draw and nobody to hand over to without shifts", () => {
    const vm = board({ config: configOf([]) });
    expect(vm.bands).toEqual([]);
    expect(vm.shiftCards).toEqual([]);
    expect(vm.noShift).toBeNull();
    expect(vm.digest.find((row) => row.label === "Counter this shift")?.value).toBe("—");
    expect(vm.digest.find((row) => row.label === "Handover to")?.value).toBe("—");
  });
});

describe("shift totals", () => {
  const m1 = liveMachine({ nodeId: "N1", totalCount: 1_450 });
  const m2 = liveMachine({ nodeId: "N2", totalCount: 200 });
  const start = DAY + 14 * HOUR;
  const rows = (totals: [number, number][]): HistoryPoint[] =>
    totals.map(([minutes, total]) => ({ ts: start + minutes * 60_000, rpm: 20, total }));
  const rowsByKey = new Map([
    [
      "GW1_N1",
      rows([
        [0, 1_000],
        [30, 1_300],
      ]),
    ],
    [
      "GW1_N2",
      rows([
        [0, 500],
        [20, 50],
        [40, 150],
      ]),
    ],
  ]);
  const config = configOf(THREE);
  const running = currentShift(config, DAY + 15 * HOUR)!;
  const walks = walksOf(
    { shiftRowsByKey: rowsByKey, shiftRowsWindowStartMs: start },
    running,
    DAY + 15 * HOUR,
  );

  it("carries each stored walk on to the live counter as the full walk would", () => {
    const full = [m1, m2].map(
      (machine) =>
        shiftCounterDelta(rowsByKey.get(`GW1_${machine.nodeId}`)!, start, running.endMs, {
          nowMs: DAY + 15 * HOUR,
          isCurrent: true,
          liveTotalCount: machine.totalCount,
        }).delta,
    );
    expect(full).toEqual([450, 150]);
    expect(runningShiftTotal([m1, m2], walks)).toBe(600);
    expect(runningShiftTotal([m1, m2], new Map())).toBeNull();
    expect(
      walksOf({ shiftRowsByKey: rowsByKey, shiftRowsWindowStartMs: start - HOUR }, running, 0).size,
    ).toBe(0);
  });

  it("totals the running shift by its walks, an ended one by the hours wholly inside it, and none for one to come", () => {
    const hour = (at: number, production: number): FleetHour => ({
      key: String(at),
      startMs: DAY + at * HOUR,
      hourOfDay: at,
      production,
      faults: 0,
      fleetEfficiencyPct: null,
      activeSlaves: null,
    });
    const hourly = [hour(5, 999), hour(6, 1_000), hour(13, 2_000), hour(14, 7)];
    const vm = board({ machines: [m1, m2], runningWalks: walks, hourly });
    expect(vm.shiftCards.map((card) => [card.label, card.total, card.share, card.running])).toEqual(
      [
        ["A Shift", "3,000", 100, false],
        ["B Shift", "600", 20, true],
        ["C Shift", "—", 0, false],
      ],
    );
    expect(vm.digest[0]).toEqual({ label: "Counter this shift", value: "600", loading: false });
  });
});

describe("handoverTarget", () => {
  const running = (start: string) => ({ start });
  it.each([
    [
      "the night shift hands over to the morning",
      THREE,
      running("22:00"),
      "Asia/Kolkata",
      "A Shift · 6:00 AM Kolkata",
    ],
    ["the morning to the afternoon", THREE, running("06:00"), "", "B Shift · 2:00 PM"],
    [
      "with no shift running, the earliest",
      [THREE[2], THREE[1]],
      undefined,
      "UTC",
      "B Shift · 2:00 PM UTC",
    ],
    [
      "without a start that parses, the first label",
      [shift("X", "soon", "later")],
      undefined,
      "UTC",
      "X Shift",
    ],
    ["without shifts, nobody", [], undefined, "UTC", "—"],
  ])("%s", (_name, shifts, current, zone, text) => {
    expect(handoverTarget(shifts, current, zone)).toBe(text);
  });
});

describe("worker assignment", () => {
  it.each([
    [{ operatorId: 999, operatorName: "  Demo  " }, "Demo", "W0999", "Demo code 999", "var(--ind)"],
    [{ operatorId: 7 }, "Panel code 7", "W0007", "Panel code", "var(--ink2)"],
    [{}, "No worker signed in", "—", "—", "var(--ink2)"],
  ])("%o", (fields, worker, code, source, ink) => {
    const open = vi.fn();
    const vm = board({
      machines: [liveMachine({ machineName: "K-1", ...fields })],
      onOpenMachine: open,
    });
    expect(vm.assign[0]).toMatchObject({ name: "K-1", worker, code, source, ink });
    vm.assign[0].open();
    expect(open).toHaveBeenCalledWith("GW1_N1");
  });
});

describe("the session feed", () => {
  const now = DAY + 15 * HOUR;
  const sessions: WorkerSession[] = Array.from({ length: 15 }, (_, i) =>
    signIn({
      id: `s${i}`,
      worker_id: i + 1,
      worker_name: i === 0 ? "" : `Worker ${i}`,
      start_time: now - (20 - i) * HOUR,
      end_time: now - (19 - i) * HOUR,
      status: "completed",
      duration_ms: HOUR,
    }),
  );

  it("shows the newest twelve and counts the older ones", () => {
    const vm = board({ sessions, nowMs: now });
    expect(vm.rfid).toHaveLength(12);
    expect(vm.rfid[0].id).toBe("s14");
    expect(vm.rfid.at(-1)?.id).toBe("s3");
    expect(vm.feedTitle).toBe("Worker sessions · 3 older · click for handovers");
    const oldest = board({ sessions: sessions.slice(0, 1), nowMs: now }).rfid[0];
    expect(oldest).toMatchObject({
      worker: "W0001",
      card: "W0001",
      action: "Panel · 1h",
      age: "19h",
    });
  });

  it("words each kind of sign-in, and lists only the finished ones for the hand-over", () => {
    const kinds = [
      signIn({ id: "a", status: "active", start_time: now - 90 * 60_000, source: "rfid" }),
      signIn({ id: "s", status: "scheduled", start_time: now + HOUR, source: "manual" }),
      signIn({ id: "x", status: "cancelled", start_time: now - HOUR, end_time: now - 30 * 60_000 }),
      signIn({
        id: "c",
        status: "completed",
        start_time: now - 3 * HOUR,
        end_time: now - 2 * HOUR,
      }),
    ];
    const machines = [liveMachine({ machineName: "K-1" })];
    const recent = board({ sessions: kinds, nowMs: now, machines });
    expect(recent.rfid.map((row) => [row.id, row.icon, row.ink, row.action, row.machine])).toEqual([
      ["s", "schedule", "var(--stop)", "Manual · Scheduled", "K-1"],
      ["x", "cancel", "var(--off)", "Panel · 30m", "K-1"],
      ["a", "login", "var(--run)", "RFID · 1h 30m so far", "K-1"],
      ["c", "logout", "var(--ink2)", "Panel · 1h", "K-1"],
    ]);
    const handover = board({ sessions: kinds, nowMs: now, feedMode: "handover" });
    expect(handover.rfid.map((row) => row.id)).toEqual(["c"]);
    expect(handover.feedTitle).toBe("Handovers · click for recent");
  });

  it.each([
    [{ sessionsLoading: true }, true, "No worker sessions recorded yet."],
    [
      { sessionsLoading: true, sessionsError: "denied" },
      false,
      "Worker sessions unavailable. denied",
    ],
    [{ feedMode: "handover" as const }, false, "No finished sessions yet."],
  ])("%o", (over, loading, empty) => {
    const vm = board(over);
    expect([vm.feedLoading, vm.feedEmpty]).toEqual([loading, empty]);
  });
});

describe("the hand-over digest", () => {
  it("counts the logged stops without the roll changes, the panels' rolls and the machines down", () => {
    const machines = [
      liveMachine({ nodeId: "N1", completedRolls: 3 }),
      liveMachine({ nodeId: "N2", completedRolls: 4 }),
    ];
    const statusByKey = new Map<string, MachineStatus>([
      ["GW1_N1", "fault"],
      ["GW1_N2", "running"],
    ]);
    const stopCounts = {
      ...NO_STOP_REASON_COUNTS,
      counts: { break: 2, roll_complete: 9, needle: 1 },
      total: 12,
      byMachine: { GW1_N1: {} },
      error: "offline",
    };
    const vm = board({ machines, statusByKey, stopCounts });
    expect(vm.digest.map((row) => [row.label, row.value])).toEqual([
      ["Counter this shift", "—"],
      ["Completed rolls on panels", "7"],
      ["Stops logged", "3"],
      ["Machines still down", "1"],
      ["Handover to", "C Shift · 10:00 PM UTC"],
    ]);
    expect(vm.digestNote).toBe(
      "Stop history could not be read. Existing counts are the last available readings.",
    );
    const pending = board({ stopCounts: { ...NO_STOP_REASON_COUNTS, loading: true } });
    expect(pending.digest[2]).toEqual({ label: "Stops logged", value: "—", loading: true });
    expect(pending.digestNote).toBe("");
  });
});
