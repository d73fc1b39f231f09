// How the running shift is going, in a few cards and at most five sentences: where machine time
// was lost, whether the floor keeps its usual pace, which machines knit slower than the rest, and
// how much of the shift the figures rest on.
import type { LiveMachine, MachineStatus } from "../fleet/liveMachine";
import { machineDisplayName } from "../fleet/machineIdentity";
import { HOUR_MS, MINUTE_MS, zonedHourStart, zonedPartsOf } from "../runtime/time";
import { formatMinutes } from "./durationTexts";
import {
  median,
  productionOf,
  weeklyTotalsOver,
  wholeHoursIn,
  type FleetHour,
  type TimeWindow,
} from "./fleetRollups";
import { extendRunClockToNow } from "./rolledClocks";
import type { RollTally } from "./rollTally";
import type { RunClock } from "./runClock";
import type { ShiftInstance } from "./shiftCalendar";
import type { WeeklyNormal } from "./useFleetRollups";

export { median };

const NO_CLOCKS: ReadonlyMap<string, RunClock> = new Map();
const DASH = "—";

export interface DigestTally {
  key: string;
  machine: LiveMachine;
  status: MachineStatus;
  tally: RollTally | null | undefined;
}

export interface ShiftDigestInput {
  tallies: readonly DigestTally[];
  clocksByKey: ReadonlyMap<string, RunClock>;
  shift: ShiftInstance | null | undefined;
  nowMs: number;
  hours: readonly FleetHour[] | null;
  hoursError: string | null;
  /** When the hours were asked for. */
  hoursReadAtMs: number | null;
  baseline: WeeklyNormal | null;
  clocksLoading: boolean;
  clocksError: string | null;
  /** The window start the clocks and tallies were read for. */
  clocksWindowStartMs: number | null;
  /** The factory's zone, for the weekday and hours the pace line names. */
  zone: string;
  onOpen: (key: string) => void;
}

export interface DigestMachine {
  key: string;
  name: string;
  status: MachineStatus;
  knitted: number;
  runMs: number;
  stopMs: number;
  offlineMs: number;
  pwrMs: number;
  speedShare: number | null;
  hasSamples: boolean;
  peakRpmUsed: number;
  maxRpm: number;
  rpm: number;
  misses: number;
  online: boolean;
  disabled: boolean;
}

const finite = (value: unknown, fallback = 0): number =>
  typeof value === "number" && Number.isFinite(value) ? value : fallback;

function digestMachines(
  tallies: readonly DigestTally[],
  clocksByKey: ReadonlyMap<string, RunClock>,
  nowMs: number,
  shiftEndMs?: number,
): DigestMachine[] {
  return tallies.map(({ key, machine, status, tally }) => {
    const stored = clocksByKey.get(key);
    const clock = (stored && extendRunClockToNow(machine, stored, nowMs, shiftEndMs)) ?? stored;
    const peak = finite(stored?.peakRpmUsed);
    return {
      key,
      name: machineDisplayName(machine),
      status,
      knitted: finite(tally?.knitted),
      runMs: finite(clock?.runMs),
      stopMs: finite(clock?.stopMs),
      offlineMs: finite(clock?.offlineMs),
      pwrMs: finite(clock?.pwrMs),
      speedShare: clock && Number.isFinite(clock.speedShare) ? clock.speedShare : null,
      hasSamples: stored?.hasSamples === true,
      peakRpmUsed: peak,
      maxRpm: peak,
      rpm: finite(machine.rpm),
      misses: finite(machine.misses),
      online: machine.online !== false,
      disabled: machine.disabled === true,
    };
  });
}

export function withoutDisabled(machines: readonly DigestMachine[]): DigestMachine[] {
  return machines.filter((machine) => !machine.disabled);
}

// ---- Fleet analytics -------------------------------------------------------------------------

export type DigestCause = "fault" | "stopped" | "offline";

