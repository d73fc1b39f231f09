// The Machine Health page model: the fleet's health, the worst machines, headline figures,
// the playbook and the parts forecast, all from inputs other screens already load.
import { machineDisplayName, maintenanceMachineKey } from "../../fleet/machineIdentity";
import type { LiveMachine } from "../../fleet/liveMachine";
import { formatHoursMinutes } from "../../production/durationTexts";
import { countsUntilDue, isRunningSlow } from "../../production/productionFigures";
import { formatGroupedNumber, MISSING } from "../../runtime/format";
import { ringDashArray } from "../../workspace/shared/viewText";
import type { BoardTile } from "./boardTile";
import {
  hallOf,
  healthLoadFlags,
  machinesWithClocks,
  type HealthLoadFlags,
  type HealthPageInputs,
} from "./machineHealthInputs";
import {
  gradeStyle,
  healthGrade,
  machineHealthScore,
  type HealthGrade,
  type HealthScore,
  type MachineWithClock,
} from "./machineHealthScore";

export const HEALTH_FORMULA =
  "Health = 34% availability (run ÷ power-on) + 22% speed vs d9 max + 14% RPM steadiness + 18% fault-free + 12% link quality";
export const FLEET_RING_RADIUS = 46;
const WORST_SHOWN = 6;
const PARTS_SHOWN = 6;
const URGENT_HOURS = 48;

export interface HealthPartBar {
  label: string;
  text: string;
  width: string;
}

export interface HealthRow {
  key: string;
  name: string;
  hall: string;
  score: number;
  grade: HealthGrade;
  ink: string;
  width: string;
  fill: string;
  parts: HealthPartBar[];
  open: () => void;
}

export interface PlaybookItem {
  title: string;
  body: string;
  icon: string;
  ink: string;
}

export interface PartForecast {
  id: string;
  name: string;
  machine: string;
  countsLeft: string;
  eta: string;
  urgent: boolean;
  ink: string;
}

export interface MachineHealthView {
  fleetLoading: boolean;
  worstLoading: boolean;
  fleetHealth: string;
  fleetGrade: HealthGrade;
  fleetInk: string;
  fleetDash: string;
  headlines: BoardTile[];
  worst: HealthRow[];
  empty: string;
  formula: string;
  stopsNote: string;
  parts: PartForecast[];
  partsLoading: boolean;
  partsEmpty: string;
  playbook: PlaybookItem[];
  playbookLoading: boolean;
  playbookEmpty: string;
}

const MINUTE_MS = 60_000;

const plural = (count: number, one: string, many: string) => (count === 1 ? one : many);

function scoreFill(score: number): string {
  if (score >= 70) return "linear-gradient(90deg,var(--run),var(--cy))";
  if (score >= 55) return "linear-gradient(90deg,var(--stop),var(--flt))";
  return "linear-gradient(90deg,var(--off),var(--stop))";
}

function partBar(label: string, value: number | null): HealthPartBar {
  if (value === null || !Number.isFinite(value)) return { label, text: MISSING, width: "0%" };
  const pct = Math.round(value * 100);
  return { label, text: `${pct}%`, width: `${pct}%` };
}

interface Scored {
  entry: MachineWithClock;
  health: HealthScore & { score: number };
}

function scoredMachines(inputs: HealthPageInputs, entries: readonly MachineWithClock[]): Scored[] {
  const scored: Scored[] = [];
  for (const entry of entries) {
    if (!entry.clock) continue;
    const health = machineHealthScore({
      machine: entry,
      history: inputs.shiftClocks.rpmByKey.get(entry.key),
      stops: {
        count: inputs.windowStops.byKey.get(entry.key),
        windowMs: inputs.windowStops.windowMs,
      },
      nowMs: inputs.nowMs,
    });
    if (health.score !== null) scored.push({ entry, health: health as Scored["health"] });
  }
  return scored.sort((a, b) => a.health.score - b.health.score);
}

function worstRow(inputs: HealthPageInputs, { entry, health }: Scored): HealthRow {
  const style = gradeStyle(health.grade);
  return {
    key: entry.key,
    name: machineDisplayName(entry.machine),
    hall: hallOf(entry.machine),
    score: health.score,
    grade: health.grade,
    ink: style.ink,
    width: `${health.score}%`,
    fill: scoreFill(health.score),
    parts: [
      partBar("AVAIL", health.availability),
      partBar("SPEED", health.speed),
      partBar("STEADY", health.steadiness),
      partBar("FAULTS", health.faultFree),
      partBar("LINK", health.link),
    ],
    open: () => inputs.openMachine(entry.key),
  };
}

interface FleetFigures {
  measured: number;
  idleMinutes: number;
  slowCount: number;
  slowKnown: boolean;
  slowLoading: boolean;
  allRunningHaveSpeed: boolean;
  stopMs: number;
  stopMachines: number;
}

