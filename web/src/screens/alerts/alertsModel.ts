// The Faults & Alerts screen: the grouped feed filtered by scope and tab, each row's texts and
// buttons, how much of the floor the list can speak for, and the week's load.
import { formatDate, formatTime } from "../../runtime/format";
import { dayKeyOf, MINUTE_MS } from "../../runtime/time";
import type { AlertActions, AlertEntry } from "../../alerts/alertGroups";
import { MACHINE_ALERT_KINDS, type InboxKind, type InboxSwitches } from "../../alerts/alertKinds";
import type { AlertCategory, AlertSeverity } from "../../alerts/alertSource";
import type { AlertScopeKey, AlertTabKey } from "../../alerts/alertScopes";

export interface AlertCategoryTab {
  key: AlertTabKey;
  label: string;
  icon: string;
  /** None: every row. */
  category: AlertCategory | null;
  /** The switches that decide whether the tab reads "Off"; maintenance has its own source. */
  kinds: readonly InboxKind[];
}

export const ALERT_CATEGORY_TABS: readonly AlertCategoryTab[] = [
  {
    key: "all",
    label: "All",
    icon: "apps",
    category: null,
    kinds: MACHINE_ALERT_KINDS as InboxKind[],
  },
  {
    key: "machines",
    label: "Machines",
    icon: "precision_manufacturing",
    category: "MACHINE",
    kinds: ["stopped-too-long", "speed-change"],
  },
  {
    key: "faults",
    label: "Faults",
    icon: "warning",
    category: "FAULT",
    kinds: ["fault", "slow-to-clear"],
  },
  {
    key: "connection",
    label: "Connection",
    icon: "wifi_off",
    category: "CONNECTION",
    kinds: ["offline", "online"],
  },
  {
    key: "rolls",
    label: "Rolls & shifts",
    icon: "inventory_2",
    category: "SYSTEM",
    kinds: ["roll"],
  },
  { key: "maintenance", label: "Maintenance", icon: "build", category: "MAINTENANCE", kinds: [] },
];

export interface InkPair {
  ink: string;
  bg: string;
}

export const SEVERITY_INKS: Readonly<Record<AlertSeverity, InkPair>> = {
  INFO: { ink: "var(--cy)", bg: "rgba(0,212,255,.13)" },
  SUCCESS: { ink: "var(--run)", bg: "rgba(16,185,129,.13)" },
  WARNING: { ink: "var(--stop)", bg: "rgba(245,158,11,.14)" },
  CRITICAL: { ink: "var(--off)", bg: "rgba(248,113,113,.14)" },
};

const SEVERITY_CHIPS: Partial<Record<AlertSeverity, string>> = {
  CRITICAL: "URGENT",
  WARNING: "NEEDS A LOOK",
};

const CATEGORY_INKS: Partial<Record<AlertCategory, string>> = {
  DISCOVERY: "#a78bfa",
  SYSTEM: "var(--ind)",
  MAINTENANCE: "var(--cy)",
  FAULT: "var(--flt)",
  CONNECTION: "var(--off)",
};

const KEY_LABELS: readonly [string, string][] = [
  ["fleet:fault", "FAULT"],
  ["fleet:offline", "OFFLINE"],
  ["fleet:online", "BACK ONLINE"],
  ["fleet:roll", "ROLL DONE"],
  ["unexplained-stop", "STOPPED TOO LONG"],
  ["slow-fault", "FAULT LEFT STANDING"],
  ["speed-change", "SPEED CHANGED"],
  ["shift-summary", "SHIFT SUMMARY"],
  ["sensor-incident", "SPEED SENSOR"],
];

const CATEGORY_LABELS: Partial<Record<AlertCategory, string>> = {
  MAINTENANCE: "MAINTENANCE",
  DISCOVERY: "NEW MACHINE",
  CONNECTION: "CONNECTION",
  FAULT: "FAULT",
};

/** A key names a kind only as a whole word: "fleet:fault:…", never "fleet:faulty". */
const keyNames = (groupKey: string, prefix: string) =>
  groupKey === prefix || groupKey.startsWith(`${prefix}:`);

export function alertKindLabel(groupKey: string, category: string): string {
  const byKey = KEY_LABELS.find(([prefix]) => keyNames(groupKey, prefix));
  if (byKey) return byKey[1];
  return CATEGORY_LABELS[category as AlertCategory] ?? "ALERT";
}

