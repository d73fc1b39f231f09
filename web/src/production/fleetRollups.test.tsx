import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Fields, IdRangeQuery } from "../runtime/documents";
import { HOUR_MS, zonedTimeToUtc } from "../runtime/time";
import {
  fleetHoursOf,
  median,
  parseHourKey,
  sameWindowWeeksAgo,
  weeklyWindow,
  type HourlyDocument,
} from "./fleetRollups";
import {
  FLEET_HOURLY_REFRESH_MS,
  readWeeklyNormal,
  useFleetHourly,
  useWeeklyNormal,
} from "./useFleetRollups";

vi.mock("../runtime/cloud", () => ({ cloudHandles: {} }));

const hourDoc = (id: string, fields: Fields = {}): HourlyDocument => ({ id, ...fields });
/** The newer key form of an instant. */
const newerKey = (ms: number) =>
  new Date(ms)
    .toISOString()
    .replace(/:\d\d\.\d+Z$/, "Z")
    .replace(":", "");

/** A document store of hourly documents per gateway that answers id ranges as the cloud does. */
function fakeStore(byGateway: Record<string, HourlyDocument[]>) {
  const queries: IdRangeQuery[] = [];
  let failing: Error | null = null;
  const read = vi.fn(async (query: IdRangeQuery) => {
    queries.push(query);
    if (failing) throw failing;
    return (byGateway[query.path[1]] ?? [])
      .filter((doc) => doc.id >= query.fromId && (query.toId === undefined || doc.id <= query.toId))
      .sort((a, b) => (a.id < b.id ? -1 : 1))
      .slice(0, query.limit);
  });
  return { read, queries, fail: (error: Error | null) => (failing = error) };
}

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("fleet hours from the hourly documents", () => {
  it("sums two gateways on one key, efficiency weighted by active machines", () => {
    const hours = fleetHoursOf(
      [
        hourDoc("2025-01-10T0830Z", {
          fleet_production: 1000,
          total_faults: 2,
          fleet_efficiency: 80,
          active_slaves: 4,
          hour: 14,
        }),
        hourDoc("2025-01-10T0830Z", {
          fleet_production: 500,
          total_faults: 1,
          fleet_efficiency: 60,
          active_slaves: 1,
          hour: 14,
        }),
      ],
      "Asia/Kolkata",
    );
    expect(hours).toEqual([
      {
        key: "2025-01-10T0830Z",
        startMs: Date.UTC(2025, 0, 10, 8, 30),
        hourOfDay: 14,
        production: 1500,
        faults: 3,
        fleetEfficiencyPct: 76,
        activeSlaves: 5,
      },
    ]);
  });

  it("drops an older key beside a newer one and skips keys that are no hour", () => {
    const hours = fleetHoursOf(
      [
        hourDoc("2025-01-10T08", { fleet_production: 900 }),
        hourDoc("2025-01-10T0830Z", { fleet_production: 100, hour: 99 }),
        hourDoc("2025-01-10T05", {
          fleet_production: "7",
          fleet_efficiency: "x",
          active_slaves: null,
        }),
        hourDoc("summary", { fleet_production: 5 }),
      ],
      "UTC",
    );
    expect(hours.map((hour) => [hour.key, hour.production, hour.hourOfDay])).toEqual([
      ["2025-01-10T05", 0, 5],
      ["2025-01-10T0830Z", 100, 8],
    ]);
    expect(hours[0]).toMatchObject({ faults: 0, fleetEfficiencyPct: null, activeSlaves: null });
  });

  it("reads both key forms and nothing else", () => {
    expect(parseHourKey("2025-01-10T08")).toEqual({
      startMs: Date.UTC(2025, 0, 10, 8),
      newer: false,
    });
    expect(parseHourKey("2025-01-10T0830Z")).toEqual({
      startMs: Date.UTC(2025, 0, 10, 8, 30),
      newer: true,
    });
    expect(parseHourKey("2025-01-10")).toBeUndefined();
  });
});

