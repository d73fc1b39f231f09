import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { RangeQuery } from "../runtime/documents";
import type { KeptFaultEvent } from "./faultHistory";
import {
  faultRowEdge,
  joinFaultRows,
  machineOnsetCounts,
  readFloorStopCounts,
  type FaultRow,
  type FloorMachine,
  type FloorReaders,
} from "./floorStopCounts";
import {
  STOP_COUNT_RETRY_DELAYS_MS,
  useStopReasonCounts,
  type StopReasonCountsDeps,
} from "./useStopReasonCounts";

const SHIFT = Date.UTC(2026, 2, 2, 0, 30);
const NOW = SHIFT + 3 * 3_600_000;
const iso = (ms: number) => new Date(ms).toISOString();

const onset = (
  id: string,
  fault: string,
  ts: number,
  extra: Record<string, unknown> = {},
): FaultRow => ({
  id,
  fault,
  ts,
  timestamp: iso(ts),
  onset: true,
  ...extra,
});
const resolve = (id: string, fault: string, ts: number): FaultRow => ({
  ...onset(id, fault, ts),
  onset: false,
});

describe("fault rows as edges", () => {
  it.each([
    [
      { fault_type: "Break", ts: NOW },
      { key: "break", onset: true },
    ],
    [
      { key: "counter", timestamp: iso(NOW), onset: "0" },
      { key: "roll_complete", onset: false },
    ],
    [{ fault: "device_restart", ts: NOW }, null],
    [{ fault: "stop", ts: NOW }, null],
    [{ ts: NOW }, null],
    [{ fault: "gate" }, null],
  ])("%o", (row, expected) => {
    const found = faultRowEdge(row);
    expect(found && { key: found.key, onset: found.edge.onset }).toEqual(expected);
  });
});

describe("joinFaultRows", () => {
  it("lets a kept event replace the document of its id, adds the others and drops rows before the shift", () => {
    const docs = [onset("a", "break", SHIFT + 1_000), onset("b", "gate", SHIFT + 2_000)];
    const kept: KeptFaultEvent[] = [
      { ...onset("b", "gate", SHIFT + 2_000), fault: "oil" },
      onset("c", "needle", SHIFT + 3_000),
      onset("d", "needle", SHIFT - 1),
    ];
    const joined = joinFaultRows(docs, kept, "ts", SHIFT);
    expect(joined.rows.map((row) => [row.id, row.fault])).toEqual([
      ["c", "needle"],
      ["b", "oil"],
      ["a", "break"],
    ]);
    expect(joined.truncated).toBe(false);
  });

  it("marks 1,000 rows as truncated", () => {
    const docs = Array.from({ length: 1_000 }, (_, i) => onset(String(i), "break", SHIFT + i));
    expect(joinFaultRows(docs, null, "ts", SHIFT).truncated).toBe(true);
  });
});

const machines: FloorMachine[] = [
  { gatewayUid: "GW1", nodeId: "N1", recorder: true, faults: 0 },
  { gatewayUid: "GW1", nodeId: "N2", faults: 32 },
];

function fakeReaders(
  rowsByNode: Record<string, FaultRow[]>,
  seen: RangeQuery[] = [],
): FloorReaders {
  return {
    readRange: async (query) => {
      seen.push(query);
      return rowsByNode[query.path[3]] ?? [];
    },
    readKept: async () => [],
  };
}

