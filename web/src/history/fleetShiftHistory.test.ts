// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { LateDataState } from "../fleet/gatewayProjection";
import { fakeHistoryClient, HOUR, MIN, minuteRows, T0 } from "./fleetShiftFixtures";
import {
  EMPTY_PUBLISHED_HISTORY,
  gatewayReadStart,
  machineShiftFigures,
  mergePublication,
  omitMachineKeys,
  readFleetShiftHistory,
  regradeClocks,
  type FleetReadContext,
  type FleetReadRequest,
  type HeldGatewayHistory,
  type PublishedHistory,
} from "./fleetShiftHistory";
import { holdBackStart } from "./historyClient";

const END = T0 + 4 * HOUR;

function request(overrides: Partial<FleetReadRequest> = {}): FleetReadRequest {
  return {
    machines: [],
    startMs: T0,
    endMs: END,
    peakByNode: {},
    configuredShift: true,
    ...overrides,
  };
}

/** Runs one read, applying every publication as the hook does. */
async function runRead(
  read: FleetReadRequest,
  client: FleetReadContext["client"],
  held = new Map<string, HeldGatewayHistory>(),
  start: PublishedHistory = EMPTY_PUBLISHED_HISTORY,
) {
  let shown = start;
  const published: number[] = [];
  const outcome = await readFleetShiftHistory(read, {
    client,
    held,
    isCurrent: () => true,
    publish: (group) => {
      shown = mergePublication(shown, group);
      published.push(shown.byKey.size);
    },
  });
  return { outcome, shown, published, held };
}

describe("holdBackStart", () => {
  it.each([
    [
      "an hour and a half before the end: two hours and a minute back",
      END - 90 * MIN,
      END - 2 * HOUR - MIN,
    ],
    ["exactly an hour before the end", END - HOUR, END - HOUR - MIN],
    ["at the end: a minute back", END, END - MIN],
    ["before the window start: the window start", T0 - HOUR, T0],
  ])("%s", (_name, fromMs, expected) => expect(holdBackStart(fromMs, END, T0)).toBe(expected));
});

describe("where a late-data gateway's re-read starts", () => {
  const late: LateDataState = { atMs: T0 - HOUR, edits: "{}", current: true, fromBoard: false };
  const held: HeldGatewayHistory = {
    startMs: T0,
    bySlave: new Map(),
    toMs: END - 10 * MIN,
    lateDataMs: T0 - HOUR,
    edits: "{}",
    serverSeenMs: END - 5 * MIN,
  };
  // min(server seen, held end) - 90 min = END - 100 min; back by whole hours from the end: 2 h + 1 min.
  const heldStart = END - 2 * HOUR - MIN;

  it.each<[string, HeldGatewayHistory | undefined, LateDataState | undefined, number]>([
    ["nothing changed since the last read", held, late, heldStart],
    ["the late-data time moved", held, { ...late, atMs: T0 + HOUR }, T0],
    ["the hand edits changed", held, { ...late, edits: '{"hand_edited_at":1}' }, T0],
    ["a wipe is running", held, { ...late, current: false }, T0],
    ["held for another window", { ...held, startMs: T0 - 8 * HOUR }, late, T0],
    ["no server-seen time held", { ...held, serverSeenMs: undefined }, late, T0],
    ["nothing held", undefined, late, T0],
    ["no late-data state", held, undefined, T0],
  ])("%s", (_name, entry, state, expected) =>
    expect(gatewayReadStart(entry, state, T0, END)).toBe(expected),
  );
});

describe("one machine's figures", () => {
  it("integrates only the window's rows, anchored at the read's end", () => {
    const rows = [
      ...minuteRows(T0 - 30 * MIN, T0 + HOUR, { rpm: 20 }),
      { ts: T0 + HOUR + MIN, rpm: null },
    ];
    const figures = machineShiftFigures(rows, T0, T0 + HOUR + 2 * MIN, 25);
    expect(figures?.rows[0].ts).toBe(T0);
    expect(figures?.clock).toMatchObject({
      runMs: HOUR + MIN,
      anchorMs: T0 + HOUR + 2 * MIN,
      peakRpmUsed: 25,
      hasSamples: true,
      effPct: 80,
    });
    expect(figures?.rpm.at(-1)).toEqual({ rpm: 0 });
    expect(figures?.tally).toMatchObject({ hasSamples: true, running: 1, rolls: 0 });
    expect(machineShiftFigures(minuteRows(T0 - HOUR, T0 - MIN), T0, END, undefined)).toBeNull();
  });
});