describe("the weekly window", () => {
  const at = (zone: string, hour: number, minute = 0) =>
    zonedTimeToUtc(zone, 2025, 1, 10, hour * 60 + minute);
  it.each([
    { zone: "UTC", start: [6, 10], now: [9, 50], window: [7, 9] },
    { zone: "UTC", start: [6, 10], now: [7, 50], window: null },
    // the factory's own hours, not UTC ones that fall on its half hours
    { zone: "Asia/Kolkata", start: [6, 0], now: [7, 10], window: [6, 7] },
    { zone: "Asia/Kolkata", start: [6, 10], now: [9, 50], window: [7, 9] },
    { zone: "Asia/Kathmandu", start: [22, 0], now: [23, 59], window: [22, 23] },
  ])("a $zone shift from $start seen at $now is compared over $window", (c) => {
    const [startHour, startMinute] = c.start;
    const [nowHour, nowMinute] = c.now;
    expect(
      weeklyWindow(at(c.zone, startHour, startMinute), at(c.zone, nowHour, nowMinute), c.zone),
    ).toEqual(
      c.window ? { fromMs: at(c.zone, c.window[0]), toMs: at(c.zone, c.window[1]) } : undefined,
    );
  });

  it("a past week starts at the same local time across a clock change", () => {
    const london = "Europe/London";
    const fromMs = zonedTimeToUtc(london, 2025, 4, 3, 7 * 60);
    const past = sameWindowWeeksAgo({ fromMs, toMs: fromMs + 2 * HOUR_MS }, 1, london);
    expect(past).toEqual({
      fromMs: zonedTimeToUtc(london, 2025, 3, 27, 7 * 60),
      toMs: zonedTimeToUtc(london, 2025, 3, 27, 7 * 60) + 2 * HOUR_MS,
    });
    expect(fromMs - past.fromMs).toBe(7 * 24 * HOUR_MS - HOUR_MS);
  });

  it.each([
    [[0, 5000, 6000, 0].filter((n) => n > 0), 5500],
    [[3, 1, 2], 2],
    [[Number.NaN], null],
    [[], null],
  ])("median of %o is %s", (values, expected) => {
    expect(median(values)).toBe(expected);
  });
});

