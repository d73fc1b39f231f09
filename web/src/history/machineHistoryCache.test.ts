import { afterEach, describe, expect, it, vi } from "vitest";
import type { HistoryPoint } from "../fleet/historyPoint";
import { HOUR_MS, MINUTE_MS } from "../runtime/time";
import {
  acceptBreakdown,
  appliedHistory,
  clearHistoryCaches,
  HISTORY_CACHE_LIMIT,
  historyCacheKey,
  planHistoryRead,
  readCachedHistory,
  readThroughOf,
  revalidationDue,
  scopeKey,
  sharedRequest,
  sharedTimer,
  writeCachedHistory,
  type HistoryBasis,
  type HistoryPlanFacts,
} from "./machineHistoryCache";
import { emptyStopBreakdown, type StopBreakdown } from "./stopBreakdown";

const START = Date.UTC(2026, 11, 16, 6);
const END = START + 12 * HOUR_MS;
const points = (...mins: number[]): HistoryPoint[] =>
  mins.map((m) => ({ ts: START + m * MINUTE_MS, rpm: m }));

function breakdown(
  change: Partial<StopBreakdown> & { schema?: number | null } = {},
): StopBreakdown {
  const base = emptyStopBreakdown();
  const { schema, ...rest } = change;
  return {
    ...base,
    requestedStartMs: START,
    requestedEndMs: END,
    ...rest,
    evidence: { ...base.evidence, evidenceSchema: schema ?? null },
  };
}

afterEach(() => {
  clearHistoryCaches();
  vi.useRealTimers();
});

describe("history cache", () => {
  it("keys a live window without its end and appends the scope machine", () => {
    const window = { gatewayUid: "g", nodeId: "7", startMs: 1, endMs: 9, live: true };
    expect(historyCacheKey(window)).toBe("g|7|1|live");
    expect(historyCacheKey({ ...window, live: false, machineId: "m2" })).toBe("g|7|1|9|m2");
  });

  it("evicts the least recently written entry past the limit", () => {
    for (let i = 0; i < HISTORY_CACHE_LIMIT; i += 1) writeCachedHistory(`k${i}`, { history: [] });
    writeCachedHistory("k0", { breakdownError: "kept" });
    writeCachedHistory("new", { history: [] });
    expect(readCachedHistory("k0")?.breakdownError).toBe("kept");
    expect(readCachedHistory("k0")?.history).toEqual([]);
    expect(readCachedHistory("k1")).toBeUndefined();
    expect(readCachedHistory("new")).toBeDefined();
  });

  it("empties on a change of user and moves every scope to a new epoch", () => {
    writeCachedHistory("k", { history: points(1) });
    const before = scopeKey("f", "k", false);
    clearHistoryCaches();
    expect(readCachedHistory("k")).toBeUndefined();
    expect(scopeKey("f", "k", false)).not.toBe(before);
  });
});

describe("shared requests", () => {
  it("lets a second reader join, but never the same reader twice", async () => {
    const read = vi.fn(() => Promise.resolve(5));
    const a = {};
    const b = {};
    const first = sharedRequest("history|x", a, read);
    const joined = sharedRequest("history|x", b, read);
    const again = sharedRequest("history|x", a, read);
    expect(read).toHaveBeenCalledTimes(2);
    expect(joined.token).toBe(first.token);
    expect(again.token).not.toBe(first.token);
  });

  it("settled reads are made again, and a user change stops anyone joining the old one", async () => {
    const read = vi.fn(() => Promise.resolve(1));
    await sharedRequest("k", {}, read).promise;
    sharedRequest("k", {}, read);
    clearHistoryCaches();
    sharedRequest("k", {}, read);
    expect(read).toHaveBeenCalledTimes(3);
  });

  it("one timer per scope and second, cancelled by a change of user", () => {
    vi.useFakeTimers({ now: START });
    const run = vi.fn();
    sharedTimer("s", START + 1_500, run);
    sharedTimer("s", START + 1_900, run);
    sharedTimer("other", START + 1_500, run);
    vi.advanceTimersByTime(2_000);
    expect(run).toHaveBeenCalledTimes(2);
    sharedTimer("s", START + 5_000, run);
    clearHistoryCaches();
    vi.advanceTimersByTime(5_000);
    expect(run).toHaveBeenCalledTimes(2);
  });
});

describe("breakdown acceptance", () => {
  it("refuses an answer for another window", () => {
    expect(
      acceptBreakdown(breakdown({ requestedEndMs: END - MINUTE_MS }), {
        startMs: START,
        endMs: END,
        token: 1,
      }),
    ).toBe("failed");
  });

  it("a new calculation empties every held window; an older read of the old one is refused", () => {
    writeCachedHistory("k", { history: points(1) });
    const asked = { startMs: START, endMs: END };
    expect(acceptBreakdown(breakdown({ calculationVersion: "v1" }), { ...asked, token: 2 })).toBe(
      "shown",
    );
    expect(readCachedHistory("k")).toBeUndefined();
    writeCachedHistory("k", { history: points(1) });
    expect(acceptBreakdown(breakdown({ calculationVersion: "v1" }), { ...asked, token: 3 })).toBe(
      "shown",
    );
    expect(readCachedHistory("k")).toBeDefined();
    expect(acceptBreakdown(breakdown({ calculationVersion: "v0" }), { ...asked, token: 1 })).toBe(
      "failed",
    );
    expect(acceptBreakdown(breakdown(), { ...asked, token: 1 })).toBe("shown");
  });
});

