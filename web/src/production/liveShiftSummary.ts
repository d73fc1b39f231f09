// The Live screen's shift hero: how far the shift has come, the rolls taken off, where
// the shift is heading and which machines lead and trail.
import type { LiveMachine, MachineStatus } from "../fleet/liveMachine";
import { machineDisplayName, machineKey } from "../fleet/machineIdentity";
import { isConnectedStatus, statusIn, type StatusByKey } from "../fleet/status";
import { MISSING } from "../runtime/format";
import { clockEfficiency, extendRunClockToNow } from "./rolledClocks";
import { formatMinutes } from "./durationTexts";
import type { RunClock } from "./runClock";
import { isGradeable } from "./runGrades";
import { applyLiveCounter, emptyRollTally, fleetRollTotals, type RollTally } from "./rollTally";
import type { ShiftInstance } from "./shiftCalendar";
import { shiftOverlapWarning } from "./shiftChecks";
import type { ShiftDefinition } from "./shiftConfig";

export type RollsState = "rolls-read" | "rolls-unread" | "waiting";

export interface ShiftRollEntry {
  m: LiveMachine;
  status: MachineStatus;
  tally: RollTally;
  rollsState: RollsState;
}

export interface ShiftRollInput {
  /** In display order: ranks keep it between equals. */
  machines: readonly LiveMachine[];
  /** Each machine's status, judged once at `nowMs`. */
  statusByKey: StatusByKey;
  talliesByKey: ReadonlyMap<string, RollTally>;
  /** The window start the tallies were read for; null before any answer. */
  talliesWindowStartMs: number | null;
  shiftStartMs: number | null | undefined;
  nowMs: number;
}

const isNumber = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value);

/** One entry per machine: its current-shift tally brought up to date with the live counter. */
export function shiftRollTallies(input: ShiftRollInput): ShiftRollEntry[] {
  const { shiftStartMs, talliesWindowStartMs } = input;
  const belong = isNumber(shiftStartMs) && shiftStartMs === talliesWindowStartMs;
  return input.machines.map((m) => {
    const status = statusIn(input.statusByKey, m, input.nowMs);
    const stored = belong ? input.talliesByKey.get(machineKey(m)) : undefined;
    const tally = applyLiveCounter(stored ?? emptyRollTally(), {
      counter: m.count1,
      set: m.target1,
      online: isConnectedStatus(status),
    });
    return {
      m,
      status,
      tally,
      rollsState: stored ? "rolls-read" : belong ? "rolls-unread" : "waiting",
    };
  });
}

export interface ShiftStat {
  label: string;
  value: string;
  ink: string;
  hint: string;
}

export interface RankChip {
  label: "BEST" | "WEAKEST";
  name: string;
  value: string;
  ink: string;
  icon: "trending_up" | "trending_down";
}

export interface ShiftHero {
  name: string;
  window: string;
  elapsed: string;
  loading: boolean;
  rolls: string;
  progress: string;
  mix: string;
  left: string;
  showClash: boolean;
  clashTitle: string;
  clashBody: string;
  stats: ShiftStat[];
  ranks: RankChip[];
}

export interface ShiftHeroInput {
  entries: readonly ShiftRollEntry[];
  shift: ShiftInstance | null | undefined;
  /** Rolled shift clocks by live key (extended to now here). */
  clocksByKey: ReadonlyMap<string, RunClock>;
  /** The fleet shift history is loading and has not failed. */
  historyLoading: boolean;
  /** The timetable's shift rows, for the overlap warning. */
  shifts: readonly ShiftDefinition[];
  nowMs: number;
}

export const ROLLS_EXPECTED_LABEL = "ROLLS EXPECTED BY SHIFT END";
export const PROJECTION_FROM_SHARE = 0.2;
export const PROJECTION_UNTIL_SHARE = 0.9;

const NO_SHIFT_HERO: ShiftHero = {
  name: MISSING,
  window: "No shift running right now",
  elapsed: "",
  loading: false,
  rolls: MISSING,
  progress: "0%",
  mix: "",
  left: "",
  showClash: false,
  clashTitle: "",
  clashBody: "",
  stats: [],
  ranks: [],
};

/** 1st, 2nd, 3rd, 4th … 11th, 12th, 13th … 21st … 111th. */
export function englishOrdinal(n: number): string {
  const whole = Math.trunc(n);
  const lastTwo = Math.abs(whole) % 100;
  if (lastTwo >= 11 && lastTwo <= 13) return `${whole}th`;
  const suffix = ["th", "st", "nd", "rd"][Math.abs(whole) % 10] ?? "th";
  return `${whole}${suffix}`;
}

const MIX_WORDS = [
  ["completed", "completed"],
  ["incomplete", "incomplete"],
  ["running", "in progress"],
] as const;

function rollMix(totals: { completed: number; incomplete: number; running: number }): string {
  const parts = MIX_WORDS.filter(([field]) => totals[field] > 0).map(([field, word], index) => {
    const count = totals[field];
    return index === 0 ? `${count} ${count === 1 ? "roll" : "rolls"} ${word}` : `${count} ${word}`;
  });
  return parts.length > 0 ? parts.join(" · ") : "No rolls yet this shift";
}

