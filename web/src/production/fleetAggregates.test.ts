import { renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { HOUR_MS } from "../runtime/time";
import { integrateRunClock } from "./runClock";
import { buildRollTally } from "./rollTally";
import {
  backAfterText,
  createBackAfterNotes,
  createBackAfterTracker,
  trackBackAfter,
  useBackAfterNotes,
  type BackAfterNote,
} from "./backAfterNotes";
import { aggregateFleetClocks, clockCoverage, sumRollTallies } from "./fleetAggregates";
import { liveMachine, NOW } from "../fleet/fixtures";
import { DEFAULT_LINK_STATE, type LinkState } from "../fleet/linkState";
import type { LiveMachine } from "../fleet/liveMachine";
import { machineKey } from "../fleet/machineIdentity";

const down = (darkSinceMs: number): LinkState => ({
  ...DEFAULT_LINK_STATE,
  state: "offline",
  isDown: true,
  darkSinceMs,
});
const up: LinkState = DEFAULT_LINK_STATE;

function darkAndBack(darkMs: number, before: Partial<LiveMachine>, after: Partial<LiveMachine>) {
  const tracker = createBackAfterTracker();
  const key = machineKey(liveMachine());
  const start = NOW - darkMs;
  trackBackAfter(
    tracker,
    [liveMachine({ lastUpdate: start, ...before })],
    new Map([[key, down(start)]]),
    machineKey,
  );
  return trackBackAfter(
    tracker,
    [liveMachine({ lastUpdate: NOW, ...after })],
    new Map([[key, up]]),
    machineKey,
  ).get(key);
}

describe("back-online notes", () => {
  it("makes no note for 4 min 59 s away", () => {
    expect(darkAndBack(299_000, {}, {})).toBeUndefined();
  });

  it("tells the time away, the counts made and the rolls taken off", () => {
    const note = darkAndBack(
      12 * 60_000,
      { totalCount: 10_000, completedRolls: 4 },
      { totalCount: 10_450, completedRolls: 5 },
    );
    expect(note).toEqual({
      atMs: NOW,
      wasDarkMs: 12 * 60_000,
      countsMade: 450,
      rollsTakenOff: 1,
      counterReset: false,
    });
    expect(backAfterText(note!, (ms) => `${ms / 60_000} min`, String)).toBe(
      "Back after 12 min · counter went up 450 while it was away · 1 roll taken off",
    );
  });

  it("says when the counter was reset and counts several rolls", () => {
    const note: BackAfterNote = {
      atMs: NOW,
      wasDarkMs: HOUR_MS,
      countsMade: 0,
      rollsTakenOff: 3,
      counterReset: true,
    };
    expect(backAfterText(note, () => "1h", String)).toBe(
      "Back after 1h · its counter was reset while it was away · 3 rolls taken off",
    );
  });

  it("makes no note for a machine whose silence a relay bridged", () => {
    expect(darkAndBack(HOUR_MS, { carriedLive: true }, {})).toBeUndefined();
  });

  it("the builder's tracker reads each fleet once and keeps its answer while nothing changes", () => {
    const key = machineKey(liveMachine());
    const notesAt = createBackAfterNotes(machineKey);
    const dark = [liveMachine({ lastUpdate: NOW - HOUR_MS })];
    const darkLinks = new Map([[key, down(NOW - HOUR_MS)]]);
    const back = [liveMachine({ lastUpdate: NOW })];
    const backLinks = new Map([[key, up]]);
    notesAt(dark, darkLinks, NOW - HOUR_MS);
    const shown = notesAt(back, backLinks, NOW);
    expect(shown[key]?.wasDarkMs).toBe(HOUR_MS);
    // Asked again, as a second render does: the same answer, the note not made twice.
    expect(notesAt(back, backLinks, NOW + 1_000)).toBe(shown);
    expect(notesAt(back, backLinks, NOW + 300_000)).toEqual({});
  });

  it("keeps a note for five minutes in the hook", () => {
    const key = machineKey(liveMachine());
    const links = { dark: new Map([[key, down(NOW - HOUR_MS)]]), back: new Map([[key, up]]) };
    const dark = [liveMachine({ lastUpdate: NOW - HOUR_MS })];
    const back = [liveMachine({ lastUpdate: NOW })];
    const { result, rerender } = renderHook(
      (props) => useBackAfterNotes({ ...props, keyOf: machineKey }),
      {
        initialProps: { machines: dark, linkByKey: links.dark, nowMs: NOW },
      },
    );
    rerender({ machines: back, linkByKey: links.back, nowMs: NOW });
    expect(result.current.byKey[key]?.wasDarkMs).toBe(HOUR_MS);
    rerender({ machines: back, linkByKey: links.back, nowMs: NOW + 299_000 });
    expect(result.current.byKey[key]).toBeDefined();
    rerender({ machines: back, linkByKey: links.back, nowMs: NOW + 300_000 });
    expect(result.current.byKey[key]).toBeUndefined();
  });
});

describe("fleet aggregates", () => {
  const machines = ["A", "B", "C"].map((nodeId) => liveMachine({ nodeId }));
  const clock = (runMs: number, stopMs: number, offlineMs: number) => ({
    ...integrateRunClock([]),
    runMs,
    stopMs,
    pwrMs: runMs + stopMs,
    offlineMs,
  });

  it("withholds the achieved share when the clocks hold far more time than the assignment", () => {
    const clocks = new Map(
      machines.map((m) => [machineKey(m), clock(6 * HOUR_MS, 2 * HOUR_MS, 0)]),
    );
    const totals = aggregateFleetClocks(machines, clocks, {
      assignmentStartMs: NOW - 2 * HOUR_MS,
      nowMs: NOW,
    });
    expect(totals).toMatchObject({
      windowShare: 0.25,
      achievedPct: null,
      gradable: false,
      machineCount: 3,
      measuredCount: 3,
    });
    expect(totals.runMs).toBe(18 * HOUR_MS);
  });

  it("grades a group whose clocks cover the assignment", () => {
    const clocks = new Map([
      [machineKey(machines[0]), clock(6 * HOUR_MS, 2 * HOUR_MS, 0)],
      [machineKey(machines[1]), clock(0, 0, 8 * HOUR_MS)],
    ]);
    const totals = aggregateFleetClocks(machines, clocks, {
      assignmentStartMs: NOW - 8 * HOUR_MS,
      nowMs: NOW,
    });
    expect(totals).toMatchObject({
      coverage: 0.5,
      achievedPct: 75,
      windowShare: 1,
      gradable: true,
      measuredCount: 1,
    });
    expect(aggregateFleetClocks(machines, new Map(), {})).toMatchObject({
      coverage: null,
      achievedPct: null,
      windowShare: null,
    });
  });

  it("counts only the measured part of powered time in coverage", () => {
    expect(
      clockCoverage({ pwrMs: 4 * HOUR_MS, unknownMs: HOUR_MS, offlineMs: 4 * HOUR_MS }),
    ).toBeCloseTo(3 / 8);
    expect(clockCoverage({ pwrMs: 0, unknownMs: 0, offlineMs: 0 })).toBeNull();
  });

  it("sums roll tallies", () => {
    const rows = [0, 500, 990, 2].map((counter, i) => ({
      ts: NOW + i * 60_000,
      counter,
      set: 1_000,
    }));
    const tally = buildRollTally(rows);
    const totals = sumRollTallies(
      machines,
      new Map([
        [machineKey(machines[0]), tally],
        [machineKey(machines[2]), tally],
      ]),
    );
    expect(totals).toEqual({
      completed: 2,
      incomplete: 0,
      rolls: 2,
      knitted: 1_984,
      unknownSet: 0,
      hasSamples: true,
    });
  });
});
