// The Performance page's model: every text, colour and animation the page draws, from the
// month-against-month summary.
import { formatGroupedNumber } from "../../runtime/format";
import type { PodiumMonth } from "../../workspace/workspacePrefs";
import type {
  MetricComparison,
  MetricKey,
  PerformanceMonth,
  PerformanceOverview,
  RankedRow,
} from "./performanceOverview";

export interface StatusChip {
  text: string;
  icon: string;
  color: string;
}

export interface DuelSide {
  label: string;
  rolls: string;
  machines: string;
  perMachine: string;
  crown: boolean;
  limited: boolean;
}

export interface MetricChart {
  key: MetricKey;
  label: string;
  icon: string;
  explanation: string;
  lastText: string;
  priorText: string;
  lastWidth: string;
  priorWidth: string;
  delta: string;
  verdict: string;
  color: string;
  gradient: string;
  delayMs: number;
}

export interface RankingRow {
  rank: number;
  medal: string;
  medalColor: string;
  name: string;
  subtitle: string;
  value: string;
  width: string;
  delayMs: number;
}

export interface RankingList {
  title: string;
  rule: string;
  rows: RankingRow[];
  emptyText: string;
}

export interface PerformanceData {
  last: DuelSide;
  prior: DuelSide;
  arcDash: string;
  arcAnimation: string;
  change: string;
  changeColor: string;
  changeSub: string;
  verdict: string;
  biggestChange: string;
  metrics: MetricChart[];
  tabs: { month: PodiumMonth; label: string; active: boolean }[];
  podiumMonth: PodiumMonth;
  workers: RankingList;
  machines: RankingList;
  limitedNote: string | null;
  note: string;
}

export interface PerformanceEmpty {
  icon: string;
  iconColor: string;
  title: string;
  body: string;
  note: string;
  button: string;
}

export interface PerformanceView {
  pair: string;
  refreshTip: string;
  refreshSpin: string | null;
  refreshColor: string | null;
  chip: StatusChip;
  loadingPanel: { title: string; body: string } | null;
  empty: PerformanceEmpty | null;
  data: PerformanceData | null;
  onRefresh: () => void;
  setPodiumMonth: (month: PodiumMonth) => void;
}

export interface PerformanceViewInputs {
  overview: PerformanceOverview | null;
  loading: boolean;
  error: string | null;
  machineCount: number;
  podiumMonth: PodiumMonth;
  setPodiumMonth: (month: PodiumMonth) => void;
  onRefresh: () => void;
}

const RUN = "var(--run)";
const OFF = "var(--off)";
const IND = "var(--ind)";
const RADIUS = 46;

const oneDecimal = (value: number) => value.toFixed(1);
const signed = (value: number) =>
  `${value > 0 ? "+" : value < 0 ? "-" : ""}${oneDecimal(Math.abs(value))}%`;
const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

/** The relative change in percent, none without both values or against a prior of 0. */
function relativeChange(last: number | null, prior: number | null): number | null {
  if (last === null || prior === null || prior === 0) return null;
  return ((last - prior) / prior) * 100;
}

export function rollsChange(last: number | null, prior: number | null) {
  if (last === null || prior === null) return { text: "—", color: IND, sub: "no comparison" };
  if (last === prior) return { text: "0%", color: IND, sub: "same rolls" };
  const more = last > prior;
  const color = more ? RUN : OFF;
  const sub = more ? "more rolls" : "fewer rolls";
  if (prior === 0) return { text: "New", color, sub };
  return { text: signed(((last - prior) / prior) * 100), color, sub };
}

export function rollsArc(last: number | null, prior: number | null): string {
  const circumference = 2 * Math.PI * RADIUS;
  const total = (last ?? 0) + (prior ?? 0);
  const share = last !== null && prior !== null && total > 0 ? last / total : 0;
  return `${(share * circumference).toFixed(1)} ${circumference.toFixed(1)}`;
}

function duelSide(month: PerformanceMonth | null, label: string, crown: boolean): DuelSide {
  const machines = month?.activeMachines ?? null;
  return {
    label: month?.label ?? label,
    rolls: month?.rolls === null || !month ? "—" : formatGroupedNumber(month.rolls),
    machines:
      machines === null ? "—" : `${machines} active ${plural(machines, "machine", "machines")}`,
    perMachine:
      month?.rollsPerActiveMachine === null || !month
        ? "—"
        : `${month.rollsPerActiveMachine} rolls per active machine`,
    crown,
    limited: month?.limitedData ?? false,
  };
}

export function rollsVerdict(
  lastLabel: string,
  priorLabel: string,
  last: number | null,
  prior: number | null,
): string {
  if (last === null && prior === null) return "No completed-roll totals for these months yet.";
  if (last !== null && prior !== null && last === prior)
    return `${lastLabel} and ${priorLabel} produced the same number of completed rolls.`;
  if (last !== null && (prior === null || last > prior))
    return `${lastLabel} produced more completed rolls.`;
  return `${priorLabel} produced more completed rolls.`;
}

