import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { HistoryPoint } from "../fleet/historyPoint";
import type { RollEvent } from "../production/rollEvents";
import type { RollEventsRequest } from "../production/rollReads";
import type { NewestDelivery, NewestQuery } from "../runtime/documents";
import { MINUTE_MS } from "../runtime/time";
import { HistoryReadError } from "./historyClient";
import {
  acceptBreakdown,
  clearHistoryCaches,
  HISTORY_CACHE_LIMIT,
  readCachedHistory,
  writeCachedHistory,
} from "./machineHistoryCache";
import { emptyStopBreakdown, type StopBreakdown } from "./stopBreakdown";
import {
  HISTORY_TIMED_OUT_TEXT,
  MACHINE_HISTORY_FAILED_TEXT,
  REGISTRY_UNAVAILABLE_TEXT,
  useMachineHistory,
  type MachineHistoryClient,
  type MachineHistoryInput,
} from "./useMachineHistory";

vi.mock("../runtime/cloud", () => ({ cloudHandles: {} }));

const START = Date.UTC(2026, 11, 16, 6);
const END = START + 8 * 60 * MINUTE_MS;
const FINISHED: MachineHistoryInput = {
  factoryId: "f",
  gatewayUid: "g1",
  nodeId: "7",
  startMs: START,
  endMs: END,
};
const points = (...mins: number[]): HistoryPoint[] =>
  mins.map((m) => ({ ts: START + m * MINUTE_MS, rpm: 100 }));

function breakdownFor(startMs: number, endMs: number, change: Partial<StopBreakdown> = {}) {
  return { ...emptyStopBreakdown(), requestedStartMs: startMs, requestedEndMs: endMs, ...change };
}

/** A client whose answers the test releases, so reads in flight can be overtaken. */
function fakeClient() {
  let user = "u1";
  const pending: { kind: string; settle: (ok: boolean, value?: unknown) => void }[] = [];
  const calls: { kind: string; startMs: number; endMs: number }[] = [];
  // Roll events answer at once: they never count towards a load's failures.
  const rollReads: RollEventsRequest[] = [];
  let rollEvents: RollEvent[] = [];
  // The newest-event listeners, by collection name, while open.
  const listeners = new Map<string, { query: NewestQuery; next: (d: NewestDelivery) => void }>();
  const deferred = <T,>(kind: string, startMs: number, endMs: number, signal?: AbortSignal) => {
    calls.push({ kind, startMs, endMs });
    return new Promise<T>((resolve, reject) => {
      signal?.addEventListener("abort", () => reject(new Error("aborted")));
      pending.push({
        kind,
        settle: (ok, value) => (ok ? resolve(value as T) : reject(value)),
      });
    });
  };
  const client: MachineHistoryClient = {
    history: (_g, _n, piece, options) =>
      deferred<HistoryPoint[]>("history", piece.startMs, piece.endMs, options.signal),
    breakdown: (request) => deferred("breakdown", request.startMs, request.endMs),
    faults: (query) => deferred("faults", query.startMs, query.endMs),
    watch: (query, next) => {
      const name = query.path[query.path.length - 1];
      listeners.set(name, { query, next });
      return () => listeners.delete(name);
    },
    rolls: (request) => {
      rollReads.push(request);
      return Promise.resolve(rollEvents);
    },
    credentials: () => user,
  };
  const answer = async (kind: string, ok: boolean, value?: unknown) => {
    const index = pending.findIndex((entry) => entry.kind === kind);
    if (index < 0) throw new Error(`no ${kind} read in flight`);
    const [entry] = pending.splice(index, 1);
    await act(async () => {
      entry.settle(ok, value);
      await vi.advanceTimersByTimeAsync(0);
    });
  };
  const answerAll = async (history: HistoryPoint[], startMs = START, endMs = END) => {
    await answer("history", true, history);
    await answer("breakdown", true, breakdownFor(startMs, endMs));
    await answer("faults", true, { byKey: { k1: [] }, countByKey: {} });
  };
  return {
    client,
    calls,
    pending,
    answer,
    answerAll,
    signIn: (uid: string) => (user = uid),
    rollReads,
    listeners,
    /** The newest document of a collection changes to `doc`. */
    hear: async (name: string, doc: NewestDelivery["doc"], fromCache = false) => {
      const listener = listeners.get(name);
      if (!listener) throw new Error(`no ${name} listener`);
      await act(async () => listener.next({ doc, fromCache }));
    },
    setRollEvents: (events: RollEvent[]) => (rollEvents = events),
  };
}

