import { describe, expect, it } from "vitest";
import { alertLine } from "../alerts/alertFixtures";
import type { AlertSource } from "../alerts/alertSource";
import { NOW } from "../fleet/fixtures";
import { DAY_MS, MINUTE_MS } from "../runtime/time";
import {
  ALERT_RETENTION_MS,
  EMPTY_ALERT_STORE,
  STORED_ALERT_LIMIT,
  alertStoreKey,
  applyEnginePass,
  applyEnrichment,
  archiveAllIn,
  loadAlertStore,
  parseAlertStore,
  reopenIn,
  rewriteStoredSource,
  saveAlertStore,
  setArchivedIn,
  snoozeIn,
  toAlertSource,
  type AlertStoreState,
} from "./alertStore";
import {
  EMPTY_ENGINE_STATE,
  type FloorAlert,
  type FloorAlertPass,
  type FloorAlertState,
} from "./floorAlertEngine";
import { ALERT_TODOS } from "./floorAlertTexts";

const STOP = "unexplained-stop:GW1_N1";
const FAULT = "slow-fault:GW1_N1|needle";

const line = alertLine;

const store = (partial: Partial<AlertStoreState>): AlertStoreState => ({
  ...EMPTY_ALERT_STORE,
  ...partial,
});

function stopAlert(startedMs: number, raisedMs: number, step: 1 | 2 = 1): FloorAlert {
  return {
    id: `${STOP}:${startedMs}:${step}`,
    kind: "unexplained-stop",
    severity: step === 2 ? "alarm" : "warn",
    gatewayUid: "GW1",
    nodeId: "N1",
    machineName: "N1",
    startedMs,
    raisedMs,
    groupKey: STOP,
    title: "N1 — stopped 15m, no reason given",
    detail: "Powered on, not knitting, and no fault on the panel.",
    todo: ALERT_TODOS.unexplainedStop.no_reason,
    evidence: ["Your limit is 15m."],
  };
}

function pass(
  partial: Partial<FloorAlertPass> & { memory?: Partial<FloorAlertState> },
): FloorAlertPass {
  const { memory, ...rest } = partial;
  return {
    state: { ...EMPTY_ENGINE_STATE, seeded: true, ...memory },
    raised: [],
    resolved: [],
    examined: ["GW1_N1"],
    ...rest,
  };
}

describe("toAlertSource", () => {
  it.each([
    ["unexplained-stop", "alarm", "MACHINE", "CRITICAL", true],
    ["slow-fault", "warn", "FAULT", "WARNING", true],
    ["speed-change", "notice", "MACHINE", "INFO", false],
  ] as const)("%s %s", (kind, severity, category, shown, open) => {
    const alert = { ...stopAlert(NOW, NOW + 15 * MINUTE_MS), kind, severity };
    expect(toAlertSource(alert)).toEqual({
      id: alert.id,
      groupKey: STOP,
      category,
      severity: shown,
      title: alert.title,
      body: alert.detail,
      atMs: NOW + 15 * MINUTE_MS,
      open,
      target: { gatewayUid: "GW1", nodeId: "N1", atMs: NOW },
      evidence: alert.evidence,
      todo: alert.todo,
    });
  });
});

