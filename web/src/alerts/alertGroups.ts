// The rows of the Alerts list: alert lines grouped by their group key, each row's state read
// from the decisions kept per group (archived, snoozed, resolved exactly or late).
import type { AlertSource } from "./alertSource";

const MAX_GROUP_MEMBERS = 12;

export type AlertStatus = "active" | "snoozed" | "archived" | "resolved";

/** Group key -> epoch ms, as stored. */
export type GroupTimes = Readonly<Record<string, number>>;

export interface AlertDecisions {
  archived: ReadonlySet<string>;
  snoozedUntil: GroupTimes;
  resolvedAt: GroupTimes;
  resolvedLateAt: GroupTimes;
}

export const NO_ALERT_DECISIONS: AlertDecisions = Object.freeze({
  archived: new Set<string>(),
  snoozedUntil: {},
  resolvedAt: {},
  resolvedLateAt: {},
});

/** What the Alerts list's archive and snooze controls call. */
export interface AlertActions {
  setArchived: (groupKey: string, on: boolean) => void;
  snooze: (groupKey: string, untilMs: number) => void;
  archiveAll: (groupKeys: readonly string[]) => void;
}

export interface AlertEntry {
  key: string;
  latest: AlertSource;
  /** Newest first, at most `MAX_GROUP_MEMBERS`. */
  members: readonly AlertSource[];
  count: number;
  firstAtMs: number;
  lastAtMs: number;
  status: AlertStatus;
  snoozedUntilMs: number | null;
  resolvedMs: number | null;
  /** Time to fix, for exact resolutions only. */
  tookMs: number | null;
  stillOpen: boolean;
}

export interface AlertStatusOf {
  status: AlertStatus;
  snoozedUntilMs: number | null;
  resolvedMs: number | null;
  resolvedExactly: boolean;
}

const timeOf = (times: GroupTimes, key: string): number | null =>
  Object.hasOwn(times, key) ? times[key] : null;

export function alertStatusOf(
  key: string,
  latest: AlertSource,
  decisions: AlertDecisions,
  nowMs: number,
): AlertStatusOf {
  const snoozedUntilMs = timeOf(decisions.snoozedUntil, key);
  const exact = timeOf(decisions.resolvedAt, key);
  const resolvedMs = exact ?? timeOf(decisions.resolvedLateAt, key);
  if (decisions.archived.has(key))
    return { status: "archived", snoozedUntilMs, resolvedMs, resolvedExactly: exact !== null };
  if (latest.settled === true)
    return { status: "resolved", snoozedUntilMs, resolvedMs: latest.atMs, resolvedExactly: false };
  if (resolvedMs !== null)
    return { status: "resolved", snoozedUntilMs, resolvedMs, resolvedExactly: exact !== null };
  if (snoozedUntilMs !== null && snoozedUntilMs > nowMs)
    return { status: "snoozed", snoozedUntilMs, resolvedMs: null, resolvedExactly: false };
  return { status: "active", snoozedUntilMs, resolvedMs: null, resolvedExactly: false };
}

// The two steps of one stop and repeated raises of one condition share their start time.
const CONDITION_PREFIXES = ["unexplained-stop:", "slow-fault:", "speed-change:"];
const isConditionGroup = (key: string) => CONDITION_PREFIXES.some((p) => key.startsWith(p));

function occurrences(key: string, sources: readonly AlertSource[]): number {
  if (!isConditionGroup(key)) return sources.length;
  const starts = new Set<number>();
  let untargeted = 0;
  for (const source of sources) {
    if (source.target === undefined) untargeted += 1;
    else starts.add(source.target.atMs);
  }
  return starts.size + untargeted;
}

/** From the first raise of the current occurrence to the resolution, never below 0. */
function timeToFix(members: readonly AlertSource[], resolvedMs: number): number {
  const latest = members[0];
  let firstMs = members[members.length - 1].atMs;
  if (latest.target !== undefined) {
    const startedMs = latest.target.atMs;
    firstMs = latest.atMs;
    for (const member of members)
      if (member.target?.atMs === startedMs && member.atMs < firstMs) firstMs = member.atMs;
  }
  return Math.max(0, resolvedMs - firstMs);
}

export interface GroupInput {
  sources: readonly AlertSource[];
  decisions: AlertDecisions;
  nowMs: number;
}

export function groupAlertEntries({ sources, decisions, nowMs }: GroupInput): AlertEntry[] {
  const groups = new Map<string, AlertSource[]>();
  for (const source of sources) {
    const group = groups.get(source.groupKey);
    if (group) group.push(source);
    else groups.set(source.groupKey, [source]);
  }
  const entries: AlertEntry[] = [];
  for (const [key, group] of groups) {
    group.sort((a, b) => b.atMs - a.atMs);
    const latest = group[0];
    const members = group.slice(0, MAX_GROUP_MEMBERS);
    const state = alertStatusOf(key, latest, decisions, nowMs);
    const resolution = timeOf(decisions.resolvedAt, key) ?? timeOf(decisions.resolvedLateAt, key);
    entries.push({
      key,
      latest,
      members,
      count: occurrences(key, group),
      firstAtMs: group[group.length - 1].atMs,
      lastAtMs: latest.atMs,
      status: state.status,
      snoozedUntilMs: state.snoozedUntilMs,
      resolvedMs: state.resolvedMs,
      tookMs:
        state.resolvedExactly && state.resolvedMs !== null
          ? timeToFix(members, state.resolvedMs)
          : null,
      stillOpen: resolution === null && latest.open,
    });
  }
  return entries.sort((a, b) => b.lastAtMs - a.lastAtMs);
}

/** The rail's Alerts badge. */
export function countActiveAlerts(entries: readonly AlertEntry[]): number {
  let count = 0;
  for (const entry of entries) if (entry.status === "active") count += 1;
  return count;
}
