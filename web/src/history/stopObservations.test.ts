import { describe, expect, it } from "vitest";
import type { StopEpisode } from "./stopEpisodes";
import {
  INITIAL_STOP_OBSERVATIONS,
  isLatestEpisodeOpen,
  mergeLiveStopObservations,
  openStopObservations,
  recordStopObservation,
  reopenBoundaryEpisode,
  stopSightingOf,
  type StopObservationState,
} from "./stopObservations";
import { liveMachine, NOW } from "../fleet/fixtures";

const at = (clock: string) => Date.parse(`2026-03-02T${clock}Z`);
const WINDOW = at("06:00:00");
const KEY = "GW1_N1";

function feed(
  state: StopObservationState,
  steps: [string, boolean | null][],
  key = KEY,
): StopObservationState {
  return steps.reduce(
    (next, [clock, active]) =>
      recordStopObservation(next, {
        machineKey: key,
        windowStartMs: WINDOW,
        seenMs: at(clock),
        active,
      }),
    state,
  );
}

describe("recordStopObservation", () => {
  it("opens on the first stopped reading, closes on the first clear one and starts anew for the next stop", () => {
    const state = feed(INITIAL_STOP_OBSERVATIONS, [
      ["10:00:00", true],
      ["10:01:00", true],
      ["10:03:00", false],
      ["10:10:00", true],
    ]);
    expect(state.observations).toEqual([
      {
        machineKey: KEY,
        windowStartMs: WINDOW,
        observedStartMs: at("10:00:00"),
        observedClearMs: at("10:03:00"),
      },
      {
        machineKey: KEY,
        windowStartMs: WINDOW,
        observedStartMs: at("10:10:00"),
        observedClearMs: null,
      },
    ]);
  });

  it("ignores an unknown state, an old reading and a reading before the window", () => {
    const state = feed(INITIAL_STOP_OBSERVATIONS, [["10:00:00", true]]);
    expect(feed(state, [["10:05:00", null]])).toBe(state);
    expect(feed(state, [["09:59:00", false]])).toBe(state);
    expect(feed(state, [["05:00:00", true]])).toBe(state);
  });

  it("keeps the last 48 observations", () => {
    let state = INITIAL_STOP_OBSERVATIONS;
    for (let i = 0; i < 49; i += 1) {
      state = recordStopObservation(state, {
        machineKey: `M${i}`,
        windowStartMs: WINDOW,
        seenMs: WINDOW + i * 1_000,
        active: true,
      });
    }
    expect(state.observations).toHaveLength(48);
    expect(state.observations[0].machineKey).toBe("M1");
  });
});

const recorded = (onsetMs: number, over: Partial<StopEpisode> = {}): StopEpisode => ({
  onsetMs,
  resolveMs: null,
  startKind: "observed",
  endKind: "open",
  ...over,
});

describe("provisional stops", () => {
  const observed = feed(INITIAL_STOP_OBSERVATIONS, [["10:00:00", true]]).observations;
  const asOf = at("10:05:00");

  it.each([
    [1_500, 0],
    [3_000, 1],
  ])("a recorder onset %i ms after the observed start leaves %i unexplained", (lag, left) => {
    expect(
      openStopObservations(observed, [recorded(at("10:00:00") + lag)], KEY, WINDOW, asOf),
    ).toHaveLength(left);
  });

  it("does not show an observation younger than a second", () => {
    expect(openStopObservations(observed, [], KEY, WINDOW, at("10:00:00") + 900)).toEqual([]);
  });

  it("adds a provisional no-reason stop beside the recorded ones, leaving out blips and flickers", () => {
    const merged = mergeLiveStopObservations(
      [
        recorded(at("09:00:00"), { resolveMs: at("09:05:00"), endKind: "resolved" }),
        recorded(at("09:30:00"), { blip: true }),
      ],
      observed,
      KEY,
      WINDOW,
      asOf,
    );
    expect(merged.map((e) => [e.onsetMs, e.liveObservation ?? false])).toEqual([
      [at("10:00:00"), true],
      [at("09:00:00"), false],
    ]);
    expect(merged[0]).toMatchObject({
      onsetNote: "First seen stopped; recorder time pending",
      resolveNote: "Waiting for the recorder event",
    });
    expect(isLatestEpisodeOpen(merged, false, asOf)).toBe(true);
  });

  it("reopens the newest episode cut at the records' boundary", () => {
    const boundary = at("11:00:00");
    const episodes = [
      recorded(at("10:30:00"), { resolveMs: boundary, endKind: "coverage_boundary" }),
      recorded(at("09:00:00"), { resolveMs: at("09:05:00"), endKind: "resolved" }),
    ];
    const reopened = reopenBoundaryEpisode(episodes, boundary);
    expect(reopened[0]).toMatchObject({
      resolveMs: null,
      endKind: "open",
      resolveNote: "Waiting for the recorded update",
      durationUnknown: true,
    });
    expect(reopened[1]).toBe(episodes[1]);
    expect(isLatestEpisodeOpen(episodes, true, at("10:50:00"))).toBe(false);
    expect(isLatestEpisodeOpen(episodes, true, at("11:30:00"))).toBe(true);
  });
});

describe("stopSightingOf", () => {
  it("sees a connected machine standing without a reason, and nothing of an unknown or silent one", () => {
    const signedIn = liveMachine({ operatorId: 7, lastSeenTs: NOW - 5_000 });
    expect(stopSightingOf(signedIn, WINDOW, NOW)).toEqual({
      machineKey: "GW1_N1",
      windowStartMs: WINDOW,
      seenMs: NOW - 5_000,
      active: true,
    });
    expect(stopSightingOf(liveMachine({ operatorId: 7, rpm: 20 }), WINDOW, NOW)?.active).toBe(
      false,
    );
    const unvouched = liveMachine({ operatorId: 7, liveOperatorIdKnown: false });
    expect(stopSightingOf(unvouched, WINDOW, NOW)?.active).toBeNull();
    expect(stopSightingOf(liveMachine({ operatorId: 0 }), WINDOW, NOW)?.active).toBe(false);
    expect(stopSightingOf(liveMachine({ lastUpdate: NOW - 600_000 }), WINDOW, NOW)).toBeNull();
  });
});
