import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { liveMachine } from "../../fleet/fixtures";
import { parseWorkerAbsence } from "../../fleet/workerAbsence";
import { absenceBlock, absenceRange, MIN, T0 } from "../../fleet/workerAbsenceFixtures";
import { setFactoryTimeZone } from "../../runtime/time";
import { dialogContext } from "./dialogFixtures";
import type { HistoryDialogContext } from "./historyDialogContext";
import { noWorkerDialogModel, type NoWorkerSource } from "./noWorkerDialogModel";

// An eight-hour window from 11:30 AM in Kolkata; two hours in while it runs.
const END = T0 + 480 * MIN;
const LIVE_NOW = T0 + 120 * MIN;
const heard = (nowMs: number, operatorId: number) =>
  liveMachine({ nodeId: "N1", machineName: "K-01", lastUpdate: nowMs, operatorId });

const live = (fields: Partial<HistoryDialogContext> = {}) =>
  dialogContext({
    machine: heard(LIVE_NOW, 7),
    nowMs: LIVE_NOW,
    windowStartMs: T0,
    windowEndMs: LIVE_NOW,
    ...fields,
  });
const finished = (fields: Partial<HistoryDialogContext> = {}) =>
  dialogContext({
    machine: heard(END + 60 * MIN, 7),
    nowMs: END + 60 * MIN,
    tab: "previous",
    live: false,
    windowStartMs: T0,
    windowEndMs: END,
    ...fields,
  });

/** A range's times, in minutes into the window. */
const between = (from: number, to: number) => ({
  original_start_ms: T0 + from * MIN,
  start_ms: T0 + from * MIN,
  end_ms: T0 + to * MIN,
  original_end_ms: T0 + to * MIN,
});

const source = (
  ranges: Record<string, unknown>[],
  block: Record<string, unknown> = {},
  fields: Partial<NoWorkerSource> = {},
): NoWorkerSource => ({
  absence: parseWorkerAbsence(absenceBlock(ranges.map(absenceRange), block)),
  loading: false,
  failed: false,
  ...fields,
});

// Carried in across the window's start, and still absent when it ended.
const EDGES = [
  {
    episode_id: "N1:1",
    segment_id: "N1:1:a",
    original_start_ms: T0 - 30 * MIN,
    start_ms: T0,
    end_ms: T0 + 40 * MIN,
    start_boundary_kind: "window_boundary",
    start_label: "Shift changed",
    carried_in: true,
  },
  {
    episode_id: "N1:2",
    segment_id: "N1:2:a",
    start_ms: END - 20 * MIN,
    end_ms: END,
    original_end_ms: null,
    end_boundary_kind: "open",
    end_label: "Still no worker",
    open: true,
  },
];
const AFTER_THE_WINDOW = { as_of_ms: END + 60 * MIN, state: "absent" };

beforeEach(() => setFactoryTimeZone("Asia/Kolkata"));
afterEach(() => setFactoryTimeZone(null));

describe("noWorkerDialogModel on a finished window", () => {
  const model = noWorkerDialogModel(finished(), source(EDGES, AFTER_THE_WINDOW));

  it("marks the absences carried in and out at the window's edges", () => {
    expect(model.rows.map((row) => [row.n, row.date, row.resolveWord, row.resDate])).toEqual([
      ["1", "Worker signed out", "SHIFT ENDED", "Shift changed"],
      ["2", "Shift changed", "SIGNED IN / OBSERVED", "Worker signed in"],
    ]);
    // Still open when the window ended: its close is not a sign-in.
    expect(model.rows[0]).toMatchObject({ res: "7:30:00 PM", resolveInk: "var(--ink3)" });
    expect(model.rows[1]).toMatchObject({
      at: "11:30:00 AM",
      onsetWord: "SIGNED OUT / ABSENCE BEGAN",
    });
  });

  it("reads the state, the counts and the time from the absence", () => {
    expect(model).toMatchObject({
      sub: "NO WORKER",
      title: "K-01 / No Worker",
      statusWord: "No worker",
      statusInk: "var(--off)",
      dayHeader: "2 RECORDED ABSENCES",
      countLine: "2 recorded absences · 2 began in the previous shift",
      isWorkerPresence: true,
      isStandardReason: false,
      recordScope: `GW1_N1:${T0}:previous:no_worker`,
    });
    expect(model.ledger.map((tile) => [tile.label, tile.value])).toEqual([
      ["ABSENCES · PREVIOUS SHIFT", "2"],
      ["TIME WITHOUT A WORKER", "00:00:00"],
    ]);
  });
});

