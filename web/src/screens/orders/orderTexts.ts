// What an order says about itself: its state, due and staleness notes, the two finishing
// estimates, the figures lines and its activity. The cloud computes every figure; these only word them.
import { formatGroupedNumber } from "../../runtime/format";
import {
  isClosedStatus,
  type Calibration,
  type OrderEvent,
  type OrderProgress,
  type OrderRecord,
  type OrderStatus,
  type ResumeAnswer,
} from "./orderRecords";
import {
  formatOrderWeight,
  gramsPerRevolution,
  orderPercent,
  rollsNeeded,
  validCalibration,
} from "./orderWeights";

export { orderBadgeText } from "../../production/orderAssignments";

export const ORDER_STALL_MS = 30 * 60_000;
export const ORDER_PROGRESS_STALE_MS = 5 * 60_000;

export type OrderStateKey =
  OrderStatus | "target_reached" | "no_machines" | "stalled" | "counting" | "waiting";

export interface OrderState {
  key: OrderStateKey;
  label: string;
}

const s = (n: number) => (n === 1 ? "" : "s");
const counted = (n: number, word: string) => `${n} ${word}${s(n)}`;

const CLOSED_LABELS: Partial<Record<OrderStatus, string>> = {
  cancelled: "Cancelled",
  completed: "Completed",
  paused: "Paused",
};

export function orderStatusOf(
  order: Pick<OrderRecord, "status" | "machines">,
  progress: OrderProgress | null,
  nowMs: number,
): OrderState {
  const fixed = CLOSED_LABELS[order.status];
  if (fixed) return { key: order.status, label: fixed };
  if (progress?.target_reached_ms != null)
    return { key: "target_reached", label: "Target reached" };
  // Plain loops: this runs for every open order on every second.
  let working = false;
  let active = false;
  const figures = progress?.machines ?? {};
  for (const node in figures) {
    const phase = figures[node].phase;
    if (phase !== "closed") working = true;
    if (phase === "active") {
      active = true;
      break;
    }
  }
  if (!working) {
    let segments = false;
    for (const node in order.machines)
      if (order.machines[node].seg_id !== null) {
        segments = true;
        break;
      }
    if (!segments) {
      const made = (progress?.produced_g ?? 0) > 0;
      return { key: "no_machines", label: made ? "No machines on it now" : "No machines yet" };
    }
  }
  if (active) {
    const last = progress?.last_rev_ms ?? null;
    return last !== null && nowMs - last > ORDER_STALL_MS
      ? { key: "stalled", label: "Stalled" }
      : { key: "counting", label: "Counting" };
  }
  return { key: "waiting", label: "Waiting for the next roll" };
}

export interface DueFacts {
  date: string;
  status: string;
  days_left: number | null;
}

export function dueText(
  due: DueFacts | null,
  formatDay: (day: string) => string,
  closed: boolean,
): string | null {
  if (!due || due.date === "") return null;
  const dated = `Due ${formatDay(due.date)}`;
  if (closed) return dated;
  if (due.status === "on_track") return "On track";
  if (due.status === "at_risk") return "At risk";
  if (due.status === "behind") {
    const late = due.days_left === null ? 0 : -due.days_left;
    return late > 0 ? `${counted(late, "day")} late` : "Behind";
  }
  return dated;
}

export interface Staleness {
  key: "none" | "stale";
  text: string;
}

function ageText(ms: number): string {
  const minutes = Math.floor(ms / 60_000);
  if (minutes < 60) return counted(minutes, "minute");
  const hours = Math.round(ms / 3_600_000);
  if (hours < 48) return counted(hours, "hour");
  return counted(Math.round(ms / 86_400_000), "day");
}

export function stalenessOf(progress: OrderProgress | null, nowMs: number): Staleness | null {
  if (!progress) return { key: "none", text: "No progress yet — nothing counted so far" };
  const asOf = progress.as_of_ms;
  if (asOf === null || nowMs - asOf <= ORDER_PROGRESS_STALE_MS) return null;
  return { key: "stale", text: `Updated ${ageText(nowMs - asOf)} ago` };
}

