import { describe, expect, it } from "vitest";
import { readPerformanceOverview, type PerformanceOverview } from "./performanceOverview";
import {
  biggestChange,
  buildPerformanceView,
  metricChart,
  rankingRows,
  rollsArc,
  rollsChange,
  type PerformanceViewInputs,
} from "./performanceView";

const month = (label: string, rolls: number, fleet: object, extra: object = {}) => ({
  label,
  limitedData: false,
  production: { completedRolls: rolls, activeMachineCount: 4, rollsPerActiveMachine: rolls / 4 },
  fleet,
  topOperators: [
    { workerId: 7, displayName: "Asha", avgEfficiencyPct: 81.6, powerOnHours: 120, shiftCount: 1 },
    { workerId: 8, avgEfficiencyPct: 40.8, powerOnHours: 90, shiftCount: 12 },
  ],
  topMachines: [{ slaveUid: "A1", efficiencyPct: 77.5, completedRolls: 30, powerOnHours: 500 }],
  ...extra,
});

const answer = {
  factoryName: "Mills",
  lastMonthLabel: "November 2026",
  priorMonthLabel: "October 2026",
  lastMonth: month("November 2026", 120, {
    efficiencyPct: 70,
    avgPowerOnHours: 600,
    avgRunHours: 420,
    avgStopHours: 180,
  }),
  priorMonth: month("October 2026", 100, {
    efficiencyPct: 70,
    avgPowerOnHours: 600,
    avgRunHours: 400,
    avgStopHours: 200,
  }),
};

const inputs = (overrides: Partial<PerformanceViewInputs> = {}): PerformanceViewInputs => ({
  overview: readPerformanceOverview(answer, (id) => (id === "A1" ? "A-01" : null)),
  loading: false,
  error: null,
  machineCount: 40,
  podiumMonth: "last",
  setPodiumMonth: () => undefined,
  onRefresh: () => undefined,
  ...overrides,
});

describe("the rolls duel", () => {
  it.each<[number | null, number | null, string, string, string]>([
    [120, 100, "+20.0%", "var(--run)", "more rolls"],
    [80, 100, "-20.0%", "var(--off)", "fewer rolls"],
    [10, 0, "New", "var(--run)", "more rolls"],
    [0, 0, "0%", "var(--ind)", "same rolls"],
    [50, 50, "0%", "var(--ind)", "same rolls"],
    [null, 100, "—", "var(--ind)", "no comparison"],
  ])("last %s against %s reads %s", (last, prior, text, color, sub) => {
    expect(rollsChange(last, prior)).toEqual({ text, color, sub });
  });

  it("draws last month's share of the rolls on a circle of radius 46", () => {
    const circumference = 2 * Math.PI * 46;
    expect(rollsArc(120, 100)).toBe(
      `${((120 / 220) * circumference).toFixed(1)} ${circumference.toFixed(1)}`,
    );
    expect(rollsArc(null, 100)).toBe(`0.0 ${circumference.toFixed(1)}`);
  });

  it("crowns the month with more rolls and names the pair", () => {
    const pf = buildPerformanceView(inputs());
    expect(pf.pair).toBe("November 2026 vs October 2026");
    expect(pf.data?.last.crown).toBe(true);
    expect(pf.data?.prior.crown).toBe(false);
    expect(pf.data?.verdict).toBe("November 2026 produced more completed rolls.");
    expect(pf.data?.arcAnimation).toBe("zuvoArcDraw .8s cubic-bezier(.22,1,.3,1) .1s both");
    expect(pf.chip.text).toBe("Two complete months · this month not included");
  });
});

describe("the fleet averages", () => {
  it("finds the biggest change, with stop time better when lower", () => {
    const { metrics } = readPerformanceOverview(answer);
    expect(biggestChange(metrics)).toBe("Biggest change: average stop time down 10.0% — better");
    const same = metrics.map((m) => ({ ...m, last: m.prior }));
    expect(biggestChange(same)).toBe(
      "The four fleet averages are unchanged between the two months.",
    );
  });

  it.each([
    ["stop", 180, 200, "-10.0%", "Better", "var(--run)"],
    ["run", 380, 400, "-5.0%", "Worse", "var(--off)"],
    ["run", 400, 400, "0%", "Same as before", "var(--ind)"],
    ["run", 400, 0, "—", "Better", "var(--run)"],
    ["run", null, 400, "—", "No comparison", "var(--ind)"],
  ] as const)("%s %s against %s: %s %s", (key, last, prior, delta, verdict, color) => {
    const metric = readPerformanceOverview(answer).metrics.find((m) => m.key === key)!;
    const chart = metricChart({ ...metric, last, prior }, 2);
    expect([chart.delta, chart.verdict, chart.color, chart.delayMs]).toEqual([
      delta,
      verdict,
      color,
      110,
    ]);
  });

  it("rounds percentages to whole numbers and hours to one decimal, bars against the larger", () => {
    const metric = readPerformanceOverview(answer).metrics[0]!;
    const chart = metricChart({ ...metric, last: 69.6, prior: 35 }, 0);
    expect([chart.lastText, chart.priorText, chart.lastWidth, chart.priorWidth]).toEqual([
      "70%",
      "35%",
      "100%",
      "50%",
    ]);
  });
});

