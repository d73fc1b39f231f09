import { describe, expect, it } from "vitest";
import { MINUTE_MS } from "../../runtime/time";
import {
  alertsButtonText,
  normalizeOrderAlerts,
  normalizeOrderRule,
  orderRuleProblem,
  ruleSentence,
  DEFAULT_ORDER_RULE,
} from "./orderAlerts";
import { readEvent, readOrder, readProgress, readRoll } from "./orderRecords";
import {
  dueText,
  machinePhaseText,
  orderActorText,
  orderBadgeText,
  orderEta,
  orderEventText,
  orderStatusOf,
  resumeSummaryText,
  rollsLine,
  sampleLine,
  stalenessOf,
} from "./orderTexts";
import {
  formatOrderWeight,
  orderPercent,
  parseWeightInput,
  rollWeight,
  rollsNeeded,
  sampleProblems,
  weightToGrams,
} from "./orderWeights";

const NOW = Date.UTC(2026, 5, 1, 12, 0);

const progress = (fields: Record<string, unknown> = {}) =>
  readProgress({ as_of_ms: NOW, produced_g: 1000, target_g: 500_000, ...fields });
const order = (fields: Record<string, unknown> = {}) =>
  readOrder("o1", { name: "Navy", status: "active", unit: "kg", target_g: 500_000, ...fields });

describe("parseWeightInput", () => {
  it.each([
    ["502.4", "kg", 502.4, null],
    ["  1,234,567.5 kg", "kg", 1234567.5, null],
    ["2.5T", "ton", 2.5, null],
    ["1_000", "kg", 1000, null],
    ["", "kg", null, null],
    ["1,23", "kg", null, "That is not a weight I can read — type it as a number, like 502.4."],
    ["12,34,567", "kg", null, "That is not a weight I can read — type it as a number, like 502.4."],
    ["1.2.3", "kg", null, "That is not a weight I can read — type it as a number, like 502.4."],
    ["-4", "kg", null, "That is not a weight I can read — type it as a number, like 502.4."],
    ["2 t", "kg", null, "This box is in kilograms — type just the number."],
    ["3 kgs", "ton", null, "This box is in tonnes — type just the number."],
    ["3 kg", null, null, "Type just the number, without a unit."],
    ["0", "kg", null, "A weight has to be more than nought."],
  ] as const)("%j in a %s box", (raw, box, value, problem) => {
    expect(parseWeightInput(raw, box)).toEqual({ value, problem });
  });
});

describe("weights", () => {
  it("writes grams in the order's unit and refuses what is not a weight", () => {
    expect(formatOrderWeight(502_400, "kg")).toBe("502.4 kg");
    expect(formatOrderWeight(12_345_678, "ton")).toBe("12.35 t");
    expect(formatOrderWeight(2_000_000, "kg")).toBe("2,000.0 kg");
    for (const missing of [null, undefined, "5", -1, Number.NaN])
      expect(formatOrderWeight(missing, "kg")).toBe("—");
  });

  it("turns amounts into grams only within the order limits", () => {
    expect(weightToGrams(502.4, "kg")).toBe(502_400);
    expect(weightToGrams(1.5, "ton")).toBe(1_500_000);
    expect(weightToGrams(1000, "ton")).toBe(1_000_000_000);
    expect(weightToGrams(1000.001, "ton")).toBeNull();
    expect(weightToGrams(0, "kg")).toBeNull();
    expect(weightToGrams(null, "kg")).toBeNull();
  });

  it("never shows 100 % before the target is made", () => {
    expect(orderPercent(1_000_000, 999_960)).toBe(99.9);
    expect(orderPercent(1_000_000, 1_000_000)).toBe(100);
    expect(orderPercent(1_000_000, 250_000)).toBe(25);
    expect(orderPercent(1_000_000, null)).toBe(0);
    expect(orderPercent(0, 5)).toBeNull();
    expect(rollsNeeded(500_000, 24_500)).toBe(21);
    expect(rollsNeeded(500_000, 0)).toBe(0);
  });
});