/** A span as "45m" or "3h 5m", rounded to the minute. */
export function spanText(ms: number): string {
  const minutes = Math.max(0, Math.round(ms / 60_000));
  if (minutes < 60) return `${minutes}m`;
  return `${Math.floor(minutes / 60)}h ${minutes % 60}m`;
}

export interface EtaLine {
  line: string | null;
  reason: string | null;
}

export interface OrderEta {
  atPace: EtaLine;
  atPlanned: EtaLine;
}

const because = (reason: string): OrderEta => ({
  atPace: { line: null, reason },
  atPlanned: { line: null, reason },
});

export function orderEta(
  progress: OrderProgress | null,
  nowMs: number,
  timeText: (ms: number) => string,
  status: OrderStatus,
): OrderEta {
  if (status === "completed") return because("this order is finished");
  if (status === "cancelled") return because("this order was cancelled");
  if (status === "paused") return because("paused — nothing is counting");
  if (!progress) return because("nothing counted yet");
  if (progress.remaining_g !== null && progress.remaining_g <= 0)
    return because("nothing left to make");
  const pace = progress.eta.at_pace_ms;
  const planned = progress.eta.at_planned_ms;
  return {
    atPace:
      pace !== null
        ? { line: `about ${timeText(pace)} · in ${spanText(pace - nowMs)}`, reason: null }
        : {
            line: null,
            reason:
              progress.pace.basis === "observed"
                ? "further off than a month"
                : "needs an hour of counting first",
          },
    atPlanned:
      planned !== null
        ? {
            line: `roughly ${timeText(planned)}, if every machine ran at its planned speed`,
            reason: null,
          }
        : { line: null, reason: "no planned speed set" },
  };
}

export function madeText(order: OrderRecord, progress: OrderProgress | null): string {
  const target = progress?.target_g ?? order.target_g;
  return `${formatOrderWeight(progress?.produced_g, order.unit)} of ${formatOrderWeight(target, order.unit)}`;
}

export interface FinalFigures {
  grams: number | null;
  pct: number | null;
  text: string;
}

export function finalFigures(order: OrderRecord): FinalFigures {
  const grams = order.final_weighed_g ?? order.produced_g_at_completion;
  return {
    grams,
    pct: orderPercent(order.target_g, grams),
    text: `${formatOrderWeight(grams, order.unit)} of ${formatOrderWeight(order.target_g, order.unit)}`,
  };
}

export function extraText(
  progress: OrderProgress | null,
  unit: OrderRecord["unit"],
): string | null {
  const extra = progress?.extra_g ?? 0;
  return extra > 0 ? `+${formatOrderWeight(extra, unit)} extra` : null;
}

export function rollsLine(progress: OrderProgress, closed: boolean): string {
  let line = `${counted(progress.rolls_complete ?? 0, "roll")} done`;
  if (!closed) line += ` · ${progress.rolls_remaining ?? 0} to go`;
  const short = progress.rolls_incomplete ?? 0;
  if (short > 0) line += ` · ${short} cut short`;
  return line;
}

export function sampleLine(cal: Calibration | null, targetGrams: number | null): string | null {
  const perRev = gramsPerRevolution(cal);
  if (perRev === null || !validCalibration(cal)) return null;
  const g = perRev < 1 ? perRev.toFixed(2) : perRev.toFixed(1);
  let line = `each revolution ≈ ${g} g · a full roll ≈ ${formatOrderWeight(cal.sample_g, "kg")}`;
  const rolls = rollsNeeded(targetGrams, cal.sample_g);
  if (rolls >= 1) line += ` · about ${formatGroupedNumber(rolls)} roll${s(rolls)}`;
  return line;
}

/**
 * Whether the progress was counted after the order's latest change; until then a machine just
 * put on the order is missing from it because it has not been counted yet, not because it fell off.
 */
const countedSince = (order: OrderRecord, progress: OrderProgress | null) =>
  progress?.as_of_ms != null && progress.as_of_ms >= order.updated_ms;

