import { describe, expect, it } from "vitest";
import { MINUTE_MS } from "../runtime/time";
import {
  NO_ALERT_DECISIONS,
  alertStatusOf,
  countActiveAlerts,
  groupAlertEntries,
  type AlertDecisions,
} from "./alertGroups";
import { alertLine } from "./alertFixtures";
import type { AlertSource } from "./alertSource";

const T0 = Date.UTC(2026, 11, 16, 6, 0);

function line(
  groupKey: string,
  atMs: number,
  fields: Partial<AlertSource> & { startedMs?: number } = {},
): AlertSource {
  const { startedMs, ...rest } = fields;
  const target =
    startedMs === undefined ? {} : { target: { gatewayUid: "GW", nodeId: "A02", atMs: startedMs } };
  return alertLine(groupKey, atMs, { ...target, ...rest });
}

const decisions = (partial: Partial<AlertDecisions>): AlertDecisions => ({
  ...NO_ALERT_DECISIONS,
  ...partial,
});

const STOP = "unexplained-stop:GW_A02";

describe("groupAlertEntries", () => {
  it("counts the two steps of one stop once and a later stop again", () => {
    const first = line(STOP, T0 + 15 * MINUTE_MS, { startedMs: T0 });
    const second = line(STOP, T0 + 30 * MINUTE_MS, { startedMs: T0 });
    const [one] = groupAlertEntries({
      sources: [first, second],
      decisions: NO_ALERT_DECISIONS,
      nowMs: T0 + 31 * MINUTE_MS,
    });
    expect(one).toMatchObject({
      key: STOP,
      count: 1,
      firstAtMs: first.atMs,
      lastAtMs: second.atMs,
    });
    expect(one.latest).toBe(second);
    const later = line(STOP, T0 + 5 * 60 * MINUTE_MS, { startedMs: T0 + 4 * 60 * MINUTE_MS });
    const [two] = groupAlertEntries({
      sources: [first, second, later],
      decisions: NO_ALERT_DECISIONS,
      nowMs: later.atMs,
    });
    expect(two.count).toBe(2);
    expect(two.members.map((m) => m.atMs)).toEqual([later.atMs, second.atMs, first.atMs]);
  });

  it("counts every line of groups that are not engine conditions", () => {
    const key = "fleet:offline:GW_A02";
    const lines = [line(key, T0, { startedMs: T0 }), line(key, T0 + MINUTE_MS, { startedMs: T0 })];
    expect(
      groupAlertEntries({ sources: lines, decisions: NO_ALERT_DECISIONS, nowMs: T0 })[0].count,
    ).toBe(2);
  });

  it("keeps 12 members, the newest, and the oldest line's time", () => {
    const lines = Array.from({ length: 15 }, (_, i) =>
      line("fleet:fault:GW_A02|needle", T0 + i * MINUTE_MS),
    );
    const [entry] = groupAlertEntries({ sources: lines, decisions: NO_ALERT_DECISIONS, nowMs: T0 });
    expect(entry.members).toHaveLength(12);
    expect(entry.members[0].atMs).toBe(T0 + 14 * MINUTE_MS);
    expect(entry.firstAtMs).toBe(T0);
    expect(entry.count).toBe(15);
  });

  it("sorts rows newest first", () => {
    const rows = groupAlertEntries({
      sources: [line("a", T0), line("b", T0 + 2 * MINUTE_MS), line("c", T0 + MINUTE_MS)],
      decisions: NO_ALERT_DECISIONS,
      nowMs: T0,
    });
    expect(rows.map((row) => row.key)).toEqual(["b", "c", "a"]);
  });

  it("gives the time to fix for exact resolutions only, from the current occurrence", () => {
    const old = line(STOP, T0, { startedMs: T0 - 15 * MINUTE_MS });
    const first = line(STOP, T0 + 60 * MINUTE_MS, { startedMs: T0 + 45 * MINUTE_MS });
    const step2 = line(STOP, T0 + 75 * MINUTE_MS, { startedMs: T0 + 45 * MINUTE_MS });
    const sources = [old, first, step2];
    const fixedAt = first.atMs + 12 * MINUTE_MS;
    const [exact] = groupAlertEntries({
      sources,
      decisions: decisions({ resolvedAt: { [STOP]: fixedAt } }),
      nowMs: fixedAt,
    });
    expect(exact).toMatchObject({
      status: "resolved",
      resolvedMs: fixedAt,
      tookMs: 12 * MINUTE_MS,
      stillOpen: false,
    });
    const [late] = groupAlertEntries({
      sources,
      decisions: decisions({ resolvedLateAt: { [STOP]: fixedAt } }),
      nowMs: fixedAt,
    });
    expect(late).toMatchObject({
      status: "resolved",
      resolvedMs: fixedAt,
      tookMs: null,
      stillOpen: false,
    });
  });

  it("measures from the oldest member when the latest has no target, never below 0", () => {
    const key = "speed-change:GW_A02";
    const sources = [
      line(key, T0, { open: false }),
      line(key, T0 + 10 * MINUTE_MS, { open: false }),
    ];
    const took = (at: number) =>
      groupAlertEntries({
        sources,
        decisions: decisions({ resolvedAt: { [key]: at } }),
        nowMs: at,
      })[0].tookMs;
    expect(took(T0 + 20 * MINUTE_MS)).toBe(20 * MINUTE_MS);
    expect(took(T0 - MINUTE_MS)).toBe(0);
  });
});