describe("sampleProblems", () => {
  it.each([
    [24_500, 1200, []],
    [
      24.5,
      1200,
      [
        "That works out at 0.020 g per revolution, which is too light to be a real roll. Was the weight typed in grams instead of kg?",
      ],
    ],
    [
      700_000,
      1000,
      [
        "That works out at 700 g per revolution, which is too heavy to be a real roll. Check the weight and the revolutions.",
      ],
    ],
    [
      0,
      0,
      [
        "The sample roll needs a weight above zero.",
        "The sample roll needs a whole number of revolutions, at least 1.",
      ],
    ],
    [24_500, 12.5, ["The sample roll needs a whole number of revolutions, at least 1."]],
    [24_500, 1_000_001, ["Revolutions cannot be above 1000000."]],
  ])("%d g in %d revolutions", (sample_g, sample_rev, problems) => {
    expect(sampleProblems({ sample_g, sample_rev })).toEqual(problems);
  });
});

describe("rollWeight", () => {
  const figures = readProgress({
    calibration: { sample_g: 20_000, sample_rev: 1000 },
    machines: { N1: { phase: "active", calibration: { sample_g: 22_000, sample_rev: 1000 } } },
  });
  const roll = (fields: Record<string, unknown>) => readRoll("r", { rev: 1000, ...fields });

  it.each([
    ["a weighed roll", { weighed_g: 18_000, cal_source: "own" }, "N1", 18_000],
    ["a split roll", { cal_source: "split", split_rev: 400 }, "N1", 21_200],
    [
      "a split roll of a machine without its own",
      { cal_source: "split", split_rev: 400 },
      "N2",
      20_000,
    ],
    ["the order's calibration", { cal_source: "order" }, "N1", 20_000],
    ["the machine's own", { cal_source: "own" }, "N1", 22_000],
    ["a split outside the roll", { cal_source: "split", split_rev: 1000 }, "N1", 22_000],
  ])("%s", (_name, fields, node, grams) => {
    expect(rollWeight(figures, node, roll(fields))).toBe(grams);
  });

  it("falls back to the cloud's estimate, else nothing", () => {
    expect(rollWeight(null, "N1", roll({ cal_source: "order", est_g: 9_000 }))).toBe(9_000);
    expect(rollWeight(null, "N1", roll({ cal_source: "split", split_rev: 4, est_g: 7 }))).toBe(7);
    expect(rollWeight(null, "N1", roll({ cal_source: "order" }))).toBeNull();
  });
});

describe("orderStatusOf", () => {
  const active = { N1: { phase: "active" } };
  it.each([
    ["cancelled", { status: "cancelled" }, {}, "Cancelled"],
    ["paused", { status: "paused" }, { machines: active }, "Paused"],
    ["target reached", {}, { target_reached_ms: NOW, machines: active }, "Target reached"],
    ["no machines", {}, {}, "No machines on it now"],
    ["no machines, nothing made", {}, { produced_g: 0 }, "No machines yet"],
    [
      "stalled at 31 minutes",
      {},
      { machines: active, last_rev_ms: NOW - 31 * MINUTE_MS },
      "Stalled",
    ],
    [
      "counting at 29 minutes",
      {},
      { machines: active, last_rev_ms: NOW - 29 * MINUTE_MS },
      "Counting",
    ],
    ["counting, nothing yet", {}, { machines: active }, "Counting"],
    ["waiting", {}, { machines: { N1: { phase: "waiting" } } }, "Waiting for the next roll"],
  ])("%s", (_name, orderFields, figures, label) => {
    expect(orderStatusOf(order(orderFields), progress(figures), NOW).label).toBe(label);
  });

  it("waits on a machine given a segment before any figures", () => {
    const o = order({ machines: { N1: { gateway_uid: "G", seg_id: "s1", member: true } } });
    expect(orderStatusOf(o, null, NOW).key).toBe("waiting");
  });
});