describe("readFloorStopCounts", () => {
  it("counts onsets per key over the floor, keeping the trailing onset only of a latched fault", async () => {
    const seen: RangeQuery[] = [];
    const readers = fakeReaders(
      {
        N1: [
          onset("1", "break", SHIFT + 60_000),
          resolve("2", "break", SHIFT + 120_000),
          onset("3", "break", NOW - 3_600_000),
        ],
        N2: [
          onset("4", "break", NOW - 3_600_000),
          onset("5", "counter", SHIFT + 60_000),
          resolve("6", "counter", SHIFT + 90_000),
        ],
      },
      seen,
    );
    const result = await readFloorStopCounts(machines, SHIFT, {}, NOW, readers);
    const edgeIds = Object.fromEntries(
      Object.entries(result.byMachine).map(([key, edges]) => [
        key,
        Object.fromEntries(
          Object.entries(edges).map(([fault, list]) => [fault, list.map((edge) => edge.timestamp)]),
        ),
      ]),
    );
    expect(edgeIds).toEqual({
      GW1_N1: { break: [SHIFT + 60_000, SHIFT + 120_000, NOW - 3_600_000] },
      GW1_N2: { break: [NOW - 3_600_000], roll_complete: [SHIFT + 60_000, SHIFT + 90_000] },
    });
    expect(result.byMachine.GW1_N2.roll_complete.map((edge) => edge.onset)).toEqual([true, false]);
    const perMachine = Object.fromEntries(
      Object.entries(result.byMachine).map(([key, edges]) => [
        key,
        machineOnsetCounts(edges, new Set(result.latched[key]), NOW),
      ]),
    );
    expect(perMachine).toEqual({
      GW1_N1: { break: 1 },
      GW1_N2: { break: 1, roll_complete: 1 },
    });
    expect(result.counts).toEqual({ break: 2, roll_complete: 1 });
    expect(result.total).toBe(3);
    expect(result.latched).toEqual({ GW1_N1: [], GW1_N2: ["break"] });
    expect(seen.map((query) => [query.path[3], query.field, query.atLeast, query.limit])).toEqual([
      ["N1", "ts", SHIFT, 1_000],
      ["N2", "timestamp", iso(SHIFT), 1_000],
    ]);
  });
});

describe("useStopReasonCounts", () => {
  beforeEach(() => vi.useFakeTimers({ now: NOW, toFake: ["Date", "setTimeout", "clearTimeout"] }));
  afterEach(() => vi.useRealTimers());

  function failingDeps(failures: number) {
    let calls = 0;
    const deps: StopReasonCountsDeps = {
      readers: {
        readRange: async () => {
          calls += 1;
          if (calls <= failures) throw new Error("permission denied");
          return [onset(`x${calls}`, "break", SHIFT + 1_000)];
        },
        readKept: async () => [],
      },
      random: () => 0.5,
      now: () => Date.now(),
    };
    return { deps, calls: () => calls };
  }

  const flush = () => act(async () => {});

  it("shows the error, retries after a minute, then two, and clears it on success", async () => {
    const { deps, calls } = failingDeps(2);
    const one = [machines[1]];
    const { result } = renderHook(() => useStopReasonCounts(one, SHIFT, true, {}, deps));
    await flush();
    expect(result.current).toMatchObject({ error: "permission denied", loading: false, total: 0 });
    await act(async () => vi.advanceTimersByTime(STOP_COUNT_RETRY_DELAYS_MS[0] - 1));
    expect(calls()).toBe(1);
    await act(async () => vi.advanceTimersByTime(1));
    await flush();
    expect(calls()).toBe(2);
    await act(async () => vi.advanceTimersByTime(STOP_COUNT_RETRY_DELAYS_MS[1]));
    await flush();
    expect(calls()).toBe(3);
    expect(result.current).toMatchObject({ error: null, total: 1, counts: { break: 1 } });
  });

  it("gives up after six retries of the same floor", async () => {
    const { deps, calls } = failingDeps(100);
    renderHook(() => useStopReasonCounts([machines[1]], SHIFT, true, {}, deps));
    await flush();
    for (const delay of [...STOP_COUNT_RETRY_DELAYS_MS, 3_600_000]) {
      await act(async () => vi.advanceTimersByTime(delay));
      await flush();
    }
    expect(calls()).toBe(7);
  });

  it("does not re-read a fresh answer, shows nothing for another shift start and nothing without machines", async () => {
    const { deps, calls } = failingDeps(0);
    const { result, rerender } = renderHook(
      ({ enabled, start }) => useStopReasonCounts([machines[1]], start, enabled, {}, deps),
      {
        initialProps: { enabled: true, start: SHIFT },
      },
    );
    await flush();
    expect(result.current.total).toBe(1);
    rerender({ enabled: false, start: SHIFT });
    rerender({ enabled: true, start: SHIFT });
    await flush();
    expect(calls()).toBe(1);
    rerender({ enabled: true, start: SHIFT + 8 * 3_600_000 });
    expect(result.current).toMatchObject({ total: 0, counts: {}, error: null });
    const empty = renderHook(() => useStopReasonCounts([], SHIFT, true, {}, deps));
    expect(empty.result.current).toMatchObject({ loading: false, error: null, total: 0 });
  });
});
