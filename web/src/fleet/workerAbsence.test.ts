// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  absenceDurationText,
  liveOperatorIdOf,
  operatorPresence,
  parseWorkerAbsence,
  workerAbsenceRows,
  workerAbsenceSummary,
} from "./workerAbsence";
import { MIN, T0, absenceBlock as block, absenceRange as range } from "./workerAbsenceFixtures";

describe("operator presence", () => {
  it.each([
    [{ operatorId: 0, liveOperatorIdKnown: true }, true, "absent"],
    [{ operatorId: 0, liveOperatorIdKnown: false }, true, "unknown"],
    [{ operatorId: 7, liveOperatorIdKnown: true }, true, "present"],
    [{ operatorId: 7, liveOperatorIdKnown: true }, false, "unknown"],
    [{ operatorId: 10_000, liveOperatorIdKnown: true }, true, "unknown"],
  ] as const)("%j connected %s → %s", (machine, connected, presence) => {
    expect(operatorPresence(machine, connected)).toBe(presence);
  });

  it.each([
    [0, undefined, null],
    [0, true, { operatorId: 0, liveOperatorIdKnown: true }],
    [12, undefined, { operatorId: 12, liveOperatorIdKnown: true }],
    [12, false, null],
    [1.5, true, null],
  ])("id %s known %s", (id, known, result) => expect(liveOperatorIdOf(id, known)).toEqual(result));
});

describe("worker absence block", () => {
  it("rejects the whole block for one bad range", () => {
    expect(parseWorkerAbsence(block([range()]))).not.toBeNull();
    expect(parseWorkerAbsence(block([range(), range({ end_boundary_kind: "lunch" })]))).toBeNull();
    expect(parseWorkerAbsence(block([range({ end_ms: T0 })]))).toBeNull();
    expect(parseWorkerAbsence(block([range()], { version: 2 }))).toBeNull();
  });

  it("a sign-in the cloud saw after the as-of time wins over an absent live presence", () => {
    const absence = parseWorkerAbsence(block([range({ end_ms: T0 + 3 * 60 * MIN })]));
    expect(workerAbsenceSummary(absence, "absent", T0 + 2 * 60 * MIN)).toMatchObject({
      state: "present",
      pendingOccurrence: false,
      count: 1,
    });
    expect(workerAbsenceSummary(absence, "absent", null)).toMatchObject({
      state: "absent",
      pendingOccurrence: true,
    });
  });

  it("partial coverage counts as a lower bound; a live worker marks the open episode for closure", () => {
    const open = range({
      open: true,
      end_boundary_kind: "open",
      end_label: "Still no worker",
      original_end_ms: null,
    });
    const absence = parseWorkerAbsence(
      block([open], { coverage: { status: "partial", reason_codes: ["late"] } }),
    );
    expect(workerAbsenceSummary(absence, "present")).toEqual({
      count: 1,
      countIsLowerBound: true,
      state: "absent",
      pendingOccurrence: false,
      pendingClosureSegmentId: `N1:1:${T0}`,
    });
  });

  it("durations of open, unknown and closed ranges", () => {
    const absence = parseWorkerAbsence(
      block([
        range({
          open: true,
          end_boundary_kind: "open",
          end_label: "Still no worker",
          original_end_ms: null,
        }),
        range({
          episode_id: "N1:2",
          duration_evidence: {
            total_ms: 20 * MIN,
            recorded_ms: 8 * MIN,
            has_unknown_portion: true,
          },
        }),
        range({
          episode_id: "N1:3",
          start_ms: T0 + 10 * MIN + 400,
          end_ms: T0 + 13 * MIN + 5_600,
          duration_evidence: { total_ms: 185_200 },
        }),
      ]),
    );
    expect(
      workerAbsenceRows(absence).map((row) => [
        row.duration,
        row.compactDuration,
        row.unknownDuration,
      ]),
    ).toEqual([
      ["20 min observed · Open", "20 min", false],
      ["8 min recorded; full duration unknown", "8 min", true],
      ["3 min 5 sec", "3 min 5 sec", false],
    ]);
  });

  it.each([
    [400, "0 sec"],
    [59_400, "59 sec"],
    [59_600, "1 min"],
    [185_000, "3 min 5 sec"],
    [2 * 3_600_000 + 10 * MIN + 20_000, "2 hr 10 min"],
  ])("absenceDurationText(%s) = %j", (ms, text) => expect(absenceDurationText(ms)).toBe(text));
});