function fleetFigures(
  inputs: HealthPageInputs,
  entries: readonly MachineWithClock[],
): FleetFigures {
  const meant = entries.filter((entry) => entry.machine.disabled !== true);
  const measured = meant.filter((entry) => entry.clock?.hasSamples === true);
  const idleMs = measured.reduce((sum, entry) => sum + entry.doffWaitMs, 0);
  const running = entries.filter((entry) => entry.status === "running");
  const withSpeed = running.filter((entry) => entry.expectedSpeedRpm !== null);
  const powered = meant.filter((entry) => entry.pwrMs > 0);
  return {
    measured: measured.length,
    idleMinutes: Math.round(idleMs / MINUTE_MS),
    slowCount: running.filter((entry) =>
      isRunningSlow(
        { rpm: entry.machine.rpm, expectedSpeedRpm: entry.expectedSpeedRpm },
        entry.status,
      ),
    ).length,
    slowKnown: running.length === 0 || withSpeed.length > 0,
    slowLoading:
      inputs.shiftClocks.loading &&
      inputs.shiftClocks.error === null &&
      running.some((entry) => entry.clock === null),
    allRunningHaveSpeed: withSpeed.length === running.length,
    stopMs: powered.reduce((sum, entry) => sum + entry.stopMs, 0),
    stopMachines: powered.length,
  };
}

function headlines(fleet: FleetFigures, flags: HealthLoadFlags, urgent: number): BoardTile[] {
  const idleSub = flags.clocksFailed
    ? "shift history is unavailable"
    : fleet.measured === 0
      ? "no shift clock has been read yet"
      : "machine finished and stood waiting for somebody to walk over";
  const stopSub =
    fleet.stopMachines > 0
      ? `summed across ${fleet.stopMachines} ${plural(fleet.stopMachines, "machine", "machines")} this shift`
      : flags.clocksFailed
        ? "shift history is unavailable"
        : "no machine's shift history has been read yet";
  const partsUnknown = flags.partsPending || flags.partsFailed;
  return [
    {
      label: "IDLE BETWEEN ROLLS · THIS SHIFT",
      value: fleet.measured > 0 ? `${fleet.idleMinutes} min` : MISSING,
      sub: idleSub,
      ink: "var(--stop)",
      icon: "content_cut",
      loading: flags.clocksPending && fleet.measured === 0,
    },
    {
      label: "SLOW RUNNERS",
      value: fleet.slowKnown ? String(fleet.slowCount) : MISSING,
      sub: "below 88% of their own max RPM",
      ink: "var(--flt)",
      icon: "speed",
      loading: fleet.slowLoading,
    },
    {
      label: "STOP TIME · FLEET",
      value: fleet.stopMachines > 0 ? formatHoursMinutes(fleet.stopMs) : MISSING,
      sub: stopSub,
      ink: "var(--off)",
      icon: "timer_off",
      loading: flags.clocksPending && fleet.stopMachines === 0,
    },
    {
      label: "PARTS TO ORDER",
      value: partsUnknown ? MISSING : String(urgent),
      sub: "counter velocity forecast",
      ink: "var(--cy)",
      icon: "inventory",
      loading: flags.partsPending,
    },
  ];
}

interface Forecast {
  part: PartForecast;
  hours: number | null;
}

export function partEta(due: boolean, hours: number | null): string {
  if (due) return "Due now";
  if (hours === null || !Number.isFinite(hours)) return "Machine is not counting";
  if (hours < 24) return `in ${Math.round(hours)} h`;
  return `in ${(hours / 24).toFixed(1)} days`;
}

/** Counter reminders of the floor's machines, soonest first (unknown last). */
function partForecasts(inputs: HealthPageInputs): Forecast[] {
  const byMaintKey = new Map<string, LiveMachine>();
  for (const machine of inputs.machines)
    byMaintKey.set(maintenanceMachineKey(machine.gatewayUid, machine.nodeId), machine);
  const forecasts: Forecast[] = [];
  for (const reminder of inputs.reminders) {
    const machine = byMaintKey.get(reminder.machineKey);
    if (!machine || reminder.targetTotal === null) continue;
    const left = countsUntilDue(reminder.targetTotal, machine.totalCount, machine.rpm);
    const urgent = left.due || (left.hours !== null && left.hours <= URGENT_HOURS);
    forecasts.push({
      part: {
        id: reminder.id,
        name: reminder.name,
        machine: machineDisplayName(machine),
        countsLeft: formatGroupedNumber(left.countsLeft),
        eta: partEta(left.due, left.hours),
        urgent,
        ink: urgent ? "var(--stop)" : "var(--ink2)",
      },
      hours: left.hours,
    });
  }
  return forecasts.sort(
    (a, b) =>
      (a.hours ?? Infinity) - (b.hours ?? Infinity) ||
      a.part.machine.localeCompare(b.part.machine) ||
      a.part.name.localeCompare(b.part.name),
  );
}

