import { describe, expect, it } from "vitest";
import { NO_ALERT_DECISIONS, groupAlertEntries, type AlertDecisions } from "../alerts/alertGroups";
import { alertLine } from "../alerts/alertFixtures";
import type { AlertSource } from "../alerts/alertSource";
import { MINUTE_MS } from "../runtime/time";
import { EMPTY_ALERT_STORE } from "./alertStore";
import { buildShiftSummary, closeShiftIn } from "./shiftSummary";

const START = Date.UTC(2026, 11, 16, 0, 30);
const END = START + 8 * 60 * MINUTE_MS;

const line = alertLine;

function summary(
  sources: AlertSource[],
  decisions: Partial<AlertDecisions> = {},
  label = "Morning",
) {
  const entries = groupAlertEntries({
    sources,
    decisions: { ...NO_ALERT_DECISIONS, ...decisions },
    nowMs: END,
  });
  return buildShiftSummary({ entries, startMs: START, endMs: END, label });
}

describe("buildShiftSummary", () => {
  it("names the waiting rows first and counts every row in the title", () => {
    const fixed = line("unexplained-stop:G_A", START + 10 * MINUTE_MS, {
      target: { gatewayUid: "G", nodeId: "A", atMs: START },
    });
    const written = summary(
      [fixed, line("b", START + 20 * MINUTE_MS), line("c", START + 30 * MINUTE_MS)],
      {
        resolvedAt: { [fixed.groupKey]: START + 22 * MINUTE_MS },
      },
    );
    expect(written).toEqual({
      id: `shift-summary:${START}`,
      groupKey: `shift-summary:${START}`,
      category: "SYSTEM",
      severity: "INFO",
      title: "Morning Shift finished — 3 things needed you",
      body: "c title (still waiting); b title (still waiting); unexplained-stop:G_A title (fixed in 12 min).",
      atMs: END,
      open: false,
      settled: false,
    });
  });

  it.each([
    ["Night shift", "Night shift finished — 1 thing needed you"],
    ["night SHIFT", "night SHIFT finished — 1 thing needed you"],
    ["", "Shift finished — 1 thing needed you"],
  ])("titles the shift %j", (label, title) => {
    expect(summary([line("a", START)], {}, label)?.title).toBe(title);
  });

  it.each([
    ["only settled lines", [line("roll", START + MINUTE_MS, { settled: true, open: false })]],
    ["no lines", []],
    ["lines outside the shift", [line("a", START - 1), line("b", END)]],
    ["earlier summaries only", [line(`shift-summary:${START - 1}`, START + MINUTE_MS)]],
  ])("writes nothing for %s", (_, sources) => {
    expect(summary(sources)).toBeNull();
  });

  it("writes nothing when the shift ends where it starts", () => {
    const entries = groupAlertEntries({
      sources: [line("a", START)],
      decisions: NO_ALERT_DECISIONS,
      nowMs: START,
    });
    expect(buildShiftSummary({ entries, startMs: START, endMs: START, label: "X" })).toBeNull();
  });

  it("words each state, repeats and empty titles, and tells how many more were left out", () => {
    const stop = "unexplained-stop:G_A";
    const written = summary(
      [
        line(stop, START + MINUTE_MS, { target: { gatewayUid: "G", nodeId: "A", atMs: START } }),
        line(stop, START + 90 * MINUTE_MS, {
          target: { gatewayUid: "G", nodeId: "A", atMs: START + 80 * MINUTE_MS },
        }),
        line("snoozed", START + 2 * MINUTE_MS, { title: "  " }),
        line("put", START + 3 * MINUTE_MS),
        line("late", START + 4 * MINUTE_MS),
        line("quick", START + 5 * MINUTE_MS),
      ],
      {
        archived: new Set(["put"]),
        snoozedUntil: { snoozed: END + 60 * MINUTE_MS },
        resolvedLateAt: { late: START + 6 * MINUTE_MS },
        resolvedAt: { [stop]: START + 100 * MINUTE_MS, quick: START + 5 * MINUTE_MS },
      },
    );
    // No row waits; the longest fix leads, then the newest.
    expect(written?.body).toBe(
      "unexplained-stop:G_A title (2 times, fixed in 10 min); quick title (fixed); late title (fixed); and 2 more.",
    );
    expect(written?.settled).toBe(true);
    const few = summary([line("snoozed", START, { title: "" })], {
      snoozedUntil: { snoozed: END + MINUTE_MS },
    });
    expect(few?.body).toBe("An alert (snoozed).");
    expect(summary([line("put", START)], { archived: new Set(["put"]) })?.body).toBe(
      "put title (put away).",
    );
  });
});

describe("closeShiftIn", () => {
  const closed = { startMs: START, endMs: END, label: "Morning" };
  it("puts the summary of listed lines in front, once", () => {
    const state = {
      ...EMPTY_ALERT_STORE,
      sources: [line("listed", START + MINUTE_MS), line("hidden", START + 2 * MINUTE_MS)],
    };
    const after = closeShiftIn(state, closed, (key) => key !== "hidden");
    expect(after.sources.map((s) => s.id)).toEqual([
      `shift-summary:${START}`,
      state.sources[0].id,
      state.sources[1].id,
    ]);
    expect(after.sources[0].body).toBe("listed title (still waiting).");
    expect(closeShiftIn(after, closed, () => true)).toBe(after);
  });

  it("keeps the state when nothing needed anyone", () => {
    const state = { ...EMPTY_ALERT_STORE, sources: [line("hidden", START + MINUTE_MS)] };
    expect(closeShiftIn(state, closed, () => false)).toBe(state);
  });
});