export function biggestChange(metrics: readonly MetricComparison[]): string {
  let best: { metric: MetricComparison; change: number } | null = null;
  for (const metric of metrics) {
    const change = relativeChange(metric.last, metric.prior);
    if (change === null || change === 0) continue;
    if (!best || Math.abs(change) > Math.abs(best.change)) best = { metric, change };
  }
  if (!best) return "The four fleet averages are unchanged between the two months.";
  const up = best.change > 0;
  const better = up !== best.metric.lowerIsBetter;
  return `Biggest change: ${best.metric.label.toLowerCase()} ${up ? "up" : "down"} ${oneDecimal(Math.abs(best.change))}% — ${better ? "better" : "worse"}`;
}

const METRIC_LOOKS: Record<MetricKey, { icon: string; explanation: string }> = {
  efficiency: {
    icon: "speed",
    explanation:
      "Time knitting as a share of time switched on and reachable — the same efficiency every machine card shows, weighted by time across the active machines. Time nobody could see is left out of both clocks.",
  },
  power_on: {
    icon: "power_settings_new",
    explanation: "Hours the average active machine was switched on and reachable over the month.",
  },
  run: {
    icon: "play_circle",
    explanation: "Hours the average active machine spent knitting over the month.",
  },
  stop: {
    icon: "pause_circle",
    explanation: "Hours the average active machine sat stopped over the month. Lower is better.",
  },
};

const GRADIENTS = {
  better: "linear-gradient(90deg,var(--run),var(--cy))",
  worse: "linear-gradient(90deg,var(--stop),var(--off))",
  neutral: "linear-gradient(90deg,var(--ind),var(--cy))",
};

export function metricChart(metric: MetricComparison, index: number): MetricChart {
  const decimals = metric.unit === "%" ? 0 : 1;
  const round = (v: number | null) => (v === null ? null : Number(v.toFixed(decimals)));
  const last = round(metric.last);
  const prior = round(metric.prior);
  const valueText = (v: number | null) =>
    v === null ? "—" : `${v.toFixed(decimals)}${metric.unit}`;
  const larger = Math.max(last ?? 0, prior ?? 0);
  const width = (v: number | null) =>
    v === null || larger <= 0 ? "0%" : `${Math.round((v / larger) * 100)}%`;
  const both = last !== null && prior !== null;
  const equal = both && last === prior;
  const better = both && !equal && (metric.lowerIsBetter ? last < prior : last > prior);
  const change = relativeChange(last, prior);
  const delta = equal ? "0%" : change === null ? "—" : signed(change);
  const kind = !both || equal ? "neutral" : better ? "better" : "worse";
  return {
    key: metric.key,
    label: metric.label,
    ...METRIC_LOOKS[metric.key],
    lastText: valueText(last),
    priorText: valueText(prior),
    lastWidth: width(last),
    priorWidth: width(prior),
    delta,
    verdict: !both ? "No comparison" : equal ? "Same as before" : better ? "Better" : "Worse",
    color: kind === "better" ? RUN : kind === "worse" ? OFF : IND,
    gradient: GRADIENTS[kind],
    delayMs: index * 55,
  };
}

const MEDALS = [
  { medal: "military_tech", color: "#fbbf24" },
  { medal: "workspace_premium", color: "#94a3b8" },
  { medal: "stars", color: "#f59e0b" },
];

export function rankingRows(rows: readonly RankedRow[]): RankingRow[] {
  const top = rows.slice(0, 3);
  const leader = top.reduce((max, row) => Math.max(max, row.pct ?? 0), 0);
  return top.map((row, i) => {
    const width =
      row.pct === null || leader <= 0
        ? "0%"
        : `${Math.min(100, Math.max(4, (row.pct / leader) * 100)).toFixed(1)}%`;
    return {
      rank: i + 1,
      medal: MEDALS[i]!.medal,
      medalColor: MEDALS[i]!.color,
      name: row.name,
      subtitle: row.subtitle,
      value: row.value,
      width,
      delayMs: i * 70,
    };
  });
}

function statusChip(overview: PerformanceOverview, error: string | null): StatusChip {
  if (error)
    return { text: "Could not refresh — showing the last summary", icon: "cloud_off", color: OFF };
  const limited = [overview.last, overview.prior].filter(
    (m): m is PerformanceMonth => !!m?.limitedData,
  );
  if (limited.length > 0)
    return {
      text: `Limited data on ${limited.map((m) => m.label).join(" and ")} — read with care`,
      icon: "warning",
      color: "var(--stop)",
    };
  return {
    text: "Two complete months · this month not included",
    icon: "event_available",
    color: RUN,
  };
}