describe("texts", () => {
  const day = (d: string) => `[${d}]`;
  it.each([
    [{ date: "2026-07-01", status: "on_track", days_left: 4 }, false, "On track"],
    [{ date: "2026-07-01", status: "at_risk", days_left: 1 }, false, "At risk"],
    [{ date: "2026-07-01", status: "behind", days_left: -1 }, false, "1 day late"],
    [{ date: "2026-07-01", status: "behind", days_left: -3 }, false, "3 days late"],
    [{ date: "2026-07-01", status: "behind", days_left: 0 }, false, "Behind"],
    [{ date: "2026-07-01", status: "on_track", days_left: 4 }, true, "Due [2026-07-01]"],
    [{ date: "2026-07-01", status: "", days_left: null }, false, "Due [2026-07-01]"],
    [{ date: "", status: "on_track", days_left: 4 }, false, null],
  ])("due %j closed %s", (due, closed, expected) => {
    expect(dueText(due, day, closed)).toBe(expected);
  });

  it("notes stale figures from five minutes on", () => {
    expect(stalenessOf(progress({ as_of_ms: NOW - 6 * MINUTE_MS }), NOW)?.text).toBe(
      "Updated 6 minutes ago",
    );
    expect(stalenessOf(progress({ as_of_ms: NOW - 4 * MINUTE_MS }), NOW)).toBeNull();
    expect(stalenessOf(progress({ as_of_ms: NOW - 3 * 3_600_000 }), NOW)?.text).toBe(
      "Updated 3 hours ago",
    );
    expect(stalenessOf(progress({ as_of_ms: NOW - 50 * 3_600_000 }), NOW)?.text).toBe(
      "Updated 2 days ago",
    );
    expect(stalenessOf(null, NOW)?.key).toBe("none");
  });

  it("gives each estimate a line or the reason it has none", () => {
    const at = (ms: number) => `<${(ms - NOW) / MINUTE_MS}>`;
    const both = orderEta(
      progress({
        remaining_g: 10,
        eta: { at_pace_ms: NOW + 125 * MINUTE_MS, at_planned_ms: NOW + 45 * MINUTE_MS },
      }),
      NOW,
      at,
      "active",
    );
    expect(both.atPace.line).toBe("about <125> · in 2h 5m");
    expect(both.atPlanned.line).toBe("roughly <45>, if every machine ran at its planned speed");
    const none = orderEta(progress({ remaining_g: 10 }), NOW, at, "active");
    expect([none.atPace.reason, none.atPlanned.reason]).toEqual([
      "needs an hour of counting first",
      "no planned speed set",
    ]);
    expect(
      orderEta(progress({ remaining_g: 1, pace: { basis: "observed" } }), NOW, at, "active").atPace
        .reason,
    ).toBe("further off than a month");
    expect(orderEta(progress({ remaining_g: 0 }), NOW, at, "active").atPace.reason).toBe(
      "nothing left to make",
    );
    expect(orderEta(null, NOW, at, "paused").atPlanned.reason).toBe("paused — nothing is counting");
    expect(orderEta(null, NOW, at, "active").atPace.reason).toBe("nothing counted yet");
  });

  it("words rolls, the weighed roll and the badge", () => {
    expect(
      rollsLine(progress({ rolls_complete: 1, rolls_remaining: 20, rolls_incomplete: 2 }), false),
    ).toBe("1 roll done · 20 to go · 2 cut short");
    expect(rollsLine(progress({ rolls_complete: 3 }), true)).toBe("3 rolls done");
    expect(sampleLine({ sample_g: 24_500, sample_rev: 1200 }, 500_000)).toBe(
      "each revolution ≈ 20.4 g · a full roll ≈ 24.5 kg · about 21 rolls",
    );
    expect(sampleLine({ sample_g: 900, sample_rev: 1200 }, null)).toBe(
      "each revolution ≈ 0.75 g · a full roll ≈ 0.9 kg",
    );
    expect(sampleLine(null, 5)).toBeNull();
    expect(orderBadgeText({ name: " Navy rib " })).toBe("On order · Navy rib");
    expect(orderBadgeText({ name: "" })).toBeNull();
  });

  it("gives each machine its phase, first match first", () => {
    const machines = {
      A: { gateway_uid: "G", seg_id: "s", member: true },
      B: { gateway_uid: "G", member: true },
      C: { gateway_uid: "G", member: false },
      D: { gateway_uid: "G", member: true },
    };
    const figures = progress({
      machines: {
        B: { phase: "waiting" },
        C: { phase: "active" },
        D: { phase: "active", counter_source: "roll" },
      },
    });
    const phases = (o: ReturnType<typeof order>) =>
      ["A", "B", "C", "D"].map((n) => machinePhaseText(o, figures, n));
    expect(phases(order({ machines }))).toEqual([
      "re-add this machine",
      "waiting for the next roll",
      "removed",
      "counting from roll counters",
    ]);
    expect(phases(order({ machines, status: "paused" })).slice(1)).toEqual([
      "on this order, paused",
      "removed",
      "on this order, paused",
    ]);
    expect(phases(order({ machines, status: "completed" })).slice(1)).toEqual(
      Array(3).fill("worked on this order"),
    );
  });

  it("lets a machine just put on the order wait for its first count", () => {
    const machines = { A: { gateway_uid: "G", seg_id: "s", member: true } };
    const phase = (updatedMs: number, figures: ReturnType<typeof progress> | null) =>
      machinePhaseText(order({ machines, updated_ms: updatedMs }), figures, "A");
    expect(phase(NOW, null)).toBe("waiting for the next roll");
    expect(phase(NOW + MINUTE_MS, progress())).toBe("waiting for the next roll");
    expect(phase(NOW + MINUTE_MS, progress({ machines: { A: { phase: "closed" } } }))).toBe(
      "waiting for the next roll",
    );
    expect(phase(NOW, progress())).toBe("re-add this machine");
    expect(phase(NOW - MINUTE_MS, progress({ machines: { A: { phase: "closed" } } }))).toBe(
      "re-add this machine",
    );
  });
});

