// The Insights & OEE page model: the floor's OEE and its parts, the stop figures, a Pareto of
// stop reasons, the speed watch-list and the halls compared, over the current window.
import { machineDisplayName } from "../../fleet/machineIdentity";
import { formatHoursMinutes } from "../../production/durationTexts";
import { efficiencyPct, isGradeable } from "../../production/runGrades";
import { formatGroupedNumber, MISSING } from "../../runtime/format";
import { faultKeyLabel } from "../../workspace/shared/machineWords";
import { ringDashArray } from "../../workspace/shared/viewText";
import type { BoardTile } from "./boardTile";
import {
  hallOf,
  healthLoadFlags,
  machinesWithClocks,
  type HealthLoadFlags,
  type HealthPageInputs,
} from "./machineHealthInputs";
import { isOffLine, type MachineWithClock } from "./machineHealthScore";

export const ARC_RADIUS = 34;
export const ANOMALY_SHARE = 0.075;
const ANOMALIES_SHOWN = 5;
const GOOD_HALL_PCT = 80;

export interface OeeFigures {
  availability: number | null;
  performance: number | null;
  quality: number | null;
  oee: number | null;
}

export interface OeeArc {
  label: string;
  sub: string;
  ink: string;
  value: string;
  dash: string;
  loading: boolean;
}

export interface ParetoRow {
  key: string;
  label: string;
  count: number;
  width: string;
  cumulative: string;
  fill: string;
}

export interface SpeedAnomaly {
  key: string;
  name: string;
  hall: string;
  rpm: string;
  expected: string;
  diff: string;
  ink: string;
  icon: string;
  open: () => void;
}

export interface HallRow {
  id: string;
  name: string;
  value: string;
  width: string;
  machines: string;
  fill: string;
}

export interface InsightsView {
  oeeLoading: boolean;
  oee: string;
  oeeArcs: OeeArc[];
  cards: BoardTile[];
  paretoTitle: string;
  pareto: ParetoRow[];
  paretoLoading: boolean;
  anomalies: SpeedAnomaly[];
  anomaliesLoading: boolean;
  halls: HallRow[];
  empty: string;
  paretoEmpty: string;
  anomaliesEmpty: string;
  hallsEmpty: string;
}

const clamp01 = (value: number) => Math.min(1, Math.max(0, value));
const isNumber = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value);
const pctText = (share: number | null) =>
  share === null ? MISSING : `${Math.round(share * 100)}%`;

export function oeeFigures(input: {
  nowMs: number;
  machines: readonly MachineWithClock[];
  rollsOff: number;
  rollsIncomplete: number;
}): OeeFigures {
  const live = input.machines.filter((entry) => !isOffLine(entry.status));
  const run = live.reduce((sum, entry) => sum + entry.runMs, 0);
  const pwr = live.reduce((sum, entry) => sum + entry.pwrMs, 0);
  const availability = pwr > 0 ? clamp01(run / pwr) : null;
  const speeds = live
    .filter((entry) => entry.status === "running" && entry.expectedSpeedRpm !== null)
    .map((entry) => clamp01((entry.machine.rpm ?? 0) / (entry.expectedSpeedRpm as number)));
  const performance =
    speeds.length > 0 ? speeds.reduce((sum, value) => sum + value, 0) / speeds.length : null;
  const quality =
    input.rollsOff > 0 ? clamp01((input.rollsOff - input.rollsIncomplete) / input.rollsOff) : null;
  const oee =
    availability !== null && performance !== null && quality !== null
      ? availability * performance * quality
      : null;
  return { availability, performance, quality, oee };
}

function rollsOf(inputs: HealthPageInputs, entries: readonly MachineWithClock[]) {
  let completed = 0;
  let incomplete = 0;
  for (const entry of entries) {
    const tally = inputs.shiftClocks.rollsByKey.get(entry.key);
    if (!tally?.hasSamples) continue;
    completed += tally.completed;
    incomplete += tally.incomplete;
  }
  return { rollsOff: completed + incomplete, rollsIncomplete: incomplete };
}

function paretoFill(index: number): string {
  if (index < 2) return "linear-gradient(90deg,var(--flt),var(--stop))";
  if (index < 4) return "linear-gradient(90deg,var(--cy),var(--ind))";
  return "rgba(130,145,165,.38)";
}

