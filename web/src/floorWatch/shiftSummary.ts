// The line the alert store writes when a shift closes: what needed someone during it, and how
// each of those ended.
import { groupAlertEntries, type AlertEntry } from "../alerts/alertGroups";
import type { AlertSource } from "../alerts/alertSource";
import { durationText } from "../fleet/faultIntervals";
import { STORED_ALERT_LIMIT, decisionsOf, type AlertStoreState } from "./alertStore";

const SUMMARY_PREFIX = "shift-summary:";
const ROWS_NAMED = 3;

export interface ShiftSpan {
  startMs: number;
  endMs: number;
  label: string;
}

export interface ShiftSummaryInput extends ShiftSpan {
  entries: readonly AlertEntry[];
}

function stateWords(entry: AlertEntry): string {
  if (entry.status === "active") return "still waiting";
  if (entry.status === "snoozed") return "snoozed";
  if (entry.status === "archived") return "put away";
  return entry.tookMs !== null && entry.tookMs > 0
    ? `fixed in ${durationText(entry.tookMs)}`
    : "fixed";
}

function rowText(entry: AlertEntry): string {
  const title = entry.latest.title.trim() || "An alert";
  const state = stateWords(entry);
  return entry.count > 1 ? `${title} (${entry.count} times, ${state})` : `${title} (${state})`;
}

function shiftTitle(label: string): string {
  if (label === "") return "Shift";
  return /shift/i.test(label) ? label : `${label} Shift`;
}

export function buildShiftSummary(input: ShiftSummaryInput): AlertSource | null {
  const { startMs, endMs } = input;
  if (endMs <= startMs) return null;
  const rows = input.entries.filter(
    (entry) =>
      entry.lastAtMs >= startMs &&
      entry.lastAtMs < endMs &&
      !entry.key.startsWith(SUMMARY_PREFIX) &&
      entry.latest.settled !== true,
  );
  if (rows.length === 0) return null;
  rows.sort(
    (a, b) =>
      Number(b.status === "active") - Number(a.status === "active") ||
      (b.tookMs ?? -1) - (a.tookMs ?? -1) ||
      b.lastAtMs - a.lastAtMs,
  );
  const named = rows.slice(0, ROWS_NAMED).map(rowText).join("; ");
  const more = rows.length > ROWS_NAMED ? `; and ${rows.length - ROWS_NAMED} more` : "";
  const n = rows.length;
  const id = `${SUMMARY_PREFIX}${startMs}`;
  return {
    id,
    groupKey: id,
    category: "SYSTEM",
    severity: "INFO",
    title: `${shiftTitle(input.label.trim())} finished — ${n} ${n === 1 ? "thing" : "things"} needed you`,
    body: `${named}${more}.`,
    atMs: endMs,
    open: false,
    settled: !rows.some((entry) => entry.status === "active"),
  };
}

/** The store with the closed shift's summary in front; the same state when none is written. */
export function closeShiftIn(
  state: AlertStoreState,
  closed: ShiftSpan,
  listed: (groupKey: string) => boolean,
): AlertStoreState {
  const entries = groupAlertEntries({
    sources: state.sources.filter((source) => listed(source.groupKey)),
    decisions: decisionsOf(state),
    nowMs: closed.endMs,
  });
  const summary = buildShiftSummary({ ...closed, entries });
  if (summary === null || state.sources.some((source) => source.id === summary.id)) return state;
  return { ...state, sources: [summary, ...state.sources].slice(0, STORED_ALERT_LIMIT) };
}
