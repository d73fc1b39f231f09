import { describe, expect, it, vi } from "vitest";
import { liveMachine } from "../fleet/fixtures";
import type { MachineStatus } from "../fleet/liveMachine";
import { HOUR_MS, MINUTE_MS } from "../runtime/time";
import type { FleetHour } from "./fleetRollups";
import { emptyRollTally } from "./rollTally";
import { emptyRunClock, type RunClock } from "./runClock";
import type { ShiftInstance } from "./shiftCalendar";
import {
  belowRatedSpeed,
  buildShiftDigest,
  findSlowOutliers,
  measureCoverage,
  rankLostTime,
  speedLossSummary,
  type DigestMachine,
  type DigestTally,
  type ShiftDigestInput,
} from "./shiftDigest";
import { IDLE_WEEKLY_NORMAL, type WeeklyNormal } from "./useFleetRollups";

// Monday 2 February 2026, 06:00 UTC: a shift of 06:00–14:00, now 10:30.
const SHIFT_START = Date.UTC(2026, 1, 2, 6, 0);
const NOW = SHIFT_START + 4.5 * HOUR_MS;
const SHIFT: ShiftInstance = {
  index: 0,
  name: "A",
  label: "A Shift",
  start: "06:00",
  end: "14:00",
  color: "",
  startMs: SHIFT_START,
  endMs: SHIFT_START + 8 * HOUR_MS,
  window: "6:00 AM–2:00 PM",
  wrapsMidnight: false,
};
const ELAPSED = NOW - SHIFT_START;

function machine(over: Partial<DigestMachine> = {}): DigestMachine {
  return {
    key: "GW1:N1",
    name: "M1",
    status: "running",
    knitted: 0,
    runMs: 0,
    stopMs: 0,
    offlineMs: 0,
    pwrMs: 0,
    speedShare: null,
    hasSamples: true,
    peakRpmUsed: 0,
    maxRpm: 0,
    rpm: 0,
    misses: 0,
    online: true,
    disabled: false,
    ...over,
  };
}

describe("fleet analytics", () => {
  it("ranks lost time by machine and splits it by cause", () => {
    const ranking = rankLostTime(
      [
        machine({ key: "a", status: "fault", stopMs: 30 * MINUTE_MS }),
        machine({ key: "b", status: "offline", stopMs: 10 * MINUTE_MS, offlineMs: 50 * MINUTE_MS }),
        machine({ key: "c", stopMs: 0.5 * MINUTE_MS }),
        machine({ key: "d", status: "stopped", stopMs: 20 * MINUTE_MS }),
      ],
      ELAPSED,
    );
    expect(ranking.rows.map((r) => [r.machine.key, r.cause, r.lostMin, r.notRunning])).toEqual([
      ["b", "offline", 60, true],
      ["a", "fault", 30, true],
      ["d", "stopped", 20, true],
    ]);
    expect(ranking.byCause).toEqual({ fault: 30, stopped: 30, offline: 50 });
    expect(ranking.totalMin).toBe(110);
    expect(ranking.rows[0].share).toBeCloseTo(60 / 270);
  });

  it("counts slow running against the desired speed and machines above it", () => {
    const machines = [
      machine({ key: "a", peakRpmUsed: 30, runMs: 100 * MINUTE_MS, speedShare: 0.9, rpm: 31 }),
      machine({ key: "b", peakRpmUsed: 30, runMs: 60 * MINUTE_MS, speedShare: 1, rpm: 20 }),
      machine({ key: "c", peakRpmUsed: 30, runMs: 60 * MINUTE_MS, speedShare: 0.5, rpm: 25 }),
      machine({ key: "d", runMs: 60 * MINUTE_MS, speedShare: 0.5, rpm: 25 }),
      machine({ key: "e", peakRpmUsed: 30, status: "stopped", rpm: 10 }),
    ];
    expect(speedLossSummary(machines)).toEqual({
      counted: 4,
      slowLossMs: 10 * MINUTE_MS + 30 * MINUTE_MS,
      abovePeak: 1,
    });
    expect(belowRatedSpeed(machines).map((r) => [r.machine.key, r.ratio])).toEqual([
      ["b", 20 / 30],
      ["c", 25 / 30],
    ]);
  });

  it("finds the machine knitting far below the middle of the floor", () => {
    const rates = [100, 98, 102, 60];
    const pace = findSlowOutliers(
      rates.map((rate, i) => machine({ key: `m${i}`, runMs: 60 * MINUTE_MS, knitted: rate * 60 })),
    );
    expect(pace.floorRate).toBe(99);
    expect(pace.outliers.map((r) => [r.machine.key, Math.round((r.ofFloor ?? 0) * 100)])).toEqual([
      ["m3", 61],
    ]);
    // 84.15 is the limit: 85 is no outlier.
    const edge = findSlowOutliers(
      [100, 98, 102, 85].map((rate, i) =>
        machine({ key: `m${i}`, runMs: 60 * MINUTE_MS, knitted: rate * 60 }),
      ),
    );
    expect(edge.outliers).toEqual([]);
  });

  it("compares nothing with only two machines measured", () => {
    const pace = findSlowOutliers([
      machine({ key: "a", runMs: 60 * MINUTE_MS, knitted: 6000 }),
      machine({ key: "b", runMs: 60 * MINUTE_MS, knitted: 3000 }),
      machine({ key: "c", runMs: 11 * MINUTE_MS, knitted: 3000 }),
      machine({ key: "d", runMs: 60 * MINUTE_MS, knitted: 3000, hasSamples: false }),
    ]);
    expect(pace).toMatchObject({ floorRate: null, outliers: [] });
    expect(pace.measured).toHaveLength(2);
  });

  it.each([
    { dark: 3, misses: 4, reason: "dropping messages" },
    { dark: 3, misses: 3, reason: undefined },
    { dark: 6, misses: 0, reason: "off the network" },
  ])("names a gap of $dark dark minutes and $misses missed uploads", ({ dark, misses, reason }) => {
    const coverage = measureCoverage(
      [
        machine({
          runMs: ELAPSED - dark * MINUTE_MS - 10 * MINUTE_MS,
          stopMs: 10 * MINUTE_MS,
          misses,
        }),
      ],
      ELAPSED,
    );
    expect(coverage.gaps.map((g) => g.reason)[0]).toBe(reason);
    expect(coverage.clean).toBe(reason === undefined);
    expect(coverage.measured).toBeCloseTo(1 - (dark * MINUTE_MS) / ELAPSED);
  });

  it("counts a machine without samples dark for the whole shift", () => {
    const coverage = measureCoverage(
      [machine({ key: "a", runMs: ELAPSED }), machine({ key: "b", hasSamples: false })],
      ELAPSED,
    );
    expect(coverage.measured).toBe(0.5);
    expect(coverage.gaps).toMatchObject([{ reason: "no history this shift", darkMin: 270 }]);
    expect(measureCoverage([], ELAPSED).measured).toBeNull();
  });
});