/** The window's end time: the text after its en dash. */
function windowEndText(window: string): string {
  const cut = window.indexOf("–");
  const end = cut >= 0 ? window.slice(cut + 1).trim() : "";
  return end || "the end of the shift";
}

export function rollsExpectedStat(
  rollsSoFar: number,
  shift: ShiftInstance,
  nowMs: number,
): ShiftStat {
  const length = shift.endMs - shift.startMs;
  const elapsedMs = nowMs - shift.startMs;
  const remainingMs = shift.endMs - nowMs;
  const share = length > 0 ? Math.min(1, Math.max(0, elapsedMs / length)) : 0;
  const projecting =
    rollsSoFar > 0 &&
    elapsedMs > 0 &&
    remainingMs >= 0 &&
    share >= PROJECTION_FROM_SHARE &&
    share <= PROJECTION_UNTIL_SHARE;
  const stat = { label: ROLLS_EXPECTED_LABEL, ink: "var(--ink)" };
  if (!projecting) {
    const hint =
      share > PROJECTION_UNTIL_SHARE
        ? "The shift is nearly over — what is on the machines now is very close to what it will finish on."
        : "Not enough of the shift has gone by to judge the pace yet.";
    return { ...stat, value: MISSING, hint };
  }
  const atRate = (rollsSoFar / elapsedMs) * (elapsedMs + remainingMs);
  const projected = Math.max(Math.ceil(atRate), Math.round(rollsSoFar));
  return {
    ...stat,
    value: String(projected),
    hint:
      `About ${atRate.toFixed(1)} rolls by ${windowEndText(shift.window)} at this shift's own rate so far — so the ` +
      `${englishOrdinal(projected)} roll would be on the machine. A projection, not a promise.`,
  };
}

function rankChips(
  entries: readonly ShiftRollEntry[],
  clocksByKey: ReadonlyMap<string, RunClock>,
  shift: ShiftInstance,
  nowMs: number,
): RankChip[] {
  const ranked: { name: string; efficiency: number }[] = [];
  for (const { m } of entries) {
    if (m.disabled === true) continue;
    const clock = extendRunClockToNow(m, clocksByKey.get(machineKey(m)), nowMs, shift.endMs);
    if (!clock || !isGradeable(clock)) continue;
    const efficiency = clockEfficiency(clock);
    if (efficiency !== null) ranked.push({ name: machineDisplayName(m), efficiency });
  }
  if (ranked.length < 2) return [];
  ranked.sort((a, b) => b.efficiency - a.efficiency);
  const best = ranked[0];
  const weakest = ranked[ranked.length - 1];
  if (Math.round(best.efficiency) === Math.round(weakest.efficiency)) return [];
  return [
    {
      label: "BEST",
      name: best.name,
      value: `${Math.round(best.efficiency)}%`,
      ink: "var(--run)",
      icon: "trending_up",
    },
    {
      label: "WEAKEST",
      name: weakest.name,
      value: `${Math.round(weakest.efficiency)}%`,
      ink: "var(--stop)",
      icon: "trending_down",
    },
  ];
}

export function buildShiftHero(input: ShiftHeroInput): ShiftHero {
  const { entries, shift, nowMs } = input;
  if (!shift) return NO_SHIFT_HERO;
  const read = entries.filter((entry) => entry.rollsState === "rolls-read");
  const totals = fleetRollTotals(read.map((entry) => entry.tally));
  const measured = read.some((entry) => entry.tally.segments.length > 0);
  const length = shift.endMs - shift.startMs;
  const fraction = length > 0 ? Math.min(1, Math.max(0, (nowMs - shift.startMs) / length)) : 0;
  const elapsedMinutes = Math.max(0, (nowMs - shift.startMs) / 60_000);
  const remainingMinutes = Math.max(0, (shift.endMs - nowMs) / 60_000);
  const allUnread =
    entries.length > 0 && entries.every((entry) => entry.rollsState === "rolls-unread");
  const clash = shiftOverlapWarning(input.shifts, shift.index);
  const rollsSoFar = measured ? totals.rolls : 0;
  return {
    name: shift.name,
    window: shift.window,
    elapsed:
      Math.round(elapsedMinutes) === 0 ? "just started" : `${formatMinutes(elapsedMinutes)} in`,
    loading:
      input.historyLoading &&
      entries.some((entry) => entry.rollsState === "waiting") &&
      read.length === 0,
    rolls:
      measured && isNumber(totals.rolls) && totals.rolls >= 0
        ? String(Math.round(totals.rolls))
        : MISSING,
    progress: `${Math.round(fraction * 100)}%`,
    mix: measured
      ? rollMix(totals)
      : allUnread
        ? "Could not read this shift's rolls — the cloud did not answer"
        : "Waiting for this shift's history",
    left: remainingMinutes < 1 ? "ending now" : `${formatMinutes(remainingMinutes)} left`,
    showClash: clash !== undefined,
    clashTitle: clash?.title ?? "",
    clashBody: clash?.body ?? "",
    stats: [rollsExpectedStat(rollsSoFar, shift, nowMs)],
    ranks: rankChips(entries, input.clocksByKey, shift, nowMs),
  };
}