function playbook(fleet: FleetFigures, urgent: number, flags: HealthLoadFlags): PlaybookItem[] {
  const items: PlaybookItem[] = [];
  const idlePerMachine = fleet.measured > 0 ? Math.round(fleet.idleMinutes / fleet.measured) : 0;
  if (idlePerMachine > 0)
    items.push({
      title: "Cut the idle time between rolls",
      body: `Machines average ${idlePerMachine} min idle per machine between rolls. Staging yarn before the counter hits set value recovers most of it.`,
      icon: "content_cut",
      ink: "var(--cy)",
    });
  if (fleet.slowCount > 0)
    items.push({
      title: "Restore lost speed",
      body: `${fleet.slowCount} machine${plural(fleet.slowCount, " runs", "s run")} below their own panel ceiling. Bringing them back to the panel maximum is the cheapest output there is.`,
      icon: "speed",
      ink: "var(--stop)",
    });
  if (urgent > 0)
    items.push({
      title: "Pre-order parts",
      body: `${urgent} counter-based alert${plural(urgent, " fires", "s fire")} within 48 hours. Ordering now avoids an unplanned stop.`,
      icon: "build",
      ink: "var(--ind)",
    });
  const allowed =
    fleet.measured > 0 &&
    fleet.allRunningHaveSpeed &&
    !flags.clocksPending &&
    !flags.partsPending &&
    !flags.clocksFailed &&
    !flags.partsFailed;
  if (items.length === 0 && allowed)
    items.push({
      title: "Nothing to act on right now",
      body: "No slow runners, no parts due inside two days, and no idle gaps between rolls worth chasing. This panel fills in as the floor runs.",
      icon: "check_circle",
      ink: "var(--run)",
    });
  return items;
}

function stopsNote(flags: HealthLoadFlags, inputs: HealthPageInputs): string {
  if (flags.stopsPending) return "Reading this shift's stop history…";
  if (inputs.stopCounts.error !== null) return "Stop history could not be refreshed.";
  return "Stop counts cover the shift on screen · counted from this shift's stops";
}

export function machineHealthViewModel(inputs: HealthPageInputs): MachineHealthView {
  const flags = healthLoadFlags(inputs);
  const entries = machinesWithClocks(inputs);
  const scored = scoredMachines(inputs, entries);
  const fleet = fleetFigures(inputs, entries);
  const forecasts = partForecasts(inputs);
  const urgent = forecasts.filter((forecast) => forecast.part.urgent).length;
  const fleetScore =
    scored.length > 0
      ? Math.round(scored.reduce((sum, item) => sum + item.health.score, 0) / scored.length)
      : null;
  const grade = healthGrade(fleetScore);
  const scoreLoading = scored.length === 0 && (flags.clocksPending || flags.stopsPending);
  const suggestions = playbook(fleet, urgent, flags);
  const failedHistory = flags.clocksFailed || flags.stopsFailed;
  return {
    fleetLoading: scoreLoading,
    worstLoading: scoreLoading,
    fleetHealth: fleetScore === null ? MISSING : String(fleetScore),
    fleetGrade: grade,
    fleetInk: gradeStyle(grade).ink,
    fleetDash: ringDashArray(fleetScore ?? 0, FLEET_RING_RADIUS).dashArray,
    headlines: headlines(fleet, flags, urgent),
    worst: scored.slice(0, WORST_SHOWN).map((item) => worstRow(inputs, item)),
    empty:
      scored.length > 0 || scoreLoading
        ? ""
        : failedHistory
          ? "Health inputs are unavailable. This shift's history could not be read."
          : "Nothing to rank yet — no machine has enough measured running time behind it for a health score. They appear here on their own as the shift goes on.",
    formula: HEALTH_FORMULA,
    stopsNote: stopsNote(flags, inputs),
    parts: forecasts.slice(0, PARTS_SHOWN).map((forecast) => forecast.part),
    partsLoading: flags.partsPending,
    partsEmpty: flags.partsFailed
      ? "Maintenance alerts are unavailable."
      : forecasts.length === 0 && !flags.partsPending
        ? "No maintenance alerts are set up yet."
        : "",
    playbook: suggestions,
    playbookLoading:
      suggestions.length === 0 && (flags.clocksPending || flags.partsPending || fleet.slowLoading),
    playbookEmpty:
      flags.clocksFailed || flags.partsFailed
        ? "Suggestions are unavailable until shift history and maintenance alerts can be checked."
        : "More measured shift history is needed before suggesting changes.",
  };
}
