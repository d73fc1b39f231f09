// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fetchFaultHistory, fetchKeptFaultEvents } from "./faultHistory";
import {
  fetchGatewayHistory,
  fetchHistoryBatched,
  fetchMachineHistory,
  planSharedReads,
  splitReadWindow,
  type HistoryRequest,
} from "./historyClient";
import { toHistoryPoint } from "../fleet/historyPoint";
import { fetchStopBreakdown, RECORDER_HISTORY_INCOMPLETE, rollDetailUsable } from "./stopBreakdown";
import { parseCountFigure, parseStopTimeFigure } from "./stopEvidence";

const fake = vi.hoisted(() => ({
  auth: { currentUser: { uid: "u1", getIdToken: async () => "token" } },
}));
vi.mock("../runtime/cloud", () => ({ cloudHandles: { auth: fake.auth } }));

const H = 3_600_000;
const T0 = Date.UTC(2026, 1, 5, 6, 0);
let fetchMock: ReturnType<typeof vi.fn>;
const json = (status: number, body: unknown) =>
  new Response(typeof body === "string" ? body : JSON.stringify(body), { status });
const calledUrls = () => fetchMock.mock.calls.map(([url]) => new URL(String(url)));

/** Minute rows in the form the local cloud's getHistory answers. */
const minuteRow = (ms: number, extra: Record<string, unknown> = {}) => ({
  timestamp: new Date(ms).toISOString(),
  rpm: 24.5,
  speed_measurement: {
    operational_rule_version: 2,
    measurement_schema_version: 1,
    rpm_quality: "measured",
    operational_state_eligible: true,
    sensor_observation_eligible: true,
    operational_running: true,
  },
  result1: 410,
  total_count: 91_000,
  machine_state: 1,
  fault_flags: 0,
  preset1: 1200,
  ...extra,
});