const two = (n: number) => String(n).padStart(2, "0");

/** Rounded minutes: "42m" under an hour, else "1h 05m". */
function minutesText(ms: number): string {
  const minutes = Math.round(ms / MINUTE_MS);
  if (minutes < 60) return `${minutes}m`;
  return `${Math.floor(minutes / 60)}h ${two(minutes % 60)}m`;
}

export function snoozeNote(untilMs: number, nowMs: number): string {
  const left = untilMs - nowMs;
  if (left <= 0) return "Back now";
  if (left < 90 * MINUTE_MS) return `Back in ${minutesText(left)}`;
  return `Back at ${formatTime(untilMs)}`;
}

function agoText(atMs: number, nowMs: number): string {
  const seconds = Math.floor(Math.max(0, nowMs - atMs) / 1000);
  if (seconds < 5) return "just now";
  if (seconds < 60) return `${seconds}s ago`;
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  return `${Math.floor(hours / 24)}d ago`;
}

// ---- watched machines

export interface TallyMachine {
  status: string;
  disabled?: boolean;
  /** Epoch ms, or seconds for values below 10^12; none when never heard. */
  lastSeen?: number | null;
}

export interface WatchedTally {
  watched: number;
  unwatched: number;
  total: number;
  darkSinceMs: number | null;
  complete: boolean;
}

const UNHEARD = new Set(["offline", "disconnected"]);

export function watchedMachineTally(machines: readonly TallyMachine[]): WatchedTally {
  let watched = 0;
  let unwatched = 0;
  let darkSinceMs: number | null = null;
  for (const machine of machines) {
    if (machine.disabled) continue;
    if (!UNHEARD.has(machine.status)) {
      watched += 1;
      continue;
    }
    unwatched += 1;
    const seen = machine.lastSeen;
    if (typeof seen === "number" && Number.isFinite(seen) && seen > 0) {
      const ms = seen < 1e12 ? seen * 1000 : seen;
      if (darkSinceMs === null || ms < darkSinceMs) darkSinceMs = ms;
    }
  }
  return { watched, unwatched, total: watched + unwatched, darkSinceMs, complete: unwatched === 0 };
}

// ---- the week

export interface WeeklyAlertLoad {
  rows: number;
  occurrences: number;
  dealtWith: number;
  open: number;
  busy: boolean;
  worstMachine: string | null;
  worstMachineRows: number;
  hasEnough: boolean;
}

const WEEK_MS = 10_080 * MINUTE_MS;
const FLOOR_ALERT_PREFIXES = ["unexplained-stop:", "slow-fault:", "speed-change:"];

/** The machine key inside a group key: after the first ":", up to the last "|". */
function machineKeyOfGroup(groupKey: string): string | null {
  const colon = groupKey.indexOf(":");
  if (colon < 0) return null;
  const rest = groupKey.slice(colon + 1);
  const bar = rest.lastIndexOf("|");
  const key = bar >= 0 ? rest.slice(0, bar) : rest;
  return key.includes("_") ? key : null;
}

export function weeklyAlertLoad(input: {
  entries: readonly AlertEntry[];
  nowMs: number;
  nameOf: (machineKey: string) => string | null;
}): WeeklyAlertLoad {
  let rows = 0;
  let occurrences = 0;
  let dealtWith = 0;
  let open = 0;
  let floorAlerts = 0;
  const perMachine = new Map<string, number>();
  for (const entry of input.entries) {
    if (input.nowMs - entry.lastAtMs > WEEK_MS) continue;
    if (keyNames(entry.key, "shift-summary") || entry.latest.settled === true) continue;
    rows += 1;
    occurrences += entry.count;
    if (entry.status === "archived" || entry.status === "resolved") dealtWith += 1;
    if (entry.status === "active") open += 1;
    if (FLOOR_ALERT_PREFIXES.some((prefix) => entry.key.startsWith(prefix))) floorAlerts += 1;
    const machine = machineKeyOfGroup(entry.key);
    if (machine !== null) perMachine.set(machine, (perMachine.get(machine) ?? 0) + 1);
  }
  let worstKey: string | null = null;
  let worstMachineRows = 0;
  for (const [key, count] of perMachine)
    if (count > worstMachineRows) [worstKey, worstMachineRows] = [key, count];
  const worstMachine =
    worstKey !== null && worstMachineRows >= 2 ? (input.nameOf(worstKey) ?? worstKey) : null;
  return {
    rows,
    occurrences,
    dealtWith,
    open,
    busy: floorAlerts >= 20,
    worstMachine,
    worstMachineRows: worstMachine === null ? 0 : worstMachineRows,
    hasEnough: rows >= 3,
  };
}

