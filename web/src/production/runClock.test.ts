import { describe, expect, it } from "vitest";
import type { SpeedMeasurement } from "../fleet/liveMachine";
import { HOUR_MS, MINUTE_MS } from "../runtime/time";
import { parsePanelOffline } from "./panelOffline";
import {
  integrateRunClock,
  offlineGapsInWindow,
  offlineWindows,
  type ClockSample,
  type RunClock,
} from "./runClock";
import {
  applyExactStopTime,
  clockUntil,
  extendClockToNow,
  liveWindowEnd,
  withPeakRpm,
} from "./runClockCorrections";
import {
  isGradeable,
  measuredBasisNote,
  measuredFraction,
  runTimeGradeLabel,
  speedMeasuredNote,
} from "./runGrades";

const SIX = Date.UTC(2026, 2, 2, 6, 0);
const SHIFT = { windowStartMs: SIX, windowEndMs: SIX + 8 * HOUR_MS };

/** One sample a minute from `fromMin` to `toMin` (inclusive) after 06:00. */
function minutes(
  fromMin: number,
  toMin: number,
  sample: Omit<ClockSample, "ts"> = { rpm: 30 },
): ClockSample[] {
  const rows: ClockSample[] = [];
  for (let m = fromMin; m <= toMin; m += 1) rows.push({ ts: SIX + m * MINUTE_MS, ...sample });
  return rows;
}

const unknownSpeed: SpeedMeasurement = {
  operationalRuleVersion: 2,
  measurementSchemaVersion: 1,
  operationalStateEligible: false,
  sensorObservationEligible: true,
  operationalRunning: null,
  rpmQuality: "measured",
};