beforeEach(() => {
  fetchMock = vi.fn();
  vi.stubGlobal("fetch", fetchMock);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("history points", () => {
  it.each([
    ["rpm absent", { rpm: undefined }, 0],
    ["rpm null", { rpm: null }, null],
    ["rpm text", { rpm: "abc" }, 0],
    ["speed1 in machine", { rpm: undefined, machine: { speed1: 22, total_count: 5 } }, 22],
  ])("%s", (_name, extra, rpm) => expect(toHistoryPoint(minuteRow(T0, extra))?.rpm).toBe(rpm));

  it("keeps a zero total only on plain rows", () => {
    expect(toHistoryPoint(minuteRow(T0, { total_count: 0 }))?.total).toBe(0);
    expect(
      toHistoryPoint({ timestamp: new Date(T0).toISOString(), samples: 60, total_count: 0 })?.total,
    ).toBeUndefined();
    expect(
      toHistoryPoint(minuteRow(T0, { total_count: 0, machine: { speed1: 3 } }))?.total,
    ).toBeUndefined();
    expect(toHistoryPoint({ timestamp: "yesterday" })).toBeNull();
  });
});

describe("getHistory reads", () => {
  it("asks for one machine and sorts its rows", async () => {
    fetchMock.mockResolvedValue(
      json(200, { ok: true, data: [minuteRow(T0 + 60_000), minuteRow(T0)], truncated: false }),
    );
    const points = await fetchMachineHistory(
      "GW1",
      "N1",
      { startMs: T0, endMs: T0 + H },
      { tier: "hourly", machineId: "m1" },
    );
    expect(points.map((point) => point.ts)).toEqual([T0, T0 + 60_000]);
    expect(points[0]).toMatchObject({
      counter: 410,
      total: 91_000,
      state: 1,
      set: 1200,
      speedMeasurement: { operationalRunning: true },
    });
    expect([...calledUrls()[0].searchParams.keys()]).toEqual([
      "gateway_uid",
      "slave_uid",
      "start_time",
      "end_time",
      "tier",
      "machine_id",
    ]);
    expect(calledUrls()[0].searchParams.get("start_time")).toBe("2026-02-05T06:00:00.000Z");
  });

  it.each([
    [
      json(200, { ok: true, data: [], truncated: true }),
      "There are more readings in this range than can be included. Choose a shorter range for complete figures.",
      "HISTORY_TRUNCATED",
    ],
    [
      json(403, { ok: false, error: "This machine is not in your factory." }),
      "This machine is not in your factory.",
      undefined,
    ],
    [json(502, "<html>"), "Could not load history (502)", undefined],
  ])("fails with the answer's sentence", async (response, message, code) => {
    fetchMock.mockResolvedValue(response);
    await expect(
      fetchMachineHistory("GW1", "N1", { startMs: T0, endMs: T0 + H }),
    ).rejects.toMatchObject({ message, code });
  });

  it("splits the per-gateway form per node and tells an old server apart", async () => {
    fetchMock.mockResolvedValueOnce(
      json(200, {
        ok: true,
        data: [
          { per_slave: { N1: minuteRow(T0 + 60_000), N2: minuteRow(T0) } },
          { per_slave: { N1: minuteRow(T0) } },
        ],
        slave_uids: ["N1", "N2"],
      }),
    );
    const byNode = await fetchGatewayHistory("GW1", { startMs: T0, endMs: T0 + H }, [
      "N1",
      "N2",
      "N1",
      "",
    ]);
    expect(byNode?.get("N1")?.map((point) => point.ts)).toEqual([T0, T0 + 60_000]);
    expect(calledUrls()[0].searchParams.get("slave_uids")).toBe("N1,N2");
    fetchMock.mockResolvedValueOnce(json(200, { ok: true, data: [minuteRow(T0)] }));
    expect(await fetchGatewayHistory("GW1", { startMs: T0, endMs: T0 + H })).toBeNull();
  });

  it("splits 30 hours into three inclusive pieces", () => {
    expect(splitReadWindow(0, 30 * H, 12 * H)).toEqual([
      { startMs: 0, endMs: 10 * H - 1 },
      { startMs: 10 * H, endMs: 20 * H - 1 },
      { startMs: 20 * H, endMs: 30 * H },
    ]);
    expect(splitReadWindow(5, 5, H)).toEqual([]);
  });

  it("plans shared reads only when they save reading", () => {
    const request = (key: string, node: string, start: number, end: number): HistoryRequest => ({
      key,
      gatewayUid: "GW1",
      slaveUid: node,
      startMs: start,
      endMs: end,
    });
    const three = ["a", "b", "c"].map((key, i) => request(key, `N${i}`, T0, T0 + 8 * H));
    expect(planSharedReads(three, false).shared).toHaveLength(1);
    const adjacent = [
      request("a", "N1", T0, T0 + 4 * H),
      request("b", "N2", T0 + 4 * H, T0 + 8 * H),
    ];
    expect(planSharedReads(adjacent, false).shared).toHaveLength(0);
    expect(planSharedReads(adjacent, true).shared).toHaveLength(0);
  });

  it("falls back to lone reads when the gateway form is missing", async () => {
    const requests = ["N1", "N2"].map((node) => ({
      key: node,
      gatewayUid: "GW1",
      slaveUid: node,
      startMs: T0,
      endMs: T0 + H,
    }));
    const gateway = vi.fn(async () => null);
    const machine = vi.fn(async (_g: string, node: string) => [{ node, ts: T0 }]);
    const answers = await fetchHistoryBatched(requests, {
      gateway,
      machine,
      tsOf: (row) => row.ts,
    });
    expect(gateway).toHaveBeenCalledTimes(1);
    expect(answers.get("N2")).toEqual({ rows: [{ node: "N2", ts: T0 }] });
  });
});

describe("fault history", () => {
  const page = (extra: Record<string, unknown>) =>
    json(200, { complete: true, events: [], grouped: {}, next_cursor: null, ...extra });

  it("merges pages per key and skips restarts and stops", async () => {
    const onset = {
      fault: "needle",
      onset: true,
      ts: T0,
      timestamp: new Date(T0).toISOString(),
      recorded_by: "panel",
      panel_seq: 4,
      recorder_session: 2,
      clock_segment: 0,
    };
    fetchMock
      .mockResolvedValueOnce(
        page({
          complete: false,
          next_cursor: "c1",
          grouped: { NEEDLE: { count: 1, events: [onset] }, stop: { count: 3, events: [] } },
        }),
      )
      .mockResolvedValueOnce(
        page({
          grouped: {
            needle: { events: [{ ...onset, onset: false, timestamp: undefined, ts: T0 + 60_000 }] },
            device_restart: { count: 1, events: [] },
          },
        }),
      );
    const history = await fetchFaultHistory({
      gatewayUid: "GW1",
      slaveUid: "N1",
      startMs: T0 + 0.7,
      endMs: T0 + H,
    });
    expect(Object.keys(history.byKey)).toEqual(["needle"]);
    expect(history.byKey.needle.map((edge) => [edge.timestamp, edge.onset])).toEqual([
      [new Date(T0).toISOString(), true],
      [new Date(T0 + 60_000).toISOString(), false],
    ]);
    expect(history.countByKey).toEqual({ needle: 1 });
    expect(calledUrls()[0].searchParams.get("start_ms")).toBe(String(T0));
    expect(calledUrls()[1].searchParams.get("cursor")).toBe("c1");
  });

  it.each([
    [
      "a page without complete",
      [json(200, { events: [] })],
      "Fault history requires the updated server. Please try again after the server update.",
    ],
    [
      "no next cursor",
      [page({ complete: false })],
      "Fault history pagination did not advance. Please reload.",
    ],
    [
      "a repeated cursor",
      [page({ complete: false, next_cursor: "c1" }), page({ complete: false, next_cursor: "c1" })],
      "Fault history pagination did not advance. Please reload.",
    ],
    ["a refusal", [json(403, { ok: false })], "getFaultHistory failed (403)"],
  ])("fails on %s", async (_name, responses, message) => {
    for (const response of responses) fetchMock.mockResolvedValueOnce(response);
    await expect(
      fetchFaultHistory({ gatewayUid: "GW1", slaveUid: "N1", startMs: T0, endMs: T0 + H }),
    ).rejects.toThrow(message);
  });

  it("the kept read stops once enough events are in", async () => {
    fetchMock.mockResolvedValueOnce(
      page({
        complete: false,
        next_cursor: "c1",
        events: [{ id: "e1" }, { id: "" }, { id: "e2" }],
      }),
    );
    expect(await fetchKeptFaultEvents("GW1", "N1", T0, 2)).toEqual([{ id: "e1" }, { id: "e2" }]);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    const query = calledUrls()[0].searchParams;
    expect([
      query.get("limit"),
      query.get("if_kept_short"),
      Number(query.get("end_ms")) - T0,
    ]).toEqual(["500", "1", 31 * 24 * H]);
  });
});

describe("stop breakdown", () => {
  it("reads the recorder's answer", async () => {
    fetchMock.mockResolvedValue(
      json(200, {
        exact: true,
        fault_policy_version: 2,
        calculation_version: "zuvo-local-1",
        total_stops: 2,
        total_stop_ms: 600_000,
        stop_ms: 600_000,
        buckets: [
          {
            reason: "needle",
            count: 2,
            total_ms: 600_000,
            known_total_ms: 600_000,
            ranges: [
              {
                start_ms: T0,
                end_ms: T0 + 600_000,
                open: false,
                start_kind: "observed",
                end_kind: "resolved",
                qualification: "odd",
              },
            ],
          },
        ],
        rolls: [{ completed_ms: 0 }, { start_ms: T0, completed_ms: T0 + H, status: "in_progress" }],
        offline_periods: [
          { start_ms: T0, end_ms: T0 },
          { start_ms: T0, end_ms: T0 + 60_000, start_is_approximate: true },
        ],
        evidence_schema: 2,
        evidence: {
          window: {
            requested_start_ms: T0,
            requested_end_ms: T0 + 8 * H,
            effective_end_ms: T0 + 2 * H,
          },
          stop_ms: {
            quality: "exact",
            support: { recorded: true, estimated: false },
            recorded_ms: 600_000,
            estimated_ms: 0,
            total_ms: 600_000,
            reason_codes: [],
          },
          stop_count: {
            quality: "mixed",
            support: { recorded: true, estimated: false },
            observed_count: 3,
            is_lower_bound: true,
            value: 3,
          },
          rolls: { in_progress: true },
        },
      }),
    );
    const breakdown = await fetchStopBreakdown({
      gatewayUid: "GW1",
      nodeId: "N1",
      startMs: T0,
      endMs: T0 + 8 * H,
      isDspc: true,
    });
    expect(calledUrls()[0].searchParams.get("is_dspc")).toBe("1");
    expect(breakdown.buckets[0].ranges[0].qualification).toBeUndefined();
    expect(breakdown.rolls).toMatchObject([{ status: "in_progress", inProgressKnown: false }]);
    expect(breakdown.offlinePeriods).toHaveLength(1);
    expect([
      breakdown.evidence.stop.label,
      breakdown.evidence.stops.label,
      breakdown.evidence.stops.value,
    ]).toEqual(["Recorded", "Count so far", 3]);
    expect([
      breakdown.measuredThroughMs,
      breakdown.stopFiguresUnavailable,
      rollDetailUsable(breakdown),
    ]).toEqual([T0 + 2 * H, null, true]);
  });

  it.each([
    [
      json(409, { ok: false, code: RECORDER_HISTORY_INCOMPLETE }),
      "Detailed machine records are missing for this period.",
      RECORDER_HISTORY_INCOMPLETE,
    ],
    [
      json(409, {
        ok: false,
        code: RECORDER_HISTORY_INCOMPLETE,
        error: "Records from 09:00 are missing.",
      }),
      "Records from 09:00 are missing.",
      RECORDER_HISTORY_INCOMPLETE,
    ],
    [json(500, "oops"), "getMachineStopBreakdown failed (500)", undefined],
  ])("fails with the recorder sentence", async (response, message, code) => {
    fetchMock.mockResolvedValue(response);
    await expect(
      fetchStopBreakdown({ gatewayUid: "GW1", nodeId: "N1", startMs: T0, endMs: T0 + H }),
    ).rejects.toMatchObject({ message, code });
  });

  it.each([
    [{ recorded_ms: 600_000 }, "recorded", null],
    [{ recorded_ms: 500_000 }, "unavailable", null],
    [{ has_unknown_portion: true }, "subtotal", 600_000],
  ])("stop-time figure %j", (change, kind, knownIfSubtotal) => {
    const figure = parseStopTimeFigure(
      {
        quality: "exact",
        support: { recorded: true, estimated: false },
        recorded_ms: 600_000,
        estimated_ms: 0,
        total_ms: 600_000,
        ...change,
      },
      true,
    );
    expect(figure.kind).toBe(kind);
    if (knownIfSubtotal !== null)
      expect([figure.knownMs, figure.unknownIntervalCount, figure.totalMs]).toEqual([
        knownIfSubtotal,
        1,
        null,
      ]);
  });

  it("a lower bound counts only with mixed quality", () => {
    const figure = {
      support: { recorded: true, estimated: false },
      observed_count: 3,
      is_lower_bound: true,
      value: 3,
    };
    expect(parseCountFigure({ ...figure, quality: "exact" }, true).kind).toBe("unavailable");
    expect(parseCountFigure({ ...figure, quality: "mixed" }, true).kind).toBe("at_least");
  });
});
