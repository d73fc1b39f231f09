// @vitest-environment node
import { describe, expect, it } from "vitest";
import { MINUTE_MS } from "../../runtime/time";
import {
  buildShiftSpeedChart,
  chartTop,
  readShiftSpeedChart,
  type ChartSample,
  type ShiftSpeedChartInput,
} from "./shiftSpeedChartModel";

const START = Date.UTC(2026, 1, 5, 6, 0);
const at = (minutes: number) => START + minutes * MINUTE_MS;
const rowsTo = (lastMinute: number, rpm = 50): ChartSample[] =>
  Array.from({ length: lastMinute + 1 }, (_, m) => ({ ts: at(m), rpm, state: 1, counter: m }));

function input(o: Partial<ShiftSpeedChartInput> = {}): ShiftSpeedChartInput {
  return {
    shift: { startMs: START, endMs: at(480) },
    rows: rowsTo(60),
    tail: [],
    nowMs: at(60),
    heard: true,
    liveRpm: 50,
    desiredRpm: 60,
    stops: [],
    isDspc: false,
    ...o,
  };
}

describe("buildShiftSpeedChart", () => {
  it("draws nothing without a shift or stored rows", () => {
    expect(buildShiftSpeedChart(input({ shift: null }))).toBeNull();
    expect(buildShiftSpeedChart(input({ rows: [] }))).toBeNull();
  });

  it("calls the 12 minutes since the last stored row of a heard machine not read yet, 16 not heard", () => {
    const seam = buildShiftSpeedChart(input({ rows: rowsTo(48) }))!;
    expect(seam.seams).toHaveLength(1);
    expect(seam.bands.filter((b) => b.kind === "quiet")).toEqual([]);
    expect(readShiftSpeedChart(seam, at(54))).toMatchObject({ rpm: "—", state: "Not read yet" });

    const quiet = buildShiftSpeedChart(input({ rows: rowsTo(44) }))!;
    expect(quiet.seams).toEqual([]);
    expect(quiet.bands.map((b) => [b.kind, b.startMs, b.endMs])).toEqual([
      ["quiet", at(44), at(60)],
    ]);
    expect(readShiftSpeedChart(quiet, at(54))).toMatchObject({ state: "Not heard" });
  });

  it("takes the join of stored rows and the live tail as a seam only up to 15 minutes", () => {
    const tail = [{ ts: at(58), rpm: 52 }];
    const short = buildShiftSpeedChart(input({ rows: rowsTo(45), tail }))!;
    expect(short.seams.map((s) => [s.startMs, s.endMs])).toEqual([[at(45), at(58)]]);
    const long = buildShiftSpeedChart(input({ rows: rowsTo(40), tail }))!;
    expect(long.seams).toEqual([]);
    expect(long.bands.map((b) => [b.kind, b.startMs, b.endMs])).toEqual([
      ["quiet", at(40), at(58)],
    ]);
  });

  it("breaks the line at a quiet gap and at a reading without speed, and ends it at the live point", () => {
    const rows = [
      ...rowsTo(10),
      { ts: at(11), rpm: null },
      ...rowsTo(30).slice(12, 20),
      ...rowsTo(60).slice(50),
    ];
    const model = buildShiftSpeedChart(input({ rows }))!;
    expect(model.runs.map((run) => [run[0].ts, run[run.length - 1].ts])).toEqual([
      [at(0), at(10)],
      [at(12), at(19)],
      [at(50), at(60)],
    ]);
    expect(model.live).toEqual({ ts: at(60), rpm: 50 });
    expect(model.bands.map((b) => b.text)).toEqual([expect.stringMatching(/^Not heard · /)]);
  });

  it.each([
    [62, null, 80, 20],
    [8, null, 20, 10],
    [0, null, 20, 10],
    [150, 170, 250, 50],
    [40, 60, 80, 20],
  ])("puts the top of peak %i with desired %s at %i in steps of %i", (peak, desired, top, step) => {
    expect(chartTop(peak, desired)).toEqual({ top, step });
  });

  it("tops a chart without a desired speed from its peak alone", () => {
    const model = buildShiftSpeedChart(
      input({ rows: rowsTo(60, 62), desiredRpm: null, liveRpm: 62 }),
    )!;
    expect([model.desiredRpm, model.top, model.step]).toEqual([null, 80, 20]);
  });

  it("bands the stops: fault and roll, an open one to now, each with its text", () => {
    const model = buildShiftSpeedChart(
      input({
        stops: [
          { key: "needle", label: "Needle", startMs: at(10), endMs: at(14) },
          { key: "roll_complete", label: "Roll complete", startMs: at(30), endMs: null },
          { key: "oil", label: "Oil", startMs: at(-30), endMs: at(2) },
        ],
      }),
    )!;
    expect(model.bands.map((b) => [b.kind, b.startMs, b.endMs])).toEqual([
      ["fault", at(10), at(14)],
      ["roll", at(30), at(60)],
      ["fault", START, at(2)],
    ]);
    expect(model.bands[0].text).toMatch(/^Fault stop: Needle · [^–]+–[^·]+ · 4 min$/);
    expect(model.bands[1].text).toMatch(/^Roll waiting to come off · [^–]+–now · 30 min$/);
  });
});

describe("readShiftSpeedChart", () => {
  const model = buildShiftSpeedChart(
    input({
      rows: rowsTo(60).map((row, m) => (m === 20 ? { ...row, rpm: 0, faults: 1 << 2 } : row)),
      stops: [{ key: "needle", label: "Needle", startMs: at(19.5), endMs: at(20.5) }],
    }),
  )!;

  it("reads nothing more than 30 s past now, and now itself just after it", () => {
    expect(readShiftSpeedChart(model, at(60) + 31_000)).toBeNull();
    expect(readShiftSpeedChart(model, at(60) + 29_000)?.timeMs).toBe(at(60));
  });

  it("reads a sample's speed, state and counter", () => {
    expect(readShiftSpeedChart(model, at(30))).toMatchObject({
      rpm: "50.0 RPM",
      state: "Running",
      counter: "Counter 30",
      note: "",
    });
  });

  it("gives the band's text under a stop", () => {
    expect(readShiftSpeedChart(model, at(20))).toMatchObject({
      rpm: "0 RPM",
      state: "Stopped",
      note: expect.stringMatching(/^Fault stop: Needle/),
    });
  });
});
