// @vitest-environment node
import { describe, expect, it } from "vitest";
import { ruleTwoMeasurement } from "../../../testing/speedMeasurements";
import type { HistoryPoint } from "../../../fleet/historyPoint";
import type { RollRow } from "../../../production/rollEvents";
import { MINUTE_MS } from "../../../runtime/time";
import {
  buildSpeedChartModel,
  chartDuration,
  gridStep,
  medianReadingInterval,
  mergeIntervals,
  niceCeiling,
  type SpeedChartInput,
} from "./speedChartModel";
import { OFFLINE_FILL, STOP_FILL } from "../../../workspace/shared/speedReading";

const T0 = Date.UTC(2026, 2, 2, 6, 0, 0);

/** One reading a minute from the window start, at the given speeds. */
const minutes = (rpms: readonly (number | null)[], from = T0): HistoryPoint[] =>
  rpms.map((rpm, i) => ({ ts: from + i * MINUTE_MS, rpm, state: 1, counter: 100 + i, faults: 0 }));

function input(over: Partial<SpeedChartInput> = {}): SpeedChartInput {
  const windowStartMs = over.windowStartMs ?? T0;
  const windowEndMs = over.windowEndMs ?? T0 + 10 * MINUTE_MS;
  return {
    rows: minutes([10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10]),
    windowStartMs,
    windowEndMs,
    viewStartMs: windowStartMs,
    viewEndMs: windowEndMs,
    rolls: [],
    faultsByKey: {},
    faultLabel: (key) => `reason ${key}`,
    isDspc: false,
    hoverFraction: null,
    dragFrom: null,
    dragTo: null,
    smooth: false,
    showStops: false,
    showRolls: false,
    showFaults: false,
    showAverage: false,
    peakRpm: null,
    ownerPeakRpm: null,
    live: false,
    heardNow: false,
    ready: true,
    error: null,
    recorderHistoryIncomplete: false,
    ...over,
  };
}

const moves = (path: string) => path.split("M").length - 1;

describe("scales, intervals and durations", () => {
  it.each([
    [0, 10],
    [-3, 10],
    [Number.NaN, 10],
    [0.4, 1],
    [23, 25],
    [28, 30],
    [31, 40],
    [499, 500],
    [501, 600],
    [1234, 1300],
  ])("the nice ceiling of %s is %s", (value, top) => {
    expect(niceCeiling(value)).toBe(top);
  });

  it.each([
    [5, 1],
    [10, 2],
    [30, 5],
    [25, 5],
    [40, 10],
    [2, 0.5],
    [1, 0.25],
    [1300, 250],
  ])("a top of %s gets the grid step %s", (top, step) => {
    expect(gridStep(top)).toBe(step);
  });

  it("the median interval takes the upper middle gap and falls back to a minute", () => {
    expect(medianReadingInterval([0, 1000])).toBe(MINUTE_MS);
    expect(medianReadingInterval([0, 10, 30, 60, 100])).toBe(30);
    expect(medianReadingInterval([0, 10, 40])).toBe(30);
    expect(medianReadingInterval([5, 5, 5])).toBe(MINUTE_MS);
  });

  it("merging joins ranges that touch within a millisecond and drops invalid ones", () => {
    expect(
      mergeIntervals([
        { startMs: 50, endMs: 60 },
        { startMs: 0, endMs: 10 },
        { startMs: 11, endMs: 20 },
        { startMs: 22, endMs: 30 },
        { startMs: 40, endMs: 40 },
        { startMs: Number.NaN, endMs: 5 },
      ]),
    ).toEqual([
      { startMs: 0, endMs: 20 },
      { startMs: 22, endMs: 30 },
      { startMs: 50, endMs: 60 },
    ]);
  });

  it.each([
    [45_000, "45s"],
    [12 * MINUTE_MS, "12m"],
    [125 * MINUTE_MS, "2h 05m"],
    [-5, "0s"],
  ])("%s ms reads %s", (ms, text) => {
    expect(chartDuration(ms)).toBe(text);
  });
});