export const DIGEST_CAUSES: Readonly<
  Record<DigestCause, { label: string; ink: string; icon: string }>
> = {
  fault: { label: "Faulted", ink: "var(--off)", icon: "warning" },
  stopped: { label: "Stopped", ink: "var(--stop)", icon: "pause_circle" },
  offline: { label: "Off the network", ink: "var(--flt)", icon: "cloud_off" },
};
const CAUSE_ORDER: readonly DigestCause[] = ["fault", "stopped", "offline"];

export interface LostTimeRow {
  machine: DigestMachine;
  cause: DigestCause;
  lostMin: number;
  stoppedMin: number;
  offlineMin: number;
  share: number;
  notRunning: boolean;
}

export interface LostTimeRanking {
  rows: LostTimeRow[];
  byCause: Record<DigestCause, number>;
  totalMin: number;
  affected: number;
}

export function rankLostTime(
  machines: readonly DigestMachine[],
  elapsedMs: number,
): LostTimeRanking {
  const elapsedMin = Math.max(elapsedMs, 1) / MINUTE_MS;
  const byCause: Record<DigestCause, number> = { fault: 0, stopped: 0, offline: 0 };
  const rows: LostTimeRow[] = [];
  for (const machine of machines) {
    const stoppedMin = machine.stopMs / MINUTE_MS;
    const offlineMin = machine.offlineMs / MINUTE_MS;
    const lostMin = stoppedMin + offlineMin;
    if (lostMin < 1) continue;
    byCause.offline += offlineMin;
    byCause[machine.status === "fault" ? "fault" : "stopped"] += stoppedMin;
    const cause: DigestCause =
      machine.status === "fault"
        ? "fault"
        : machine.status === "offline" || machine.status === "disconnected"
          ? "offline"
          : "stopped";
    rows.push({
      machine,
      cause,
      lostMin,
      stoppedMin,
      offlineMin,
      share: Math.min(1, lostMin / elapsedMin),
      notRunning: machine.status !== "running",
    });
  }
  rows.sort((a, b) => b.lostMin - a.lostMin);
  const totalMin = rows.reduce((sum, row) => sum + row.lostMin, 0);
  return { rows, byCause, totalMin, affected: rows.length };
}

export interface SpeedLoss {
  counted: number;
  slowLossMs: number;
  abovePeak: number;
}

export function speedLossSummary(machines: readonly DigestMachine[]): SpeedLoss {
  const summary: SpeedLoss = { counted: 0, slowLossMs: 0, abovePeak: 0 };
  for (const machine of machines) {
    if (!(machine.peakRpmUsed > 0)) continue;
    summary.counted += 1;
    const share = machine.speedShare;
    if (share !== null && share >= 0 && share < 1)
      summary.slowLossMs += machine.runMs * (1 - share);
    if (machine.rpm > machine.peakRpmUsed) summary.abovePeak += 1;
  }
  return summary;
}

export interface BelowRated {
  machine: DigestMachine;
  ratio: number;
}

const BELOW_RATED = 0.88;

export function belowRatedSpeed(machines: readonly DigestMachine[]): BelowRated[] {
  return machines
    .filter((m) => m.status === "running" && m.peakRpmUsed > 0 && m.rpm > 0)
    .map((machine) => ({ machine, ratio: machine.rpm / machine.peakRpmUsed }))
    .filter((row) => row.ratio < BELOW_RATED)
    .sort((a, b) => a.ratio - b.ratio);
}

export interface PaceRow {
  machine: DigestMachine;
  rate: number;
  ofFloor: number | null;
  outlier: boolean;
}

export interface SlowOutliers {
  floorRate: number | null;
  measured: PaceRow[];
  outliers: PaceRow[];
}

const MIN_MEASURED_RUN_MS = 720_000;