describe("applyEnginePass", () => {
  it("keeps the very state object when a pass changes nothing", () => {
    const before = store({ sources: [toAlertSource(stopAlert(NOW, NOW + 15 * MINUTE_MS))] });
    const memory = { stop: new Map([["GW1_N1", { startedMs: NOW, steps: 1 as const }]]) };
    const again = pass({ raised: [stopAlert(NOW, NOW + 15 * MINUTE_MS)], memory });
    expect(applyEnginePass(before, again, NOW + 16 * MINUTE_MS)).toBe(before);
  });

  it("adds new lines newest first in front and re-opens their groups", () => {
    const old = line(STOP, NOW - DAY_MS);
    const before = store({
      sources: [old],
      archivedAt: { [STOP]: NOW - DAY_MS, other: NOW },
      snoozedUntil: { [STOP]: NOW + DAY_MS },
      resolvedAt: { [STOP]: NOW - DAY_MS },
      resolvedLateAt: { [STOP]: NOW - DAY_MS },
    });
    const raised = [
      stopAlert(NOW, NOW + 15 * MINUTE_MS),
      { ...stopAlert(NOW, NOW + 15 * MINUTE_MS), id: "second" },
    ];
    const after = applyEnginePass(before, pass({ raised }), NOW + 15 * MINUTE_MS);
    expect(after.sources.map((s) => s.id)).toEqual(["second", raised[0].id, old.id]);
    expect(after).toMatchObject({
      archivedAt: { other: NOW },
      snoozedUntil: {},
      resolvedAt: {},
      resolvedLateAt: {},
    });
  });

  it("records engine resolutions once: watched as exact, else late", () => {
    const before = store({ sources: [line(STOP, NOW), line(FAULT, NOW)] });
    const resolved = [
      { groupKey: STOP, atMs: NOW + MINUTE_MS, watched: true },
      { groupKey: FAULT, atMs: NOW + MINUTE_MS, watched: false },
    ];
    const after = applyEnginePass(before, pass({ resolved }), NOW + MINUTE_MS);
    expect(after.resolvedAt).toEqual({ [STOP]: NOW + MINUTE_MS });
    expect(after.resolvedLateAt).toEqual({ [FAULT]: NOW + MINUTE_MS });
    expect(applyEnginePass(after, pass({ resolved }), NOW + 2 * MINUTE_MS)).toBe(after);
  });

  it.each([
    ["a stop whose memory vanished", STOP, {}, ["GW1_N1"], true],
    ["a fault whose memory vanished", FAULT, {}, ["GW1_N1"], true],
    [
      "a stop still remembered",
      STOP,
      { stop: new Map([["GW1_N1", { startedMs: NOW, steps: 1 as const }]]) },
      ["GW1_N1"],
      false,
    ],
    [
      "a fault still remembered",
      FAULT,
      { fault: new Map([["GW1_N1|needle", { startedMs: NOW, raised: true }]]) },
      ["GW1_N1"],
      false,
    ],
    ["a machine not examined (offline)", STOP, {}, [], false],
    ["a group the engine does not keep", "speed-change:GW1_N1", {}, ["GW1_N1"], false],
  ] as const)("late resolution: %s", (_, key, memory, examined, expected) => {
    const before = store({ sources: [line(key, NOW)] });
    const after = applyEnginePass(
      before,
      pass({ memory, examined: [...examined] }),
      NOW + 20 * MINUTE_MS,
    );
    expect(after.resolvedLateAt).toEqual(expected ? { [key]: NOW + 20 * MINUTE_MS } : {});
  });

  it("leaves closed lines and resolved groups alone when looking for late resolutions", () => {
    const before = store({
      sources: [line(STOP, NOW, { open: false }), line(FAULT, NOW)],
      resolvedAt: { [FAULT]: NOW },
    });
    expect(applyEnginePass(before, pass({}), NOW + MINUTE_MS)).toBe(before);
  });

  it("pushes out the oldest line past 300", () => {
    const full = store({
      sources: Array.from({ length: STORED_ALERT_LIMIT }, (_, i) =>
        line(`g${i}`, NOW - i * MINUTE_MS),
      ),
    });
    const after = applyEnginePass(
      full,
      pass({ raised: [stopAlert(NOW, NOW + MINUTE_MS)] }),
      NOW + MINUTE_MS,
    );
    expect(after.sources).toHaveLength(STORED_ALERT_LIMIT);
    expect(after.sources[0].groupKey).toBe(STOP);
    expect(after.sources.at(-1)?.groupKey).toBe(`g${STORED_ALERT_LIMIT - 2}`);
  });
});

describe("applyEnrichment", () => {
  const source = line(FAULT, NOW, { body: "old", evidence: ["first"] });
  it.each([
    ["a detail", { detail: "new", evidence: ["exact"] }, "new"],
    ["no detail", { detail: null, evidence: ["exact"] }, "old"],
  ])("merges %s by id", (_, enrichment, body) => {
    const after = applyEnrichment(
      store({ sources: [line(STOP, NOW), source] }),
      source.id,
      enrichment,
    );
    expect(after.sources[1]).toMatchObject({ body, evidence: ["first", "exact"] });
    expect(after.sources[0]).toEqual(line(STOP, NOW));
  });
  it("drops an enrichment for a line already gone", () => {
    const before = store({ sources: [line(STOP, NOW)] });
    expect(applyEnrichment(before, "gone", { detail: "x", evidence: [] })).toBe(before);
  });
});

