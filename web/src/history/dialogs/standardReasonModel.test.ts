import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { FaultInterval } from "../../fleet/faultIntervals";
import { emptyStopBreakdown, type StopBreakdown, type StopBucket } from "../stopBreakdown";
import { setFactoryTimeZone } from "../../runtime/time";
import { dialogContext, dialogMachine, END, MINUTE, NOW, START } from "./dialogFixtures";
import type { HistoryDialogContext } from "./historyDialogContext";
import { standardReasonModel, type ReasonSource } from "./standardReasonModel";

const at = (minutes: number) => START + minutes * MINUTE;
const stop = (
  from: number,
  minutes: number,
  fields: Partial<FaultInterval> = {},
): FaultInterval => ({
  onsetMs: at(from),
  resolveMs: at(from + minutes),
  startKind: "observed",
  endKind: "resolved",
  ...fields,
});

const breakdown = (buckets: StopBucket[] = [], countKind = "recorded"): StopBreakdown => {
  const empty = emptyStopBreakdown();
  return {
    ...empty,
    buckets,
    evidence: { ...empty.evidence, stops: { ...empty.evidence.stops, kind: countKind as never } },
  };
};

// Three needle stops of 10, 20 and 30 minutes, 40 and 50 minutes apart.
const THREE = [stop(100, 30), stop(50, 20), stop(10, 10)];

const source = (fields: Partial<ReasonSource> = {}): ReasonSource => ({
  key: "needle",
  label: "Needle Detector",
  breakdown: breakdown(),
  intervals: THREE,
  observations: [],
  presence: "present",
  reasonsLoading: false,
  reasonsFailed: false,
  historyReady: true,
  historyError: null,
  ...fields,
});

const finished = (fields: Partial<HistoryDialogContext> = {}) =>
  dialogContext({ live: false, tab: "previous", windowEndMs: END, ...fields });
const values = (model: ReturnType<typeof standardReasonModel>) => model.ledger.map((t) => t.value);

beforeEach(() => setFactoryTimeZone("Asia/Kolkata"));
afterEach(() => setFactoryTimeZone(null));

describe("standardReasonModel's ledger", () => {
  it("sums three stops without a bucket total and averages the gaps between their onsets", () => {
    const model = standardReasonModel(finished(), source());
    expect(model.ledger).toEqual([
      { label: "PREVIOUS SHIFT", value: "3", sub: "occurrences", ink: "var(--ink)" },
      { label: "RESOLVED", value: "3", sub: "of those, cleared", ink: "var(--ink2)" },
      { label: "AVG GAP", value: "45m", sub: "between onsets", ink: "var(--ink2)" },
      {
        label: "LOST TIME",
        value: "01:00:00",
        sub: "sum of the previous shift",
        ink: "var(--stop)",
      },
    ]);
    expect(model).toMatchObject({
      sub: "STOP REASON",
      title: "A-07 / Needle Detector",
      statusWord: "Clear",
      statusInk: "var(--run)",
      dayHeader: "3 OCCURRED · 3 RESOLVED",
      countLine: "3 recorded · 3 resolved",
      recordScope: `GW1_A07:${START}:previous:needle`,
    });
  });

  it("takes a bucket total of 50 minutes against 60 minutes of stops as an overlap", () => {
    const bucket: StopBucket = {
      reason: "Needle Detector",
      count: 3,
      totalMs: 50 * MINUTE,
      knownTotalMs: 50 * MINUTE,
      ranges: [],
    };
    const lost = standardReasonModel(finished(), source({ breakdown: breakdown([bucket]) }))
      .ledger[3];
    expect(lost).toMatchObject({ value: "00:50:00", sub: "overlap counted under another fault" });
  });

  it("shows recorded stops only for no_reason with a partial count and no episodes", () => {
    const model = standardReasonModel(
      finished(),
      source({
        key: "no_reason",
        label: "No Reason",
        intervals: [],
        breakdown: breakdown([], "at_least"),
      }),
    );
    expect(values(model).slice(0, 2)).toEqual(["—", "—"]);
    expect(model.dayHeader).toBe("RECORDED STOPS");
    expect(model.emptyLine).toBe("No records for this shift");
  });

  it("gives no average gap when a stop's length is unknown", () => {
    const model = standardReasonModel(
      finished(),
      source({ intervals: [stop(100, 30), stop(50, 20, { durationUnknown: true })] }),
    );
    expect(values(model).slice(2)).toEqual(["—", "—"]);
  });

  it.each<[string, Partial<ReasonSource>, object]>([
    [
      "while the reasons load",
      { reasonsLoading: true, historyReady: false },
      { dayHeader: "LOADING…", countLine: "Loading…", rows: [], emptyLine: "" },
    ],
    [
      "after a failure",
      { reasonsFailed: true },
      { dayHeader: "COULD NOT LOAD", countLine: "Could not load records for this shift" },
    ],
    ["after a history error", { historyError: "Timed out" }, { dayHeader: "COULD NOT LOAD" }],
  ])("%s", (_name, fields, expected) => {
    const model = standardReasonModel(finished(), source(fields));
    expect(model).toMatchObject(expected);
    expect(values(model).slice(0, 2)).toEqual(["—", "—"]);
  });
});

describe("standardReasonModel's status and rows", () => {
  it("is active while the machine shows the fault on a live window, never on a finished one", () => {
    const faulted = { ...dialogMachine, faults: 0xffff, lastUpdate: NOW };
    const key = "needle";
    const live = standardReasonModel(dialogContext({ machine: faulted }), source({ key }));
    expect([live.statusWord, live.statusInk]).toEqual(["Active", "var(--off)"]);
    const past = standardReasonModel(finished({ machine: faulted }), source({ key }));
    expect(past.statusWord).toBe("Clear");
  });

  it("is unknown for no_reason while the worker's presence is not known", () => {
    const model = standardReasonModel(
      dialogContext(),
      source({ key: "no_reason", label: "No Reason", presence: "unknown", intervals: [] }),
    );
    expect([model.statusWord, model.statusInk]).toEqual(["Unknown", "var(--ink3)"]);
  });

  it("numbers the counted rows from the oldest and marks continuations and flickers", () => {
    const rows = standardReasonModel(
      finished(),
      source({
        intervals: [
          stop(120, 5, { startKind: "disappeared", continuation: true }),
          stop(100, 10),
          stop(60, 1, { qualification: "flicker" }),
          stop(10, 10),
        ],
      }),
    ).rows;
    expect(rows.map((row) => row.n)).toEqual(["↳", "2", "·", "1"]);
    expect(rows[1]).toMatchObject({
      recordKey: `observed:${at(100)}`,
      onsetWord: "OCCURRED",
      sourceTitle: "estimated from the minute readings",
    });
  });

  it("shows a live stop observation no record explains yet", () => {
    const model = standardReasonModel(
      dialogContext(),
      source({
        key: "no_reason",
        label: "No Reason",
        intervals: [],
        observations: [
          {
            machineKey: "GW1_A07",
            windowStartMs: START,
            observedStartMs: NOW - 5 * MINUTE,
            observedClearMs: null,
          },
        ],
      }),
    );
    expect(model.rows[0]).toMatchObject({
      onsetWord: "FIRST OBSERVED",
      date: "Occurrence time still arriving",
      resolveWord: "SEEN STOPPED",
      resDate: "Time still arriving",
      durLabel: "Duration still arriving",
      sourceTitle: "Available stop detail",
    });
    expect(model.countLine).toMatch(/1 live observation with time still arriving/);
  });
});