interface Fixture {
  key: string;
  name?: string;
  status?: MachineStatus;
  clock?: Partial<RunClock> | null;
  knitted?: number;
  rpm?: number;
  misses?: number;
  disabled?: boolean;
}

function digestInput(machines: Fixture[], over: Partial<ShiftDigestInput> = {}) {
  const tallies: DigestTally[] = machines.map((m) => ({
    key: m.key,
    machine: liveMachine({
      nodeId: m.key,
      machineName: m.name ?? m.key,
      rpm: m.rpm ?? 0,
      misses: m.misses ?? 0,
      ...(m.disabled ? { disabled: true } : {}),
    }),
    status: m.status ?? "running",
    tally: { ...emptyRollTally(), knitted: m.knitted ?? 0 },
  }));
  const clocksByKey = new Map<string, RunClock>();
  for (const m of machines)
    if (m.clock !== null)
      clocksByKey.set(m.key, {
        ...emptyRunClock(),
        hasSamples: true,
        anchorMs: NOW,
        ...m.clock,
      });
  const onOpen = vi.fn();
  const input: ShiftDigestInput = {
    tallies,
    clocksByKey,
    shift: SHIFT,
    nowMs: NOW,
    hours: [],
    hoursError: null,
    hoursReadAtMs: NOW,
    baseline: null,
    clocksLoading: false,
    clocksError: null,
    clocksWindowStartMs: SHIFT_START,
    zone: "UTC",
    onOpen,
    ...over,
  };
  return { input, onOpen };
}

const fullRun = (runMin: number, stopMin = 270 - runMin): Partial<RunClock> => ({
  runMs: runMin * MINUTE_MS,
  stopMs: stopMin * MINUTE_MS,
});

const at = (hour: number) => SHIFT_START + (hour - 6) * HOUR_MS;
const WHOLE_HOURS = [7, 8, 9];

/** The floor's hours, split evenly: by default 07:00 to 10:00 today, three whole hours. */
function hoursProducing(total: number, clock = WHOLE_HOURS): FleetHour[] {
  return clock.map((hour) => ({
    key: `h${hour}`,
    startMs: at(hour),
    hourOfDay: hour,
    production: total / clock.length,
    faults: 0,
    fleetEfficiencyPct: null,
    activeSlaves: null,
  }));
}