export function findSlowOutliers(machines: readonly DigestMachine[]): SlowOutliers {
  const measured: PaceRow[] = machines
    .filter((m) => m.hasSamples && m.runMs >= MIN_MEASURED_RUN_MS && m.knitted > 0)
    .map((machine) => ({
      machine,
      rate: machine.knitted / (machine.runMs / MINUTE_MS),
      ofFloor: null,
      outlier: false,
    }));
  const floorRate = measured.length >= 3 ? median(measured.map((row) => row.rate)) : null;
  if (floorRate === null || !(floorRate > 0)) return { floorRate: null, measured, outliers: [] };
  const spread = median(measured.map((row) => Math.abs(row.rate - floorRate))) ?? 0;
  const limit = Math.min(floorRate - 3 * spread, 0.85 * floorRate);
  for (const row of measured) {
    row.ofFloor = row.rate / floorRate;
    row.outlier = row.rate < limit;
  }
  const outliers = measured
    .filter((row) => row.outlier)
    .sort((a, b) => (a.ofFloor ?? 0) - (b.ofFloor ?? 0));
  return { floorRate, measured, outliers };
}

export type GapReason = "no history this shift" | "off the network" | "dropping messages";

export interface CoverageGap {
  machine: DigestMachine;
  reason: GapReason;
  darkMin: number;
}

export interface Coverage {
  measured: number | null;
  gaps: CoverageGap[];
  clean: boolean;
}

const DARK_OFF_NETWORK_MIN = 5;
const MISSES_DROPPING = 3;

export function measureCoverage(machines: readonly DigestMachine[], elapsedMs: number): Coverage {
  const elapsed = Math.max(elapsedMs, 1);
  let covered = 0;
  const gaps: CoverageGap[] = [];
  for (const machine of machines) {
    if (!machine.hasSamples) {
      gaps.push({ machine, reason: "no history this shift", darkMin: elapsed / MINUTE_MS });
      continue;
    }
    const seen = machine.runMs + machine.stopMs;
    covered += Math.min(elapsed, seen);
    const darkMin = Math.max(0, elapsed - seen) / MINUTE_MS;
    if (darkMin >= DARK_OFF_NETWORK_MIN) gaps.push({ machine, reason: "off the network", darkMin });
    else if (machine.misses > MISSES_DROPPING)
      gaps.push({ machine, reason: "dropping messages", darkMin });
  }
  gaps.sort((a, b) => b.darkMin - a.darkMin);
  return {
    measured: machines.length > 0 ? Math.min(1, covered / (elapsed * machines.length)) : null,
    gaps,
    clean: gaps.length === 0,
  };
}

// ---- Texts ------------------------------------------------------------------------------------

const pct = (share: number | null | undefined): string =>
  share === null || share === undefined || !Number.isFinite(share)
    ? DASH
    : `${Math.round(share * 100)}%`;
const barWidth = (share: number): string =>
  `${Math.min(100, Math.max(0, Number.isFinite(share) ? share * 100 : 0)).toFixed(1)}%`;
const machinesAre = (n: number) => `${n} ${n === 1 ? "machine is" : "machines are"}`;
const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

interface DigestState {
  loading: boolean;
  failed: boolean;
  shiftRunning: boolean;
}

export interface CauseSplit {
  w: string;
  fill: string;
  label: string;
  value: string;
  hint: string;
}

export interface LostRowView {
  name: string;
  w: string;
  fill: string;
  ink: string;
  icon: string;
  cause: string;
  lost: string;
  share: string;
  hint: string;
  go: () => void;
}

export interface LostTimeCard {
  hasSlow: boolean;
  slowNote: string;
  empty: string;
  headline: string;
  sub: string;
  split: CauseSplit[];
  rows: LostRowView[];
  more: string;
}

