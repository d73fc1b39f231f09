// The figures of a machine card that rest on the shift: counts, efficiency, roll and last-seen.
import { asOfText, type LinkState } from "../../fleet/linkState";
import type { LiveMachine, MachineStatus } from "../../fleet/liveMachine";
import { lastHeardMs } from "../../fleet/status";
import { relativeDayOfTime, relativeTimeText } from "../../runtime/format";
import { formatAgeLong, formatAgo, formatRunOfTotal } from "../../production/durationTexts";
import { rollProgress } from "../../production/productionFigures";
import type { RunClock } from "../../production/runClock";
import {
  isGradeable,
  LOADING_SHIFT_TEXT,
  measuredBasisNote,
  NOT_GRADEABLE_TEXT,
  runTimeGradeLabel,
  speedMeasuredNote,
} from "../../production/runGrades";
import { clockEfficiency, extendRunClockToNow } from "./rolledClocks";
import { gradeLook } from "./statusStyles";
import { barWidthPercent, formatNumberOrDash, formatPercentOrDash, MISSING, NO_DATA_THIS_SHIFT } from "./viewText";

export const SENSOR_WARNING_TEXT = "RPM readings were unavailable while running. Check the speed sensor.";
export const RELAY_COUNTS_NOTE = "Shown again once its own gateway hears this machine";
const STALE_READING_MS = 120_000;

export interface ShiftFigureInput {
  nowMs: number;
  shiftStartMs: number | null;
  /** The end of the shift window; the clocks are not extended past it. */
  shiftEndMs?: number;
  /** Rolled shift clocks by live key. */
  shiftClocks: ReadonlyMap<string, RunClock>;
  clocksLoading: boolean;
}

export interface CardFacts {
  key: string;
  status: MachineStatus;
  down: boolean;
  silent: boolean;
  link: LinkState;
}

export interface ShiftFigures {
  counter: string;
  set: string;
  countsTitle: string;
  eff: string;
  eff_w: string;
  eff_fill: string;
  eff_ink: string;
  effLoading: boolean;
  effTitle: string;
  roll: string;
  roll_w: string;
  rollTitle: string;
  seen: string;
  seenLabel: string;
  seenTitle: string;
  seen_ink: string;
}

const grouped = (value: number | null | undefined) => formatNumberOrDash(value);

function countsTitle(machine: LiveMachine, facts: CardFacts, asOf: string): string {
  if (facts.silent) return NO_DATA_THIS_SHIFT;
  if (machine.carriedLive === true) return `Completed rolls and total counter: ${RELAY_COUNTS_NOTE.toLowerCase()}.`;
  if (facts.down) return `Last known ${asOf}: total counter ${grouped(machine.totalCount)}.`;
  const rolls = typeof machine.completedRolls === "number" ? `${grouped(machine.completedRolls)} rolls completed` : "";
  return [rolls, `Total counter ${grouped(machine.totalCount)}`].filter(Boolean).join(" · ");
}

type EffFields = Pick<ShiftFigures, "eff" | "eff_w" | "eff_fill" | "eff_ink" | "effLoading" | "effTitle">;

function effFields(clock: RunClock | null, facts: CardFacts, input: ShiftFigureInput, asOf: string): EffFields {
  const pct = clock && !facts.silent ? clockEfficiency(clock) : null;
  const gradeable = clock ? isGradeable(clock) : false;
  const look = gradeLook(pct, gradeable);
  const loading = input.clocksLoading && !clock && !facts.silent && !facts.down;
  let title = NO_DATA_THIS_SHIFT;
  if (!facts.silent && !clock && loading) title = LOADING_SHIFT_TEXT;
  if (!facts.silent && clock && clock.pwrMs > 0 && pct !== null) {
    title = [
      formatRunOfTotal(clock.runMs, clock.pwrMs),
      gradeable ? runTimeGradeLabel(pct) : NOT_GRADEABLE_TEXT,
      measuredBasisNote(clock),
      speedMeasuredNote(clock, clock.peakRpmUsed),
      facts.down ? asOf : "",
    ]
      .filter(Boolean)
      .join(" · ");
  }
  return {
    eff: pct === null ? MISSING : formatPercentOrDash(pct),
    eff_w: facts.silent ? "0%" : barWidthPercent(pct),
    eff_fill: facts.down ? "var(--ink3)" : look.fill,
    eff_ink: facts.down ? "var(--ink3)" : look.color,
    effLoading: loading,
    effTitle: title,
  };
}