describe("the weekly normal", () => {
  const utcWindow = { fromMs: Date.UTC(2025, 1, 10, 7), toMs: Date.UTC(2025, 1, 10, 9) };
  const weekHours = (weeksBack: number, perHour: number, gateway = "") =>
    [7, 8].map((hour) =>
      hourDoc(newerKey(Date.UTC(2025, 1, 10 - 7 * weeksBack, hour)), {
        fleet_production: perHour,
        gateway,
      }),
    );

  it("takes the median of the non-zero weeks, newest first", async () => {
    const store = fakeStore({
      g1: [...weekHours(1, 0), ...weekHours(2, 2500), ...weekHours(3, 3000), ...weekHours(4, 0)],
    });
    const normal = await readWeeklyNormal(["g1"], utcWindow, "UTC", store.read);
    expect(normal).toMatchObject({ normal: 5500, weeks: [5000, 6000], error: null });
    expect(store.queries[0]).toEqual({
      path: ["device_telemetry", "g1", "history_hourly"],
      fromId: "2025-02-03T07",
      toId: "2025-02-03T09",
      limit: 6,
    });
  });

  it("has no normal from one week", async () => {
    const store = fakeStore({ g1: weekHours(2, 2500) });
    expect(await readWeeklyNormal(["g1"], utcWindow, "UTC", store.read)).toMatchObject({
      normal: null,
      weeks: [5000],
    });
  });

  it("drops an older key only beside a newer one of the same gateway", async () => {
    const older = (gateway: string) =>
      hourDoc("2025-02-03T07", { fleet_production: 1000, gateway });
    const store = fakeStore({
      g1: [...weekHours(1, 100), older("g1")],
      g2: [older("g2")],
    });
    const normal = await readWeeklyNormal(["g1", "g2"], utcWindow, "UTC", store.read);
    expect(normal.weeks).toEqual([1200]);
  });

  it("counts the hour running now on neither side in a half-hour zone", async () => {
    const kolkata = "Asia/Kolkata";
    const local = (day: number, hour: number, month = 2) =>
      zonedTimeToUtc(kolkata, 2025, month, day, hour * 60);
    // the shift began at 06:00 and it is 09:50: the 09:00 hour is still being written
    const window = weeklyWindow(local(10, 6), local(10, 9) + 50 * 60_000, kolkata);
    expect(window).toEqual({ fromMs: local(10, 6), toMs: local(10, 9) });
    const hoursOf = (month: number, day: number) =>
      [6, 7, 8, 9].map((hour) =>
        hourDoc(newerKey(local(day, hour, month)), { fleet_production: 10 }),
      );
    const store = fakeStore({ g1: [...hoursOf(2, 3), ...hoursOf(1, 27), ...hoursOf(1, 20)] });
    const normal = await readWeeklyNormal(["g1"], window!, kolkata, store.read);
    expect(normal).toMatchObject({ normal: 30, weeks: [30, 30, 30] });
    // each week's hours on today's clock, for comparing only the hours both sides hold
    const today = [6, 7, 8].map((hour) => ({ startMs: local(10, hour), production: 10 }));
    expect(normal.pastWeeks).toEqual([today, today, today, []]);
  });

  it("gives the idle value when no hour lies wholly inside", async () => {
    const store = fakeStore({});
    expect(await readWeeklyNormal(["g1"], utcWindow, "UTC", store.read)).toMatchObject({
      normal: null,
      fromMs: null,
      pastWeeks: [],
    });
  });

  it("reads once per window and keeps the old normal while a new window is read", async () => {
    const store = fakeStore({
      g1: [...weekHours(1, 2500), ...weekHours(2, 3000)],
    });
    const shiftStart = Date.UTC(2025, 1, 10, 6, 10);
    const { result, rerender } = renderHook(
      ({ nowMs, enabled }) =>
        useWeeklyNormal(["g1"], shiftStart, nowMs, enabled, { read: store.read, zone: "UTC" }),
      { initialProps: { nowMs: Date.UTC(2025, 1, 10, 9, 50), enabled: false } },
    );
    expect(store.read).not.toHaveBeenCalled();
    rerender({ nowMs: Date.UTC(2025, 1, 10, 9, 50), enabled: true });
    await waitFor(() => expect(result.current.normal).toBe(5500));
    const reads = store.read.mock.calls.length;
    rerender({ nowMs: Date.UTC(2025, 1, 10, 9, 55), enabled: true });
    expect(store.read).toHaveBeenCalledTimes(reads);
    store.fail(new Error("offline"));
    rerender({ nowMs: Date.UTC(2025, 1, 10, 10, 5), enabled: true });
    expect(result.current).toMatchObject({ loading: false, normal: 5500 });
    await waitFor(() => expect(result.current.error).toBe("Could not read the past weeks"));
    expect(result.current.normal).toBe(5500);
  });
});

describe("the fleet's last hours", () => {
  it("reads each gateway from 24 hours back and re-reads every 15 minutes while visible", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const nowMs = Date.UTC(2025, 1, 10, 9, 50);
    const store = fakeStore({
      g1: [hourDoc("2025-02-10T08", { fleet_production: 10 })],
      g2: [hourDoc("2025-02-10T08", { fleet_production: 5 })],
    });
    const sources = { read: store.read, zone: "UTC", now: () => nowMs };
    const { result, rerender } = renderHook(
      ({ visible }) => useFleetHourly(["g1", "g2"], 24, visible, sources),
      { initialProps: { visible: true } },
    );
    await vi.waitFor(() => expect(result.current.hours.map((h) => h.production)).toEqual([15]));
    // the hours that had not ended by then are half-written
    expect(result.current.readAtMs).toBe(nowMs);
    expect(store.queries.map((q) => [q.path[1], q.fromId, q.limit])).toEqual([
      ["g1", "2025-02-09T09", 28],
      ["g2", "2025-02-09T09", 28],
    ]);
    store.fail(new Error(""));
    await act(async () => {
      vi.advanceTimersByTime(FLEET_HOURLY_REFRESH_MS);
    });
    await vi.waitFor(() => expect(result.current.error).toBe("Could not load fleet history"));
    expect(result.current).toMatchObject({ readAtMs: nowMs, hours: [{ production: 15 }] });
    rerender({ visible: false });
    const reads = store.read.mock.calls.length;
    await act(async () => {
      vi.advanceTimersByTime(FLEET_HOURLY_REFRESH_MS);
    });
    expect(store.read).toHaveBeenCalledTimes(reads);
  });
});