describe("integrateRunClock", () => {
  it("counts a full shift at 30 RPM as eight hours of running at 100 %", () => {
    const clock = integrateRunClock(minutes(0, 480), SHIFT);
    expect(clock).toMatchObject({
      runMs: 8 * HOUR_MS,
      stopMs: 0,
      offlineMs: 0,
      unknownMs: 0,
      effPct: 100,
      speedRunMs: 8 * HOUR_MS,
    });
    expect(clock.speedRevolutions).toBe(30 * 480);
    expect(runTimeGradeLabel(clock.effPct!)).toBe("High run time");
  });

  it.each([
    { faults: 8, field: "doffWaitMs" },
    { faults: 1, field: "faultStopMs" },
    { faults: 0, field: "idleStopMs" },
  ] as const)("files stop time with fault word $faults under $field", ({ faults, field }) => {
    const clock = integrateRunClock(minutes(0, 60, { rpm: 0, state: 0, faults }), {
      windowStartMs: SIX,
      windowEndMs: SIX + HOUR_MS,
    });
    expect(clock.stopMs).toBe(HOUR_MS);
    expect(clock[field]).toBe(HOUR_MS);
    expect(clock.doffWaitMs + clock.faultStopMs + clock.idleStopMs).toBe(HOUR_MS);
  });

  it("counts 3 RPM as running without speed-run time", () => {
    const clock = integrateRunClock(minutes(0, 60, { rpm: 3 }), {
      windowStartMs: SIX,
      windowEndMs: SIX + HOUR_MS,
    });
    expect(clock.runMs).toBe(HOUR_MS);
    expect(clock.speedRunMs).toBe(0);
    expect(clock.speedRevolutions).toBe(0);
  });

  it("makes a stretch unknown when the speed record is not eligible, and leaves it out of efficiency", () => {
    const rows = [
      ...minutes(0, 29, { rpm: 30 }),
      ...minutes(30, 60, { rpm: 0, speedMeasurement: unknownSpeed }),
    ];
    const clock = integrateRunClock(rows, { windowStartMs: SIX, windowEndMs: SIX + HOUR_MS });
    expect(clock.unknownMs).toBe(30 * MINUTE_MS);
    expect(clock.runMs).toBe(30 * MINUTE_MS);
    expect(clock.measurementComplete).toBe(false);
    expect(clock.effPct).toBe(100);
  });

  it("marks running without a measured speed as incomplete and speed-unmeasured", () => {
    const clock = integrateRunClock(minutes(0, 60, { rpm: null, state: 2 }), {
      windowStartMs: SIX,
      windowEndMs: SIX + HOUR_MS,
    });
    expect(clock).toMatchObject({
      runMs: HOUR_MS,
      speedUnmeasuredRunMs: HOUR_MS,
      measurementComplete: false,
      speedRunMs: 0,
    });
  });

  it("counts a 10-minute hole as offline without a report and as unknown when the report's records cover it", () => {
    const rows = [...minutes(0, 100), ...minutes(110, 480)];
    expect(integrateRunClock(rows, SHIFT)).toMatchObject({
      offlineMs: 10 * MINUTE_MS,
      unknownMs: 0,
      runMs: 470 * MINUTE_MS,
    });
    const report = parsePanelOffline({
      windows: [],
      spans: [{ start_ms: SIX, end_ms: SIX + 8 * HOUR_MS }],
    });
    expect(integrateRunClock(rows, { ...SHIFT, panelOffline: report })).toMatchObject({
      offlineMs: 0,
      unknownMs: 10 * MINUTE_MS,
      runMs: 470 * MINUTE_MS,
    });
  });

  it("takes the panel's own offline windows and the uncovered edges of the window", () => {
    const report = parsePanelOffline({
      windows: [{ start_ms: SIX + 100 * MINUTE_MS, end_ms: SIX + 110 * MINUTE_MS }],
      spans: [{ start_ms: SIX + 60 * MINUTE_MS, end_ms: SIX + 8 * HOUR_MS }],
    });
    // Readings start at 07:30: 06:00-07:00 is an uncovered gap (offline), 07:00-07:30 is covered (unknown).
    const rows = [...minutes(90, 100), ...minutes(110, 480)];
    const clock = integrateRunClock(rows, { ...SHIFT, panelOffline: report });
    expect(clock.offlineMs).toBe(60 * MINUTE_MS + 10 * MINUTE_MS);
    expect(clock.unknownMs).toBe(30 * MINUTE_MS);
    expect(clock.runMs).toBe(380 * MINUTE_MS);
  });

  it("makes a window without samples wholly offline, and leading and trailing silences offline", () => {
    expect(integrateRunClock([], SHIFT)).toMatchObject({
      offlineMs: 8 * HOUR_MS,
      hasSamples: false,
      effPct: 0,
      sampleEndTs: 0,
    });
    expect(integrateRunClock(minutes(60, 420), SHIFT).offlineMs).toBe(2 * HOUR_MS);
  });

  // Callers hand over only the window's samples; without a report nothing outside it is dropped here.
  it("integrates every sample given when there is no panel report", () => {
    const rows = [...minutes(-60, -1), ...minutes(0, 480)];
    expect(integrateRunClock(rows, SHIFT).runMs).toBe(9 * HOUR_MS);
    const report = parsePanelOffline({ windows: [], spans: [] });
    expect(integrateRunClock(rows, { ...SHIFT, panelOffline: report }).runMs).toBe(8 * HOUR_MS);
  });

  it("caps a long silence at one hour outside a valid window", () => {
    const rows: ClockSample[] = [
      { ts: SIX, rpm: 30 },
      { ts: SIX + 3 * HOUR_MS, rpm: 30 },
    ];
    expect(integrateRunClock(rows).offlineMs).toBe(HOUR_MS);
  });

  it("computes the speed share from the desired speed", () => {
    const clock = integrateRunClock(minutes(0, 60, { rpm: 24 }), {
      windowStartMs: SIX,
      windowEndMs: SIX + HOUR_MS,
      peakRpm: 30,
    });
    expect(clock.speedShare).toBeCloseTo(0.8);
    expect(clock.effPct).toBe(80);
  });
});