describe("activity", () => {
  it.each([
    [{ kind: "created" }, "Order made"],
    [{ kind: "machine_added" }, "Knit 4 put on this order"],
    [
      { kind: "machine_removed", reason: "gateway wiped" },
      "Knit 4 taken off this order — its gateway was removed from the factory",
    ],
    [{ kind: "machine_removed", reason: "worn out" }, "Knit 4 taken off this order"],
    [
      { kind: "resumed", not_brought_back: 1 },
      "Order started again — 1 machine stayed off, on another order now",
    ],
    [
      { kind: "resumed", not_brought_back: 2 },
      "Order started again — 2 machines stayed off, on other orders now",
    ],
    [{ kind: "resumed" }, "Order started again"],
    [
      { kind: "rebaseline", times: 3 },
      "Knit 4 started counting again from where it is now — 3 times so far",
    ],
    [{ kind: "rebaseline", times: 1 }, "Knit 4 started counting again from where it is now"],
    [{ kind: "counter_replaced" }, "Knit 4's panel counter was replaced or reset"],
    [{ kind: "toString" }, "Something changed on this order"],
    [{ kind: "never_heard_of" }, "Something changed on this order"],
  ])("%j", (fields, expected) => {
    expect(orderEventText(readEvent("e", fields), "Knit 4")).toBe(expected);
  });

  it("names a machine it does not know", () => {
    expect(orderEventText(readEvent("e", { kind: "segment_started" }), null)).toBe(
      "a machine started counting",
    );
  });

  it("words who did it", () => {
    expect(
      ["", "engine", "Zuvo system", "Me@X.com", "other@x.com"].map((by) =>
        orderActorText(by, "me@x.com"),
      ),
    ).toEqual(["automatically", "automatically", "automatically", "by you", "by someone else"]);
  });

  it("sums up machines that stayed on other orders", () => {
    const names: Record<string, string> = { N1: "Knit 1", N2: "Knit 2", N3: "Knit 3" };
    const nameOf = (n: string) => names[n] ?? "";
    const skip = (slave_uid: string, order_name = "") => ({
      slave_uid,
      order_id: "o9",
      order_name,
    });
    expect(resumeSummaryText({ resumed: 2, skipped: [] }, nameOf)).toBeNull();
    expect(resumeSummaryText({ resumed: 1, skipped: [skip("N1", "White rib")] }, nameOf)).toBe(
      'Started again with 1 machine. Knit 1 stayed off — it is on "White rib" now.',
    );
    expect(resumeSummaryText({ resumed: 0, skipped: [skip("N7")] }, nameOf)).toBe(
      "Started again, but nothing is counting. N7 stayed off — it is on another order now.",
    );
    expect(
      resumeSummaryText({ resumed: 3, skipped: [skip("N1"), skip("N2"), skip("N3")] }, nameOf),
    ).toBe(
      "Started again with 3 machines. Knit 1, Knit 2 and Knit 3 stayed off — they are on other orders now.",
    );
  });
});