export function lostTimeCard(
  ranking: LostTimeRanking,
  speed: SpeedLoss,
  below: readonly BelowRated[],
  state: DigestState,
  onOpen: (key: string) => void,
): LostTimeCard {
  const parts: string[] = [];
  if (speed.counted > 0) {
    const slowMin = speed.slowLossMs / MINUTE_MS;
    if (slowMin >= 1)
      parts.push(
        `Running below best speed cost ≈ ${formatMinutes(slowMin)} of full-speed time this shift`,
      );
    if (speed.abovePeak > 0)
      parts.push(
        `${machinesAre(speed.abovePeak)} running above their set best speed — the setting may be low`,
      );
  }
  let slowNote = parts.join(" · ");
  if (!slowNote && below.length > 0)
    slowNote = `${machinesAre(below.length)} running below the best speed you set — ${below[0].machine.name} at ${pct(below[0].ratio)}`;
  const base = { hasSlow: slowNote !== "", slowNote };
  if (ranking.rows.length === 0) {
    const empty = state.failed
      ? "Could not read this shift — the cloud did not answer. Nothing here has been measured."
      : state.loading
        ? "Reading how the shift has gone so far…"
        : state.shiftRunning
          ? "Nothing has stopped this shift. Every machine that is on has been knitting."
          : "No shift is running, so there is no shift to account for yet.";
    return { ...base, empty, headline: "", sub: "", split: [], rows: [], more: "" };
  }
  const total = ranking.totalMin;
  const split = CAUSE_ORDER.filter((cause) => ranking.byCause[cause] > 0).map((cause) => {
    const { label, ink } = DIGEST_CAUSES[cause];
    const value = formatMinutes(ranking.byCause[cause]);
    return {
      w: barWidth(ranking.byCause[cause] / total),
      fill: ink,
      label,
      value,
      hint: `${label}: ${value} of machine time across the floor`,
    };
  });
  const top = ranking.rows[0].lostMin;
  const rows = ranking.rows.slice(0, 3).map((row) => {
    const { label, ink, icon } = DIGEST_CAUSES[row.cause];
    const lost = formatMinutes(row.lostMin);
    const share = pct(row.share);
    return {
      name: row.machine.name,
      w: barWidth(row.lostMin / top),
      fill: ink,
      ink,
      icon,
      cause: label,
      lost,
      share,
      hint: `${row.machine.name} — ${label.toLowerCase()}, ${lost} lost, ${share} of the shift so far. Click to open it.`,
      go: () => onOpen(row.machine.key),
    };
  });
  const rest = ranking.rows.length - 3;
  return {
    ...base,
    empty: "",
    headline: formatMinutes(total),
    sub: state.shiftRunning
      ? `of machine time, across ${plural(ranking.affected, "machine")} this shift`
      : "",
    split,
    rows,
    more: rest > 0 ? `and ${plural(rest, "more machine")} lost time` : "",
  };
}

const WEEKDAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];

function weekdayOf(instantMs: number, zone: string): string {
  const parts = zonedPartsOf(instantMs, zone);
  return WEEKDAYS[new Date(Date.UTC(parts.year, parts.month - 1, parts.day)).getUTCDay()];
}

function hourText(instantMs: number, zone: string): string {
  const hour = zonedPartsOf(instantMs, zone).hour;
  return `${hour % 12 === 0 ? 12 : hour % 12} ${hour < 12 ? "AM" : "PM"}`;
}

export interface SwarmDot {
  key: string;
  ink: string;
  shadow: string;
  hint: string;
  go: () => void;
}

export interface OutlierView {
  name: string;
  value: string;
  w: string;
  hint: string;
  go: () => void;
}

export interface FloorPaceCard {
  hasFloor: boolean;
  delta: number | null;
  deltaText: string;
  floorInk: string;
  floorLine: string;
  floorHint: string;
  dots: SwarmDot[];
  swarmNote: string;
  swarmHint: string;
  outliers: OutlierView[];
  moreOutliers: string;
  outlierEmpty: string;
}

const FLOOR_HINT =
  "The whole floor's counter over the hours this shift has already finished, against the same hours on the last few of this weekday. Only whole hours count — the hour running now is half-written on both sides.";
