// The worded parts of the floor alerts: titles, details, to-dos and evidence sentences.
import { isIroFaultKey } from "../fleet/faults";
import type { OperatorPresence } from "../fleet/workerAbsence";
import { formatTime } from "../runtime/format";

export type UnexplainedStopKind = "no_worker" | "no_reason";

export interface AlertWords {
  title: string;
  detail: string;
  todo: string;
  evidence: string[];
}

function hoursAndMinutes(minutes: number): string {
  if (minutes < 60) return `${minutes}m`;
  const rest = minutes % 60;
  const hours = Math.floor(minutes / 60);
  return rest === 0 ? `${hours}h` : `${hours}h ${rest}m`;
}

/** Rounded minutes, never below 0: "45m", "2h", "2h 5m". */
export function shortDuration(ms: number): string {
  return hoursAndMinutes(Math.max(0, Math.round((Number.isFinite(ms) ? ms : 0) / 60_000)));
}

/** Seconds under a minute (at least "1s"), else as the short form. */
export function secondsDuration(ms: number): string {
  const seconds = Math.round((Number.isFinite(ms) ? ms : 0) / 1_000);
  if (seconds < 60) return `${Math.max(1, seconds)}s`;
  return hoursAndMinutes(Math.round(seconds / 60));
}

export const ALERT_TODOS = {
  unexplainedStop: {
    no_reason: "Ask the operator to enter a stop reason on the panel, or get the machine running.",
    no_worker:
      "Have the operator sign in with their Worker ID, or switch the machine off if it should not run.",
  } satisfies Record<UnexplainedStopKind, string>,
  speedChange: "Check whether the speed was changed on purpose for a new fabric.",
  slowFault: (label: string) => `Clear the ${label} on the machine and reset it on the panel.`,
};

export interface SpeedChangeFacts {
  name: string;
  settledRpm: number;
  rpm: number;
  heldMs: number;
  thresholdPct: number;
}

export function speedChangeWords(facts: SpeedChangeFacts): AlertWords {
  const { name, settledRpm, rpm, thresholdPct } = facts;
  const faster = rpm > settledRpm;
  const pct = Math.round((Math.abs(rpm - settledRpm) / settledRpm) * 100);
  const held = shortDuration(facts.heldMs);
  return {
    title: `${name} ${faster ? "sped up" : "slowed down"} from ${Math.round(settledRpm)} to ${Math.round(rpm)} RPM`,
    detail: `${faster ? "Up" : "Down"} ${pct}%. Held at the new speed for ${held}.`,
    todo: ALERT_TODOS.speedChange,
    evidence: [
      `Was running at ${settledRpm.toFixed(1)} RPM.`,
      `Now running at ${rpm.toFixed(1)} RPM — a change of ${pct}%.`,
      `Your threshold is ${thresholdPct}%.`,
      `The new speed held for ${held} before this was raised.`,
    ],
  };
}

export interface UnexplainedStopFacts {
  name: string;
  kind: UnexplainedStopKind;
  presence: OperatorPresence;
  step: 1 | 2;
  startedMs: number;
  heldMs: number;
  limitMs: number;
}

const STEP_ONE_DETAIL: Record<UnexplainedStopKind, string> = {
  no_worker: "Powered on and not knitting, with nobody signed in.",
  no_reason: "Powered on, not knitting, and no fault on the panel.",
};

function presenceSentence(kind: UnexplainedStopKind, presence: OperatorPresence): string {
  if (kind === "no_worker") return "Nobody is signed in on this machine.";
  if (presence === "present") return "Somebody is signed in on this machine.";
  return "The machine's latest reading did not say who is signed in.";
}

export function unexplainedStopWords(facts: UnexplainedStopFacts): AlertWords {
  const limit = shortDuration(facts.limitMs);
  const why = facts.kind === "no_worker" ? "nobody signed in" : "no reason given";
  return {
    title: `${facts.name} — stopped ${shortDuration(facts.heldMs)}, ${why}`,
    detail:
      facts.step === 2
        ? `Still stopped, and now twice as long as your ${limit} limit.`
        : STEP_ONE_DETAIL[facts.kind],
    todo: ALERT_TODOS.unexplainedStop[facts.kind],
    evidence: [
      `Stopped since ${formatTime(facts.startedMs)}.`,
      "The machine is powered and reachable, so this is not an outage.",
      "No fault is occurring on the panel and the roll is not waiting to come off.",
      presenceSentence(facts.kind, facts.presence),
      `Your limit is ${limit}.`,
    ],
  };
}

export interface SlowFaultFacts {
  name: string;
  faultKey: string;
  label: string;
  startedMs: number;
  heldMs: number;
  limitMs: number;
  /** The floor's normal clearing time and how many clears it comes from; null when too few. */
  normal: { ms: number; samples: number } | null;
}

function slowFaultDetail(yarn: boolean, since: string, normal: string | null): string {
  if (normal !== null) {
    return yarn
      ? `At every reading since ${since} — your floor normally has it re-threaded in about ${normal}.`
      : `At every reading since ${since} — your floor normally sees it gone in about ${normal}.`;
  }
  return yarn
    ? `Usually a broken yarn waiting to be re-threaded — at every reading since ${since}.`
    : `At every reading since ${since} — one long fault, or one that keeps coming straight back.`;
}

function normalSentence(facts: SlowFaultFacts, yarn: boolean): string {
  if (facts.normal === null)
    return "Not enough clears of this fault have been seen yet to say what normal is here.";
  const about = shortDuration(facts.normal.ms);
  const lead = yarn
    ? `Your floor normally has ${facts.label} re-threaded in about ${about} `
    : `Your floor normally sees ${facts.label} gone in about ${about} `;
  return `${lead}(from ${facts.normal.samples} times it stopped showing while the app was open, measured at the panel's once-a-minute readings).`;
}

export function slowFaultWords(facts: SlowFaultFacts): AlertWords {
  const yarn = isIroFaultKey(facts.faultKey);
  const since = formatTime(facts.startedMs);
  const held = shortDuration(facts.heldMs);
  const normal = facts.normal === null ? null : shortDuration(facts.normal.ms);
  return {
    title: `${facts.label} on ${facts.name} — showing for ${held}`,
    detail: slowFaultDetail(yarn, since, normal),
    todo: ALERT_TODOS.slowFault(facts.label),
    evidence: [
      yarn
        ? `${facts.label} — a yarn break — first seen at ${since}.`
        : `${facts.label} first seen at ${since}.`,
      `It has shown at every reading since — ${held} so far.`,
      "Between readings it may be clearing and coming straight back; the machine's own popup lists each exact occurrence.",
      `Your limit for a fault left standing is ${shortDuration(facts.limitMs)}.`,
      normalSentence(facts, yarn),
    ],
  };
}