describe("the rankings", () => {
  it("reads the rows with their defaults and bars relative to the leader", () => {
    const pf = buildPerformanceView(inputs());
    const workers = pf.data!.workers;
    expect(workers.rule).toBe(
      "Run time ÷ powered-on time over November 2026, ties broken by hours",
    );
    expect(workers.rows.map((r) => [r.name, r.subtitle, r.value, r.width, r.delayMs])).toEqual([
      ["Asha", "120 h on machine · 1 shift", "82%", "100.0%", 0],
      ["—", "90 h on machine · 12 shifts", "41%", "50.0%", 70],
    ]);
    expect(pf.data!.machines.rows[0]).toMatchObject({ name: "A-01", value: "77.5%" });
    expect(
      rankingRows([
        { id: "1", name: "x", subtitle: "", value: "", pct: 1 },
        { id: "2", name: "y", subtitle: "", value: "", pct: 0 },
      ]).map((r) => r.width),
    ).toEqual(["100.0%", "4.0%"]);
  });

  it("ranks the stored podium month and says when a list is empty or the month is thin", () => {
    const thin = readPerformanceOverview({
      ...answer,
      priorMonth: { ...answer.priorMonth, limitedData: true, topOperators: [] },
    });
    const pf = buildPerformanceView(inputs({ overview: thin, podiumMonth: "prior" }));
    expect(pf.data!.tabs.map((t) => [t.label, t.active])).toEqual([
      ["November 2026", false],
      ["October 2026", true],
    ]);
    expect(pf.data!.workers.emptyText).toBe(
      "Not enough worker data in October 2026 for a ranking.",
    );
    expect(pf.data!.limitedNote).toBe(
      "October 2026 has limited data — a thin month ranks on little.",
    );
    expect(pf.chip.text).toBe("Limited data on October 2026 — read with care");
  });
});

describe("without data", () => {
  const empty: PerformanceOverview = readPerformanceOverview("not json");
  it.each<[string, Partial<PerformanceViewInputs>, string, string | null, string | null]>([
    ["loading", { overview: null, loading: true }, "Building…", null, null],
    [
      "failed",
      { overview: null, error: "Boom" },
      "Not loaded",
      "Could not load performance",
      "Try again",
    ],
    [
      "empty answer",
      { overview: empty },
      "Nothing to compare yet",
      "No finished months to compare yet",
      "Check again",
    ],
  ])("%s", (_, overrides, chip, title, button) => {
    const pf = buildPerformanceView(inputs(overrides));
    expect(pf.chip.text).toBe(chip);
    expect(pf.pair).toBe("Month against month");
    expect(pf.empty?.title ?? null).toBe(title);
    expect(pf.empty?.button ?? null).toBe(button);
    expect(pf.loadingPanel !== null).toBe(title === null);
  });

  it("reads a body that is not JSON as the defaults", () => {
    expect(empty).toMatchObject({
      lastMonthLabel: "Last month",
      priorMonthLabel: "Month before",
      last: null,
      prior: null,
      emptyReason: "Need more complete months of machine history to compare performance.",
    });
    const pf = buildPerformanceView(inputs({ overview: empty, machineCount: 1 }));
    expect(pf.empty?.body).toBe(
      "Need more complete months of machine history to compare performance.",
    );
    expect(pf.empty?.note).toBe("1 machine is connected now and being recorded.");
  });

  it("keeps the last summary under its chip when a refresh fails, and shows non-finite fields as —", () => {
    const broken = readPerformanceOverview({
      ...answer,
      lastMonth: { ...answer.lastMonth, production: { completedRolls: "x" } },
    });
    const pf = buildPerformanceView(inputs({ overview: broken, error: "Down" }));
    expect(pf.chip.text).toBe("Could not refresh — showing the last summary");
    expect(pf.data!.last.rolls).toBe("—");
    expect(pf.data!.change).toBe("—");
  });
});