const SWARM_HINT =
  "Each dot is one machine, coloured by how fast it is knitting compared with the middle machine on this floor — stoppages taken out, so this is about speed, not downtime. Same shift, same yarn, same hour, so it is a fair comparison. Click a dot to open that machine.";
const OUTLINE = "0 0 0 2px rgba(248,113,113,.45)";

function floorInkOf(delta: number | null): string {
  if (delta === null) return "var(--ink3)";
  if (Math.abs(delta) < 0.08) return "var(--ink2)";
  if (delta > 0) return "var(--run)";
  return delta < -0.2 ? "var(--off)" : "var(--flt)";
}

function paceInkOf(ofFloor: number | null): string {
  if (ofFloor === null) return "rgba(130,145,165,.22)";
  const percent = Math.round(ofFloor * 100);
  if (percent >= 103) return "var(--run)";
  if (percent >= 95) return "var(--cy)";
  return percent >= 85 ? "var(--flt)" : "var(--off)";
}

type PaceInput = Pick<
  ShiftDigestInput,
  "hours" | "hoursError" | "hoursReadAtMs" | "baseline" | "shift" | "zone"
>;

/**
 * The hours of the baseline's window that both sides hold: the past weeks have hours there, and
 * the floor's list was read after they ended. The list is read every 15 minutes while the window
 * moves on the hour, so the hour just ended would otherwise count as nothing made.
 */
function heldOnBothSides(input: PaceInput): TimeWindow | null {
  const { baseline, hoursReadAtMs } = input;
  if (!baseline || baseline.fromMs === null || baseline.toMs === null || hoursReadAtMs === null)
    return null;
  const starts = baseline.pastWeeks.flat().map((hour) => hour.startMs);
  if (starts.length === 0) return null;
  const fromMs = Math.max(baseline.fromMs, Math.min(...starts));
  const toMs = Math.min(
    baseline.toMs,
    Math.max(...starts) + HOUR_MS,
    zonedHourStart(hoursReadAtMs, input.zone),
  );
  return fromMs < toMs ? { fromMs, toMs } : null;
}

export function floorPaceCard(
  input: PaceInput,
  machines: readonly DigestMachine[],
  pace: SlowOutliers,
  onOpen: (key: string) => void,
): FloorPaceCard {
  const { baseline, hours, zone } = input;
  const held = hours !== null && !input.hoursError ? heldOnBothSides(input) : null;
  const past = held && baseline ? weeklyTotalsOver(baseline.pastWeeks, held) : null;
  const normal = past?.normal ?? null;
  const hasFloor = held !== null && hours !== null && normal !== null && normal > 0;
  const delta = hasFloor ? productionOf(wholeHoursIn(hours, held)) / normal - 1 : null;
  let deltaText = DASH;
  if (delta !== null) {
    const whole = Math.round(delta * 100);
    deltaText = `${whole < 0 ? "-" : "+"}${Math.abs(whole)}%`;
  }
  const weekdayAt = baseline?.fromMs ?? input.shift?.startMs ?? null;
  const weekday = weekdayAt === null ? null : weekdayOf(weekdayAt, zone);
  let floorLine: string;
  if (held && delta !== null) {
    const weeks = past?.weeks.length ?? 0;
    floorLine = `${delta >= 0 ? "ahead of" : "below"} the last ${weeks} ${weekday}${weeks > 1 ? "s" : ""}, ${hourText(held.fromMs, zone)}–${hourText(held.toMs, zone)}`;
  } else if (baseline?.loading) floorLine = "Reading the last few weeks…";
  else if (baseline?.error || input.hoursError)
    floorLine = baseline?.error || input.hoursError || "";
  else
    floorLine = `Not enough ${input.shift && weekday ? weekday : "same-weekday"} history yet to say what normal looks like. It fills in as the weeks pass.`;

  const byKey = new Map(pace.measured.map((row) => [row.machine.key, row]));
  const dots = machines.map((machine) => {
    const row = byKey.get(machine.key);
    const ofFloor = row?.ofFloor ?? null;
    return {
      key: machine.key,
      ink: paceInkOf(ofFloor),
      shadow: row?.outlier ? OUTLINE : "none",
      hint:
        ofFloor === null
          ? `${machine.name} — not enough running time this shift to compare. Click to open it.`
          : `${machine.name} — knitting at ${pct(ofFloor)} of the middle machine. Click to open it.`,
      go: () => onOpen(machine.key),
    };
  });
  const outliers = pace.outliers.slice(0, 3).map((row) => {
    const value = pct(row.ofFloor);
    return {
      name: row.machine.name,
      value,
      w: barWidth(Math.max(0.04, row.ofFloor ?? 0)),
      hint: `${row.machine.name} is knitting at ${value} of what the middle machine on this floor is doing, with stoppages already taken out. Click to open it.`,
      go: () => onOpen(row.machine.key),
    };
  });
  const rest = pace.outliers.length - 3;
  return {
    hasFloor,
    delta,
    deltaText,
    floorInk: floorInkOf(delta),
    floorLine,
    floorHint: FLOOR_HINT,
    dots,
    swarmNote:
      pace.floorRate === null
        ? "Too few machines have run long enough to compare yet."
        : `One dot per machine · ${pace.measured.length} of ${dots.length} measured`,
    swarmHint: SWARM_HINT,
    outliers,
    moreOutliers: rest > 0 ? `and ${rest} more below the floor` : "",
    outlierEmpty:
      pace.floorRate !== null && pace.outliers.length === 0
        ? "Every machine that has run long enough is keeping pace with the rest of the floor."
        : "",
  };
}