export function paretoRows(counts: Readonly<Record<string, number>>): ParetoRow[] {
  const rows = Object.entries(counts)
    .filter(([, count]) => isNumber(count) && count > 0)
    .sort((a, b) => b[1] - a[1] || a[0].localeCompare(b[0]));
  const total = rows.reduce((sum, [, count]) => sum + count, 0);
  const largest = rows[0]?.[1] ?? 1;
  let running = 0;
  return rows.map(([key, count], index) => {
    running += count;
    return {
      key,
      label: faultKeyLabel(key, false),
      count,
      width: `${Math.round((count / largest) * 100)}%`,
      cumulative: `${Math.round((running / total) * 100)}%`,
      fill: paretoFill(index),
    };
  });
}

function anomaliesOf(inputs: HealthPageInputs, live: readonly MachineWithClock[]): SpeedAnomaly[] {
  const found: SpeedAnomaly[] = [];
  for (const entry of live) {
    if (found.length === ANOMALIES_SHOWN) break;
    const expected = entry.expectedSpeedRpm;
    const rpm = entry.machine.rpm;
    if (entry.status !== "running" || expected === null || !(expected > 0) || !isNumber(rpm))
      continue;
    const share = (rpm - expected) / expected;
    if (Math.abs(share) < ANOMALY_SHARE) continue;
    const slower = share < 0;
    found.push({
      key: entry.key,
      name: machineDisplayName(entry.machine),
      hall: hallOf(entry.machine),
      rpm: rpm.toFixed(1),
      expected: expected.toFixed(1),
      diff: `${slower ? "" : "+"}${(share * 100).toFixed(1)}%`,
      ink: slower ? "var(--off)" : "var(--stop)",
      icon: slower ? "trending_down" : "trending_up",
      open: () => inputs.openMachine(entry.key),
    });
  }
  return found;
}

function hallsOf(entries: readonly MachineWithClock[]): HallRow[] {
  const halls = new Map<string, { name: string; members: MachineWithClock[] }>();
  for (const entry of entries) {
    if (entry.machine.disabled === true) continue;
    const id = entry.machine.gatewayUid;
    const hall = halls.get(id) ?? { name: hallOf(entry.machine), members: [] };
    hall.members.push(entry);
    halls.set(id, hall);
  }
  return [...halls].map(([id, hall]) => {
    const sum = { run: 0, pwrMs: 0, unknownMs: 0, offlineMs: 0 };
    for (const entry of hall.members) {
      if (!entry.clock || !(entry.pwrMs > 0)) continue;
      sum.run += entry.runMs * clamp01(entry.clock.speedShare ?? 1);
      sum.pwrMs += entry.pwrMs;
      sum.unknownMs += entry.clock.unknownMs;
      sum.offlineMs += entry.clock.offlineMs;
    }
    const pct = efficiencyPct(sum.run, sum.pwrMs, null, sum.unknownMs);
    const rounded = pct === null ? null : Math.round(pct);
    const graded = rounded !== null && isGradeable(sum);
    return {
      id,
      name: hall.name,
      value: rounded === null ? MISSING : `${rounded}%`,
      width: `${rounded ?? 0}%`,
      machines: `${hall.members.length} machines`,
      fill: !graded
        ? "var(--ink3)"
        : rounded >= GOOD_HALL_PCT
          ? "linear-gradient(90deg,var(--run),var(--cy))"
          : "linear-gradient(90deg,var(--stop),var(--flt))",
    };
  });
}

function arc(
  label: string,
  sub: string,
  ink: string,
  share: number | null,
  loading: boolean,
): OeeArc {
  return {
    label,
    sub,
    ink,
    value: pctText(share),
    dash: ringDashArray(Math.min(1, share ?? 0) * 100, ARC_RADIUS).dashArray,
    loading: share === null && loading,
  };
}