beforeEach(() => {
  vi.useFakeTimers({ now: END + 60 * MINUTE_MS });
});
afterEach(() => {
  cleanup();
  clearHistoryCaches();
  vi.useRealTimers();
});

describe("useMachineHistory", () => {
  it("derives the window's rolls from its rows and the panel's roll events", async () => {
    const fake = fakeClient();
    fake.setRollEvents([
      {
        tsMs: START + 200 * MINUTE_MS,
        startMs: START + 150 * MINUTE_MS,
        durationMs: 50 * MINUTE_MS,
        counterBefore: 990,
        target: 1000,
        pct: 99,
        status: "completed",
        source: "device_note",
      },
    ]);
    const { result } = renderHook(() =>
      useMachineHistory({ ...FINISHED, presetTarget: 1000 }, fake.client),
    );
    expect(fake.rollReads).toEqual([
      { gatewayUid: "g1", nodeId: "7", startMs: START, endMs: END, chapters: [] },
    ]);
    const counted = (min: number, counter: number): HistoryPoint => ({
      ts: START + min * MINUTE_MS,
      rpm: 20,
      counter,
      set: 1000,
    });
    await fake.answer("history", true, [counted(0, 900), counted(1, 995), counted(2, 3)]);
    await fake.answer("breakdown", true, breakdownFor(START, END, { rollDetailComplete: false }));
    await fake.answer("faults", true, { byKey: {}, countByKey: {} });
    expect(result.current.rolls.map((row) => (row.endedMs - START) / MINUTE_MS)).toEqual([2, 200]);
    expect(result.current).toMatchObject({ rollsReady: true, stops24h: 0 });
    expect(result.current.clocks?.runMs).toBe(2 * MINUTE_MS);
  });

  it("reads no roll events for a registry machine with no panel in the window", () => {
    const fake = fakeClient();
    const elsewhere = {
      id: "m1",
      name: "M1",
      machine_no: 1,
      status: "active",
      current_panel: { slave_uid: "7", gateway_uid: "g1", since_ms: END + MINUTE_MS },
    };
    renderHook(() => useMachineHistory({ ...FINISHED, registryMachine: elsewhere }, fake.client));
    expect(fake.calls.map((c) => c.kind).sort()).toEqual(["breakdown", "faults", "history"]);
    expect(fake.rollReads).toEqual([]);
  });

  it("reads a finished window in full and shows it", async () => {
    const fake = fakeClient();
    const { result } = renderHook(() => useMachineHistory(FINISHED, fake.client));
    expect(fake.calls.map((c) => c.kind).sort()).toEqual(["breakdown", "faults", "history"]);
    expect(result.current).toMatchObject({ loading: true, historyPending: true, ready: false });
    await fake.answerAll(points(0, 1));
    expect(result.current).toMatchObject({
      loading: false,
      ready: true,
      historyReady: true,
      historyPending: false,
      stopsWindowMs: END - START,
    });
    expect(result.current.history).toHaveLength(2);
    expect(Object.keys(result.current.rawEventsByKey)).toEqual(["k1"]);
  });

  it.each([
    ["within 10 minutes: shown from the cache, nothing read", 9 * MINUTE_MS, 0],
    ["after 10 minutes: read again in full", 10 * MINUTE_MS, 3],
  ])("reopening a finished window %s", async (_name, laterMs, reads) => {
    const fake = fakeClient();
    const first = renderHook(() => useMachineHistory(FINISHED, fake.client));
    await fake.answerAll(points(0, 1));
    first.unmount();
    fake.calls.length = 0;
    vi.setSystemTime(Date.now() + laterMs);
    const { result } = renderHook(() => useMachineHistory(FINISHED, fake.client));
    expect(result.current.historyReady).toBe(true);
    expect(result.current.history).toHaveLength(2);
    expect(fake.calls).toHaveLength(reads);
  });

  it.each([
    ["the session's first calculation", null],
    ["a calculation other than the one adopted before", "v0"],
  ])(
    "a breakdown bringing %s empties the other windows, not what its own window read",
    async (_name, before) => {
      if (before !== null)
        acceptBreakdown(breakdownFor(START, END, { calculationVersion: before }), {
          startMs: START,
          endMs: END,
          token: 1,
        });
      writeCachedHistory("other", { history: points(0) });
      const fake = fakeClient();
      const { result } = renderHook(() => useMachineHistory(FINISHED, fake.client));
      await fake.answer("history", true, points(0, 1));
      await fake.answer("faults", true, { byKey: { k1: [] }, countByKey: {} });
      fake.calls.length = 0;
      await fake.answer("breakdown", true, breakdownFor(START, END, { calculationVersion: "v1" }));
      expect(readCachedHistory("other")).toBeUndefined();
      expect(result.current).toMatchObject({ ready: true, historyReady: true, loading: false });
      expect(result.current.history).toHaveLength(2);
      expect(fake.calls).toEqual([]);
    },
  );

  it("two instances of one window share each read", async () => {
    const fake = fakeClient();
    const a = renderHook(() => useMachineHistory(FINISHED, fake.client));
    const b = renderHook(() => useMachineHistory(FINISHED, fake.client));
    expect(fake.calls).toHaveLength(3);
    await fake.answerAll(points(0));
    expect(a.result.current.ready && b.result.current.ready).toBe(true);
  });

  it("the instance that asked may leave; the other still gets the answer", async () => {
    const fake = fakeClient();
    const a = renderHook(() => useMachineHistory(FINISHED, fake.client));
    const b = renderHook(() => useMachineHistory(FINISHED, fake.client));
    a.unmount();
    await fake.answerAll(points(0));
    expect(b.result.current.ready).toBe(true);
  });

  it("a read in flight when the user changes shows nothing of the first user", async () => {
    const fake = fakeClient();
    const { result } = renderHook(() => useMachineHistory(FINISHED, fake.client));
    fake.signIn("u2");
    act(() => clearHistoryCaches());
    await fake.answerAll(points(0, 1));
    expect(result.current.historyReady).toBe(false);
    expect(result.current.history).toEqual([]);
  });

  it("three failed parts give the window's sentence; two do not", async () => {
    const fake = fakeClient();
    const { result } = renderHook(() => useMachineHistory(FINISHED, fake.client));
    await fake.answer("history", false, new Error("down"));
    await fake.answer("faults", false, new Error("down"));
    expect(result.current).toMatchObject({ historyFailed: true, faultsFailed: true, error: null });
    await fake.answer("breakdown", false, new Error("down"));
    expect(result.current.error).toBe(MACHINE_HISTORY_FAILED_TEXT);
    const other = renderHook(() => useMachineHistory({ ...FINISHED, nodeId: "8" }, fake.client));
    expect(other.result.current.error).toBeNull();
  });

  it.each([
    ["answers every part: the sentence goes", [true, true, true], null],
    ["fails one part: the sentence stays", [true, false, true], MACHINE_HISTORY_FAILED_TEXT],
  ])(
    "a later load of a failed window that %s",
    async (_name, [history, breakdown, faults], error) => {
      const fake = fakeClient();
      const first = renderHook(() => useMachineHistory(FINISHED, fake.client));
      for (const kind of ["history", "breakdown", "faults"])
        await fake.answer(kind, false, new Error("down"));
      expect(first.result.current.error).toBe(MACHINE_HISTORY_FAILED_TEXT);
      first.unmount();
      vi.setSystemTime(Date.now() + 10 * MINUTE_MS);
      const { result } = renderHook(() => useMachineHistory(FINISHED, fake.client));
      await fake.answer("history", history, history ? points(0) : new Error("down"));
      await fake.answer(
        "breakdown",
        breakdown,
        breakdown ? breakdownFor(START, END) : new Error("down"),
      );
      await fake.answer(
        "faults",
        faults,
        faults ? { byKey: {}, countByKey: {} } : new Error("down"),
      );
      expect(result.current).toMatchObject({ historyReady: true, loading: false, error });
    },
  );

  it("a breakdown echoing another window counts as failed and is never shown", async () => {
    const fake = fakeClient();
    const { result } = renderHook(() => useMachineHistory(FINISHED, fake.client));
    await fake.answer("breakdown", true, breakdownFor(START, END - MINUTE_MS, { totalStops: 4 }));
    expect(result.current).toMatchObject({ breakdownReady: false, breakdownFailed: true });
    expect(result.current.breakdown.totalStops).not.toBe(4);
  });

  it("a history read longer than 120 s is aborted and counts as failed", async () => {
    const fake = fakeClient();
    const { result } = renderHook(() => useMachineHistory(FINISHED, fake.client));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(120_000);
    });
    expect(result.current.historyFailed).toBe(true);
    expect(HISTORY_TIMED_OUT_TEXT).toBe("Machine history read timed out");
  });

  it.each([
    ["unavailable", { loading: false, error: REGISTRY_UNAVAILABLE_TEXT }],
    ["loading", { loading: true, error: null, historyPending: true }],
  ] as const)("registry scope %s reads nothing", (registryScope, shown) => {
    const fake = fakeClient();
    const { result } = renderHook(() =>
      useMachineHistory({ ...FINISHED, registryScope }, fake.client),
    );
    expect(fake.calls).toHaveLength(0);
    expect(result.current).toMatchObject(shown);
  });

  it("a recorder-history refusal shows its sentence in place of the stop figures", async () => {
    const fake = fakeClient();
    const { result } = renderHook(() => useMachineHistory(FINISHED, fake.client));
    const { StopBreakdownError, RECORDER_HISTORY_INCOMPLETE } = await import("./stopBreakdown");
    await fake.answer(
      "breakdown",
      false,
      new StopBreakdownError("Records missing 06:00–07:00.", RECORDER_HISTORY_INCOMPLETE),
    );
    expect(result.current).toMatchObject({
      recorderHistoryIncomplete: true,
      recorderHistoryMessage: "Records missing 06:00–07:00.",
      error: "Records missing 06:00–07:00.",
      breakdownFailed: false,
    });
  });
});