export function machinePhaseText(
  order: OrderRecord,
  progress: OrderProgress | null,
  nodeId: string,
): string {
  const machine = order.machines[nodeId];
  const entry = progress?.machines[nodeId];
  if (machine?.seg_id && (!entry || entry.phase === "closed"))
    return countedSince(order, progress) ? "re-add this machine" : "waiting for the next roll";
  if (isClosedStatus(order.status)) return "worked on this order";
  if (!machine?.member || !entry || entry.phase === "closed") return "removed";
  if (order.status === "paused") return "on this order, paused";
  if (entry.phase === "waiting") return "waiting for the next roll";
  if (entry.counter_source === "roll") return "counting from roll counters";
  return "counting";
}

export const shareText = (pct: number) => `${Math.round(pct)}% of this order`;

export function plannedSpeedText(rpm: number | null): string {
  return rpm !== null && rpm > 0 ? `planned speed ${rpm} rpm` : "no planned speed set";
}

const REMOVAL_REASONS: Record<string, string> = {
  "on another order when resumed":
    " taken off this order — it was on another order when this one started again",
  "gateway wiped": " taken off this order — its gateway was removed from the factory",
  "machine detached": " taken off this order — it was removed from the factory",
};

const EVENT_TEXTS: Record<string, string | ((m: string, e: OrderEvent) => string)> = {
  created: "Order made",
  updated: "Order details changed",
  sample_changed: "The weighed roll was corrected",
  machine_added: (m) => `${m} put on this order`,
  machine_removed: (m, e) => m + (REMOVAL_REASONS[e.reason] ?? " taken off this order"),
  planned_rpm_changed: (m) => `Planned speed changed for ${m}`,
  paused: "Order paused",
  resumed: (_m, e) => {
    const n = e.not_brought_back ?? 0;
    if (!(n > 0)) return "Order started again";
    const where = n === 1 ? "another order" : "other orders";
    return `Order started again — ${counted(n, "machine")} stayed off, on ${where} now`;
  },
  completed: "Order marked finished",
  cancelled: "Order cancelled",
  segment_started: (m) => `${m} started counting`,
  counter_source_changed: (m) => `${m} changed how it counts`,
  machine_moved: (m) => `${m} moved to another order`,
  alerts_changed: "Alert settings changed",
  counter_replaced: (m) => `${m}'s panel counter was replaced or reset`,
  rebaseline: (m, e) =>
    (e.times ?? 0) > 1
      ? `${m} started counting again from where it is now — ${e.times} times so far`
      : `${m} started counting again from where it is now`,
  state_missing: (m) => `${m} is not counting — take it off and put it back on`,
  roll_coverage_unknown: (m) =>
    `${m} has a roll that could not be verified; later observed rolls continue to count`,
  clock_reset: (m) =>
    `${m}'s clock was wrong — nothing it made meanwhile was counted, and it is counting again from where it is now`,
};

export function orderEventText(event: OrderEvent, machineName: string | null): string {
  const entry = Object.hasOwn(EVENT_TEXTS, event.kind) ? EVENT_TEXTS[event.kind] : undefined;
  if (entry === undefined) return "Something changed on this order";
  return typeof entry === "string" ? entry : entry(machineName || "a machine", event);
}

/** "a, b and c". */
export function joinNames(names: readonly string[]): string {
  if (names.length <= 1) return names.join("");
  return `${names.slice(0, -1).join(", ")} and ${names[names.length - 1]}`;
}

export function resumeSummaryText(
  answer: ResumeAnswer,
  nameOf: (nodeId: string) => string,
): string | null {
  const { skipped } = answer;
  if (skipped.length === 0) return null;
  const lead =
    answer.resumed > 0
      ? `Started again with ${answer.resumed} machine${s(answer.resumed)}.`
      : "Started again, but nothing is counting.";
  const names = skipped.map((m) => nameOf(m.slave_uid) || m.slave_uid || "a machine");
  if (skipped.length === 1) {
    const on = skipped[0].order_name ? `"${skipped[0].order_name}"` : "another order";
    return `${lead} ${names[0]} stayed off — it is on ${on} now.`;
  }
  return `${lead} ${joinNames(names)} stayed off — they are on other orders now.`;
}

export function orderActorText(by: string, viewerEmail: string): string {
  if (by === "" || by === "engine" || by === "Zuvo system") return "automatically";
  return by.toLowerCase() === viewerEmail.toLowerCase() && viewerEmail !== ""
    ? "by you"
    : "by someone else";
}