type RollFields = Pick<ShiftFigures, "roll" | "roll_w" | "rollTitle">;

function rollFields(machine: LiveMachine, facts: CardFacts, asOf: string): RollFields {
  const progress = rollProgress(machine.count1, machine.target1);
  const hidden = facts.down || facts.silent;
  let title = "No set value on the panel yet";
  if (facts.silent) title = NO_DATA_THIS_SHIFT;
  else if (progress.set > 0 && facts.down) {
    title = `Was ${grouped(progress.counter)} / ${grouped(progress.set)}, ${asOf}. No finish time while the machine is not reporting.`;
  } else if (progress.set > 0) {
    title = `${grouped(progress.counter)} / ${grouped(progress.set)} · ${grouped(progress.remaining)} remaining`;
  }
  return {
    roll: hidden || progress.pct === null ? MISSING : formatPercentOrDash(progress.pct),
    roll_w: hidden ? "0%" : barWidthPercent(progress.pct, (progress.counter ?? 0) > 0),
    rollTitle: title,
  };
}

type SeenFields = Pick<ShiftFigures, "seen" | "seenLabel" | "seenTitle" | "seen_ink">;

function seenFields(machine: LiveMachine, facts: CardFacts, nowMs: number): SeenFields {
  const { link } = facts;
  const heard = lastHeardMs(machine);
  if (link.isDown && link.darkSinceMs > 0) {
    const since = relativeTimeText(link.darkSinceMs, nowMs);
    const ago = formatAgo(link.darkSinceMs, nowMs);
    return {
      seen: relativeDayOfTime(link.darkSinceMs, nowMs),
      seenLabel: "OFFLINE SINCE",
      seenTitle: `Offline since ${since}, last heard ${ago}. ${link.detail}`.trimEnd(),
      seen_ink: link.lostWhileRunning ? "var(--off)" : "var(--ink2)",
    };
  }
  if (heard === 0) {
    return {
      seen: MISSING,
      seenLabel: "LAST SEEN",
      seenTitle: link.detail || "Nothing has been heard from this machine.",
      seen_ink: "var(--ink3)",
    };
  }
  const age = formatAgeLong(heard, nowMs);
  return {
    seen: age,
    seenLabel: "LAST SEEN",
    seenTitle: `Last heard from this machine ${age} ago`,
    seen_ink: facts.down ? "var(--off)" : nowMs - heard > STALE_READING_MS ? "var(--stop)" : "var(--ink2)",
  };
}

export function shiftFigures(machine: LiveMachine, facts: CardFacts, input: ShiftFigureInput): ShiftFigures {
  const hidden = facts.down || facts.silent;
  // Only a card of a machine that is down says "as of".
  const asOf = facts.down ? asOfText(facts.link, input.nowMs) : "";
  const clock = extendRunClockToNow(machine, input.shiftClocks.get(facts.key), input.nowMs, input.shiftEndMs);
  return {
    counter: hidden ? MISSING : grouped(machine.count1),
    set: hidden || !(machine.target1 > 0) ? MISSING : grouped(machine.target1),
    countsTitle: countsTitle(machine, facts, asOf),
    ...effFields(clock, facts, input, asOf),
    ...rollFields(machine, facts, asOf),
    ...seenFields(machine, facts, input.nowMs),
  };
}
