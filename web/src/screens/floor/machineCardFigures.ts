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
import { clockEfficiency, extendRunClockToNow } from "../../production/rolledClocks";
import { gradeLook } from "../../workspace/shared/statusStyles";
import {
  barWidthPercent,
  formatNumberOrDash,
  formatPercentOrDash,
  MISSING,
  NO_DATA_THIS_SHIFT,
} from "../../workspace/shared/viewText";

export const SENSOR_WARNING_TEXT =
  "RPM readings were unavailable while running. Check the speed sensor.";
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

/** What a card reads of a link state; the rest of it moves with the clock. */
export type CardLink = Pick<
  LinkState,
  "isDown" | "darkSinceMs" | "lostWhileRunning" | "headline" | "detail" | "tone"
>;

export const cardLinkOf = (link: LinkState): CardLink => ({
  isDown: link.isDown,
  darkSinceMs: link.darkSinceMs,
  lostWhileRunning: link.lostWhileRunning,
  headline: link.headline,
  detail: link.detail,
  tone: link.tone,
});

export interface CardFacts {
  key: string;
  status: MachineStatus;
  down: boolean;
  silent: boolean;
  link: CardLink;
}

export interface EffFields {
  eff: string;
  eff_w: string;
  eff_fill: string;
  eff_ink: string;
  effLoading: boolean;
  effTitle: string;
}

/**
 * What the last-seen figure is drawn from. Its texts follow the screen clock every second,
 * so they are worked out where they are drawn (`seenAt`) and the card itself stays put.
 */
export interface SeenClock {
  heardMs: number;
  /** When the machine went dark; 0 while its link is up. */
  offlineSinceMs: number;
  lostWhileRunning: boolean;
  down: boolean;
  detail: string;
}

export interface SeenFields {
  seen: string;
  seenLabel: string;
  seenTitle: string;
  seen_ink: string;
}

export interface ShiftFigures extends EffFields {
  counter: string;
  set: string;
  countsTitle: string;
  roll: string;
  roll_w: string;
  rollTitle: string;
  seenClock: SeenClock;
}

const grouped = (value: number | null | undefined) => formatNumberOrDash(value);

function countsTitle(machine: LiveMachine, facts: CardFacts, asOf: string): string {
  if (facts.silent) return NO_DATA_THIS_SHIFT;
  if (machine.carriedLive === true)
    return `Completed rolls and total counter: ${RELAY_COUNTS_NOTE.toLowerCase()}.`;
  if (facts.down) return `Last known ${asOf}: total counter ${grouped(machine.totalCount)}.`;
  const rolls =
    typeof machine.completedRolls === "number"
      ? `${grouped(machine.completedRolls)} rolls completed`
      : "";
  return [rolls, `Total counter ${grouped(machine.totalCount)}`].filter(Boolean).join(" · ");
}

function effFields(
  clock: RunClock | null,
  facts: CardFacts,
  clocksLoading: boolean,
  asOf: string,
): EffFields {
  const pct = clock && !facts.silent ? clockEfficiency(clock) : null;
  const gradeable = clock ? isGradeable(clock) : false;
  const look = gradeLook(pct, gradeable);
  const loading = clocksLoading && !clock && !facts.silent && !facts.down;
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

export function seenClockOf(machine: LiveMachine, facts: CardFacts): SeenClock {
  const { link } = facts;
  return {
    heardMs: lastHeardMs(machine),
    offlineSinceMs: link.isDown && link.darkSinceMs > 0 ? link.darkSinceMs : 0,
    lostWhileRunning: link.lostWhileRunning,
    down: facts.down,
    detail: link.detail,
  };
}

/** The last-seen figure at screen now. */
export function seenAt(seen: SeenClock, nowMs: number): SeenFields {
  if (seen.offlineSinceMs > 0) {
    const since = relativeTimeText(seen.offlineSinceMs, nowMs);
    const ago = formatAgo(seen.offlineSinceMs, nowMs);
    return {
      seen: relativeDayOfTime(seen.offlineSinceMs, nowMs),
      seenLabel: "OFFLINE SINCE",
      seenTitle: `Offline since ${since}, last heard ${ago}. ${seen.detail}`.trimEnd(),
      seen_ink: seen.lostWhileRunning ? "var(--off)" : "var(--ink2)",
    };
  }
  if (seen.heardMs === 0) {
    return {
      seen: MISSING,
      seenLabel: "LAST SEEN",
      seenTitle: seen.detail || "Nothing has been heard from this machine.",
      seen_ink: "var(--ink3)",
    };
  }
  const age = formatAgeLong(seen.heardMs, nowMs);
  return {
    seen: age,
    seenLabel: "LAST SEEN",
    seenTitle: `Last heard from this machine ${age} ago`,
    seen_ink: seen.down
      ? "var(--off)"
      : nowMs - seen.heardMs > STALE_READING_MS
        ? "var(--stop)"
        : "var(--ink2)",
  };
}

/** Only a card of a machine that is down says "as of". */
export const cardAsOf = (down: boolean, link: LinkState, nowMs: number): string =>
  down ? asOfText(link, nowMs) : "";

/** The efficiency meter from the machine's shift clock carried forward to now. */
export function shiftEff(
  machine: LiveMachine,
  facts: CardFacts,
  input: ShiftFigureInput,
  asOf: string,
): EffFields {
  const clock = extendRunClockToNow(
    machine,
    input.shiftClocks.get(facts.key),
    input.nowMs,
    input.shiftEndMs,
  );
  return effFields(clock, facts, input.clocksLoading, asOf);
}

/** The figures that rest on the machine and its link alone; the efficiency and "as of" come worked out. */
export function shiftFigures(
  machine: LiveMachine,
  facts: CardFacts,
  eff: EffFields,
  asOf: string,
): ShiftFigures {
  const hidden = facts.down || facts.silent;
  return {
    counter: hidden ? MISSING : grouped(machine.count1),
    set: hidden || !(machine.target1 > 0) ? MISSING : grouped(machine.target1),
    countsTitle: countsTitle(machine, facts, asOf),
    ...eff,
    ...rollFields(machine, facts, asOf),
    seenClock: seenClockOf(machine, facts),
  };
}