describe("decisions", () => {
  const before = store({ sources: [line(STOP, NOW)], archivedAt: { kept: NOW - MINUTE_MS } });
  it("archives and un-archives, doing nothing when the group already is so", () => {
    const archived = setArchivedIn(before, STOP, true, NOW);
    expect(archived.archivedAt).toEqual({ kept: NOW - MINUTE_MS, [STOP]: NOW });
    expect(setArchivedIn(archived, STOP, true, NOW + MINUTE_MS)).toBe(archived);
    expect(setArchivedIn(archived, STOP, false, NOW).archivedAt).toEqual({ kept: NOW - MINUTE_MS });
    expect(setArchivedIn(before, STOP, false, NOW)).toBe(before);
  });
  it("archives many, keeping earlier archive times, and changes nothing when all are archived", () => {
    const after = archiveAllIn(before, ["kept", STOP], NOW);
    expect(after.archivedAt).toEqual({ kept: NOW - MINUTE_MS, [STOP]: NOW });
    expect(archiveAllIn(after, ["kept", STOP], NOW + MINUTE_MS)).toBe(after);
  });
  it("snoozes and re-opens", () => {
    expect(snoozeIn(before, STOP, NOW + 60 * MINUTE_MS).snoozedUntil).toEqual({
      [STOP]: NOW + 60 * MINUTE_MS,
    });
    expect(reopenIn(before, ["kept", "absent"]).archivedAt).toEqual({});
    expect(reopenIn(before, ["absent"])).toBe(before);
  });
});

describe("storage", () => {
  it.each([
    ["not JSON", "{"],
    ["an array", "[]"],
    ["a number", "3"],
    ["null", "null"],
  ])("reads %s as the empty store", (_, text) => {
    localStorage.setItem(alertStoreKey("F1"), text);
    expect(loadAlertStore("F1", NOW)).toEqual(EMPTY_ALERT_STORE);
  });

  it("keys by factory, and without the factory when none is known", () => {
    expect(alertStoreKey("F1")).toBe("zuvo.app.alerts.v1.F1");
    expect(alertStoreKey("")).toBe("zuvo.app.alerts.v1");
  });

  it("drops broken lines and decision values, and broken optional parts of good lines", () => {
    const good = line(STOP, NOW, { todo: "t" });
    const broken: unknown[] = [
      { ...good, id: "" },
      { ...good, groupKey: 3 },
      { ...good, category: "" },
      { ...good, severity: "LOUD" },
      { ...good, title: null },
      { ...good, body: undefined },
      { ...good, open: "yes" },
      { ...good, atMs: "now" },
      "line",
    ];
    const parsed = parseAlertStore(
      {
        sources: [
          ...broken,
          { ...good, target: { gatewayUid: "GW1" }, evidence: [1], settled: "no" },
        ],
        archivedAt: { a: NOW, b: 0, c: -1, d: "x", e: Number.NaN },
        snoozedUntil: [],
        resolvedAt: null,
        resolvedLateAt: { f: NOW },
      },
      NOW,
    );
    expect(parsed).toEqual({
      sources: [good],
      archivedAt: { a: NOW },
      snoozedUntil: {},
      resolvedAt: {},
      resolvedLateAt: { f: NOW },
    });
  });

  it("prunes lines and decisions older than 14 days and keeps the newest 300, on load and on save", () => {
    const oldest = NOW - ALERT_RETENTION_MS;
    const state = store({
      sources: [line("old", oldest - 1), line("edge", oldest), line("new", NOW)],
      archivedAt: { old: oldest - 1, edge: oldest },
    });
    saveAlertStore("F1", state, NOW);
    const saved = JSON.parse(
      localStorage.getItem(alertStoreKey("F1")) ?? "null",
    ) as AlertStoreState;
    expect(saved.sources.map((s) => s.groupKey)).toEqual(["new", "edge"]);
    expect(saved.archivedAt).toEqual({ edge: oldest });
    // Two days on, the edge line has gone stale too.
    expect(loadAlertStore("F1", NOW + 2 * DAY_MS).sources.map((s) => s.groupKey)).toEqual(["new"]);
    const many = Array.from({ length: 305 }, (_, i) => line(`g${i}`, NOW - i));
    const loaded = parseAlertStore({ sources: [...many].reverse() }, NOW);
    expect(loaded.sources).toHaveLength(STORED_ALERT_LIMIT);
    expect(loaded.sources[0].groupKey).toBe("g0");
  });

  it("ignores a write that fails", () => {
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = () => {
      throw new Error("full");
    };
    try {
      expect(() => saveAlertStore("F1", EMPTY_ALERT_STORE, NOW)).not.toThrow();
    } finally {
      Storage.prototype.setItem = setItem;
    }
  });
});

