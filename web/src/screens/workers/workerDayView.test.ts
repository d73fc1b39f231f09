// @vitest-environment node
import { describe, expect, it } from "vitest";
import { liveMachine } from "../../fleet/fixtures";
import { emptyRunClock, type RunClock } from "../../production/runClock";
import { factoryTimeZone, MINUTE_MS } from "../../runtime/time";
import type { WorkerDay, WorkerDayLeg } from "./workerDayLegs";
import { buildWorkerDayView } from "./workerDayView";
import type { LegClock } from "./workerLegClocks";

const H = 60 * MINUTE_MS;
const ZONE = factoryTimeZone();
// The factory's midnight of 5 Feb 2026 (UTC+5:30), with a calendar-day production day.
const DAY_START = Date.UTC(2026, 1, 4, 18, 30);
const DAY_END = DAY_START + 24 * H;
const NOW = DAY_START + 14 * H;

const leg = (node: string, from: number, to: number): WorkerDayLeg => ({
  id: `GW1_${node}|${from}`,
  gatewayUid: "GW1",
  nodeId: node,
  sessionStartMs: from,
  sessionEndMs: to,
});

const dayOf = (windows: WorkerDayLeg[], over: Partial<WorkerDay> = {}): WorkerDay => ({
  windows,
  omitted: 0,
  totalMs: windows.reduce((sum, l) => sum + l.sessionEndMs - l.sessionStartMs, 0),
  dayStartMs: DAY_START,
  dayEndMs: DAY_END,
  ...over,
});

const clockOf = (over: Partial<RunClock>): RunClock => ({ ...emptyRunClock(), ...over });

function legClock(l: WorkerDayLeg, over: Partial<LegClock>): LegClock {
  return {
    id: l.id,
    gatewayUid: l.gatewayUid,
    nodeId: l.nodeId,
    clocks: null,
    hasSamples: false,
    fromMs: l.sessionStartMs,
    toMs: l.sessionEndMs,
    clipped: false,
    running: false,
    loading: false,
    error: null,
    ...over,
  };
}

function view(day: WorkerDay, clocks: Record<string, Partial<LegClock>> = {}) {
  const byId = new Map(
    day.windows.map((l) => [l.id, legClock(l, clocks[l.nodeId] ?? {})] as const),
  );
  return buildWorkerDayView({
    day,
    clocks: { byId, loading: false },
    machines: [liveMachine({ nodeId: "N1", machineName: "Alpha" })],
    nowMs: NOW,
    zone: ZONE,
  });
}

describe("the One day dialog", () => {
  it.each([
    ["one machine", [leg("N1", NOW - 3 * H, NOW - 2 * H)], 0, "1h 00m signed in · 1 machine"],
    [
      "two stretches on one machine and one omitted",
      [leg("N1", NOW - 5 * H, NOW - 4 * H), leg("N1", NOW - 2 * H, NOW - H)],
      1,
      "2h 00m signed in · 1 machine · 2 stretches · 1 more not measured",
    ],
    [
      "two machines",
      [leg("N1", NOW - 2 * H, NOW - H), leg("N2", NOW - 2 * H, NOW - H)],
      0,
      "2h 00m signed in · 2 machines",
    ],
  ])("totals %s", (_, windows, omitted, total) => {
    expect(view(dayOf(windows, { omitted })).total).toBe(total);
  });

  it("names the day's edges, midnight and now", () => {
    const rows = view(
      dayOf([
        leg("N1", DAY_START, DAY_START + 2 * H),
        leg("N2", NOW - H, NOW),
        leg("N3", DAY_END - H, DAY_END),
        leg("N4", DAY_START, DAY_END),
      ]),
    ).rows;
    expect(rows.map((r) => [r.machine, r.from, r.to, r.duration, r.edgeNote])).toEqual([
      ["Alpha", "Midnight", "2:00 AM", "2h 00m", "Already signed in when the day began"],
      ["N2", "1:00 PM", "Now", "1h 00m", ""],
      ["N3", "11:00 PM", "Midnight", "1h 00m", "Still signed in at the end of the day"],
      [
        "N4",
        "Midnight",
        "Midnight",
        "24h 00m",
        "Signed in before this day began, and still signed in at the end of it",
      ],
    ]);
  });

  it.each<[string, Partial<LegClock>, string, string, string[]]>([
    ["reading", { loading: true }, "…", "Reading this machine's history for that stretch…", []],
    [
      "failed",
      { error: "Gateway offline" },
      "—",
      "This machine's history could not be read for that stretch.",
      [],
    ],
    [
      "silent",
      { clocks: clockOf({ effPct: null, offlineMs: H }), hasSamples: false },
      "—",
      "This machine reported nothing over that stretch, so there is no figure — not a zero.",
      [],
    ],
    [
      "measured",
      {
        clocks: clockOf({ runMs: 45 * MINUTE_MS, stopMs: 15 * MINUTE_MS, pwrMs: H, effPct: 75 }),
        hasSamples: true,
      },
      "75%",
      "",
      ["RUN 0h 45m", "STOP 0h 15m"],
    ],
  ])("shows a %s stretch", (_, clock, figure, detail, figures) => {
    const [row] = view(dayOf([leg("N1", NOW - 2 * H, NOW - H)]), { N1: clock }).rows;
    expect(row).toMatchObject({ figure, detail });
    expect(row.figures.map((f) => `${f.label} ${f.value}`)).toEqual(figures);
  });

  it("grades only a stretch measured for at least half its time", () => {
    const measured = clockOf({
      runMs: 45 * MINUTE_MS,
      stopMs: 15 * MINUTE_MS,
      pwrMs: H,
      effPct: 75,
    });
    const patchy = { ...measured, offlineMs: 2 * H };
    const day = dayOf([leg("N1", NOW - 4 * H, NOW - 3 * H), leg("N2", NOW - 3 * H, NOW)]);
    const { rows, foot } = view(day, {
      N1: { clocks: measured, hasSamples: true },
      N2: { clocks: patchy, hasSamples: true },
    });
    expect(rows[0]).toMatchObject({ graded: true, grade: "Medium run time", w: 75 });
    expect(rows[1]).toMatchObject({ graded: false, grade: "", figure: "75%" });
    expect(rows[1].figures.at(-1)).toEqual({ label: "OFFLINE", value: "2h 00m" });
    expect(foot).toBe(
      "Each figure covers only the time this worker was signed in on that machine. Time nobody could reach a machine is left out of its percentage.",
    );
  });

  it("says when the day has no sign-in", () => {
    expect(view(dayOf([]))).toEqual({
      total: "0h 00m signed in · 0 machines",
      rows: [],
      foot: "No sign-in recorded on this day.",
    });
  });
});