function weekText(load: WeeklyAlertLoad): string {
  let text = `${load.rows} ${load.rows === 1 ? "thing" : "things"} needed you this week`;
  if (load.occurrences > load.rows) text += `, from ${load.occurrences} separate moments`;
  if (load.dealtWith > 0) text += `. You dealt with ${load.dealtWith} of them`;
  else if (load.open > 0) text += `. ${load.open === load.rows ? "All" : load.open} still waiting`;
  if (load.worstMachine !== null)
    text += `. ${load.worstMachine} was behind ${load.worstMachineRows} of them`;
  return `${text}.`;
}

const TUNE_TEXT =
  "That is more than most weeks should need. Settings lets you raise the limits so only the worse ones reach you.";

// ---- the model

export interface AlertsModelInputs {
  entries: readonly AlertEntry[];
  scope: AlertScopeKey;
  category: AlertTabKey;
  setScope: (scope: AlertScopeKey) => void;
  setCategory: (category: AlertTabKey) => void;
  openKey: string | null;
  toggleOpen: (key: string) => void;
  actions: AlertActions;
  openMachine: (gatewayUid: string, nodeId: string, atMs: number) => void;
  openMaintenance: () => void;
  shiftEndMs: number | null;
  coverage: WatchedTally;
  machineNameOf: (machineKey: string) => string | null;
  nowMs: number;
  loading: boolean;
  listed: InboxSwitches;
  maintenanceListed: boolean;
}

export interface AlertScopeButton {
  key: AlertScopeKey;
  label: string;
  icon: string;
  active: boolean;
  select: () => void;
}

export interface AlertTabView {
  key: AlertTabKey;
  label: string;
  icon: string;
  count: string;
  active: boolean;
  select: () => void;
}

export interface AlertRowButton {
  label: string;
  run: () => void;
}

export interface AlertRowView {
  key: string;
  title: string;
  body: string;
  time: string;
  ago: string;
  repeat: string | null;
  repeatNote: string | null;
  state: string;
  stateInk: string;
  took: string | null;
  snoozeNote: string | null;
  sev: string | null;
  sevInk: string;
  sevBg: string;
  cat: string;
  catInk: string;
  todo: string | null;
  extra: AlertRowButton | null;
  dotInk: string;
  opacity: number;
  archiveLabel: string;
  toggle: () => void;
  canOpen: boolean;
  openMachine: () => void;
  hasEvidence: boolean;
  /** The evidence lines while the row is the open one. */
  evidence: readonly string[] | null;
  whyLabel: string;
  toggleWhy: () => void;
  snoozes: readonly AlertRowButton[];
}

export interface AlertsModel {
  unread: string;
  scopes: readonly AlertScopeButton[];
  readAll: () => void;
  canReadAll: boolean;
  readAllLabel: string;
  cats: readonly AlertTabView[];
  rows: readonly AlertRowView[];
  coverage: string;
  coverageOk: boolean;
  coverageInk: string;
  week: string;
  hasWeek: boolean;
  tune: string;
  hasTune: boolean;
  empty: boolean;
  loading: boolean;
  skeletonRows: readonly number[];
  emptyText: string;
}

const SCOPE_BUTTONS: readonly { key: AlertScopeKey; label: string; icon: string }[] = [
  { key: "active", label: "Active", icon: "warning" },
  { key: "archived", label: "Archived", icon: "inventory_2" },
  { key: "all", label: "All", icon: "list" },
];

const SKELETON_ROWS: readonly number[] = Object.freeze([0, 1, 2, 3]);

function inScope(entry: AlertEntry, scope: AlertScopeKey): boolean {
  if (scope === "all") return true;
  if (scope === "archived") return entry.status === "archived" || entry.status === "resolved";
  return entry.status === "active";
}

const inTab = (entry: AlertEntry, tab: AlertCategoryTab) =>
  tab.category === null || entry.latest.category === tab.category;

