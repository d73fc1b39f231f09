// The alert store's state and its rules: what one engine pass adds and resolves, the user's
// decisions per group, and the per-factory copy in storage (14 days, 300 lines). Pure: the hook
// keeps the state and the engine memory.
import type { AlertDecisions, GroupTimes } from "../alerts/alertGroups";
import type { AlertSource, AlertTarget } from "../alerts/alertSource";
import { isIroFaultKey } from "../fleet/faults";
import { isRecord } from "../runtime/records";
import { readStoredJson, writeStoredJson } from "../runtime/storage";
import type { FloorAlert, FloorAlertPass } from "./floorAlertEngine";
import { ALERT_TODOS } from "./floorAlertTexts";
import type { SlowFaultEnrichment } from "./slowFaultEnricher";

export const ALERT_RETENTION_MS = 336 * 3_600_000;
export const STORED_ALERT_LIMIT = 300;
export const ALERT_TICK_MS = 15_000;

export interface AlertStoreState {
  /** Newest first. */
  sources: readonly AlertSource[];
  archivedAt: GroupTimes;
  snoozedUntil: GroupTimes;
  resolvedAt: GroupTimes;
  resolvedLateAt: GroupTimes;
}

export const EMPTY_ALERT_STORE: AlertStoreState = Object.freeze({
  sources: [],
  archivedAt: {},
  snoozedUntil: {},
  resolvedAt: {},
  resolvedLateAt: {},
});

export const alertStoreKey = (scope: string) =>
  scope ? `zuvo.app.alerts.v1.${scope}` : "zuvo.app.alerts.v1";

// Reading ----------------------------------------------------------------------------------

const SEVERITIES: readonly unknown[] = ["INFO", "SUCCESS", "WARNING", "CRITICAL"];
const isFilled = (value: unknown): value is string => typeof value === "string" && value !== "";
const isFiniteNumber = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value);

function targetOf(value: unknown): AlertTarget | undefined {
  if (!isRecord(value)) return undefined;
  const { gatewayUid, nodeId, atMs } = value;
  return typeof gatewayUid === "string" && typeof nodeId === "string" && isFiniteNumber(atMs)
    ? { gatewayUid, nodeId, atMs }
    : undefined;
}

/** A stored line, its optional parts kept only when well formed; null for a broken line. */
function sourceOf(value: unknown): AlertSource | null {
  if (!isRecord(value)) return null;
  const { id, groupKey, category, severity, title, body, open, atMs } = value;
  if (!isFilled(id) || !isFilled(groupKey) || !isFilled(category)) return null;
  if (!SEVERITIES.includes(severity) || typeof title !== "string" || typeof body !== "string")
    return null;
  if (typeof open !== "boolean" || !isFiniteNumber(atMs)) return null;
  const source = { id, groupKey, category, severity, title, body, atMs, open } as AlertSource;
  const target = targetOf(value.target);
  if (target) source.target = target;
  if (Array.isArray(value.evidence) && value.evidence.every((line) => typeof line === "string"))
    source.evidence = value.evidence as string[];
  if (typeof value.todo === "string") source.todo = value.todo;
  if (typeof value.settled === "boolean") source.settled = value.settled;
  return source;
}

function timesOf(value: unknown): Record<string, number> {
  const times: Record<string, number> = {};
  if (!isRecord(value)) return times;
  for (const [key, at] of Object.entries(value)) if (isFiniteNumber(at) && at > 0) times[key] = at;
  return times;
}

// Lines written by earlier versions --------------------------------------------------------

const NOT_CLEARED_TITLE = /^(.+ on .+) — (.+) and not cleared$/;
const YARN_BREAK_TITLE = /^Yarn break \((.+?)\) on (.+ — showing for .+)$/;
const SHOWING_TITLE = /^(.+?) on .+ — showing for .+$/;
const SUMMARY_TITLE = /^(.*) finished — (\d+ things? needed you)$/;
const OLD_FAULT_BODY = "Nobody has cleared it since it latched.";

const faultKeyOfGroup = (groupKey: string) => groupKey.slice(groupKey.lastIndexOf("|") + 1);

function rewriteSlowFault(source: AlertSource): AlertSource {
  const out = { ...source };
  const notCleared = NOT_CLEARED_TITLE.exec(out.title);
  if (notCleared) {
    out.title = `${notCleared[1]} — showing for ${notCleared[2]}`;
    if (out.body === OLD_FAULT_BODY)
      out.body = isIroFaultKey(faultKeyOfGroup(out.groupKey))
        ? "Usually a broken yarn waiting to be re-threaded."
        : "It kept showing at every reading after it occurred.";
  }
  const yarnBreak = YARN_BREAK_TITLE.exec(out.title);
  if (yarnBreak) out.title = `${yarnBreak[1]} on ${yarnBreak[2]}`;
  if (out.evidence)
    out.evidence = out.evidence.map((line) =>
      line.replaceAll(" latched since ", " first seen at "),
    );
  if (out.todo === undefined) {
    const label = SHOWING_TITLE.exec(out.title)?.[1];
    if (label !== undefined) out.todo = ALERT_TODOS.slowFault(label);
  }
  return out;
}