describe("reading a floor", () => {
  const nodes = (gatewayUid: string, count: number) =>
    Array.from({ length: count }, (_, i) => ({ gatewayUid, nodeId: `N${i + 1}` }));
  const rowsFor = (count: number) =>
    new Map(Array.from({ length: count }, (_, i) => [`N${i + 1}`, minuteRows(T0, END)]));

  it("publishes a floor of 13 machines in groups of six", async () => {
    const { client, gatewayCalls } = fakeHistoryClient({
      gateways: { G1: rowsFor(5), G2: rowsFor(5), G3: rowsFor(3) },
    });
    const machines = [...nodes("G1", 5), ...nodes("G2", 5), ...nodes("G3", 3)];
    const { outcome, published, shown } = await runRead(request({ machines }), client);
    expect(published).toEqual([6, 12, 13]);
    expect(outcome).toEqual({ kind: "done", loaded: 13, failed: 0 });
    expect(gatewayCalls.map((call) => [call.gatewayUid, call.startMs, call.endMs])).toEqual([
      ["G1", T0, END],
      ["G2", T0, END],
      ["G3", T0, END],
    ]);
    expect(shown.rollsWindowStartMs).toBe(T0);
    expect([...shown.shiftRowsByKey.keys()]).toContain("G3_N3");
  });

  it("reads machine by machine where the server cannot split a gateway per node", async () => {
    const { client, machineCalls } = fakeHistoryClient({
      gateways: { OLD: null },
      machines: {
        OLD_N1: minuteRows(T0, END),
        OLD_N2: new Error("This machine is not in your factory."),
      },
    });
    const { outcome, shown } = await runRead(request({ machines: nodes("OLD", 2) }), client);
    expect(machineCalls.map((call) => [call.nodeId, call.startMs, call.endMs])).toEqual([
      ["N1", T0, END],
      ["N2", T0, END],
    ]);
    expect(outcome).toEqual({ kind: "done", loaded: 1, failed: 1 });
    expect([...shown.byKey.keys()]).toEqual(["OLD_N1"]);
  });

  it("leaves the machines of a failing gateway without figures and never reads them one by one", async () => {
    const { client, machineCalls } = fakeHistoryClient({
      gateways: { G1: rowsFor(2), G2: new Error("Could not load history (500)") },
    });
    const { outcome, shown } = await runRead(
      request({ machines: [...nodes("G1", 2), ...nodes("G2", 2)] }),
      client,
    );
    expect(machineCalls).toEqual([]);
    expect(outcome).toEqual({ kind: "done", loaded: 2, failed: 2 });
    expect([...shown.rollsByKey.keys()]).toEqual(["G1_N1", "G1_N2"]);
  });

  it("counts a machine the answer does not name as failed", async () => {
    const { client } = fakeHistoryClient({
      gateways: { G1: new Map([["N1", minuteRows(T0, END)]]) },
    });
    const { outcome } = await runRead(request({ machines: nodes("G1", 2) }), client);
    expect(outcome).toEqual({ kind: "done", loaded: 1, failed: 1 });
  });

  it.each([
    ["no machines", request()],
    ["a window that has not begun", request({ machines: nodes("G1", 1), endMs: T0 })],
  ])("reads nothing for %s", async (_name, read) => {
    const { client, gatewayCalls } = fakeHistoryClient({ gateways: { G1: rowsFor(1) } });
    expect((await runRead(read, client)).outcome).toEqual({ kind: "empty" });
    expect(gatewayCalls).toEqual([]);
  });

  it("stops at its next step once a newer read began", async () => {
    const { client } = fakeHistoryClient({ gateways: { G1: rowsFor(13) } });
    let current = true;
    const published: number[] = [];
    const outcome = await readFleetShiftHistory(request({ machines: nodes("G1", 13) }), {
      client,
      held: new Map(),
      isCurrent: () => current,
      publish: (group) => published.push(group.byKey.size),
      pause: async () => {
        current = false;
      },
    });
    expect(outcome).toEqual({ kind: "stopped" });
    expect(published).toEqual([6]);
  });

  it("replaces the figures of another window and merges over the same window's", () => {
    const group = (windowStartMs: number, keys: string[]) => {
      const clock = machineShiftFigures(
        minuteRows(windowStartMs, windowStartMs + HOUR),
        windowStartMs,
        windowStartMs + HOUR,
        undefined,
      )!;
      const map = <V>(value: V) => new Map(keys.map((key) => [key, value]));
      return {
        windowStartMs,
        byKey: map(clock.clock),
        nodeByKey: map("N"),
        rollsByKey: map(clock.tally),
        rpmByKey: map(clock.rpm),
        shiftRowsByKey: map(clock.rows),
      };
    };
    const first = mergePublication(EMPTY_PUBLISHED_HISTORY, group(T0, ["G_A", "G_B"]));
    expect([...mergePublication(first, group(T0, ["G_C"])).rollsByKey.keys()]).toEqual([
      "G_A",
      "G_B",
      "G_C",
    ]);
    const next = mergePublication(first, group(T0 + 8 * HOUR, ["G_C"]));
    expect([...next.byKey.keys()]).toEqual(["G_C"]);
    expect(next.rollsWindowStartMs).toBe(T0 + 8 * HOUR);
  });
});

