// @vitest-environment node
import { describe, expect, it } from "vitest";
import { DAY_MS, HOUR_MS } from "../runtime/time";
import { configOf, shift } from "../testing/shiftConfigs";
import { signIn } from "../testing/workerSessions";
import { createAttendanceMemo, workerAttendance } from "./workerAttendance";
import type { WorkerSession } from "./workerSession";

const NIGHTS = configOf([
  shift("A", "06:00", "14:00"),
  shift("B", "14:00", "22:00"),
  shift("C", "22:00", "06:00"),
]);
const NONE = configOf([]);
const at = (day: number, hour: number, minute = 0) => Date.UTC(2025, 0, day, hour, minute);
const NOW = at(31, 12, 0) + 25_000;

let ids = 0;
const worked = (fromMs: number, toMs: number | null, over: Partial<WorkerSession> = {}) =>
  signIn({
    id: `s${(ids += 1)}`,
    start_time: fromMs,
    end_time: toMs,
    status: toMs === null ? "active" : "completed",
    ...over,
  });

describe("workerAttendance", () => {
  it("gives zeros, nulls and nothing else without sign-ins", () => {
    expect(workerAttendance([], NOW, NONE)).toEqual({
      daysWorked7: 0,
      daysWorked30: 0,
      hours7: 0,
      hours30: 0,
      avgSessionMs: null,
      longestSessionMs: null,
      sessions30: 0,
      currentStreak: 0,
      lastSeenMs: null,
      openSessionMs: 0,
      openSinceMs: null,
      msByDay: new Map(),
      machines: [],
    });
  });

  it.each([
    ["under a night shift counts on the day it started", NIGHTS, [["2025-01-29", 8 * HOUR_MS]]],
    [
      "without shifts splits at midnight",
      NONE,
      [
        ["2025-01-29", 2 * HOUR_MS],
        ["2025-01-30", 6 * HOUR_MS],
      ],
    ],
  ])("a 22:00–06:00 sign-in %s", (_name, config, days) => {
    const a = workerAttendance([worked(at(29, 22), at(30, 6))], NOW, config);
    expect([...a.msByDay]).toEqual(days);
    expect(a.hours30).toBe(8);
    expect(a.sessions30).toBe(1);
  });

  it("counts overlapping sign-ins once per day and fully per machine", () => {
    const a = workerAttendance(
      [
        worked(at(30, 8), at(30, 12), { slave_uid: "N1" }),
        worked(at(30, 10), at(30, 14), { slave_uid: "N2", gateway_uid: "gw1 " }),
      ],
      NOW,
      NONE,
    );
    expect(a.msByDay.get("2025-01-30")).toBe(6 * HOUR_MS);
    expect(a.machines).toEqual([
      { nodeId: "N1", gatewayUid: "GW1", ms: 4 * HOUR_MS, sessions: 1 },
      { nodeId: "N2", gatewayUid: "GW1", ms: 4 * HOUR_MS, sessions: 1 },
    ]);
    expect(a).toMatchObject({ avgSessionMs: 4 * HOUR_MS, longestSessionMs: 4 * HOUR_MS });
  });

  it.each([
    ["today and the 29 days before", 0, 30, 30],
    ["the 35 days up to today: the count stops at 30", 0, 35, 30],
    ["nothing today: counted from yesterday", 1, 5, 5],
    ["nothing today or yesterday", 2, 5, 0],
  ])("streak over %s", (_name, firstBack, days, streak) => {
    const list = Array.from({ length: days }, (_, i) =>
      worked(at(31 - firstBack - i, 8), at(31 - firstBack - i, 9)),
    );
    expect(workerAttendance(list, NOW, NONE).currentStreak).toBe(streak);
  });

  it("adds a sign-in without a node to the hours and to no machine", () => {
    const a = workerAttendance([worked(at(30, 8), at(30, 10), { slave_uid: "" })], NOW, NONE);
    expect(a.hours30).toBe(2);
    expect(a.machines).toEqual([]);
  });

  it("keys a sign-in without a gateway by its node alone", () => {
    const a = workerAttendance([worked(at(30, 8), at(30, 10), { gateway_uid: "" })], NOW, NONE);
    expect(a.machines).toEqual([{ nodeId: "N1", ms: 2 * HOUR_MS, sessions: 1 }]);
  });

  it.each(["scheduled", "cancelled"] as const)("a %s sign-in adds no hours", (status) => {
    const a = workerAttendance([worked(at(30, 8), at(30, 16), { status })], NOW, NONE);
    expect(a).toMatchObject({ hours30: 0, sessions30: 0, daysWorked30: 0, lastSeenMs: null });
    expect(a.machines).toEqual([]);
  });

  it("reads an open sign-in up to the minute, and ignores a start that read as 0", () => {
    const a = workerAttendance(
      [worked(at(31, 8), null), worked(at(30, 8), at(30, 9)), worked(0, null)],
      NOW,
      NONE,
    );
    const minute = at(31, 12);
    expect(a).toMatchObject({
      openSessionMs: minute - at(31, 8),
      openSinceMs: at(31, 8),
      lastSeenMs: minute,
      avgSessionMs: HOUR_MS,
      daysWorked7: 2,
      hours7: 5,
    });
  });

  it("keeps to the 30 days and the look-back", () => {
    const a = workerAttendance(
      [worked(at(31, 8) - 40 * DAY_MS, at(31, 10) - 40 * DAY_MS), worked(at(1, 8), at(1, 10))],
      NOW,
      NONE,
    );
    expect(a).toMatchObject({ hours30: 0, sessions30: 0, daysWorked30: 0 });
    expect(a.lastSeenMs).toBe(at(1, 10));
  });
});

describe("createAttendanceMemo", () => {
  it("answers the same figures within the minute and recomputes on the next", () => {
    const { figures } = createAttendanceMemo();
    const roster = [{ worker_id: 12, name: "Asha", status: "active" as const }];
    const sessions = [worked(at(31, 8), null)];
    const first = figures(roster, sessions, at(31, 12, 0), NONE);
    expect(figures(roster, sessions, at(31, 12, 0) + 59_000, NONE)).toBe(first);
    const next = figures(roster, sessions, at(31, 12, 1), NONE);
    expect(next).not.toBe(first);
    expect(next.get(12)?.openSessionMs).toBe(first.get(12)!.openSessionMs + 60_000);
    expect(figures(roster, [...sessions], at(31, 12, 1), NONE)).not.toBe(next);
  });

  it("holds nothing once released: the same inputs are worked out afresh, to the same figures", () => {
    const memo = createAttendanceMemo();
    const roster = [{ worker_id: 12, name: "Asha", status: "active" as const }];
    const sessions = [worked(at(31, 8), at(31, 11)), worked(at(30, 22), at(31, 5))];
    const held = memo.figures(roster, sessions, NOW, NIGHTS);
    memo.release();
    const fresh = memo.figures(roster, sessions, NOW, NIGHTS);
    expect(fresh).not.toBe(held);
    expect(fresh).toEqual(held);
  });
});