export interface TrustGapView {
  name: string;
  reason: GapReason;
  said: string;
  value: string;
  ink: string;
  hint: string;
  go: () => void;
}

export interface MeasuredShareCard {
  value: string;
  ink: string;
  sub: string;
  hint: string;
  gaps: TrustGapView[];
  more: string;
  clean: string;
  dash: string;
  cap: "round" | "butt";
  /** What the digest says in place of its sentences when no machine is counted. */
  digestText: string;
}

const SAID: Record<GapReason, string> = {
  "no history this shift": "has sent no history",
  "off the network": "went off the network",
  "dropping messages": "is dropping messages",
};
const CIRCLE = 2 * Math.PI * 26;
const EMPTY_CIRCLE = { dash: "0 999", cap: "butt" as const };

function emptyFloorTexts(anyMachines: boolean): {
  sub: string;
  hint: string;
  digest: string;
} {
  return anyMachines
    ? {
        sub: "every machine here is switched off in Settings",
        hint: "Every machine on this floor is switched off in Settings, so nothing on this screen has been measured over this shift. It is not a reading of your machines. Switch one back on in Settings to have it counted again.",
        digest:
          "Every machine on this floor is switched off in Settings, so nothing below has been measured.",
      }
    : {
        sub: "there are no machines on this floor yet",
        hint: "There are no machines on this floor yet, so nothing on this screen has been measured over this shift. It is not a reading of your machines. It fills in as soon as a machine reports.",
        digest: "There are no machines on this floor yet, so nothing below has been measured.",
      };
}

function gapValue(gap: CoverageGap): string {
  const offlineMin = gap.machine.offlineMs / MINUTE_MS;
  if (offlineMin >= 1) return `${formatMinutes(offlineMin)} offline`;
  if (gap.darkMin >= 1) return `${formatMinutes(gap.darkMin)} offline`;
  return "dropping messages";
}