describe("revalidationDue", () => {
  it.each([
    { name: "never validated", live: false, age: null, last: null, due: true },
    {
      name: "finished, within 10 minutes",
      live: false,
      age: 9 * MINUTE_MS,
      last: null,
      due: false,
    },
    { name: "finished, after 10 minutes", live: false, age: 10 * MINUTE_MS, last: null, due: true },
    { name: "live, within 5 minutes", live: true, age: 4 * MINUTE_MS, last: null, due: false },
    { name: "live, after 5 minutes", live: true, age: 5 * MINUTE_MS, last: null, due: true },
    {
      name: "answer of the adopted calculation",
      live: false,
      age: MINUTE_MS,
      last: "v2",
      due: false,
    },
    { name: "answer of an older calculation", live: false, age: MINUTE_MS, last: "v1", due: true },
  ])("$name", ({ live, age, last, due }) => {
    acceptBreakdown(breakdown({ calculationVersion: "v2" }), {
      startMs: START,
      endMs: END,
      token: 1,
    });
    const now = START + HOUR_MS;
    expect(
      revalidationDue({
        live,
        stampAtMs: age === null ? null : now - age,
        nowMs: now,
        lastAnswer: last === null ? null : breakdown({ calculationVersion: last }),
      }),
    ).toBe(due);
  });
});

describe("planHistoryRead", () => {
  const now = START + 3 * HOUR_MS;
  const basis: HistoryBasis = {
    marks: "m",
    serverSeenMs: now - 10 * MINUTE_MS,
    toMs: now,
    triedAtMs: now - 6 * MINUTE_MS,
    serial: 1,
    refusedHours: null,
    refusedEdits: null,
    readThroughMs: null,
  };
  const facts: HistoryPlanFacts = {
    startMs: START,
    endMs: now,
    live: true,
    nowMs: now,
    cached: points(0, 100, 170),
    basis,
    lateDataCurrent: true,
    marks: "m",
    edits: "e",
  };
  // The sweep reaches back past the 90 minutes late data may take: whole hours plus a minute.
  const sweepFrom = now - 2 * HOUR_MS - MINUTE_MS;
  it.each<[string, Partial<HistoryPlanFacts>, Partial<HistoryBasis>, object]>([
    ["a finished window", { live: false }, {}, { kind: "whole", fromMs: START }],
    ["nothing held", { cached: [] }, {}, { kind: "whole", fromMs: START }],
    ["no basis", { basis: null }, {}, { kind: "whole", fromMs: START }],
    [
      "a sweep tried within 5 minutes",
      {},
      { triedAtMs: now - 4 * MINUTE_MS },
      { kind: "tail", fromMs: START + 168 * MINUTE_MS },
    ],
    [
      "the gateway clock reached past the last point",
      {},
      { triedAtMs: now - MINUTE_MS, readThroughMs: START + 175 * MINUTE_MS },
      { kind: "tail", fromMs: START + 173 * MINUTE_MS },
    ],
    ["late data not current", { lateDataCurrent: false }, {}, { kind: "whole", fromMs: START }],
    ["late-data marks moved", { marks: "n" }, {}, { kind: "whole", fromMs: START }],
    ["server time never seen", {}, { serverSeenMs: null }, { kind: "whole", fromMs: START }],
    ["everything current", {}, {}, { kind: "sweep", fromMs: sweepFrom, hours: 3 }],
    [
      "a sweep of these hours and edits was refused",
      {},
      { refusedHours: 3, refusedEdits: "e" },
      { kind: "tail", fromMs: START + 168 * MINUTE_MS },
    ],
    [
      "refused, then the edits changed",
      { edits: "f" },
      { refusedHours: 3, refusedEdits: "e" },
      { kind: "sweep", fromMs: sweepFrom, hours: 3 },
    ],
    [
      "refused, then the window grew an hour",
      { endMs: now + HOUR_MS, nowMs: now + HOUR_MS },
      { refusedHours: 3, refusedEdits: "e" },
      { kind: "sweep", fromMs: START + 59 * MINUTE_MS, hours: 4 },
    ],
  ])("%s", (_name, change, basisChange, read) => {
    const withBasis = change.basis === null ? null : { ...basis, ...basisChange };
    expect(planHistoryRead({ ...facts, ...change, basis: withBasis })).toEqual(read);
  });
});

describe("appliedHistory", () => {
  const held = points(0, 1, 2, 3);
  it.each<[string, Parameters<typeof appliedHistory>, number[]]>([
    ["a whole read replaces", [held, 1, { kind: "whole", fromMs: START }, 2, points(5)], [5]],
    [
      "a sweep keeps what lies before it",
      [held, 1, { kind: "sweep", fromMs: START + 2 * MINUTE_MS, hours: 1 }, 2, points(2, 4)],
      [0, 1, 2, 4],
    ],
    [
      "an older sweep leaves the newer history",
      [held, 3, { kind: "sweep", fromMs: START + 2 * MINUTE_MS, hours: 1 }, 2, points(4)],
      [0, 1, 2, 3],
    ],
    [
      "a tail merges whatever its serial",
      [held, 3, { kind: "tail", fromMs: START + 3 * MINUTE_MS }, 0, points(3, 4)],
      [0, 1, 2, 3, 4],
    ],
  ])("%s", (_name, args, minutes) => {
    expect(appliedHistory(...args).map((p) => (p.ts - START) / MINUTE_MS)).toEqual(minutes);
  });
});

describe("readThroughOf", () => {
  it.each<[(number | undefined)[], number | null]>([
    [[], null],
    [[5, undefined], null],
    [[5, 0], null],
    [[7, 5], 5],
    [[50, 60], 40],
  ])("%j", (clocks, through) => {
    expect(readThroughOf(clocks, 40)).toBe(through);
  });
});