/** The tab's note that some or all of what it shows is switched off for the list; "" when none. */
function switchedOffNote(tab: AlertCategoryTab, listed: InboxSwitches, maintenanceOn: boolean) {
  const all = tab.key === "all";
  const notes: string[] = [];
  const off = tab.kinds.filter((kind) => !listed[kind]).length;
  if (off > 0 && off === tab.kinds.length)
    notes.push(`${all ? "Machine alerts are" : "These alerts are"} switched off for this list.`);
  else if (off > 0)
    notes.push(
      `Some ${all ? "machine alerts" : "of these alerts"} are switched off for this list.`,
    );
  if ((all || tab.key === "maintenance") && !maintenanceOn)
    notes.push(
      `${all ? "Maintenance reminders are" : "These alerts are"} switched off for this list.`,
    );
  return notes.length === 0 ? "" : `${notes.join(" ")} Turn them on in Settings › Notifications.`;
}

function isTabOff(tab: AlertCategoryTab, listed: InboxSwitches, maintenanceOn: boolean): boolean {
  if (tab.key === "all") return false;
  if (tab.key === "maintenance") return !maintenanceOn;
  return tab.kinds.every((kind) => !listed[kind]);
}

const ALL_CLEAR =
  "All clear — nothing needs you. Machine problems, faults, connection drops and maintenance all appear here as they happen.";

function emptyTextOf(input: AlertsModelInputs, tab: AlertCategoryTab): string {
  if (input.scope === "archived")
    return "Nothing put away yet. Alerts you deal with, and ones the floor fixes on its own, land here.";
  const note = switchedOffNote(tab, input.listed, input.maintenanceListed);
  if (tab.key !== "all")
    return note === ""
      ? "Nothing in this group right now."
      : `Nothing in this group right now. ${note}`;
  if (note !== "") return `Nothing here right now. ${note}`;
  const { coverage } = input;
  if (coverage.complete) return ALL_CLEAR;
  return `Nothing from the ${coverage.watched} ${coverage.watched === 1 ? "machine" : "machines"} being watched. The others are not reachable, so this list cannot speak for them.`;
}

function coverageText(coverage: WatchedTally): string {
  if (coverage.total === 0) return "No machines to watch yet.";
  if (coverage.complete)
    return coverage.total === 1
      ? "Watching your 1 machine."
      : `Watching all ${coverage.total} machines.`;
  const count = coverage.unwatched === 1 ? "1 machine" : `${coverage.unwatched} machines`;
  const since = coverage.darkSinceMs === null ? "" : ` since ${formatTime(coverage.darkSinceMs)}`;
  return `Not watching ${count}${since} — anything that happened there is not in this list.`;
}

function stateOf(entry: AlertEntry): { state: string; ink: string } {
  if (entry.status === "resolved")
    return { state: entry.latest.settled === true ? "DONE" : "FIXED", ink: "var(--run)" };
  if (entry.status === "archived") return { state: "ARCHIVED", ink: "var(--ink3)" };
  if (entry.status === "snoozed") return { state: "SNOOZED", ink: "var(--ink3)" };
  if (entry.stillOpen) return { state: "STILL GOING", ink: "var(--off)" };
  return { state: "NEW", ink: "var(--cy)" };
}

function repeatNoteOf(entry: AlertEntry, nowMs: number): string {
  const today = dayKeyOf(entry.firstAtMs) === dayKeyOf(nowMs);
  const when = `${today ? "" : `${formatDate(entry.firstAtMs)}, `}${formatTime(entry.firstAtMs)}`;
  return `${entry.count} times since ${when}`;
}