export function measuredShareCard(
  coverage: Coverage,
  state: DigestState,
  counted: number,
  anyMachines: boolean,
  onOpen: (key: string) => void,
): MeasuredShareCard {
  const blank = { gaps: [], more: "", clean: "", digestText: "", ...EMPTY_CIRCLE };
  if (state.failed)
    return {
      ...blank,
      value: DASH,
      ink: "var(--ink3)",
      sub: "the cloud did not answer",
      hint: "This shift's history could not be read from the cloud, so nothing on this screen has been measured over it. It is not a reading of your machines. Check the internet connection.",
    };
  if (state.loading)
    return {
      ...blank,
      value: DASH,
      ink: "var(--ink3)",
      sub: "reading the shift so far…",
      hint: "The shift's history is still being read, one window per machine.",
    };
  if (counted === 0) {
    const texts = emptyFloorTexts(anyMachines);
    return {
      ...blank,
      value: DASH,
      ink: "var(--ink3)",
      sub: texts.sub,
      hint: texts.hint,
      digestText: texts.digest,
    };
  }
  const measured = coverage.measured ?? 0;
  const percent = Math.round(measured * 100);
  const gaps = coverage.gaps.slice(0, 3).map((gap) => ({
    name: gap.machine.name,
    reason: gap.reason,
    said: SAID[gap.reason],
    value: gapValue(gap),
    ink: gap.reason === "no history this shift" ? "var(--off)" : "var(--flt)",
    hint: `${gap.machine.name} — ${gap.reason}. Anything measured over this shift for this machine covers less time than it looks. Click to open it.`,
    go: () => onOpen(gap.machine.key),
  }));
  const rest = coverage.gaps.length - 3;
  return {
    value: `${percent}%`,
    ink: percent >= 98 ? "var(--run)" : percent >= 90 ? "var(--flt)" : "var(--off)",
    sub: "of this shift is measured, not guessed at",
    hint: "Every number on this screen is worked out over whatever history came back. A machine that was off the air does not leave a hole — it quietly makes the sum smaller. This says how much of the shift is really there.",
    gaps,
    more: rest > 0 ? `and ${rest} more with a gap` : "",
    clean: coverage.clean
      ? "Every machine reported for the whole shift. Its numbers are as good as they get."
      : "",
    dash:
      measured > 0 ? `${(measured * CIRCLE).toFixed(1)} ${CIRCLE.toFixed(1)}` : EMPTY_CIRCLE.dash,
    cap: measured > 0 ? "round" : "butt",
    digestText: "",
  };
}

export interface DigestLine {
  text: string;
  ink: string;
  hint: string;
  go: (() => void) | null;
}

export interface DigestLines {
  lines: DigestLine[];
  hasLines: boolean;
  empty: string;
  note: string;
}

const MAX_LINES = 5;
const OPEN_HINT = "Click to open that machine.";