function rewriteSummary(source: AlertSource): AlertSource {
  const out = { ...source };
  const summary = SUMMARY_TITLE.exec(out.title);
  if (summary && !/shift/i.test(summary[1]))
    out.title = `${summary[1]} Shift finished — ${summary[2]}`;
  if (out.settled === undefined) out.settled = true;
  return out;
}

function stopTodo(title: string): string | undefined {
  if (title.endsWith(", nobody signed in")) return ALERT_TODOS.unexplainedStop.no_worker;
  if (title.endsWith(", no reason given")) return ALERT_TODOS.unexplainedStop.no_reason;
  return undefined;
}

/** Brings a line stored by an earlier version to today's words. */
export function rewriteStoredSource(source: AlertSource): AlertSource {
  const { groupKey } = source;
  if (groupKey.startsWith("slow-fault:")) return rewriteSlowFault(source);
  if (groupKey.startsWith("shift-summary:")) return rewriteSummary(source);
  if (source.todo !== undefined) return source;
  const todo = groupKey.startsWith("unexplained-stop:")
    ? stopTodo(source.title)
    : groupKey.startsWith("speed-change:")
      ? ALERT_TODOS.speedChange
      : undefined;
  return todo === undefined ? source : { ...source, todo };
}

// Pruning, loading, saving -----------------------------------------------------------------

function recentTimes(times: GroupTimes, oldestMs: number): Record<string, number> {
  const kept: Record<string, number> = {};
  for (const [key, at] of Object.entries(times)) if (at >= oldestMs) kept[key] = at;
  return kept;
}

export function pruneAlertStore(state: AlertStoreState, nowMs: number): AlertStoreState {
  const oldestMs = nowMs - ALERT_RETENTION_MS;
  const sources = state.sources
    .filter((source) => source.atMs >= oldestMs)
    .sort((a, b) => b.atMs - a.atMs)
    .slice(0, STORED_ALERT_LIMIT);
  return {
    sources,
    archivedAt: recentTimes(state.archivedAt, oldestMs),
    snoozedUntil: recentTimes(state.snoozedUntil, oldestMs),
    resolvedAt: recentTimes(state.resolvedAt, oldestMs),
    resolvedLateAt: recentTimes(state.resolvedLateAt, oldestMs),
  };
}

export function parseAlertStore(value: unknown, nowMs: number): AlertStoreState {
  if (!isRecord(value)) return EMPTY_ALERT_STORE;
  const sources = (Array.isArray(value.sources) ? value.sources : [])
    .map(sourceOf)
    .filter((source): source is AlertSource => source !== null)
    .map(rewriteStoredSource);
  return pruneAlertStore(
    {
      sources,
      archivedAt: timesOf(value.archivedAt),
      snoozedUntil: timesOf(value.snoozedUntil),
      resolvedAt: timesOf(value.resolvedAt),
      resolvedLateAt: timesOf(value.resolvedLateAt),
    },
    nowMs,
  );
}

export function loadAlertStore(scope: string, nowMs: number): AlertStoreState {
  const stored = readStoredJson<unknown>(alertStoreKey(scope), null, { accept: isRecord });
  return parseAlertStore(stored, nowMs);
}

/** A write that fails is ignored: the store is a convenience, never a reason to stop. */
export function saveAlertStore(scope: string, state: AlertStoreState, nowMs: number): void {
  writeStoredJson(alertStoreKey(scope), pruneAlertStore(state, nowMs));
}

// One engine pass --------------------------------------------------------------------------

const SEVERITY = { alarm: "CRITICAL", warn: "WARNING", notice: "INFO" } as const;

export function toAlertSource(alert: FloorAlert): AlertSource {
  return {
    id: alert.id,
    groupKey: alert.groupKey,
    category: alert.kind === "slow-fault" ? "FAULT" : "MACHINE",
    severity: SEVERITY[alert.severity],
    title: alert.title,
    body: alert.detail,
    atMs: alert.raisedMs,
    open: alert.kind !== "speed-change",
    target: { gatewayUid: alert.gatewayUid, nodeId: alert.nodeId, atMs: alert.startedMs },
    evidence: alert.evidence,
    todo: alert.todo,
  };
}

const without = (times: GroupTimes, keys: ReadonlySet<string>): GroupTimes => {
  if (!Object.keys(times).some((key) => keys.has(key))) return times;
  const kept: Record<string, number> = {};
  for (const [key, at] of Object.entries(times)) if (!keys.has(key)) kept[key] = at;
  return kept;
};

const withTime = (times: GroupTimes, key: string, atMs: number): GroupTimes => ({
  ...times,
  [key]: atMs,
});

const isResolved = (state: AlertStoreState, key: string) =>
  Object.hasOwn(state.resolvedAt, key) || Object.hasOwn(state.resolvedLateAt, key);

