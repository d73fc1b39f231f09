import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DAY_MS, MINUTE_MS } from "../runtime/time";
import {
  clockWarningText,
  createLagEstimator,
  feedEntryTime,
  feedLag,
  formatDurationCompact,
  GATEWAY_LAG_STORE_KEY,
  INITIAL_SERVER_CLOCK,
  isOfflineConfirmed,
  needsIngestCheck,
  nextServerClock,
  processedTimeCap,
  readStoredLag,
  recordSeenTime,
  reportingGatewayOf,
  storeLag,
} from "./feedClock";
import { liveMachine, NOW } from "./fixtures";

beforeEach(() => localStorage.clear());
afterEach(() => vi.unstubAllGlobals());

describe("server clock", () => {
  it.each([
    [
      "+9 minutes is used",
      9 * MINUTE_MS,
      { offsetMs: 9 * MINUTE_MS, known: true, wrongByMs: null },
    ],
    [
      "+11 minutes is refused",
      11 * MINUTE_MS,
      { offsetMs: 0, known: false, wrongByMs: 11 * MINUTE_MS },
    ],
    [
      "-11 minutes is refused",
      -11 * MINUTE_MS,
      { offsetMs: 0, known: false, wrongByMs: -11 * MINUTE_MS },
    ],
    [
      "exactly 10 minutes is used",
      10 * MINUTE_MS,
      { offsetMs: 10 * MINUTE_MS, known: true, wrongByMs: null },
    ],
    ["not a number reads as known 0", "x", { offsetMs: 0, known: true, wrongByMs: null }],
  ])("%s", (_name, value, expected) => {
    expect(nextServerClock(INITIAL_SERVER_CLOCK, undefined, false, value, NOW, 5)).toMatchObject(
      expected,
    );
  });

  it("measures only changes of a trusted offset", () => {
    const first = nextServerClock(INITIAL_SERVER_CLOCK, undefined, false, 500, NOW, 1);
    expect(first.measurement).toBeNull();
    const changed = nextServerClock(first, 500, true, 700, NOW + 1, 2);
    expect(changed.measurement).toEqual({ offsetMs: 700, clientMs: NOW + 1, monotonicMs: 2 });
    expect(nextServerClock(changed, 700, true, 700, NOW + 2, 3).measurement).toBe(
      changed.measurement,
    );
    expect(nextServerClock(changed, 700, true, 11 * MINUTE_MS, NOW + 3, 4).measurement).toBeNull();
  });

  it.each([
    [
      11 * MINUTE_MS,
      "This computer's clock is about 11m behind the real time — times and machine states on this screen may be wrong. Fix the date and time in this computer's own settings.",
    ],
    [
      -2 * 60 * MINUTE_MS,
      "This computer's clock is about 2h ahead of the real time — times and machine states on this screen may be wrong. Fix the date and time in this computer's own settings.",
    ],
  ])("warns about an offset of %i ms", (offset, text) => {
    expect(clockWarningText(offset)).toBe(text);
  });

  it.each([
    [0, "0m"],
    [10_000, "1m"],
    [89 * MINUTE_MS, "1h 29m"],
    [120 * MINUTE_MS, "2h"],
    [59 * MINUTE_MS, "59m"],
  ])("formatDurationCompact(%i)", (ms, text) => {
    expect(formatDurationCompact(ms)).toBe(text);
    expect(clockWarningText(null)).toBeNull();
  });
});

describe("feed lag", () => {
  it("never samples the first value, samples new feed times only, and never grows", () => {
    const stored: number[] = [];
    const estimate = createLagEstimator(0, (ms) => stored.push(ms));
    expect(estimate(NOW - 30_000, NOW)).toBe(0);
    expect(estimate(NOW - 8_000, NOW)).toBe(8_000);
    expect(estimate(NOW - 8_000, NOW + 5_000)).toBe(8_000);
    expect(estimate(NOW + 1_000 - 12_000, NOW + 1_000)).toBe(8_000);
    expect(estimate(NOW + 2_000 - 3_000, NOW + 2_000)).toBe(3_000);
    expect(estimate(NOW + 3_000, Number.NaN)).toBe(3_000);
    expect(stored).toEqual([8_000, 3_000]);
  });

  it("starts from a positive seed capped at 45 s and clamps samples", () => {
    const estimate = createLagEstimator(60_000);
    expect(estimate(NOW, NOW)).toBe(45_000);
    expect(estimate(NOW + 1, NOW - 5_000)).toBe(0);
  });

  it.each([
    [60_000, 5_000, 45_000],
    [-1, 5_000, 5_000],
    [-1, 0, 0],
    [1_200, 5_000, 1_200],
    ["x", 7, 7],
  ])("feedLag(%s, %i) = %i", (field, estimate, expected) => {
    expect(feedLag(field, estimate)).toBe(expected);
  });

  it("dates feed entries and record readings", () => {
    expect(feedEntryTime(NOW - 10_000, 4_000, NOW)).toBe(NOW - 6_000);
    expect(feedEntryTime(NOW - 1_000, 4_000, NOW)).toBe(NOW);
    expect(feedEntryTime(0, 4_000, NOW)).toBe(0);
    expect(feedEntryTime(NOW - 1_000, 4_000, NaN)).toBe(NOW + 3_000);
    expect(processedTimeCap(NOW, "2026-02-05T09:01:00.000Z")).toBe(NOW + 45_000);
    expect(processedTimeCap(NOW, "2026-02-05T09:00:10.000Z")).toBe(NOW + 10_000);
    expect(processedTimeCap(undefined, "2026-02-05T09:00:10.000Z")).toBe(0);
    expect(recordSeenTime(NOW - 40_000, NOW, NOW + 10_000, true)).toBe(NOW + 10_000);
    expect(recordSeenTime(NOW - 50_000, NOW, NOW + 10_000, true)).toBe(NOW - 50_000);
    expect(recordSeenTime(NOW - 40_000, NOW, NOW + 10_000, false)).toBe(NOW - 40_000);
  });
});