describe("order alerts", () => {
  it("uses the defaults without stored presets, and off for a preset missing from them", () => {
    const defaults = normalizeOrderAlerts(undefined);
    expect(
      Object.entries(defaults.presets)
        .filter(([, p]) => p.on)
        .map(([k]) => k),
    ).toEqual(["target_reached", "due_at_risk", "idle_in_shift", "status_changed"]);
    expect(defaults.custom).toBeNull();
    const saved = normalizeOrderAlerts({
      presets: {
        halfway: { on: true, delivery: "inbox" },
        target_reached: { on: "yes" },
        status_changed: { on: true, delivery: "notify" },
      },
      custom: { on: true, field: "weight", test: "reaches", value: " 12 " },
    });
    expect(saved.presets.halfway).toEqual({ on: true, delivery: "inbox" });
    expect(saved.presets.target_reached).toEqual({ on: false, delivery: "notify" });
    expect(saved.presets.due_at_risk).toEqual({ on: false, delivery: "notify" });
    expect(saved.presets.status_changed).toEqual({ on: true, delivery: "inbox" });
    expect(saved.custom).toEqual({ ...DEFAULT_ORDER_RULE, on: true, value: 12 });
    expect(normalizeOrderRule({ value: true })?.value).toBe(75);
    expect(normalizeOrderRule(null)).toBeNull();
  });

  it.each([
    [{ field: "weight" }, "Pick what the rule should watch."],
    [{ test: "equals" }, "Pick what the rule should look for."],
    [{ value: "" }, "Type a number for the rule to watch for."],
    [{ value: "lots" }, "Type a number for the rule to watch for."],
    [{ value: -1 }, "The number cannot be below zero."],
    [{ value: "1,000,001" }, "That number is too big — a million is the most."],
    [{ value: "1,000,000" }, null],
    [{ on: false, value: "lots" }, null],
  ])("rule %j", (change, problem) => {
    expect(orderRuleProblem({ ...DEFAULT_ORDER_RULE, on: true, ...change })).toBe(problem);
  });

  it("says a valid rule in one sentence and counts what is switched on", () => {
    expect(ruleSentence({ ...DEFAULT_ORDER_RULE, on: true })).toBe(
      "When the progress reaches 75 %, tell me on my phone, once.",
    );
    expect(
      ruleSentence({
        ...DEFAULT_ORDER_RULE,
        on: true,
        field: "produced",
        test: "above",
        value: "400",
        delivery: "inbox",
        repeat: "every",
      }),
    ).toBe("When the weight made goes above 400 kg, put it in the inbox, every time.");
    expect(ruleSentence(DEFAULT_ORDER_RULE)).toBeNull();
    expect(alertsButtonText(undefined)).toBe("Alerts · using the usual settings");
    expect(alertsButtonText({ presets: {} })).toBe("Alerts · none switched on");
    expect(alertsButtonText({ presets: { halfway: { on: true } }, custom: { on: true } })).toBe(
      "Alerts · 2 switched on",
    );
  });
});

describe("records", () => {
  it("reads figures that are missing or not numbers as missing, and no machines as none", () => {
    const p = readProgress({
      produced_g: "12",
      pct: null,
      machines: { N1: 5, N2: { produced_g: "x" } },
    });
    expect([p.produced_g, p.pct, p.target_g]).toEqual([null, null, null]);
    expect(Object.keys(p.machines)).toEqual(["N2"]);
    expect(p.machines.N2.produced_g).toBeNull();
    expect(readOrder("o", { status: "weird" })).toMatchObject({
      status: "active",
      machines: {},
      unit: "kg",
    });
  });
});