describe("late-arriving data", () => {
  const late = (atMs: number): LateDataState => ({
    atMs,
    edits: "{}",
    current: true,
    fromBoard: false,
  });
  const machines = [
    { gatewayUid: "G1", nodeId: "N1" },
    { gatewayUid: "G2", nodeId: "N1" },
  ];

  it("re-reads a quiet gateway from its held start, and one whose late-data time changed from the window start", async () => {
    const rows = minuteRows(T0, END + HOUR);
    const { client, gatewayCalls } = fakeHistoryClient({
      gateways: { G1: new Map([["N1", rows]]), G2: new Map([["N1", rows]]) },
    });
    const held = new Map<string, HeldGatewayHistory>();
    const first = request({
      machines,
      lateDataByGateway: { G1: late(T0 - HOUR), G2: late(T0 - HOUR) },
      serverTimeSeenMs: END - MIN,
    });
    await runRead(first, client, held);
    expect(held.get("G1")).toMatchObject({
      startMs: T0,
      toMs: END,
      lateDataMs: T0 - HOUR,
      serverSeenMs: END - MIN,
    });

    gatewayCalls.length = 0;
    const later = END + HOUR;
    const second = {
      ...first,
      endMs: later,
      lateDataByGateway: { G1: late(T0 - HOUR), G2: late(END + 30 * MIN) },
    };
    const { shown } = await runRead(second, client, held);
    // G1: min(server seen, held end) - 90 min = END - 91 min; whole hours back from the new end: 3 h + 1 min.
    expect(gatewayCalls.map((call) => [call.gatewayUid, call.startMs])).toEqual([
      ["G1", later - 3 * HOUR - MIN],
      ["G2", T0],
    ]);
    // The held rows before the re-read's start are kept: the machine still has its whole window.
    expect(shown.shiftRowsByKey.get("G1_N1")?.map((row) => row.ts)).toEqual(
      rows.map((row) => row.ts),
    );
    expect(shown.byKey.get("G1_N1")?.runMs).toBe(5 * HOUR);
  });

  it("drops the held entries of gateways that left the floor or of another window", async () => {
    const { client } = fakeHistoryClient({
      gateways: { G1: new Map([["N1", minuteRows(T0, END)]]) },
    });
    const held = new Map<string, HeldGatewayHistory>([
      ["GONE", { startMs: T0, bySlave: new Map(), toMs: END }],
      [
        "G1",
        {
          startMs: T0 - 8 * HOUR,
          bySlave: new Map([["N1", minuteRows(T0 - 8 * HOUR, T0)]]),
          toMs: T0,
        },
      ],
    ]);
    await runRead(request({ machines: machines.slice(0, 1), lateDataByGateway: {} }), client, held);
    expect([...held.keys()]).toEqual(["G1"]);
    expect(held.get("G1")?.bySlave.get("N1")?.[0].ts).toBe(T0);
  });

  it("keeps no held history for a fixed window", async () => {
    const { client } = fakeHistoryClient({
      gateways: { G1: new Map([["N1", minuteRows(T0, END)]]) },
    });
    const { held } = await runRead(request({ machines: machines.slice(0, 1) }), client);
    expect(held.size).toBe(0);
  });
});

describe("peak speeds and held cards on output", () => {
  const figures = machineShiftFigures(minuteRows(T0, T0 + HOUR, { rpm: 20 }), T0, T0 + HOUR, 25)!;
  const byKey = new Map([["G1_N1", figures.clock]]);
  const nodes = new Map([["G1_N1", "N1"]]);

  it.each([
    ["a faster peak speed", { N1: { rpm: 40, effectiveFromMs: 0 } }, true, 50],
    ["the machine's own speed", { N1: { rpm: 20, effectiveFromMs: 0 } }, true, 100],
    [
      "a peak speed set after the window began",
      { N1: { rpm: 40, effectiveFromMs: T0 + MIN } },
      true,
      100,
    ],
    [
      "a window that is not a configured shift",
      { N1: { rpm: 40, effectiveFromMs: 0 } },
      false,
      100,
    ],
  ])("grades for %s", (_name, peaks, configured, effPct) => {
    expect(regradeClocks(byKey, nodes, peaks, T0, configured).get("G1_N1")?.effPct).toBe(effPct);
  });

  it("keeps the clocks when the peak speed in force is the one used", () => {
    expect(regradeClocks(byKey, nodes, { N1: { rpm: 25, effectiveFromMs: 0 } }, T0, true)).toBe(
      byKey,
    );
  });

  it("leaves out the listed machines", () => {
    const two = {
      ...EMPTY_PUBLISHED_HISTORY,
      byKey: new Map([...byKey, ["G1_N2", figures.clock]]),
      rollsByKey: new Map([["G1_N2", figures.tally]]),
    };
    const without = omitMachineKeys(two, "G1_N2,G9_N9");
    expect([...without.byKey.keys()]).toEqual(["G1_N1"]);
    expect(without.rollsByKey.size).toBe(0);
    expect(without.rpmByKey).toBe(two.rpmByKey);
    expect(omitMachineKeys(two, "")).toBe(two);
  });
});