describe("offline windows", () => {
  it("is none without a report, a valid window or a sample inside it", () => {
    const report = { windows: [], spans: [] };
    expect(offlineWindows([SIX], SIX, SIX + HOUR_MS, 180_000, null)).toBeNull();
    expect(offlineWindows([SIX], SIX + HOUR_MS, SIX, 180_000, report)).toBeNull();
    expect(offlineWindows([SIX - MINUTE_MS], SIX, SIX + HOUR_MS, 180_000, report)).toBeNull();
  });

  it("marks gaps that touch the window's edges", () => {
    const gaps = offlineGapsInWindow(minutes(30, 40), SIX, SIX + HOUR_MS, null);
    expect(gaps).toEqual([
      { startMs: SIX, endMs: SIX + 30 * MINUTE_MS, fromWindowStart: true, toWindowEnd: false },
      {
        startMs: SIX + 40 * MINUTE_MS,
        endMs: SIX + HOUR_MS,
        fromWindowStart: false,
        toWindowEnd: true,
      },
    ]);
    expect(offlineGapsInWindow([], SIX, SIX + HOUR_MS, null)).toEqual([
      { startMs: SIX, endMs: SIX + HOUR_MS, fromWindowStart: true, toWindowEnd: true },
    ]);
    expect(offlineGapsInWindow([], SIX, SIX, null)).toEqual([]);
  });
});

describe("parsePanelOffline", () => {
  it("sorts and joins touching intervals, and refuses truncated or malformed reports", () => {
    const report = parsePanelOffline({
      windows: [
        { start_ms: 50, end_ms: 60 },
        { start_ms: 10, end_ms: 20 },
        { start_ms: 20, end_ms: 30 },
      ],
      spans: [],
    });
    expect(report?.windows).toEqual([
      { startMs: 10, endMs: 30 },
      { startMs: 50, endMs: 60 },
    ]);
    expect(parsePanelOffline({ windows: [], spans: [], truncated: true })).toBeNull();
    expect(parsePanelOffline({ windows: [{ start_ms: 5, end_ms: 5 }], spans: [] })).toBeNull();
    expect(parsePanelOffline({ windows: [{ start_ms: "5", end_ms: 9 }], spans: [] })).toBeNull();
    expect(parsePanelOffline({ windows: [] })).toBeNull();
  });
});