function rowOf(entry: AlertEntry, input: AlertsModelInputs): AlertRowView {
  const { latest, status } = entry;
  const { nowMs, actions } = input;
  const settledOrPut = status === "resolved" || status === "archived";
  const { state, ink: stateInk } = stateOf(entry);
  const sev = SEVERITY_INKS[latest.severity] ?? SEVERITY_INKS.INFO;
  const evidence = latest.evidence ?? [];
  const isOpen = input.openKey === entry.key;
  const target = latest.target;
  const snoozes: AlertRowButton[] = [];
  if (status === "active") {
    snoozes.push({
      label: "Snooze 30m",
      run: () => actions.snooze(entry.key, nowMs + 30 * MINUTE_MS),
    });
    const shiftEnd = input.shiftEndMs;
    if (shiftEnd !== null && shiftEnd > nowMs)
      snoozes.push({
        label: "Snooze till shift end",
        run: () => actions.snooze(entry.key, shiftEnd),
      });
  }
  return {
    key: entry.key,
    title: latest.title,
    body: latest.body,
    time: formatTime(entry.lastAtMs),
    ago: agoText(entry.lastAtMs, nowMs),
    repeat: entry.count > 1 ? `×${entry.count}` : null,
    repeatNote: entry.count > 1 ? repeatNoteOf(entry, nowMs) : null,
    state,
    stateInk,
    took: entry.tookMs !== null ? `Fixed in ${minutesText(entry.tookMs)}` : null,
    snoozeNote:
      status === "snoozed" && entry.snoozedUntilMs !== null
        ? snoozeNote(entry.snoozedUntilMs, nowMs)
        : null,
    sev: SEVERITY_CHIPS[latest.severity] ?? null,
    sevInk: sev.ink,
    sevBg: sev.bg,
    cat: alertKindLabel(entry.key, latest.category),
    catInk: CATEGORY_INKS[latest.category] ?? "var(--ink2)",
    todo: latest.todo && !settledOrPut ? `What to do: ${latest.todo}` : null,
    extra:
      latest.category === "MAINTENANCE" && latest.settled !== true
        ? { label: "Open Maintenance", run: input.openMaintenance }
        : null,
    dotInk: settledOrPut ? "var(--ink3)" : status === "snoozed" ? "var(--ink2)" : sev.ink,
    opacity: status === "active" ? 1 : 0.72,
    archiveLabel: status === "archived" ? "Bring back" : "Put away",
    toggle: () => actions.setArchived(entry.key, status !== "archived"),
    canOpen: target !== undefined,
    openMachine: () => {
      if (target) input.openMachine(target.gatewayUid, target.nodeId, target.atMs);
    },
    hasEvidence: evidence.length > 0,
    evidence: isOpen && evidence.length > 0 ? evidence : null,
    whyLabel: isOpen ? "Hide the working" : "Why am I seeing this?",
    toggleWhy: () => input.toggleOpen(entry.key),
    snoozes,
  };
}

export function buildAlertsModel(input: AlertsModelInputs): AlertsModel {
  const tab = ALERT_CATEGORY_TABS.find((t) => t.key === input.category) ?? ALERT_CATEGORY_TABS[0];
  const scoped = input.entries.filter((entry) => inScope(entry, input.scope));
  const shown = scoped.filter((entry) => inTab(entry, tab));
  let unread = 0;
  for (const entry of input.entries) if (entry.status === "active") unread += 1;
  const toPutAway = shown.filter((entry) => entry.status === "active").map((entry) => entry.key);
  const loading = input.loading && input.entries.length === 0;
  const load = weeklyAlertLoad({
    entries: input.entries,
    nowMs: input.nowMs,
    nameOf: input.machineNameOf,
  });
  const { coverage } = input;
  return {
    unread: String(unread),
    scopes: SCOPE_BUTTONS.map((button) => ({
      ...button,
      active: button.key === input.scope,
      select: () => input.setScope(button.key),
    })),
    readAll: () => {
      if (toPutAway.length > 0) input.actions.archiveAll(toPutAway);
    },
    canReadAll: toPutAway.length > 0,
    readAllLabel: toPutAway.length > 0 ? `Put away ${toPutAway.length}` : "Nothing to put away",
    cats: ALERT_CATEGORY_TABS.map((t) => {
      const count = scoped.filter((entry) => inTab(entry, t)).length;
      const off = count === 0 && isTabOff(t, input.listed, input.maintenanceListed);
      return {
        key: t.key,
        label: t.label,
        icon: t.icon,
        count: off ? "Off" : String(count),
        active: t.key === tab.key,
        select: () => input.setCategory(t.key),
      };
    }),
    rows: shown.map((entry) => rowOf(entry, input)),
    coverage: coverageText(coverage),
    coverageOk: coverage.complete,
    coverageInk: coverage.complete ? "var(--ink3)" : "var(--stop)",
    week: load.hasEnough ? weekText(load) : "",
    hasWeek: load.hasEnough,
    tune: load.busy ? TUNE_TEXT : "",
    hasTune: load.busy,
    empty: !loading && shown.length === 0,
    loading,
    skeletonRows: SKELETON_ROWS,
    emptyText: !loading && shown.length === 0 ? emptyTextOf(input, tab) : "",
  };
}