describe("noWorkerDialogModel on a live window", () => {
  it("leads with the absence the panel shows before the cloud records it", () => {
    const model = noWorkerDialogModel(
      live({ machine: heard(LIVE_NOW, 0) }),
      source(
        [absenceRange()].map(() => ({})),
        { state: "present" },
      ),
    );
    expect(model.statusWord).toBe("No worker");
    expect(model.rows.map((row) => [row.n, row.date, row.resDate, row.durLabel])).toEqual([
      ["·", "Time still arriving", "Waiting for the recorded time", "Open"],
      ["1", "Worker signed out", "Worker signed in", "20 min"],
    ]);
  });

  it("shows a sign-in the panel saw before the cloud closed the absence", () => {
    const open = {
      open: true,
      end_boundary_kind: "open",
      end_label: "Still no worker",
      end_ms: LIVE_NOW,
    };
    const [row] = noWorkerDialogModel(live(), source([open])).rows;
    expect(row).toMatchObject({
      resolveWord: "SIGN-IN OBSERVED",
      res: "—",
      resDate: "Sign-in observed / time still arriving",
      resolveInk: "var(--ink3)",
    });
  });

  it("numbers each absence once and marks its later pieces", () => {
    const rows = noWorkerDialogModel(
      live(),
      source([
        { episode_id: "N1:1", segment_id: "s1" },
        { episode_id: "N1:1", segment_id: "s2", ...between(35, 50), continuation: true },
        { episode_id: "N1:2", segment_id: "s3", ...between(60, 70) },
      ]),
    ).rows;
    expect(rows.map((row) => [row.n, row.onsetWord])).toEqual([
      ["1", "SIGNED OUT / ABSENCE BEGAN"],
      ["↳", "ABSENCE CONTINUED"],
      ["2", "SIGNED OUT / ABSENCE BEGAN"],
    ]);
    expect(rows.map((row) => row.recordKey)).toEqual(["absence:s3", "absence:s2", "absence:s1"]);
  });

  it.each<[string, Partial<HistoryDialogContext>, NoWorkerSource, object, string[]]>([
    [
      "while the breakdown loads",
      {},
      source([{}], {}, { loading: true }),
      { countLine: "Loading…", emptyLine: "", rows: [] },
      ["—", "—"],
    ],
    [
      "after the breakdown failed",
      {},
      source([{}], {}, { failed: true }),
      { countLine: "Could not load records for this shift", emptyLine: "" },
      ["—", "—"],
    ],
    [
      "with partial coverage and nothing counted",
      {},
      source([], {
        coverage: { status: "partial", reason_codes: [] },
        count_evidence: { value: 0 },
      }),
      { dayHeader: "RECORDED ABSENCES", countLine: "", emptyLine: "No records for this shift yet" },
      ["—", "00:00:00"],
    ],
    [
      "for a machine that cannot be reached",
      { machine: heard(LIVE_NOW - 60 * MIN, 7) },
      source([{}]),
      {
        statusWord: "Unknown",
        statusInk: "var(--ink3)",
        countLine: "1 recorded absence · 1 began in this shift",
      },
      ["1", "00:00:00"],
    ],
    [
      "with a worker signed in",
      {},
      source([{}], { duration_evidence: { total_ms: 20 * MIN } }),
      { statusWord: "Worker present", statusInk: "var(--run)", dayHeader: "1 RECORDED ABSENCE" },
      ["1", "00:20:00"],
    ],
  ])("%s", (_name, ctx, src, expected, tiles) => {
    const model = noWorkerDialogModel(live(ctx), src);
    expect(model).toMatchObject(expected);
    expect(model.ledger.map((tile) => tile.value)).toEqual(tiles);
  });
});