describe("alertStatusOf", () => {
  const open = line(STOP, T0, { startedMs: T0 });
  const settled = line("fleet:roll:GW_A02", T0, { settled: true, open: false });
  it.each([
    ["nothing decided", open, {}, { status: "active", resolvedMs: null }],
    ["archived", open, { archived: new Set([STOP]) }, { status: "archived" }],
    [
      "archived keeps snooze and the exact resolution before the late one",
      open,
      {
        archived: new Set([STOP]),
        snoozedUntil: { [STOP]: T0 + 9 * MINUTE_MS },
        resolvedAt: { [STOP]: T0 + 2 * MINUTE_MS },
        resolvedLateAt: { [STOP]: T0 + MINUTE_MS },
      },
      {
        status: "archived",
        snoozedUntilMs: T0 + 9 * MINUTE_MS,
        resolvedMs: T0 + 2 * MINUTE_MS,
        resolvedExactly: true,
      },
    ],
    [
      "a settled latest line",
      settled,
      {},
      { status: "resolved", resolvedMs: T0, resolvedExactly: false },
    ],
    [
      "late resolution",
      open,
      { resolvedLateAt: { [STOP]: T0 + MINUTE_MS } },
      { status: "resolved", resolvedExactly: false },
    ],
    [
      "resolution wins over a snooze",
      open,
      { resolvedAt: { [STOP]: T0 + MINUTE_MS }, snoozedUntil: { [STOP]: T0 + 60 * MINUTE_MS } },
      { status: "resolved", resolvedExactly: true },
    ],
    [
      "snoozed until later",
      open,
      { snoozedUntil: { [STOP]: T0 + 10 * MINUTE_MS } },
      { status: "snoozed" },
    ],
    [
      "a snooze that lapsed",
      open,
      { snoozedUntil: { [STOP]: T0 + 4 * MINUTE_MS } },
      { status: "active" },
    ],
  ] as const)("%s", (_, latest, partial, expected) => {
    expect(
      alertStatusOf(latest.groupKey, latest, decisions(partial), T0 + 5 * MINUTE_MS),
    ).toMatchObject(expected);
  });
});

describe("countActiveAlerts", () => {
  it("counts active rows only: snoozed, archived and resolved rows do not raise the badge", () => {
    const sources = [
      line("a", T0),
      line("b", T0),
      line("c", T0),
      line("d", T0),
      line("e", T0, { settled: true }),
    ];
    const count = (partial: Partial<AlertDecisions>, nowMs: number) =>
      countActiveAlerts(groupAlertEntries({ sources, decisions: decisions(partial), nowMs }));
    const some = {
      archived: new Set(["a"]),
      snoozedUntil: { b: T0 + 10 * MINUTE_MS },
      resolvedLateAt: { c: T0 },
    };
    expect(count({}, T0)).toBe(4);
    expect(count(some, T0)).toBe(1);
    // The snooze lapses by time alone.
    expect(count(some, T0 + 10 * MINUTE_MS)).toBe(2);
  });
});