describe("clock corrections", () => {
  const eightHours: RunClock = {
    ...integrateRunClock([]),
    runMs: 6 * HOUR_MS,
    stopMs: HOUR_MS,
    unknownMs: HOUR_MS,
    pwrMs: 8 * HOUR_MS,
    doffWaitMs: 40 * MINUTE_MS,
    faultStopMs: 30 * MINUTE_MS,
    offlineMs: 0,
  };

  it("replaces the estimated stop time with the recorder's exact total", () => {
    const fixed = applyExactStopTime(eightHours, 30 * MINUTE_MS);
    expect(fixed).toMatchObject({
      runMs: 7.5 * HOUR_MS,
      stopMs: 30 * MINUTE_MS,
      unknownMs: 0,
      speedUnmeasuredRunMs: HOUR_MS,
    });
    expect(fixed.doffWaitMs + fixed.faultStopMs + fixed.idleStopMs).toBe(30 * MINUTE_MS);
    expect(fixed).toMatchObject({ doffWaitMs: 30 * MINUTE_MS, faultStopMs: 0, effPct: 94 });
  });

  it("keeps time beyond the reference clock as it was", () => {
    const later = { ...eightHours, runMs: 7 * HOUR_MS, pwrMs: 9 * HOUR_MS };
    const fixed = applyExactStopTime(later, 30 * MINUTE_MS, eightHours);
    expect(fixed).toMatchObject({ runMs: 8.5 * HOUR_MS, stopMs: 30 * MINUTE_MS, unknownMs: 0 });
  });

  it.each([
    ["not a number", Number.NaN],
    ["larger than the powered time", 9 * HOUR_MS],
  ])("leaves the clock alone when the exact stop is %s", (_, exact) => {
    expect(applyExactStopTime(eightHours, exact)).toBe(eightHours);
  });

  it("cuts a clock at an instant, carrying the last reading up to it", () => {
    const rows = [...minutes(0, 10), ...minutes(12, 20)];
    expect(clockUntil(rows, SIX + 10.5 * MINUTE_MS)?.runMs).toBe(10.5 * MINUTE_MS);
    expect(clockUntil(rows, SIX + 30 * MINUTE_MS)).toBeNull();
    expect(clockUntil(rows, Number.NaN)).toBeNull();
  });

  it("ends a live window where recent data ends", () => {
    const rows = minutes(0, 100);
    expect(liveWindowEnd(rows, SIX, SIX + 103 * MINUTE_MS, true)).toBe(SIX + 100 * MINUTE_MS);
    expect(liveWindowEnd(rows, SIX, SIX + 106 * MINUTE_MS, true)).toBe(SIX + 106 * MINUTE_MS);
    expect(liveWindowEnd(rows, SIX, SIX + 103 * MINUTE_MS, false)).toBe(SIX + 103 * MINUTE_MS);
  });

  it("extends a clock to now by at most an hour, in the class the live record shows", () => {
    const clock = { ...integrateRunClock(minutes(0, 60)), anchorMs: SIX + HOUR_MS };
    const now = SIX + 4 * HOUR_MS;
    expect(extendClockToNow(clock, { nowMs: now, liveRpm: 30 }).runMs).toBe(2 * HOUR_MS);
    expect(extendClockToNow(clock, { nowMs: now, offline: true }).offlineMs).toBe(HOUR_MS);
    const doff = extendClockToNow(clock, {
      nowMs: now,
      liveRpm: 0,
      stopped: true,
      awaitingDoff: true,
    });
    expect(doff).toMatchObject({
      stopMs: HOUR_MS,
      doffWaitMs: HOUR_MS,
      sampleEndTs: SIX + HOUR_MS,
      lastRpm: 0,
    });
    const unknown = extendClockToNow(clock, { nowMs: now, speedStateUnknown: true });
    expect(unknown).toMatchObject({ unknownMs: HOUR_MS, measurementComplete: false });
    expect(
      extendClockToNow(clock, { nowMs: now, liveRpm: 30, windowEndMs: SIX + 90 * MINUTE_MS }).runMs,
    ).toBe(90 * MINUTE_MS);
    expect(extendClockToNow(clock, { nowMs: now, liveRpm: 30, speedRunning: false }).stopMs).toBe(
      HOUR_MS,
    );
  });

  it("grades against a desired speed", () => {
    const clock = withPeakRpm(integrateRunClock(minutes(0, 60, { rpm: 15 })), 30);
    expect(clock).toMatchObject({ peakRpmUsed: 30, speedShare: 0.5, effPct: 50 });
    expect(withPeakRpm(integrateRunClock([]), 30)).toMatchObject({ speedShare: null, effPct: 0 });
  });
});

describe("measured share and grades", () => {
  it("does not grade 40 measured minutes of 480", () => {
    const clock = { pwrMs: 40 * MINUTE_MS, unknownMs: 0, offlineMs: 440 * MINUTE_MS };
    expect(measuredFraction(clock)).toBeCloseTo(40 / 480);
    expect(isGradeable(clock)).toBe(false);
    expect(measuredBasisNote(clock)).toBe("based on 0h 40m of 8h 00m");
    expect(measuredFraction({ pwrMs: 0, unknownMs: 0, offlineMs: 0 })).toBeNull();
    expect(measuredBasisNote({ pwrMs: 8 * HOUR_MS, unknownMs: 4 * MINUTE_MS, offlineMs: 0 })).toBe(
      "",
    );
  });

  it.each([
    [79.5, "High run time"],
    [79.4, "Medium run time"],
    [50, "Medium run time"],
    [25, "Low run time"],
    [24.4, "Very low run time"],
  ])("grades %s %% as %s", (pct, label) => {
    expect(runTimeGradeLabel(pct)).toBe(label);
  });

  it("notes how much of the running had a measured speed", () => {
    const clock = { runMs: 6 * HOUR_MS, speedUnmeasuredRunMs: 90 * MINUTE_MS };
    expect(speedMeasuredNote(clock, 30)).toBe("speed measured for 4h 30m of 6h 00m running");
    expect(speedMeasuredNote(clock, 0)).toBe("");
    expect(speedMeasuredNote({ runMs: 6 * HOUR_MS, speedUnmeasuredRunMs: 4 * MINUTE_MS }, 30)).toBe(
      "",
    );
  });
});