function dataOf(overview: PerformanceOverview, podium: PodiumMonth): PerformanceData {
  const { last, prior } = overview;
  const lastRolls = last?.rolls ?? null;
  const priorRolls = prior?.rolls ?? null;
  const both = lastRolls !== null && priorRolls !== null;
  const change = rollsChange(lastRolls, priorRolls);
  const lastLabel = last?.label ?? overview.lastMonthLabel;
  const priorLabel = prior?.label ?? overview.priorMonthLabel;
  const months: { month: PodiumMonth; data: PerformanceMonth | null }[] = [
    { month: "last", data: last },
    { month: "prior", data: prior },
  ];
  const present = months.filter((m) => m.data !== null);
  const chosen = present.find((m) => m.month === podium) ?? present[0]!;
  const shown = chosen.data!;
  return {
    last: duelSide(last, overview.lastMonthLabel, both && lastRolls > priorRolls),
    prior: duelSide(prior, overview.priorMonthLabel, both && priorRolls > lastRolls),
    arcDash: rollsArc(lastRolls, priorRolls),
    arcAnimation: both ? "zuvoArcDraw .8s cubic-bezier(.22,1,.3,1) .1s both" : "none",
    change: change.text,
    changeColor: change.color,
    changeSub: change.sub,
    verdict: rollsVerdict(lastLabel, priorLabel, lastRolls, priorRolls),
    biggestChange: biggestChange(overview.metrics),
    metrics: overview.metrics.map(metricChart),
    tabs: present.map((m) => ({ month: m.month, label: m.data!.label, active: m === chosen })),
    podiumMonth: chosen.month,
    workers: {
      title: "Top 3 workers",
      rule: `Run time ÷ powered-on time over ${shown.label}, ties broken by hours`,
      rows: rankingRows(shown.topWorkers),
      emptyText: `Not enough worker data in ${shown.label} for a ranking.`,
    },
    machines: {
      title: "Top 3 machines",
      rule: `Best efficiency in ${shown.label}, ties broken by completed rolls`,
      rows: rankingRows(shown.topMachines),
      emptyText: `Not enough machine data in ${shown.label} for a ranking.`,
    },
    limitedNote: shown.limitedData
      ? `${shown.label} has limited data — a thin month ranks on little.`
      : null,
    note: "Fleet averages count active machines only (power-on above zero). Efficiency is weighted by time across the fleet.",
  };
}

function emptyOf(
  overview: PerformanceOverview | null,
  error: string | null,
  machineCount: number,
): PerformanceEmpty {
  return {
    icon: error ? "cloud_off" : "insights",
    iconColor: error ? OFF : IND,
    title: error ? "Could not load performance" : "No finished months to compare yet",
    body:
      error ??
      overview?.emptyReason ??
      "Come back once the factory has run through a full calendar month — this screen compares whole months, never the one still going.",
    note: `${machineCount}${machineCount === 1 ? " machine is" : " machines are"} connected now and being recorded.`,
    button: error ? "Try again" : "Check again",
  };
}

export function buildPerformanceView(inputs: PerformanceViewInputs): PerformanceView {
  const { overview, loading, error } = inputs;
  const hasData =
    overview !== null &&
    overview.emptyReason === null &&
    (overview.last !== null || overview.prior !== null);
  const common = {
    pair:
      hasData && overview
        ? `${overview.last?.label ?? overview.lastMonthLabel} vs ${overview.prior?.label ?? overview.priorMonthLabel}`
        : "Month against month",
    refreshTip: loading ? "Building the summary now" : "Rebuild the summary from the cloud",
    refreshSpin: loading ? "zuvoUpSpin 1.1s linear infinite" : null,
    refreshColor: loading ? "var(--cy)" : null,
    onRefresh: inputs.onRefresh,
    setPodiumMonth: inputs.setPodiumMonth,
  };
  if (hasData && overview)
    return {
      ...common,
      chip: statusChip(overview, error),
      loadingPanel: null,
      empty: null,
      data: dataOf(overview, inputs.podiumMonth),
    };
  const chip: StatusChip = loading
    ? { text: "Building…", icon: "hourglass_top", color: "var(--cy)" }
    : error
      ? { text: "Not loaded", icon: "cloud_off", color: OFF }
      : { text: "Nothing to compare yet", icon: "info", color: "var(--ink3)" };
  const loadingPanel =
    loading && !error
      ? {
          title: "Building your summary",
          body: "Two whole months of every machine are being added up. The first time can take most of a minute; after that it is quick.",
        }
      : null;
  return {
    ...common,
    chip,
    loadingPanel,
    empty: loadingPanel ? null : emptyOf(overview, error, inputs.machineCount),
    data: null,
  };
}
