import { describe, expect, it } from "vitest";
import {
  matchSessionMetrics,
  openSessionsOfWorker,
  parseWorkerSession,
  sessionFingerprint,
} from "./workerSession";
import { figuresFor, signIn, T } from "../testing/workerSessions";

describe("parseWorkerSession", () => {
  it.each([
    ["ms start", { start_time: T }, { start_time: T }],
    ["seconds start", { start_time: T / 1000 }, { start_time: T }],
    ["missing start", {}, { start_time: 0 }],
    ["negative start", { start_time: -5 }, { start_time: 0 }],
    ["text start", { start_time: "1760000000000" }, { start_time: 0 }],
    ["seconds end", { end_time: T / 1000 + 60 }, { end_time: T + 60_000 }],
    ["bad end", { end_time: "soon" }, { end_time: null }],
    ["zero end", { end_time: 0 }, { end_time: null }],
    ["numeric ids", { slave_uid: 7, gateway_uid: 3 }, { slave_uid: "7", gateway_uid: "3" }],
    ["text worker id", { worker_id: "12" }, { worker_id: 0 }],
    ["no source", { source: "" }, { source: "panel_code" }],
    ["scheduled", { status: "scheduled" }, { status: "scheduled" }],
    ["cancelled", { status: "cancelled" }, { status: "cancelled" }],
    ["unknown status", { status: "ACTIVE" }, { status: "completed" }],
    ["no status", {}, { status: "completed" }],
  ])("%s", (_name, data, expected) => {
    expect(parseWorkerSession("s1", data as Record<string, unknown>)).toMatchObject(expected);
  });

  it("keeps a duration only when it is a non-zero number", () => {
    expect(parseWorkerSession("s1", { duration_ms: 0 })).not.toHaveProperty("duration_ms");
    expect(parseWorkerSession("s1", { duration_ms: "9" })).not.toHaveProperty("duration_ms");
    expect(parseWorkerSession("s1", { duration_ms: 9 }).duration_ms).toBe(9);
  });

  it("keeps stored figures only when they belong to the document", () => {
    const fields = { worker_id: 12, slave_uid: "N1", gateway_uid: "GW1", start_time: T };
    const own = parseWorkerSession("s1", { ...fields, status: "active" });
    const stored = figuresFor(own);
    expect(
      parseWorkerSession("s1", { ...fields, status: "active", service_metrics: stored })
        .service_metrics,
    ).toEqual(stored);
    expect(
      parseWorkerSession("s2", { ...fields, status: "active", service_metrics: stored }),
    ).not.toHaveProperty("service_metrics");
  });
});

describe("matchSessionMetrics", () => {
  const open = signIn();
  const done = signIn({ status: "completed", end_time: T + 3_600_000 });
  it.each([
    ["accepted as they are", open, {}, true],
    ["a completed sign-in's own end", done, {}, true],
    ["absent reason counts as null", open, { unavailable_reason: undefined }, true],
    ["end set while still active", open, { end_ms: T + 3_600_000 }, false],
    ["no end for a completed sign-in", done, { end_ms: null }, false],
    ["version 2", open, { version: 2 }, false],
    ["another sign-in", open, { session_id: "s2" }, false],
    ["worker id as text", open, { worker_id: "12" }, false],
    ["gateway case differs", open, { gateway_uid: "gw1" }, false],
    ["node padded", open, { slave_uid: " N1" }, false],
    ["another start", open, { start_ms: T + 1 }, false],
    ["through before the start", open, { through_ms: T - 1 }, false],
    ["through after the end", done, { through_ms: T + 3_600_001 }, false],
    ["negative computed time", open, { computed_at_ms: -1 }, false],
    ["records as text", open, { has_records: "yes" }, false],
    ["partial missing", open, { partial: undefined }, false],
    ["revision missing", open, { source_revision: undefined }, false],
    ["reason a number", open, { unavailable_reason: 3 }, false],
    ["fractional count", open, { fault: { count: 1.5, excluded_count: 0, total_ms: 9 } }, false],
    ["time without count", open, { fault: { count: 0, excluded_count: 2, total_ms: 9 } }, false],
    [
      "negative roll total",
      open,
      { roll_cut: { count: 1, excluded_count: 0, total_ms: -1 } },
      false,
    ],
    ["no-reason time missing", open, { no_reason_ms: undefined }, false],
    ["no-reason time null", open, { no_reason_ms: null }, true],
  ])("%s", (_name, session, over, accepted) => {
    const result = matchSessionMetrics(session, figuresFor(session, over));
    expect(result !== undefined).toBe(accepted);
  });

  it("turns an absent reason into null and refuses what is not a record", () => {
    const raw: Record<string, unknown> = figuresFor(open);
    delete raw.unavailable_reason;
    expect(matchSessionMetrics(open, raw)?.unavailable_reason).toBeNull();
    expect(matchSessionMetrics(open, null)).toBeUndefined();
    expect(matchSessionMetrics(open, [figuresFor(open)])).toBeUndefined();
  });
});

