// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { liveMachine } from "../../fleet/fixtures";
import { factoryTimeZone } from "../../runtime/time";
import { figuresFor, signIn } from "../../testing/workerSessions";
import type { FiguresAnswer } from "../../workers/useWorkerShiftMetrics";
import type { WorkerAttendance } from "../../workers/workerAttendance";
import type { WorkerSession, WorkerSessionMetrics } from "../../workers/workerSession";
import { buildWorkerHistory, type WorkerHistoryInputs } from "./workerHistory";

const H = 3_600_000;
const ZONE = factoryTimeZone();
// Noon of 5 Feb 2026 in the factory zone, well inside its day.
const NOW = Date.UTC(2026, 1, 5, 6, 30);

const attendanceWith = (byDay: Record<string, number>) =>
  ({ msByDay: new Map(Object.entries(byDay)) }) as unknown as WorkerAttendance;

function inputs(over: Partial<WorkerHistoryInputs> = {}): WorkerHistoryInputs {
  return {
    workerId: 12,
    name: "Asha Rao",
    code: "w0012",
    isDemo: false,
    sessions: [],
    attendance: attendanceWith({}),
    figures: new Map(),
    machines: [liveMachine({ nodeId: "N1", machineName: "Alpha" })],
    nowMs: NOW,
    zone: ZONE,
    errorNotice: "",
    openDay: vi.fn(),
    ...over,
  };
}

describe("the worker history calendar", () => {
  it("has 35 days, oldest first, ending today", () => {
    const { calendar } = buildWorkerHistory(inputs());
    expect(calendar).toHaveLength(35);
    expect(calendar[0].dayKey).toBe("2026-01-02");
    expect(calendar[34].dayKey).toBe("2026-02-05");
    expect(calendar[34].dayOfMonth).toBe(5);
  });

  it.each([
    ["no hours", 0, "—", "rgba(130,145,165,.10)", "var(--ink3)"],
    ["six hours", 6 * H, "6.0h", "rgba(0,212,255,.2)", "var(--ink)"],
    ["exactly seven", 7 * H, "7.0h", "rgba(0,212,255,.2)", "var(--ink)"],
    ["seven and a half", 7.5 * H, "7.5h", "rgba(16,185,129,.32)", "var(--ink)"],
    ["exactly eight", 8 * H, "8.0h", "rgba(16,185,129,.32)", "var(--ink)"],
    ["eight and a quarter", 8.25 * H, "8.3h", "rgba(16,185,129,.5)", "var(--ink)"],
  ])("colours a day of %s", (_, ms, hours, bg, ink) => {
    const cell = buildWorkerHistory(inputs({ attendance: attendanceWith({ "2026-02-04": ms }) }))
      .calendar[33];
    expect(cell).toMatchObject({ dayKey: "2026-02-04", hours, bg, ink });
  });

  it("opens a day with hours, and says when a day has none", () => {
    const openDay = vi.fn();
    const { calendar } = buildWorkerHistory(
      inputs({ attendance: attendanceWith({ "2026-02-04": 7.5 * H }), openDay }),
    );
    expect(calendar[33].tip).toBe(
      "4 Feb 2026 · 7.5h signed in — click to see which machines and how each ran",
    );
    calendar[33].open?.();
    expect(openDay).toHaveBeenCalledWith("2026-02-04");
    expect(calendar[32].tip).toBe("3 Feb 2026 · no sign-in recorded");
    expect(calendar[32].open).toBeNull();
  });
});

describe("the recent sign-ins", () => {
  const day = (i: number) => NOW - (i + 1) * 12 * H;
  const closed = (i: number): WorkerSession =>
    signIn({
      id: `c${i}`,
      start_time: day(i),
      end_time: day(i) + 2 * H,
      status: "completed",
      shift_name: i % 2 ? "" : "A",
    });

  it("lists the newest 60 worked sign-ins and counts the rest as hidden", () => {
    const sessions = [
      ...Array.from({ length: 61 }, (_, i) => closed(i)),
      signIn({ id: "sched", start_time: NOW - H, status: "scheduled" }),
      signIn({ id: "gone", start_time: NOW - H, status: "cancelled" }),
    ];
    const view = buildWorkerHistory(inputs({ sessions }));
    expect(view.recent).toHaveLength(60);
    expect(view.recent[0].recordKey).toBe("c0");
    expect(view.recent.some((r) => r.recordKey === "sched" || r.recordKey === "gone")).toBe(false);
    expect(view.note).toBe(
      "Panel code 12 entered on the machine keypad. Showing the 60 most recent shifts · 1 older not shown.",
    );
  });

  it("writes each row's day, times, machine and figures", () => {
    const open = signIn({ id: "open", start_time: NOW - 2 * H, shift_name: "B Shift" });
    const done = closed(1);
    const figures = new Map<string, FiguresAnswer>([
      [
        "open",
        {
          loading: false,
          error: null,
          metrics: figuresFor(open) as unknown as WorkerSessionMetrics,
        } as FiguresAnswer,
      ],
    ]);
    const view = buildWorkerHistory(inputs({ sessions: [done, open], figures }));
    const [first, second] = view.recent;
    expect(first).toMatchObject({
      recordKey: "open",
      when: "5 Feb 2026 · B Shift",
      time: "10:00 AM → running",
      where: "Alpha · on the machine now",
    });
    expect(first.serviceFigures[0]).toMatchObject({
      label: "AVG FAULT RESOLVE TIME",
      value: "1 min 30 sec",
    });
    expect(second).toMatchObject({
      recordKey: "c1",
      when: "4 Feb 2026 · Shift",
      time: "12:00 PM → 2:00 PM",
      where: "Alpha · 2 hr",
    });
  });

  it.each<[string, Partial<WorkerHistoryInputs>, string]>([
    ["a worker", {}, "Panel code 12 entered on the machine keypad"],
    ["the demo worker", { isDemo: true }, "Built-in demo card — panel code 999, cloud-protected"],
    [
      "a sign-in error",
      { errorNotice: "Worker history could not… Denied." },
      "Worker history could not… Denied.",
    ],
  ])("notes %s", (_, over, note) => {
    const view = buildWorkerHistory(
      inputs({
        ...over,
        sessions: [closed(0)],
        attendance: attendanceWith({ "2026-02-04": 2 * H }),
      }),
    );
    expect(view.note).toBe(note);
    if (over.errorNotice) {
      expect(view.recent).toEqual([]);
      expect(view.calendar.every((c) => c.hours === "—" && c.open === null)).toBe(true);
    } else expect(view.recent).toHaveLength(1);
  });
});