/** The weekly normal of 07:00 to 10:00 (or of `window`), each week's total split evenly. */
function baseline(
  weeks: number[],
  normal: number | null,
  window = { fromMs: at(7), toMs: at(10) },
  clock = WHOLE_HOURS,
): WeeklyNormal {
  return {
    ...IDLE_WEEKLY_NORMAL,
    normal,
    weeks,
    ...window,
    pastWeeks: weeks.map((total) =>
      clock.map((hour) => ({ startMs: at(hour), production: total / clock.length })),
    ),
  };
}

describe("pace against normal", () => {
  it.each([
    { output: 11_000, text: "+10%", ink: "var(--run)", line: "ahead of" },
    { output: 9_500, text: "-5%", ink: "var(--ink2)", line: "below" },
    { output: 7_500, text: "-25%", ink: "var(--off)", line: "below" },
    { output: 8_500, text: "-15%", ink: "var(--flt)", line: "below" },
  ])("reads $output against 10,000 as $text", ({ output, text, ink, line }) => {
    const { input } = digestInput([{ key: "a", clock: fullRun(270, 0) }], {
      hours: hoursProducing(output),
      baseline: baseline([10_000, 10_000], 10_000),
    });
    const { notNormal, digest } = buildShiftDigest(input);
    expect(notNormal).toMatchObject({ hasFloor: true, deltaText: text, floorInk: ink });
    expect(notNormal.floorLine).toBe(`${line} the last 2 Mondays, 7 AM–10 AM`);
    const pace = digest.lines.find((l) => l.text.startsWith("Output is"));
    expect(pace).toMatchObject({
      text: `Output is ${text.slice(1)} ${line} the last 2 Mondays, 7 AM–10 AM.`,
      ink,
    });
  });

  const hour = (start: number, production: number) => hoursProducing(production, [start])[0];
  it.each([
    {
      name: "the hour just ended while the list was read before its end",
      list: [hour(7, 3000), hour(8, 3000), hour(9, 1500)],
      readAt: at(9) + 50 * MINUTE_MS,
      normal: baseline([9000, 9000], 9000),
      pace: {
        hasFloor: true,
        deltaText: "+0%",
        floorLine: "ahead of the last 2 Mondays, 7 AM–9 AM",
      },
    },
    {
      name: "a shift's first hour before the list is read again",
      list: [hour(6, 1500)],
      readAt: at(6) + 50 * MINUTE_MS,
      normal: baseline([3000, 3000], 3000, { fromMs: at(6), toMs: at(7) }, [6]),
      pace: { hasFloor: false, deltaText: "—", floorInk: "var(--ink3)" },
    },
    {
      name: "an hour the past weeks hold nothing of",
      list: [hour(7, 3000), hour(8, 3000), hour(9, 3000)],
      readAt: at(10) + 20 * MINUTE_MS,
      normal: baseline([6000, 6000], 6000, { fromMs: at(7), toMs: at(10) }, [8, 9]),
      pace: {
        hasFloor: true,
        deltaText: "+0%",
        floorLine: "ahead of the last 2 Mondays, 8 AM–10 AM",
      },
    },
  ])("compares only the hours both sides hold: $name", ({ list, readAt, normal, pace }) => {
    const { input } = digestInput([{ key: "a" }], {
      hours: list,
      hoursReadAtMs: readAt,
      baseline: normal,
    });
    expect(buildShiftDigest(input).notNormal).toMatchObject(pace);
  });

  it("says there is not enough Monday history with one week, and reading while it loads", () => {
    const one = digestInput([{ key: "a" }], { baseline: baseline([9_000], null) }).input;
    expect(buildShiftDigest(one).notNormal).toMatchObject({
      hasFloor: false,
      deltaText: "—",
      floorInk: "var(--ink3)",
      floorLine:
        "Not enough Monday history yet to say what normal looks like. It fills in as the weeks pass.",
    });
    const loading = digestInput([{ key: "a" }], {
      baseline: { ...IDLE_WEEKLY_NORMAL, loading: true },
    }).input;
    expect(buildShiftDigest(loading).notNormal.floorLine).toBe("Reading the last few weeks…");
    const noShift = digestInput([{ key: "a" }], { shift: null }).input;
    expect(buildShiftDigest(noShift).notNormal.floorLine).toMatch(
      /^Not enough same-weekday history/,
    );
    const failed = digestInput([{ key: "a" }], {
      hoursError: "Hours could not be read.",
      baseline: baseline([10_000, 10_000], 10_000),
    }).input;
    expect(buildShiftDigest(failed).notNormal).toMatchObject({
      hasFloor: false,
      floorLine: "Hours could not be read.",
    });
  });

  it("colours the swarm by pace and rings the outlier", () => {
    const { input, onOpen } = digestInput(
      [100, 98, 102, 60]
        .map((rate, i) => ({
          key: `m${i}`,
          name: `Knitter ${i}`,
          clock: fullRun(60, 0),
          knitted: rate * 60,
        }))
        .concat([{ key: "idle", name: "Idle", clock: fullRun(5, 0), knitted: 10 }]),
    );
    const { notNormal } = buildShiftDigest(input);
    // 100, 98 and 102 of 99 are 101 %, 99 % and 103 %.
    expect(notNormal.dots.map((d) => d.ink)).toEqual([
      "var(--cy)",
      "var(--cy)",
      "var(--run)",
      "var(--off)",
      "rgba(130,145,165,.22)",
    ]);
    expect(notNormal.dots[3].shadow).toBe("0 0 0 2px rgba(248,113,113,.45)");
    expect(notNormal.swarmNote).toBe("One dot per machine · 4 of 5 measured");
    expect(notNormal.outliers).toMatchObject([{ name: "Knitter 3", value: "61%", w: "60.6%" }]);
    notNormal.outliers[0].go();
    expect(onOpen).toHaveBeenCalledWith("m3");
    expect(notNormal.dots[4].hint).toBe(
      "Idle — not enough running time this shift to compare. Click to open it.",
    );
  });
});