describe("stored lag", () => {
  it("stores per gateway and ignores entries older than 7 days", () => {
    storeLag("GW1", 1234.6, NOW);
    expect(readStoredLag("GW1", NOW)).toBe(1235);
    expect(readStoredLag("GW1", NOW + 8 * DAY_MS)).toBe(0);
    storeLag("GW1", 0, NOW);
    expect(readStoredLag("GW1", NOW)).toBe(1235);
    expect(readStoredLag(undefined, NOW)).toBe(0);
    expect(Object.keys(JSON.parse(localStorage.getItem(GATEWAY_LAG_STORE_KEY)!))).toEqual(["GW1"]);
  });

  it("keeps the 200 newest gateways and drops stale ones", () => {
    localStorage.setItem(
      GATEWAY_LAG_STORE_KEY,
      JSON.stringify({ OLD: { ms: 5, at: NOW - 8 * DAY_MS }, BAD: { ms: 5 } }),
    );
    for (let i = 0; i < 205; i += 1) storeLag(`G${i}`, 100 + i, NOW + i);
    const stored = JSON.parse(localStorage.getItem(GATEWAY_LAG_STORE_KEY)!);
    expect(Object.keys(stored)).toHaveLength(200);
    expect(stored.G4).toBeUndefined();
    expect(stored.G5).toEqual({ ms: 105, at: NOW + 5 });
    expect(stored.OLD).toBeUndefined();
  });

  it("reads unreadable storage as empty", () => {
    localStorage.setItem(GATEWAY_LAG_STORE_KEY, "[1]");
    expect(readStoredLag("GW1", NOW)).toBe(0);
    vi.stubGlobal("localStorage", {
      getItem: () => {
        throw new Error("refused");
      },
      setItem: () => {
        throw new Error("refused");
      },
    });
    expect(readStoredLag("GW1", NOW)).toBe(0);
    expect(() => storeLag("GW1", 5, NOW)).not.toThrow();
  });
});

describe("catch-up confirmation", () => {
  const silent = { lastUpdate: NOW - 4 * MINUTE_MS, ingestRevision: 40 };
  const asked = (cloudRevision: number | null, cloudRecordRevision: number | null = null) => ({
    askedAtMs: NOW,
    cloudRevision,
    cloudRecordRevision,
  });

  it.each([
    ["reports itself offline", { ...silent, online: false }, undefined, true],
    ["disabled", { ...silent, disabled: true as const }, undefined, true],
    ["never heard", { lastUpdate: 0, ingestRevision: 40 }, undefined, true],
    ["no revision", { lastUpdate: NOW - 4 * MINUTE_MS }, undefined, true],
    ["no answer yet", silent, undefined, false],
    ["cloud holds 41", silent, asked(41), false],
    ["cloud holds 40", silent, asked(40), true],
    ["refused sign-in", silent, asked(null), true],
    [
      "record revision counts for record data",
      { ...silent, ingestRevisionFromRecord: true as const },
      asked(40, 42),
      false,
    ],
    ["record revision ignored for feed data", silent, asked(40, 42), true],
    [
      "answer from before it went offline",
      silent,
      { ...asked(40), askedAtMs: NOW - 2 * MINUTE_MS },
      false,
    ],
  ])("a silent machine that %s", (_name, machine, answer, confirmed) => {
    expect(isOfflineConfirmed(liveMachine(machine), answer)).toBe(confirmed);
  });

  it("asks again only without an answer from after the machine went offline", () => {
    const machine = liveMachine(silent);
    expect(needsIngestCheck(machine, undefined)).toBe(true);
    expect(needsIngestCheck(machine, asked(40))).toBe(false);
    expect(needsIngestCheck(machine, { ...asked(40), askedAtMs: NOW - 2 * MINUTE_MS })).toBe(true);
  });

  it("reports through the relaying gateway while shown from a relay", () => {
    const carried = {
      helperUid: "GW2",
      atMs: NOW,
      rpm: 0,
      state: 0,
      full: true,
      faults: 0,
      count: 0,
      target: 0,
      workerId: 0,
    };
    expect(reportingGatewayOf(liveMachine({ carried, carriedLive: true }))).toBe("GW2");
    expect(reportingGatewayOf(liveMachine({ carried }))).toBe("GW1");
  });
});
