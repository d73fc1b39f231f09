// @vitest-environment node
import { describe, expect, it } from "vitest";
import { indexMachineRefs } from "../../fleet/machineIdentity";
import { MINUTE_MS } from "../../runtime/time";
import { configOf, shift } from "../../testing/shiftConfigs";
import { signIn } from "../../testing/workerSessions";
import type { WorkerSession } from "../../workers/workerSession";
import { workerDayLegs, WORKER_DAY_MAX_LEGS, type WorkerDayInputs } from "./workerDayLegs";

const H = 60 * MINUTE_MS;
const at = (day: number, hour: number, minute = 0) => Date.UTC(2026, 1, day, hour, minute);
// Day shift from 06:00; the night shift belongs to the day it started on.
const CONFIG = configOf([
  shift("A", "06:00", "14:00"),
  shift("B", "14:00", "22:00"),
  shift("C", "22:00", "06:00"),
]);
const FLEET = indexMachineRefs([
  { gatewayUid: "GW1", nodeId: "N1" },
  { gatewayUid: "GW1", nodeId: "N2" },
]);

const done = (id: string, node: string, from: number, to: number): WorkerSession =>
  signIn({ id, slave_uid: node, start_time: from, end_time: to, status: "completed" });

function day(dayKey: string, sessions: WorkerSession[], over: Partial<WorkerDayInputs> = {}) {
  return workerDayLegs({
    sessions,
    workerId: 12,
    dayKey,
    clockMs: at(6, 12, 0) + 25_000,
    config: CONFIG,
    workerFleet: FLEET,
    ...over,
  });
}

describe("workerDayLegs", () => {
  it("splits a 05:00–07:00 sign-in between the night's day and the next", () => {
    const sessions = [done("s", "N1", at(5, 5), at(5, 7))];
    const before = day("2026-02-04", sessions);
    const after = day("2026-02-05", sessions);
    expect(before.windows.map((l) => [l.sessionStartMs, l.sessionEndMs])).toEqual([
      [at(5, 5), at(5, 6)],
    ]);
    expect(after.windows.map((l) => [l.sessionStartMs, l.sessionEndMs])).toEqual([
      [at(5, 6), at(5, 7)],
    ]);
    expect(after).toMatchObject({ totalMs: H, dayStartMs: at(5, 6), dayEndMs: at(6, 6) });
    expect(after.windows[0].id).toBe(`GW1_N1|${at(5, 6)}`);
  });

  it("joins touching sign-ins on one machine and counts overlaps on two once", () => {
    const one = day("2026-02-05", [
      done("a", "N1", at(5, 8), at(5, 9)),
      done("b", "N1", at(5, 9), at(5, 10)),
    ]);
    expect(one.windows).toHaveLength(1);
    expect(one.windows[0]).toMatchObject({ sessionStartMs: at(5, 8), sessionEndMs: at(5, 10) });
    const two = day("2026-02-05", [
      done("a", "N1", at(5, 8), at(5, 10)),
      done("b", "N2", at(5, 9), at(5, 11)),
    ]);
    expect(two.windows.map((l) => l.nodeId)).toEqual(["N1", "N2"]);
    expect(two.totalMs).toBe(3 * H);
  });

  it("keeps 16 stretches and counts the rest as omitted", () => {
    const sessions = Array.from({ length: 17 }, (_, i) =>
      done(`s${i}`, "N1", at(5, 6, i * 20), at(5, 6, i * 20 + 10)),
    );
    const result = day("2026-02-05", sessions);
    expect(result.windows).toHaveLength(WORKER_DAY_MAX_LEGS);
    expect(result.omitted).toBe(1);
    expect(result.totalMs).toBe(17 * 10 * MINUTE_MS);
  });

  it("marks a stretch reaching now, and drops what never was worked time", () => {
    const result = day("2026-02-06", [
      signIn({ id: "open", slave_uid: "N1", start_time: at(6, 9) }),
      signIn({ id: "gone", slave_uid: "N2", start_time: at(6, 9), status: "cancelled" }),
      signIn({ id: "plan", slave_uid: "N2", start_time: at(6, 9), status: "scheduled" }),
      // Open on a machine the fleet no longer has.
      signIn({ id: "away", gateway_uid: "GW9", slave_uid: "N7", start_time: at(6, 9) }),
      signIn({ id: "other", worker_id: 14, slave_uid: "N2", start_time: at(6, 9) }),
    ]);
    expect(result.windows).toEqual([
      {
        id: `GW1_N1|${at(6, 9)}`,
        gatewayUid: "GW1",
        nodeId: "N1",
        sessionStartMs: at(6, 9),
        sessionEndMs: at(6, 12),
        endsAtNow: true,
      },
    ]);
  });

  it("gives the empty day without a worker, and only the bounds before the day begins", () => {
    const sessions = [done("s", "N1", at(5, 8), at(5, 9))];
    expect(day("2026-02-05", sessions, { workerId: null })).toMatchObject({
      windows: [],
      totalMs: 0,
      dayStartMs: 0,
    });
    expect(day("2026-02-09", sessions)).toEqual({
      windows: [],
      omitted: 0,
      totalMs: 0,
      dayStartMs: at(9, 6),
      dayEndMs: at(10, 6),
    });
  });
});