export function digestLines(
  parts: {
    ranking: LostTimeRanking;
    pace: SlowOutliers;
    below: readonly BelowRated[];
    floor: FloorPaceCard;
    coverage: Coverage;
    trust: MeasuredShareCard;
  },
  state: DigestState,
  counted: number,
  onOpen: (key: string) => void,
): DigestLines {
  const none = (empty: string): DigestLines => ({ lines: [], hasLines: false, empty, note: "" });
  if (state.failed)
    return none(
      "Could not read this shift — the cloud did not answer. Nothing below has been measured.",
    );
  if (state.loading)
    return none("Reading the shift so far — this fills in as each machine answers.");
  if (counted === 0) return none(parts.trust.digestText);
  const lines: DigestLine[] = [];
  const line = (text: string, hint: string, key?: string, ink = "") =>
    lines.push({ text, ink, hint, go: key ? () => onOpen(key) : null });

  const top = parts.ranking.rows[0];
  if (top) {
    const lower = DIGEST_CAUSES[top.cause].label.toLowerCase();
    let what: string;
    if (top.stoppedMin >= 1 && top.offlineMin >= 1)
      what = `${formatMinutes(top.stoppedMin)} ${top.cause === "offline" ? "stopped" : lower}, ${formatMinutes(top.offlineMin)} off the network`;
    else if (top.offlineMin >= 1) what = "off the network";
    else what = lower;
    line(
      `${top.machine.name} has lost ${formatMinutes(top.lostMin)} — ${what} — the most of any machine this shift.`,
      OPEN_HINT,
      top.machine.key,
    );
  } else if (state.shiftRunning)
    line("Nothing has stopped this shift.", "No machine has lost a measurable minute.");

  const { outliers } = parts.pace;
  if (outliers.length === 1)
    line(
      `${outliers[0].machine.name} is knitting at ${pct(outliers[0].ofFloor)} of the rest of the floor, with no stoppage to explain it.`,
      OPEN_HINT,
      outliers[0].machine.key,
    );
  else if (outliers.length > 1)
    line(
      `${outliers.length} machines are knitting well below the rest of the floor — ${outliers[0].machine.name} is the furthest behind at ${pct(outliers[0].ofFloor)}.`,
      "Click to open the machine furthest behind.",
      outliers[0].machine.key,
    );

  if (parts.below.length > 0)
    line(
      parts.below.length === 1
        ? "1 machine is running below the best speed you set for it."
        : `${parts.below.length} machines are running below the best speed you set for them.`,
      "Click to open the slowest of them.",
      parts.below[0].machine.key,
    );

  const { floor } = parts;
  if (floor.hasFloor)
    line(
      `Output is ${floor.deltaText.replace(/^[+-]/, "")} ${floor.floorLine}.`,
      floor.floorHint,
      undefined,
      floor.floorInk,
    );

  const gap = parts.coverage.gaps[0];
  if (!parts.coverage.clean && gap)
    line(
      `${parts.trust.value} of the shift is measured — ${gap.machine.name} ${SAID[gap.reason]} (${gapValue(gap)}).`,
      OPEN_HINT,
      gap.machine.key,
    );

  const shown = lines.slice(0, MAX_LINES);
  return {
    lines: shown,
    hasLines: shown.length > 0,
    empty: shown.length === 0 ? "Nothing to report yet — this fills in as the shift runs." : "",
    note: lines.length >= MAX_LINES ? "The five biggest things this shift." : "",
  };
}

export interface ShiftDigest {
  loss: LostTimeCard;
  notNormal: FloorPaceCard;
  trust: MeasuredShareCard;
  digest: DigestLines;
}

export function buildShiftDigest(input: ShiftDigestInput): ShiftDigest {
  const { shift, nowMs, onOpen } = input;
  // Right after a shift change the clocks are still the last shift's until the new ones arrive.
  const otherWindow = Boolean(shift) && input.clocksWindowStartMs !== shift?.startMs;
  const tallies = otherWindow
    ? input.tallies.map((tally) => ({ ...tally, tally: null }))
    : input.tallies;
  const clocksByKey = otherWindow ? NO_CLOCKS : input.clocksByKey;
  const all = digestMachines(tallies, clocksByKey, nowMs, shift?.endMs);
  const machines = withoutDisabled(all);
  const elapsedMs = shift ? Math.max(0, Math.min(nowMs, shift.endMs) - shift.startMs) : 0;
  const anySamples = machines.some((machine) => machine.hasSamples);
  const waiting = otherWindow && input.clocksError === null;
  const state: DigestState = {
    loading: (input.clocksLoading || waiting) && !anySamples,
    failed: input.clocksError !== null && !input.clocksLoading && !anySamples,
    shiftRunning: Boolean(shift),
  };
  const ranking = rankLostTime(machines, elapsedMs);
  const speed = speedLossSummary(machines);
  const below = belowRatedSpeed(machines);
  const pace = findSlowOutliers(machines);
  const coverage = measureCoverage(machines, elapsedMs);
  const loss = lostTimeCard(ranking, speed, below, state, onOpen);
  const notNormal = floorPaceCard(input, machines, pace, onOpen);
  const trust = measuredShareCard(coverage, state, machines.length, all.length > 0, onOpen);
  const digest = digestLines(
    { ranking, pace, below, floor: notNormal, coverage, trust },
    state,
    machines.length,
    onOpen,
  );
  return { loss, notNormal, trust, digest };
}
