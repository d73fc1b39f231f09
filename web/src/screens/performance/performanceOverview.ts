// The month-against-month summary as the page reads it, from the cloud's answer.
import { isRecord } from "../../runtime/records";

export interface RankedRow {
  id: string;
  name: string;
  subtitle: string;
  value: string;
  /** The row's efficiency, the length of its bar relative to the leader's; null without one. */
  pct: number | null;
}

export interface PerformanceMonth {
  label: string;
  rolls: number | null;
  activeMachines: number | null;
  rollsPerActiveMachine: number | null;
  limitedData: boolean;
  topWorkers: RankedRow[];
  topMachines: RankedRow[];
}

export type MetricKey = "efficiency" | "power_on" | "run" | "stop";

export interface MetricComparison {
  key: MetricKey;
  label: string;
  last: number | null;
  prior: number | null;
  unit: string;
  lowerIsBetter: boolean;
}

export interface PerformanceOverview {
  factoryName: string;
  lastMonthLabel: string;
  priorMonthLabel: string;
  last: PerformanceMonth | null;
  prior: PerformanceMonth | null;
  metrics: MetricComparison[];
  emptyReason: string | null;
}

export const DEFAULT_EMPTY_REASON =
  "Need more complete months of machine history to compare performance.";

const METRICS: readonly Omit<MetricComparison, "last" | "prior">[] = [
  { key: "efficiency", label: "Average machine efficiency", unit: "%", lowerIsBetter: false },
  { key: "power_on", label: "Average power-on time", unit: " h", lowerIsBetter: false },
  { key: "run", label: "Average run time", unit: " h", lowerIsBetter: false },
  { key: "stop", label: "Average stop time", unit: " h", lowerIsBetter: true },
];
const FLEET_FIELDS: Record<MetricKey, string> = {
  efficiency: "efficiencyPct",
  power_on: "avgPowerOnHours",
  run: "avgRunHours",
  stop: "avgStopHours",
};

const finite = (value: unknown): number | null =>
  typeof value === "number" && Number.isFinite(value) ? value : null;
const text = (value: unknown): string | null =>
  typeof value === "string" && value !== "" ? value : null;
const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

/** A percentage as the page writes it: whole numbers without decimals, else one decimal. */
export function percentText(value: number | null): string {
  if (value === null) return "—";
  return `${Number.isInteger(value) ? value : value.toFixed(1)}%`;
}

function workerRow(raw: unknown, index: number): RankedRow {
  const row = isRecord(raw) ? raw : {};
  const efficiency = finite(row.avgEfficiencyPct);
  const id = finite(row.workerId) ?? text(row.workerId);
  const shifts = finite(row.shiftCount) ?? 0;
  return {
    id: id === null ? String(index) : String(id),
    name: text(row.displayName) ?? "—",
    subtitle: `${finite(row.powerOnHours) ?? 0} h on machine · ${shifts} shift${shifts === 1 ? "" : "s"}`,
    value: efficiency === null ? "—" : `${Math.round(efficiency)}%`,
    pct: efficiency,
  };
}

function machineRow(raw: unknown, index: number, nameOf: (slaveUid: string) => string | null) {
  const row = isRecord(raw) ? raw : {};
  const efficiency = finite(row.efficiencyPct);
  const id = text(row.slaveUid);
  const partial = row.partialMonthUse === true ? " · Partial month use" : "";
  return {
    id: id ?? String(index),
    name: text(row.name) ?? (id !== null ? (nameOf(id) ?? id) : "—"),
    subtitle: `${finite(row.completedRolls) ?? 0} rolls · ${finite(row.powerOnHours) ?? 0} h power-on${partial}`,
    value: percentText(efficiency),
    pct: efficiency,
  };
}

function readMonth(
  raw: unknown,
  fallbackLabel: string,
  nameOf: (slaveUid: string) => string | null,
): PerformanceMonth | null {
  if (!isRecord(raw)) return null;
  const production = isRecord(raw.production) ? raw.production : {};
  return {
    label: text(raw.label) ?? fallbackLabel,
    rolls: finite(production.completedRolls),
    activeMachines: finite(production.activeMachineCount),
    rollsPerActiveMachine: finite(production.rollsPerActiveMachine),
    limitedData: raw.limitedData === true,
    topWorkers: list(raw.topOperators).map(workerRow),
    topMachines: list(raw.topMachines).map((row, i) => machineRow(row, i, nameOf)),
  };
}

const fleetOf = (raw: unknown): Record<string, unknown> =>
  isRecord(raw) && isRecord(raw.fleet) ? raw.fleet : {};

/** `nameOf` gives the live fleet's display name of a machine the answer does not name. */
export function readPerformanceOverview(
  body: unknown,
  nameOf: (slaveUid: string) => string | null = () => null,
): PerformanceOverview {
  const answer = isRecord(body) ? body : {};
  const lastMonthLabel = text(answer.lastMonthLabel) ?? "Last month";
  const priorMonthLabel = text(answer.priorMonthLabel) ?? "Month before";
  const last = readMonth(answer.lastMonth, lastMonthLabel, nameOf);
  const prior = readMonth(answer.priorMonth, priorMonthLabel, nameOf);
  const lastFleet = fleetOf(answer.lastMonth);
  const priorFleet = fleetOf(answer.priorMonth);
  return {
    factoryName: typeof answer.factoryName === "string" ? answer.factoryName : "",
    lastMonthLabel,
    priorMonthLabel,
    last,
    prior,
    metrics: METRICS.map((metric) => ({
      ...metric,
      last: finite(lastFleet[FLEET_FIELDS[metric.key]]),
      prior: finite(priorFleet[FLEET_FIELDS[metric.key]]),
    })),
    emptyReason:
      last === null && prior === null ? (text(answer.emptyReason) ?? DEFAULT_EMPTY_REASON) : null,
  };
}