describe("the shift digest", () => {
  it("builds the lost-time card from the machines that lost time", () => {
    const { input, onOpen } = digestInput([
      { key: "a", name: "Alpha", status: "fault", clock: fullRun(240, 30) },
      { key: "b", name: "Bravo", status: "stopped", clock: fullRun(255, 15) },
      {
        key: "c",
        name: "Charlie",
        clock: { runMs: 250 * MINUTE_MS, stopMs: 0, offlineMs: 20 * MINUTE_MS },
      },
      { key: "d", name: "Delta", clock: fullRun(265, 5) },
      { key: "e", name: "Echo", clock: fullRun(200, 70), disabled: true },
    ]);
    const { loss } = buildShiftDigest(input);
    expect(loss).toMatchObject({
      headline: "1h 10m",
      sub: "of machine time, across 4 machines this shift",
      more: "and 1 more machine lost time",
    });
    expect(loss.split.map((s) => [s.label, s.value, s.w])).toEqual([
      ["Faulted", "30m", "42.9%"],
      ["Stopped", "20m", "28.6%"],
      ["Off the network", "20m", "28.6%"],
    ]);
    expect(loss.rows.map((r) => [r.name, r.cause, r.lost, r.share, r.w])).toEqual([
      ["Alpha", "Faulted", "30m", "11%", "100.0%"],
      ["Charlie", "Stopped", "20m", "7%", "66.7%"],
      ["Bravo", "Stopped", "15m", "6%", "50.0%"],
    ]);
    expect(loss.rows[0].hint).toBe(
      "Alpha — faulted, 30m lost, 11% of the shift so far. Click to open it.",
    );
    loss.rows[1].go();
    expect(onOpen).toHaveBeenCalledWith("c");
  });

  it("gives at most five sentences, in order, with the note", () => {
    const { input } = digestInput(
      [
        { key: "s", name: "Slowpoke", clock: fullRun(60, 0), knitted: 60 * 60, rpm: 10 },
        ...[100, 98, 102].map((rate, i) => ({
          key: `m${i}`,
          name: `Knitter ${i}`,
          clock: fullRun(60, 0),
          knitted: rate * 60,
        })),
        {
          key: "f",
          name: "Fox",
          status: "fault" as const,
          clock: { ...fullRun(200, 40), offlineMs: 10 * MINUTE_MS },
        },
        { key: "x", name: "Xray", clock: null },
      ].map((m) => ({ ...m, clock: m.clock && { ...m.clock, peakRpmUsed: 30 } })),
      { hours: hoursProducing(11_000), baseline: baseline([10_000, 10_000], 10_000) },
    );
    const { digest } = buildShiftDigest(input);
    expect(digest.lines.map((l) => l.text)).toEqual([
      "Fox has lost 50m — 40m faulted, 10m off the network — the most of any machine this shift.",
      "Slowpoke is knitting at 61% of the rest of the floor, with no stoppage to explain it.",
      "1 machine is running below the best speed you set for it.",
      "Output is 10% ahead of the last 2 Mondays, 7 AM–10 AM.",
      expect.stringMatching(
        /^\d+% of the shift is measured — Xray has sent no history \(4h 30m offline\)\.$/,
      ),
    ]);
    expect(digest.note).toBe("The five biggest things this shift.");
    expect(digest.lines[1].hint).toBe("Click to open that machine.");
    expect(digest.lines[2].hint).toBe("Click to open the slowest of them.");
  });

  it("says what failed or is still loading in every card", () => {
    const failed = buildShiftDigest(
      digestInput([{ key: "a", clock: null }], { clocksError: "Denied." }).input,
    );
    expect(failed.loss.empty).toBe(
      "Could not read this shift — the cloud did not answer. Nothing here has been measured.",
    );
    expect(failed.trust).toMatchObject({
      value: "—",
      sub: "the cloud did not answer",
      ink: "var(--ink3)",
      dash: "0 999",
      gaps: [],
    });
    expect(failed.digest).toMatchObject({
      lines: [],
      empty:
        "Could not read this shift — the cloud did not answer. Nothing below has been measured.",
    });
    const loading = buildShiftDigest(
      digestInput([{ key: "a", clock: null }], { clocksLoading: true }).input,
    );
    expect(loading.loss.empty).toBe("Reading how the shift has gone so far…");
    expect(loading.trust.sub).toBe("reading the shift so far…");
    expect(loading.digest.empty).toBe(
      "Reading the shift so far — this fills in as each machine answers.",
    );
  });

  it.each([
    {
      clocksLoading: false,
      clocksError: null,
      lossEmpty: "Reading how the shift has gone so far…",
      trustSub: "reading the shift so far…",
    },
    {
      clocksLoading: true,
      clocksError: null,
      lossEmpty: "Reading how the shift has gone so far…",
      trustSub: "reading the shift so far…",
    },
    {
      clocksLoading: false,
      clocksError: "Denied.",
      lossEmpty:
        "Could not read this shift — the cloud did not answer. Nothing here has been measured.",
      trustSub: "the cloud did not answer",
    },
  ])(
    "counts nothing of the last shift's clocks after a change (loading $clocksLoading, error $clocksError)",
    ({ clocksLoading, clocksError, lossEmpty, trustSub }) => {
      const machines = ["a", "b", "c"].map((key) => ({
        key,
        status: "stopped" as const,
        clock: fullRun(200, 70),
        knitted: 12_000,
      }));
      const { input } = digestInput(machines, {
        clocksWindowStartMs: SHIFT_START - 8 * HOUR_MS,
        clocksLoading,
        clocksError,
      });
      const { loss, notNormal, trust, digest } = buildShiftDigest(input);
      expect(loss).toMatchObject({ empty: lossEmpty, rows: [], headline: "" });
      expect(trust).toMatchObject({ value: "—", sub: trustSub, gaps: [] });
      expect(digest.lines).toEqual([]);
      expect(notNormal.swarmNote).toBe("Too few machines have run long enough to compare yet.");
    },
  );

  it("speaks of a floor switched off or empty, and of a quiet shift", () => {
    const off = buildShiftDigest(digestInput([{ key: "a", disabled: true }]).input);
    expect(off.trust.sub).toBe("every machine here is switched off in Settings");
    expect(off.digest.empty).toBe(
      "Every machine on this floor is switched off in Settings, so nothing below has been measured.",
    );
    const empty = buildShiftDigest(digestInput([]).input);
    expect(empty.digest.empty).toBe(
      "There are no machines on this floor yet, so nothing below has been measured.",
    );
    const quiet = buildShiftDigest(digestInput([{ key: "a", clock: fullRun(270, 0) }]).input);
    expect(quiet.loss.empty).toBe(
      "Nothing has stopped this shift. Every machine that is on has been knitting.",
    );
    expect(quiet.digest.lines.map((l) => l.text)).toEqual(["Nothing has stopped this shift."]);
    expect(quiet.trust).toMatchObject({
      value: "100%",
      ink: "var(--run)",
      dash: "163.4 163.4",
      cap: "round",
      clean: "Every machine reported for the whole shift. Its numbers are as good as they get.",
    });
    const none = buildShiftDigest(digestInput([{ key: "a" }], { shift: null }).input);
    expect(none.loss.empty).toBe("No shift is running, so there is no shift to account for yet.");
  });

  it("never throws on machines without clocks, samples or names", () => {
    const { input } = digestInput([{ key: "a", clock: null, name: "" }]);
    input.tallies[0].tally = undefined;
    const digest = buildShiftDigest(input);
    expect(digest.trust.gaps).toMatchObject([{ name: "a", said: "has sent no history" }]);
  });
});