describe("sessionFingerprint", () => {
  it("changes when the sign-in closes, and ignores an end on one still active", () => {
    const open = signIn();
    expect(sessionFingerprint(open)).toBe(JSON.stringify(["s1", 12, "GW1", "N1", T, null]));
    expect(sessionFingerprint({ ...open, end_time: T + 5 })).toBe(sessionFingerprint(open));
    expect(sessionFingerprint({ ...open, status: "completed", end_time: T + 5 })).toBe(
      JSON.stringify(["s1", 12, "GW1", "N1", T, T + 5]),
    );
  });
});

describe("openSessionsOfWorker", () => {
  it.each([
    ["an open sign-in", [signIn()], ["s1"]],
    ["a closed one", [signIn({ end_time: T + 5 })], []],
    ["a start that read as 0", [signIn({ start_time: 0 })], []],
    ["another worker's", [signIn({ worker_id: 13 })], []],
    [
      "handed over to a later sign-in on the same machine",
      [signIn(), signIn({ id: "s2", worker_id: 13, start_time: T + 60_000 })],
      [],
    ],
    [
      "a later sign-in on the machine in other case still hands over",
      [signIn(), signIn({ id: "s2", worker_id: 13, gateway_uid: "gw1", start_time: T + 1 })],
      [],
    ],
    [
      "a later sign-in on another machine",
      [signIn(), signIn({ id: "s2", worker_id: 13, slave_uid: "N2", start_time: T + 60_000 })],
      ["s1"],
    ],
    [
      "an earlier sign-in on the same machine does not hand over",
      [
        signIn({ id: "s0", worker_id: 13, status: "completed", start_time: T - 1, end_time: T }),
        signIn(),
      ],
      ["s1"],
    ],
    [
      "open on two machines at once",
      [signIn(), signIn({ id: "s2", slave_uid: "N2", start_time: T + 1 })],
      ["s1", "s2"],
    ],
    [
      "a sign-in without a machine is never handed over",
      [
        signIn({ gateway_uid: "" }),
        signIn({ id: "s2", worker_id: 13, gateway_uid: "", start_time: T + 1 }),
      ],
      ["s1"],
    ],
    [
      "a later cancelled sign-in does not hand over",
      [signIn(), signIn({ id: "s2", worker_id: 13, status: "cancelled", start_time: T + 1 })],
      ["s1"],
    ],
    [
      "a later scheduled one neither",
      [signIn(), signIn({ id: "s2", worker_id: 13, status: "scheduled", start_time: T + 1 })],
      ["s1"],
    ],
  ])("%s", (_name, sessions, ids) => {
    expect(openSessionsOfWorker(sessions, 12).map((s) => s.id)).toEqual(ids);
  });
});