describe("a live window", () => {
  const liveStart = END + 60 * MINUTE_MS - 3 * 60 * MINUTE_MS;
  const liveInput = (): MachineHistoryInput => ({
    ...FINISHED,
    startMs: liveStart,
    endMs: liveStart + 8 * 60 * MINUTE_MS,
    live: true,
    lateDataByGateway: { g1: { atMs: 1, edits: "e", current: true, fromBoard: false } },
    serverTimeSeenMs: Date.now() - 10 * MINUTE_MS,
  });
  const livePoints = (...mins: number[]): HistoryPoint[] =>
    mins.map((m) => ({ ts: liveStart + m * MINUTE_MS, rpm: 100 }));
  const minute = async () => {
    await act(async () => {
      await vi.advanceTimersByTimeAsync(60_000);
    });
  };
  const lastHistoryCall = (fake: ReturnType<typeof fakeClient>) =>
    fake.calls.filter((c) => c.kind === "history").at(-1)!;

  it("reads whole, then tails each minute, then sweeps; a truncated sweep falls back to tails", async () => {
    const fake = fakeClient();
    const input = liveInput();
    const { result } = renderHook(() => useMachineHistory(input, fake.client));
    expect(lastHistoryCall(fake).startMs).toBe(liveStart);
    await fake.answerAll(livePoints(0, 100, 178), input.startMs, input.endMs);
    for (let i = 0; i < 4; i += 1) {
      await minute();
      expect(lastHistoryCall(fake).startMs).toBe(liveStart + (176 + i) * MINUTE_MS);
      await fake.answer("history", true, livePoints(178 + i, 179 + i));
    }
    expect(result.current.history.at(-1)!.ts).toBe(liveStart + 182 * MINUTE_MS);
    // The fifth minute: a full load (no fault listener vouches for the last fault read), whose
    // history read is a sweep back over the late-data hours.
    await minute();
    const sweep = lastHistoryCall(fake);
    expect(sweep.startMs).toBeLessThan(liveStart + 176 * MINUTE_MS);
    expect(sweep.startMs).toBeGreaterThan(liveStart);
    await fake.answer("history", false, new HistoryReadError("too many", "HISTORY_TRUNCATED"));
    await fake.answer("breakdown", true, breakdownFor(input.startMs, input.endMs));
    await fake.answer("faults", true, { byKey: {}, countByKey: {} });
    // refused: one more read as soon as the load ends, and it is a tail
    expect(lastHistoryCall(fake).startMs).toBe(liveStart + 180 * MINUTE_MS);
    expect(result.current.historyFailed).toBe(false);
  });

  it.each([
    ["fails", false, 178],
    ["answers", true, 179],
  ])(
    "a window whose held history was pushed out while a tail read ran keeps it when the read %s",
    async (_name, ok, lastMin) => {
      const fake = fakeClient();
      const input = liveInput();
      const { result } = renderHook(() => useMachineHistory(input, fake.client));
      await fake.answerAll(livePoints(0, 100, 178), input.startMs, input.endMs);
      await minute();
      // Forty other windows are written meanwhile: the least recently written falls out.
      act(() => {
        for (let i = 0; i < HISTORY_CACHE_LIMIT; i += 1)
          writeCachedHistory(`other|${i}`, { history: [] });
      });
      expect(result.current.history).toEqual([]);
      await fake.answer("history", ok, ok ? livePoints(178, 179) : new Error("offline"));
      expect(result.current.history.map((p) => p.ts)).toEqual(
        [0, 100, 178, 179].filter((m) => m <= lastMin).map((m) => liveStart + m * MINUTE_MS),
      );
    },
  );

  it("an outage's sentence goes with the next minute's read that answers", async () => {
    const fake = fakeClient();
    const input = liveInput();
    const { result } = renderHook(() => useMachineHistory(input, fake.client));
    for (const kind of ["history", "breakdown", "faults"])
      await fake.answer(kind, false, new Error("offline"));
    expect(result.current.error).toBe(MACHINE_HISTORY_FAILED_TEXT);
    await minute();
    await fake.answer("history", true, livePoints(0, 1));
    expect(result.current).toMatchObject({ historyReady: true, error: null });
  });

  it("breakdown reads of one window are at least 60 s apart", async () => {
    const fake = fakeClient();
    const input = liveInput();
    const { rerender } = renderHook(({ v }) => useMachineHistory(v, fake.client), {
      initialProps: { v: input },
    });
    await fake.answerAll(livePoints(0), input.startMs, input.endMs);
    const breakdowns = () => fake.calls.filter((c) => c.kind === "breakdown").length;
    expect(breakdowns()).toBe(1);
    // a new live fault asks for a full load at once; its breakdown waits out the cooldown
    rerender({ v: { ...input, liveFaultKeys: ["door"] } });
    expect(fake.calls.filter((c) => c.kind === "faults")).toHaveLength(2);
    expect(breakdowns()).toBe(1);
    await fake.answer("faults", true, { byKey: {}, countByKey: {} });
    await fake.answer("history", true, livePoints(1));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(61_000);
    });
    expect(breakdowns()).toBe(2);
  });

  describe("change signals", () => {
    const doc = (id: string, fields: Record<string, unknown> = {}) => ({
      id,
      timestamp: new Date(Date.now() - MINUTE_MS).toISOString(),
      ...fields,
    });
    const count = (fake: ReturnType<typeof fakeClient>, kind: string) =>
      fake.calls.filter((c) => c.kind === kind).length;
    const wait = async (ms: number) => {
      await act(async () => {
        await vi.advanceTimersByTimeAsync(ms);
      });
    };
    async function started(change: Partial<MachineHistoryInput> = {}) {
      const fake = fakeClient();
      const input = { ...liveInput(), ...change };
      const view = renderHook(({ v }) => useMachineHistory(v, fake.client), {
        initialProps: { v: input },
      });
      await fake.answerAll(livePoints(0), input.startMs, input.endMs);
      return { fake, input, ...view };
    }

    it("listens to the machine's newest fault and state events from the window start", async () => {
      const { fake } = await started();
      const path = ["device_telemetry", "g1", "slave_analytics", "7"];
      expect(fake.listeners.get("fault_events")?.query).toEqual({
        path: [...path, "fault_events"],
        field: "timestamp",
        atLeast: new Date(liveInput().startMs).toISOString(),
        metadataChanges: true,
      });
      expect(fake.listeners.get("state_events")?.query).toMatchObject({
        path: [...path, "state_events"],
        field: "timestamp",
      });
      const recorder = await started({ recorder: true, nodeId: "8" });
      expect(recorder.fake.listeners.get("fault_events")?.query).toMatchObject({
        field: "ts",
        atLeast: liveInput().startMs,
      });
    });

    it("reads the fault edges 300 ms after the newest fault event changes, once for a burst", async () => {
      const { fake } = await started();
      await fake.hear("fault_events", doc("a", { onset: true }));
      await wait(1_000);
      expect(count(fake, "faults")).toBe(1);
      await fake.hear("fault_events", doc("b", { onset: true }));
      await fake.hear("fault_events", doc("b", { onset: false }));
      await wait(299);
      expect(count(fake, "faults")).toBe(1);
      await wait(1);
      expect(count(fake, "faults")).toBe(2);
    });

    it.each([
      ["while the recorder is still writing", ["recorder_pending"], 3],
      ["not once the recorder is done", [], 2],
    ])(
      "a state event reads the breakdown, and again %s",
      async (_name, reasonCodes, breakdowns) => {
        const { fake, input } = await started();
        await wait(61_000);
        await fake.answer("history", true, livePoints(1));
        await fake.hear("state_events", doc("s1", { kind: "stop", panel_seq: 4 }));
        await fake.hear("state_events", doc("s2", { kind: "run", panel_seq: 5 }));
        await wait(300);
        expect(count(fake, "breakdown")).toBe(2);
        const answer = breakdownFor(input.startMs, input.endMs);
        answer.evidence.stops.reasonCodes = reasonCodes;
        await fake.answer("breakdown", true, answer);
        await wait(65_000);
        expect(count(fake, "breakdown")).toBe(breakdowns);
      },
    );

    it.each([
      ["heard from the server: the fifth minute reads history and breakdown", false, 1],
      ["heard from the cache only: the fifth minute is a full load", true, 2],
    ])("a fault read covering the newest fault %s", async (_name, fromCache, faultReads) => {
      const { fake } = await started();
      await fake.hear("fault_events", null);
      await fake.hear("fault_events", doc("a", { onset: true }), fromCache);
      await wait(300);
      await fake.answer("faults", true, { byKey: {}, countByKey: {} });
      fake.calls.length = 0;
      for (let i = 0; i < 4; i += 1) {
        await wait(60_000);
        await fake.answer("history", true, livePoints(1 + i));
      }
      await wait(60_000);
      expect(count(fake, "faults")).toBe(faultReads - 1);
      expect(count(fake, "breakdown")).toBe(1);
    });

    describe("an onset newer than the page's last tick of the window end", () => {
      // The page moves a live window's end once a second; the listener hears the onset sooner.
      async function heardPastTheEnd() {
        const view = await started({ endMs: Date.now() });
        await view.fake.hear("fault_events", null);
        await wait(61_000);
        await view.fake.answer("history", true, livePoints(1));
        const tick = { ...view.input, endMs: Date.now() - 800 };
        view.rerender({ v: tick });
        const onsetMs = Date.now();
        await view.fake.hear(
          "fault_events",
          doc("needle-1", { timestamp: new Date(onsetMs).toISOString(), onset: true }),
        );
        await wait(300);
        return { ...view, tick, onsetMs };
      }
      const lastCall = (fake: ReturnType<typeof fakeClient>, kind: string) =>
        fake.calls.filter((c) => c.kind === kind).at(-1)!;

      it("is read by the fault edges the listener asks for, which then cover it", async () => {
        const { fake, tick, onsetMs, rerender } = await heardPastTheEnd();
        expect(lastCall(fake, "faults").endMs).toBeGreaterThanOrEqual(onsetMs);
        await fake.answer("faults", true, { byKey: {}, countByKey: {} });
        // The live fault keys follow: their full load reads the edges once more, and the reads
        // at 5 and 18 s are left out, since the listener's onset is held.
        rerender({ v: { ...tick, liveFaultKeys: ["needle"] } });
        await fake.answer("faults", true, { byKey: {}, countByKey: {} });
        const before = count(fake, "faults");
        await wait(18_000);
        expect(count(fake, "faults")).toBe(before);
      });

      it("is in the breakdown the new live fault's full load asks for, and that answer stands", async () => {
        const { fake, tick, onsetMs, rerender, result } = await heardPastTheEnd();
        await fake.answer("faults", true, { byKey: {}, countByKey: {} });
        rerender({ v: { ...tick, liveFaultKeys: ["needle"] } });
        const asked = lastCall(fake, "breakdown");
        expect(asked.endMs).toBeGreaterThanOrEqual(onsetMs);
        await fake.answer("breakdown", true, breakdownFor(asked.startMs, asked.endMs));
        expect(result.current.breakdownFailed).toBe(false);
        expect(result.current.breakdown.requestedEndMs).toBe(asked.endMs);
      });
    });

    it("a fault event heard while the window was away is read when it comes back", async () => {
      const { fake, input, rerender } = await started();
      await fake.hear("fault_events", doc("a", { onset: true }));
      rerender({ v: { ...input, active: false } });
      expect(fake.listeners.size).toBe(0);
      rerender({ v: input });
      const before = count(fake, "faults");
      await fake.hear("fault_events", doc("b", { onset: true }));
      await wait(300);
      expect(count(fake, "faults")).toBe(before + 1);
    });

    it("a note mark reads its part 300 ms later, and a queued one again at 5, 20 and 65 s", async () => {
      const marks = (n: number, q?: true) => ({
        g1: { "7": { f: { n, from: 0, ...(q ? { q } : {}) } } },
      });
      const { fake, input, rerender } = await started({ noteMarksByGateway: marks(1) });
      rerender({ v: { ...input, noteMarksByGateway: marks(2) } });
      await wait(300);
      expect(count(fake, "faults")).toBe(2);
      await fake.answer("faults", true, { byKey: {}, countByKey: {} });
      rerender({ v: { ...input, noteMarksByGateway: marks(3, true) } });
      for (const [ms, reads] of [
        [300, 3],
        [4_700, 4],
        [15_000, 5],
        [45_000, 6],
      ]) {
        await wait(ms);
        expect(count(fake, "faults")).toBe(reads);
        await fake.answer("faults", true, { byKey: {}, countByKey: {} });
      }
    });
  });
});