function stopCards(
  inputs: HealthPageInputs,
  live: readonly MachineWithClock[],
  flags: HealthLoadFlags,
): BoardTile[] {
  const measured = live.filter((entry) => entry.pwrMs > 0);
  const stops = Object.entries(inputs.stopCounts.counts).reduce(
    (sum, [key, count]) => (key === "roll_complete" || !isNumber(count) ? sum : sum + count),
    0,
  );
  const run = measured.reduce((sum, entry) => sum + entry.runMs, 0);
  const stopMs = measured.reduce((sum, entry) => sum + entry.stopMs, 0);
  const repair = Math.max(0, stopMs - measured.reduce((sum, entry) => sum + entry.doffWaitMs, 0));
  const known = measured.length > 0 && stops > 0;
  const mean = (ms: number) => (known ? formatHoursMinutes(ms / stops) : MISSING);
  const timing = !known && (flags.clocksPending || flags.stopsPending);
  return [
    {
      label: "MTBF",
      value: mean(run),
      sub: "mean run time between stops",
      ink: "var(--run)",
      icon: "timer",
      loading: timing,
    },
    {
      label: "MTTR",
      value: mean(repair),
      sub: "mean time to resume",
      ink: "var(--stop)",
      icon: "restart_alt",
      loading: timing,
    },
    {
      label: "STOPS · THIS SHIFT",
      value: stops > 0 ? formatGroupedNumber(stops) : MISSING,
      sub: flags.stopsFailed ? "stop history is unavailable" : "across every machine this shift",
      ink: "var(--flt)",
      icon: "pause_circle",
      loading: flags.stopsPending,
    },
    {
      label: "STOP TIME",
      value: measured.length > 0 ? formatHoursMinutes(stopMs) : MISSING,
      sub: flags.clocksFailed ? "shift history is unavailable" : "fleet total this shift",
      ink: "var(--off)",
      icon: "hourglass_bottom",
      loading: flags.clocksPending && measured.length === 0,
    },
  ];
}

function anomaliesEmpty(inputs: HealthPageInputs, running: readonly MachineWithClock[]): string {
  if (running.some((entry) => entry.expectedSpeedRpm === null))
    return inputs.shiftClocks.error !== null
      ? "Speed comparison is unavailable because shift history could not be read."
      : "Some running machines do not yet have a measured best speed to compare.";
  return running.length > 0
    ? "Every machine that is running is within 7.5% of its own best speed."
    : "No machine is running just now, so there is no speed to compare.";
}

export function insightsViewModel(inputs: HealthPageInputs): InsightsView {
  const flags = healthLoadFlags(inputs);
  const entries = machinesWithClocks(inputs);
  const live = entries.filter((entry) => !isOffLine(entry.status));
  const running = live.filter((entry) => entry.status === "running");
  const oee = oeeFigures({ nowMs: inputs.nowMs, machines: entries, ...rollsOf(inputs, entries) });
  const pareto = paretoRows(inputs.stopCounts.counts);
  const pending = flags.clocksPending || flags.rollsPending || flags.stopsPending;
  const oeeLoading = oee.oee === null && (flags.clocksPending || flags.rollsPending);
  return {
    oeeLoading,
    oee: pctText(oee.oee),
    oeeArcs: [
      arc("AVAILABILITY", "run ÷ power-on", "var(--run)", oee.availability, flags.clocksPending),
      arc("PERFORMANCE", "rpm ÷ max rpm", "var(--cy)", oee.performance, flags.clocksPending),
      arc(
        "QUALITY",
        "complete ÷ rolls that came off",
        "var(--ind)",
        oee.quality,
        flags.rollsPending,
      ),
    ],
    cards: stopCards(inputs, live, flags),
    paretoTitle: `Stop-reason Pareto · ${inputs.shiftRunning ? "this shift" : "last 8 hours"}`,
    pareto,
    paretoLoading: pareto.length === 0 && flags.stopsPending,
    anomalies: anomaliesOf(inputs, live),
    anomaliesLoading: flags.clocksPending,
    halls: hallsOf(entries),
    empty:
      pareto.length > 0 || oee.oee !== null || pending
        ? ""
        : flags.clocksFailed || flags.stopsFailed
          ? "This shift's history is unavailable. Figures will return when the cloud can answer."
          : "Nothing measured yet this shift. OEE and the stop-reason list both need machines that have run and been read — they fill in on their own as the shift goes on.",
    paretoEmpty: flags.stopsFailed
      ? "Stop history is unavailable."
      : "No stop has been recorded with a reason in this window.",
    anomaliesEmpty: anomaliesEmpty(inputs, running),
    hallsEmpty: "No gateway has reported a machine that is meant to run.",
  };
}