describe("the speed chart model", () => {
  it.each([
    [{ error: "boom" }, "error", "Could not read this shift"],
    [{ ready: false }, "loading", "Reading this shift…"],
    [{ rows: [{ ts: Number.NaN, rpm: 3 }] }, "empty", "Nothing recorded for this shift"],
  ] as const)("%o gives the %s mode", (over, mode, title) => {
    const model = buildSpeedChartModel(input(over));
    expect(model).toMatchObject({ mode, emptyTitle: title, line: "" });
    expect(model.stats.map((s) => s.value)).toEqual(["—", "—", "—", "—"]);
  });

  it("an error while the recorder's history is incomplete still draws", () => {
    const model = buildSpeedChartModel(input({ error: "x", recorderHistoryIncomplete: true }));
    expect(model.mode).toBe("chart");
    expect(model.stats.find((s) => s.label === "LONGEST STOP")?.value).toBe("—");
  });

  it("two readings four minutes apart: the line breaks and the gap is shaded offline", () => {
    const rows = [
      { ts: T0, rpm: 10, state: 1 },
      { ts: T0 + 4 * MINUTE_MS, rpm: 10, state: 1 },
    ];
    const model = buildSpeedChartModel(input({ rows, windowEndMs: T0 + 4 * MINUTE_MS }));
    expect(moves(model.line)).toBe(2);
    expect(model.area).toBe("");
    expect(model.bands).toEqual([{ left: "25.000%", width: "75.000%", fill: OFFLINE_FILL }]);
  });

  it("an unmeasured rule-2 reading draws no point and breaks the line on both sides", () => {
    const rows = minutes([10, 10, 10, 10, 10, 10]);
    rows[2] = { ...rows[2], speedMeasurement: ruleTwoMeasurement(false, null) };
    const model = buildSpeedChartModel(input({ rows, windowEndMs: T0 + 5 * MINUTE_MS }));
    // a top of 15 puts 10 RPM at 80
    expect(model.line).toBe("M0.0,80.0 L200.0,80.0 M600.0,80.0 L800.0,80.0 L1000.0,80.0");
    expect(model.area.split("Z").length - 1).toBe(2);
    expect(model.area.startsWith("M0.0,80.0 L200.0,80.0 L200.0,240.0 L0.0,240.0 Z")).toBe(true);
  });

  it("a zoomed slice without readings is crossed edge to edge by its neighbours", () => {
    const rows = minutes([10, 10, 10, 10, null, null, 20, 20, 20]).filter((r) => r.rpm !== null);
    const view = { viewStartMs: T0 + 3.5 * MINUTE_MS, viewEndMs: T0 + 5.5 * MINUTE_MS };
    const model = buildSpeedChartModel(input({ rows, ...view }));
    expect(model.mode).toBe("chart");
    expect(model.line).toMatch(/^M-250\.0,\S+ L1250\.0,\S+$/);
    expect(model.area.endsWith("L1250.0,240.0 L-250.0,240.0 Z")).toBe(true);
    const beyond = buildSpeedChartModel(
      input({
        rows: rows.slice(0, 3),
        viewStartMs: T0 + 4 * MINUTE_MS,
        viewEndMs: T0 + 6 * MINUTE_MS,
      }),
    );
    expect(beyond).toMatchObject({ mode: "empty", emptyTitle: "Nothing in this slice" });
  });

  it("a desired 28 RPM over readings up to 20 scales to 30 with whole-number grid labels", () => {
    const model = buildSpeedChartModel(input({ rows: minutes([20, 18, 20]), ownerPeakRpm: 28 }));
    expect(model.grid.map((g) => g.label)).toEqual(["0", "5", "10", "15", "20", "25", "30"]);
    expect(model.grid[0].top).toBe("100.000%");
    expect(model).toMatchObject({ hasBestSpeed: true, bestSpeedLabel: "desired 28 rpm" });
    expect(model.bestSpeedTop).toBe(`${((1 - 28 / 30) * 100).toFixed(3)}%`);
  });

  it.each([
    [6, false, true],
    [7, true, false],
  ])(
    "a live window whose newest reading is %s minutes old: band %s, live mark %s",
    (age, banded, live) => {
      const rows = minutes([10, 10, 10, 10, 10]);
      const windowEndMs = T0 + (4 + age) * MINUTE_MS;
      const model = buildSpeedChartModel(input({ rows, windowEndMs, live: true, heardNow: true }));
      expect(model.bands.some((b) => b.fill === OFFLINE_FILL)).toBe(banded);
      expect(model.showLive).toBe(live);
    },
  );

  it("a live window's trailing gap is shaded when the machine is not heard", () => {
    const model = buildSpeedChartModel(
      input({ rows: minutes([10, 10, 10, 10, 10]), windowEndMs: T0 + 10 * MINUTE_MS, live: true }),
    );
    expect(model.bands).toHaveLength(1);
    expect(model.showLive).toBe(false);
  });

  it("hovering exactly between two readings reads the earlier one", () => {
    const rows = minutes([10, 20, 30]);
    rows[0].counter = 1234;
    const model = buildSpeedChartModel(
      input({ rows, windowEndMs: T0 + 2 * MINUTE_MS, hoverFraction: 0.25 }),
    );
    expect(model.cursor).toMatchObject({
      show: true,
      left: "0.000%",
      rpm: "10.0",
      state: "Running",
      counter: "1,234",
      faults: "none",
    });
    expect(model.cursor.rpmGlyphs).toEqual([
      { digit: true, ch: "0", y: "-0%" },
      { digit: false, ch: ".", y: "0%" },
      { digit: true, ch: "0", y: "-0%" },
      { digit: true, ch: "1", y: "-10%" },
    ]);
    const resting = buildSpeedChartModel(input());
    expect(resting.cursor).toMatchObject({ show: false, state: "—", stateInk: "var(--ink3)" });
  });

  it("stopped readings shade stops, which the longest-stop figure reads", () => {
    const rows = minutes([10, 0, 0, 10, 10, 0, 10, 10, 10, 10, 10]);
    const shown = buildSpeedChartModel(input({ rows, showStops: true }));
    expect(shown.bands).toEqual([
      { left: "10.000%", width: "20.000%", fill: STOP_FILL },
      { left: "50.000%", width: "10.000%", fill: STOP_FILL },
    ]);
    const hidden = buildSpeedChartModel(input({ rows }));
    expect(hidden.bands).toEqual([]);
    expect(hidden.stats.map((s) => [s.label, s.value])).toEqual([
      ["AVERAGE", "10.0"],
      ["MAX RPM", "10.0"],
      ["RUNNING", "73%"],
      ["LONGEST STOP", "2m"],
    ]);
  });

  it("exact stop ranges stand alone up to the measured time, readings after it", () => {
    const rows = minutes([10, 10, 10, 10, 10, 10, 0, 0, 10, 10, 10]);
    const over = {
      rows,
      showStops: true,
      exactStopRanges: [{ startMs: T0 + MINUTE_MS, endMs: T0 + 5 * MINUTE_MS }],
    };
    const alone = buildSpeedChartModel(input({ ...over, exactThroughMs: null }));
    expect(alone.bands).toEqual([{ left: "10.000%", width: "40.000%", fill: STOP_FILL }]);
    const through = buildSpeedChartModel(input({ ...over, exactThroughMs: T0 + 3 * MINUTE_MS }));
    // clipped at the measured time, then carried to the next reading, then the readings' own stop
    expect(through.bands).toEqual([
      { left: "10.000%", width: "30.000%", fill: STOP_FILL },
      { left: "60.000%", width: "20.000%", fill: STOP_FILL },
    ]);
  });

  it("the running share uses exact clocks for the whole window and readings when zoomed", () => {
    const rows = minutes([10, 0, 10, 10, 10, 10, 10, 10, 10, 10, 10]);
    const exactClocks = { runMs: 3 * MINUTE_MS, stopMs: 7 * MINUTE_MS };
    const whole = buildSpeedChartModel(input({ rows, exactClocks }));
    expect(whole.stats[2]).toMatchObject({ value: "30%", ink: "var(--stop)" });
    const zoomed = buildSpeedChartModel(
      input({ rows, exactClocks, viewStartMs: T0 + 5 * MINUTE_MS, viewEndMs: T0 + 9 * MINUTE_MS }),
    );
    expect(zoomed.stats[2]).toMatchObject({ value: "100%", ink: "var(--run)" });
  });

  it("rolls and stop reasons are marked with their tooltips, and the hover names the nearest", () => {
    const roll = (over: Partial<RollRow>): RollRow => ({
      n: 4,
      startedMs: T0 - 50 * MINUTE_MS,
      endedMs: T0 + 5 * MINUTE_MS,
      counter: 0,
      set: 120,
      complete: true,
      ...over,
    });
    const model = buildSpeedChartModel(
      input({
        showRolls: true,
        showFaults: true,
        hoverFraction: 0.5,
        rolls: [roll({}), roll({ n: 5, complete: false, set: 0, endedMs: T0 + 20 * MINUTE_MS })],
        faultsByKey: {
          needle: [
            {
              onsetMs: T0 + 2 * MINUTE_MS,
              resolveMs: null,
              startKind: "observed",
              endKind: "open",
            },
            {
              onsetMs: T0 + 3 * MINUTE_MS,
              resolveMs: null,
              startKind: "observed",
              endKind: "open",
              continuation: true,
            },
          ],
          roll_complete: [
            {
              onsetMs: T0 + 4 * MINUTE_MS,
              resolveMs: null,
              startKind: "observed",
              endKind: "open",
            },
          ],
        },
      }),
    );
    expect(model.rollPips).toHaveLength(1);
    expect(model.rollPips[0]).toMatchObject({ left: "50.000%", label: "4", ink: "var(--run)" });
    expect(model.rollPips[0].tip).toMatch(/^Roll 4 ended at .+ — 55m on the machine, set 120$/);
    expect(model.faultPips).toHaveLength(1);
    expect(model.faultPips[0].tip).toMatch(/^reason needle at /);
    expect(model.cursor).toMatchObject({ hasNote: true, note: model.rollPips[0].tip });
  });

  it.each([
    [{ inProgress: true, inProgressKnown: false }, {}, /^Roll 2 state at shift end is unknown$/],
    [
      { inProgress: true },
      { live: true, heardNow: true },
      /^Roll 2 in progress — 10m on the machine so far$/,
    ],
    [{ inProgress: true }, { live: true }, /^Roll 2 was in progress when last received$/],
    [
      { inProgress: true },
      {},
      /^Roll 2 was in progress when the shift ended at .+ — 10m on the machine$/,
    ],
    [{ complete: false, durationUnknown: true }, {}, /^Part roll 2 ended at [^—]+$/],
  ])("a roll %o in %o reads its tooltip", (roll, over, tip) => {
    const model = buildSpeedChartModel(
      input({
        ...over,
        showRolls: true,
        rolls: [
          {
            n: 2,
            startedMs: T0,
            endedMs: T0 + 10 * MINUTE_MS,
            counter: 0,
            set: 0,
            complete: true,
            ...roll,
          },
        ],
      }),
    );
    expect(model.rollPips[0].tip).toMatch(tip);
  });

  it("a drag selection is shown beyond 0.4 % with its times and length", () => {
    const small = buildSpeedChartModel(input({ dragFrom: 0.5, dragTo: 0.503 }));
    expect(small.selection.show).toBe(false);
    const wide = buildSpeedChartModel(input({ dragFrom: 0.6, dragTo: 0.2 }));
    expect(wide.selection).toMatchObject({ show: true, left: "20.000%", width: "40.000%" });
    expect(wide.selection.label).toMatch(/ – .+ · 4m$/);
  });

  it("smoothing keeps the raw line behind and averages five points", () => {
    const model = buildSpeedChartModel(
      input({ rows: minutes([0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0]), smooth: true }),
    );
    expect(model.hasRaw).toBe(true);
    expect(model.rawLine).not.toBe(model.line);
    // top: nice ceiling of 11.5 is 15; the third point averages to 2
    expect(model.line.split(" ")[2]).toBe(`L200.0,${((1 - 2 / 15) * 240).toFixed(1)}`);
  });

  it("the navigator spans the whole window and outlines the zoomed view", () => {
    const model = buildSpeedChartModel(
      input({ viewStartMs: T0 + 2 * MINUTE_MS, viewEndMs: T0 + 4 * MINUTE_MS }),
    );
    expect(model.nav).toMatchObject({
      left: "20.000%",
      right: "40.000%",
      width: "20.000%",
      zoomed: true,
    });
    expect(model.nav.line.startsWith("M0.0,")).toBe(true);
    expect(buildSpeedChartModel(input()).nav.zoomed).toBe(false);
  });

  it("a full shift of minute readings with stops and a hole stays within its point limits", () => {
    const rpms: (number | null)[] = [];
    for (let i = 0; i < 2880; i += 1) rpms.push(i % 97 < 10 ? 0 : 20 + (i % 7));
    const rows = minutes(rpms).filter((_, i) => i < 1000 || i > 1100);
    const model = buildSpeedChartModel(
      input({ rows, windowEndMs: T0 + 2880 * MINUTE_MS, showStops: true, hoverFraction: 0.3 }),
    );
    const linePoints = model.line.split(" ").length;
    expect(linePoints).toBeLessThanOrEqual(1401);
    expect(moves(model.line)).toBe(2);
    expect(model.nav.line.split(" ").length).toBeLessThanOrEqual(501);
    expect(model.bands.filter((b) => b.fill === OFFLINE_FILL)).toHaveLength(1);
    expect(model.bands.filter((b) => b.fill === STOP_FILL).length).toBeGreaterThan(25);
    expect(model.ticks.map((t) => t.shift)).toEqual([
      "0%",
      "-50%",
      "-50%",
      "-50%",
      "-50%",
      "-100%",
    ]);
  });
});
