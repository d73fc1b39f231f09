// The pieces of an order that its card and its detail both show: state chip, headline,
// machines and due lines, read from the order and the figures polled or followed for it.
import { MONTH_ABBREVIATIONS, formatTime, relativeDayText } from "../../runtime/format";
import { isValidDay } from "../../workspace/pickers/dayText";
import { isClosedStatus, type OrderProgress, type OrderRecord } from "./orderRecords";
import { dueText, finalFigures, madeText, orderStatusOf, type OrderStateKey } from "./orderTexts";
import type { OrdersState } from "./useOrders";

export const STATUS_STYLES: Record<OrderStateKey, { ink: string; icon: string }> = {
  active: { ink: "var(--run)", icon: "play_circle" },
  counting: { ink: "var(--run)", icon: "play_circle" },
  waiting: { ink: "var(--ind)", icon: "hourglass_top" },
  stalled: { ink: "var(--stop)", icon: "pause_circle" },
  target_reached: { ink: "var(--cy)", icon: "flag" },
  paused: { ink: "var(--ink3)", icon: "pause_circle" },
  completed: { ink: "var(--run)", icon: "done_all" },
  cancelled: { ink: "var(--ink3)", icon: "block" },
  no_machines: { ink: "var(--ink3)", icon: "precision_manufacturing" },
};

export const MISSING_STYLE = { ink: "var(--ink3)", icon: "remove" };

const chipBg = (ink: string) => `color-mix(in srgb, ${ink} 12%, transparent)`;

/** "YYYY-MM-DD" as the factory's date ("3 Feb 2026"); the text itself when unreadable. */
export function dayKeyText(day: string): string {
  if (!isValidDay(day)) return day;
  const [y, m, d] = day.split("-").map(Number);
  return `${d} ${MONTH_ABBREVIATIONS[m - 1]} ${y}`;
}

export const capitalised = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

function percentText(pct: number | null): string {
  if (pct === null) return "—";
  return pct >= 10 ? `${Math.round(pct)}%` : `${pct.toFixed(1)}%`;
}

const barWidth = (pct: number | null) =>
  pct !== null && pct > 0 ? `${Math.min(pct, 100).toFixed(1)}%` : "0%";

export interface Figures {
  progress: OrderProgress | null;
  loading: boolean;
  failed: boolean;
  /** No figures, and they are loading or failed. */
  missing: boolean;
}

export function figuresOf(o: OrdersState, order: OrderRecord): Figures {
  if (o.openId === order.id) {
    const progress = o.detailProgress;
    const loading = progress === null && o.detailProgressLoading;
    const failed = progress === null && !loading && o.detailError !== null;
    return { progress, loading, failed, missing: loading || failed };
  }
  const progress = o.progress[order.id] ?? null;
  const loading = progress === null && o.progressLoading[order.id] === true;
  const failed = progress === null && o.progressFailed[order.id] === true;
  return { progress, loading, failed, missing: loading || failed };
}

export interface Headline {
  made: string;
  pct: string;
  w: string;
  fill: string;
  loading: boolean;
}

export function headlineOf(
  order: OrderRecord,
  figures: Figures,
  stateKey: OrderStateKey,
): Headline {
  const closed = isClosedStatus(order.status);
  const final = closed ? finalFigures(order) : null;
  const pct = final ? final.pct : (figures.progress?.pct ?? null);
  return {
    made: final ? final.text : madeText(order, figures.progress),
    pct: percentText(pct),
    w: barWidth(pct),
    fill:
      stateKey === "target_reached" || stateKey === "completed"
        ? "linear-gradient(90deg,var(--run),var(--cy))"
        : "linear-gradient(90deg,var(--cy),var(--ind))",
    loading: !closed && figures.loading,
  };
}

// The hero and the cards both ask each order's state at the same second.
const lastStates = new WeakMap<
  OrderRecord,
  { progress: OrderProgress | null; nowMs: number; state: ReturnType<typeof orderStatusOf> }
>();

export function stateOf(order: OrderRecord, progress: OrderProgress | null, nowMs: number) {
  const last = lastStates.get(order);
  if (last && last.progress === progress && last.nowMs === nowMs) return last.state;
  const state = orderStatusOf(order, progress, nowMs);
  lastStates.set(order, { progress, nowMs, state });
  return state;
}

export interface StateChip {
  key: OrderStateKey | "missing";
  state: string;
  stateIcon: string;
  stateInk: string;
  stateBg: string;
}

export function chipOf(
  order: OrderRecord,
  figures: Figures,
  nowMs: number,
  missingShown: boolean,
): StateChip {
  if (missingShown && figures.missing)
    return {
      key: "missing",
      state: figures.loading ? "Reading figures…" : "Figures unavailable",
      stateIcon: MISSING_STYLE.icon,
      stateInk: MISSING_STYLE.ink,
      stateBg: chipBg(MISSING_STYLE.ink),
    };
  const status = stateOf(order, figures.progress, nowMs);
  const style = STATUS_STYLES[status.key];
  return {
    key: status.key,
    state: status.label,
    stateIcon: style.icon,
    stateInk: style.ink,
    stateBg: chipBg(style.ink),
  };
}

function onOrder(order: OrderRecord): number {
  let n = 0;
  for (const node in order.machines) {
    const m = order.machines[node];
    if (m.member || m.seg_id !== null) n += 1;
  }
  return n;
}

function countingOn(progress: OrderProgress | null): number {
  let n = 0;
  const machines = progress?.machines ?? {};
  for (const node in machines) if (machines[node].phase === "active") n += 1;
  return n;
}

const machinesWord = (n: number) => `${n} machine${n === 1 ? "" : "s"}`;

export function machinesLine(order: OrderRecord, figures: Figures): string {
  if (isClosedStatus(order.status)) {
    const listed = Object.keys(order.machines).length;
    return listed === 0 ? "No machines yet" : machinesWord(listed);
  }
  const on = onOrder(order);
  if (on === 0) return "No machines yet";
  if (figures.missing) return machinesWord(on);
  return `${countingOn(figures.progress)} of ${on} counting`;
}

export const dueInkOf = (status: string | undefined) =>
  status === "behind" ? "var(--off)" : status === "at_risk" ? "var(--stop)" : "var(--ink3)";

export function dueOf(order: OrderRecord, progress: OrderProgress | null) {
  const closed = isClosedStatus(order.status);
  const facts =
    progress?.due && progress.due.date !== ""
      ? progress.due
      : order.due_date
        ? { date: order.due_date, status: "", days_left: null }
        : null;
  return { text: dueText(facts, dayKeyText, closed), status: facts?.status };
}

export const clockText = (ms: number | null, nowMs: number) =>
  ms === null ? "—" : `${relativeDayText(ms, nowMs)}, ${formatTime(ms)}`;