/** Open groups whose engine memory vanished while the machine was looked at. */
function lateResolutions(state: AlertStoreState, pass: FloorAlertPass): string[] {
  const examined = new Set(pass.examined);
  const seen = new Set<string>();
  const found: string[] = [];
  for (const source of state.sources) {
    if (seen.has(source.groupKey)) continue;
    seen.add(source.groupKey);
    if (!source.open || isResolved(state, source.groupKey)) continue;
    const key = source.groupKey;
    if (key.startsWith("unexplained-stop:")) {
      const machine = key.slice("unexplained-stop:".length);
      if (examined.has(machine) && !pass.state.stop.has(machine)) found.push(key);
    } else if (key.startsWith("slow-fault:")) {
      const memory = key.slice("slow-fault:".length);
      const machine = memory.slice(0, memory.lastIndexOf("|"));
      if (examined.has(machine) && !pass.state.fault.has(memory)) found.push(key);
    }
  }
  return found;
}

/** The store after one engine pass at `stepMs`; the same object when nothing changed. */
export function applyEnginePass(
  state: AlertStoreState,
  pass: FloorAlertPass,
  stepMs: number,
): AlertStoreState {
  const known = new Set(state.sources.map((source) => source.id));
  const added: AlertSource[] = [];
  for (const alert of pass.raised) {
    if (known.has(alert.id)) continue;
    known.add(alert.id);
    added.push(toAlertSource(alert));
  }
  let { resolvedAt, resolvedLateAt } = state;
  for (const resolution of pass.resolved) {
    const key = resolution.groupKey;
    if (Object.hasOwn(resolvedAt, key) || Object.hasOwn(resolvedLateAt, key)) continue;
    if (resolution.watched) resolvedAt = withTime(resolvedAt, key, stepMs);
    else resolvedLateAt = withTime(resolvedLateAt, key, stepMs);
  }
  const resolvedState = { ...state, resolvedAt, resolvedLateAt };
  for (const key of lateResolutions(resolvedState, pass))
    resolvedLateAt = withTime(resolvedLateAt, key, stepMs);
  if (
    added.length === 0 &&
    resolvedAt === state.resolvedAt &&
    resolvedLateAt === state.resolvedLateAt
  )
    return state;
  const reopened = new Set(added.map((source) => source.groupKey));
  return {
    sources: [...added.reverse(), ...state.sources].slice(0, STORED_ALERT_LIMIT),
    archivedAt: without(state.archivedAt, reopened),
    snoozedUntil: without(state.snoozedUntil, reopened),
    resolvedAt: without(resolvedAt, reopened),
    resolvedLateAt: without(resolvedLateAt, reopened),
  };
}

/** The enrichment's detail and evidence on the line with that id; the same state when it is gone. */
export function applyEnrichment(
  state: AlertStoreState,
  id: string,
  enrichment: SlowFaultEnrichment,
): AlertStoreState {
  const index = state.sources.findIndex((source) => source.id === id);
  if (index < 0) return state;
  const source = state.sources[index];
  const sources = [...state.sources];
  sources[index] = {
    ...source,
    body: enrichment.detail ?? source.body,
    evidence: [...(source.evidence ?? []), ...enrichment.evidence],
  };
  return { ...state, sources };
}

// Decisions --------------------------------------------------------------------------------

export function setArchivedIn(
  state: AlertStoreState,
  key: string,
  on: boolean,
  nowMs: number,
): AlertStoreState {
  if (Object.hasOwn(state.archivedAt, key) === on) return state;
  return {
    ...state,
    archivedAt: on
      ? withTime(state.archivedAt, key, nowMs)
      : without(state.archivedAt, new Set([key])),
  };
}

export function snoozeIn(state: AlertStoreState, key: string, untilMs: number): AlertStoreState {
  return { ...state, snoozedUntil: withTime(state.snoozedUntil, key, untilMs) };
}

export function archiveAllIn(
  state: AlertStoreState,
  keys: readonly string[],
  nowMs: number,
): AlertStoreState {
  const fresh = keys.filter((key) => !Object.hasOwn(state.archivedAt, key));
  if (fresh.length === 0) return state;
  const archivedAt = { ...state.archivedAt };
  for (const key of fresh) archivedAt[key] = nowMs;
  return { ...state, archivedAt };
}

export function reopenIn(state: AlertStoreState, keys: readonly string[]): AlertStoreState {
  const archivedAt = without(state.archivedAt, new Set(keys));
  return archivedAt === state.archivedAt ? state : { ...state, archivedAt };
}

/** The decisions the grouping reads. */
export const decisionsOf = (state: AlertStoreState): AlertDecisions => ({
  archived: new Set(Object.keys(state.archivedAt)),
  snoozedUntil: state.snoozedUntil,
  resolvedAt: state.resolvedAt,
  resolvedLateAt: state.resolvedLateAt,
});