describe("rewriteStoredSource", () => {
  const YARN = "slow-fault:GW1_N1|top_iro";
  it.each<[string, Partial<AlertSource> & { groupKey: string }, Partial<AlertSource>]>([
    [
      "a not-cleared fault title and its yarn body",
      {
        groupKey: YARN,
        title: "Top IRO on N1 — 45m and not cleared",
        body: "Nobody has cleared it since it latched.",
      },
      {
        title: "Top IRO on N1 — showing for 45m",
        body: "Usually a broken yarn waiting to be re-threaded.",
      },
    ],
    [
      "a not-cleared fault title and its other body",
      {
        groupKey: FAULT,
        title: "Needle on N1 — 1h and not cleared",
        body: "Nobody has cleared it since it latched.",
      },
      {
        title: "Needle on N1 — showing for 1h",
        body: "It kept showing at every reading after it occurred.",
      },
    ],
    [
      "a yarn-break title",
      { groupKey: YARN, title: "Yarn break (Top IRO) on N1 — showing for 45m" },
      { title: "Top IRO on N1 — showing for 45m", todo: ALERT_TODOS.slowFault("Top IRO") },
    ],
    [
      "latched evidence",
      { groupKey: FAULT, evidence: ["Needle latched since 09:00.", "Other."], todo: "kept" },
      { evidence: ["Needle first seen at 09:00.", "Other."], todo: "kept" },
    ],
    [
      "a fault without a to-do",
      { groupKey: FAULT, title: "Needle on N1 — showing for 20m" },
      { todo: ALERT_TODOS.slowFault("Needle") },
    ],
    [
      "a summary label without the word shift",
      { groupKey: "shift-summary:1", title: "Morning finished — 2 things needed you" },
      { title: "Morning Shift finished — 2 things needed you", settled: true },
    ],
    [
      "a summary label with the word shift",
      {
        groupKey: "shift-summary:1",
        title: "Night shift finished — 1 thing needed you",
        settled: false,
      },
      { title: "Night shift finished — 1 thing needed you", settled: false },
    ],
    [
      "a stop with nobody signed in",
      { groupKey: STOP, title: "N1 — stopped 15m, nobody signed in" },
      { todo: ALERT_TODOS.unexplainedStop.no_worker },
    ],
    [
      "a stop with no reason",
      { groupKey: STOP, title: "N1 — stopped 15m, no reason given" },
      { todo: ALERT_TODOS.unexplainedStop.no_reason },
    ],
    ["a speed change", { groupKey: "speed-change:GW1_N1" }, { todo: ALERT_TODOS.speedChange }],
  ])("%s", (_, given, expected) => {
    expect(rewriteStoredSource(line(given.groupKey, NOW, given))).toMatchObject(expected);
  });

  it("leaves other lines and lines with a to-do unchanged", () => {
    const roll = line("fleet:roll:GW1_N1", NOW);
    expect(rewriteStoredSource(roll)).toBe(roll);
    const todo = line(STOP, NOW, { todo: "own" });
    expect(rewriteStoredSource(todo)).toBe(todo);
  });

  it("is applied on load", () => {
    const old = line("shift-summary:1", NOW, { title: "Morning finished — 1 thing needed you" });
    expect(parseAlertStore({ sources: [old] }, NOW).sources[0].title).toBe(
      "Morning Shift finished — 1 thing needed you",
    );
  });
});
