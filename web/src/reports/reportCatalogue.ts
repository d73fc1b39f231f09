// The report kinds the Reports screen offers, the set-ups a user saved for one click, and
// the machine groups of the picker. Both stores are per factory and never fail a screen.
import { isRecord } from "../runtime/records";
import { readStoredJson, writeStoredJson } from "../runtime/storage";
import { addDays, dayKeyFromDate, dayNumberOfKey, type DayKey } from "../runtime/time";
import { parseDayKey } from "../production/shiftCalendar";

export type ReportMode = "live" | "date_shift" | "shift_vs_shift";

export interface ReportCatalogueEntry {
  title: string;
  cat: string;
  desc: string;
  mode: ReportMode;
  icon: string;
  ink: string;
  reportType: string;
}

const entry = (
  title: string,
  cat: string,
  desc: string,
  mode: ReportMode,
  icon: string,
  ink: string,
  reportType: string,
): ReportCatalogueEntry => ({ title, cat, desc, mode, icon, ink, reportType });

// One row a line, as the catalogue reads.
// prettier-ignore
export const REPORT_CATALOGUE: readonly ReportCatalogueEntry[] = [
  entry("Live Report", "LIVE", "Current machine values at the moment you generate", "live", "bolt", "var(--cy)", "live"),
  entry("Rolls Production", "PRODUCTION", "Completed rolls with 30-day average comparison", "date_shift", "inventory_2", "#f472b6", "rolls_production"),
  entry("Overall Report", "EXECUTIVE", "Full machine rollup with operators and efficiency", "date_shift", "workspace_premium", "var(--cy)", "overall"),
  entry("Shift Comparison", "SHIFT", "Side-by-side metrics for two shifts", "shift_vs_shift", "compare_arrows", "var(--run)", "shift_comparison"),
  entry("Production Efficiency", "PERFORMANCE", "Production-focused efficiency by machine", "date_shift", "speed", "var(--stop)", "production_efficiency"),
  entry("Stop Time Analysis", "MAINTENANCE", "Stop reasons, counts, and time ranges", "date_shift", "timer_off", "var(--off)", "stop_time_analysis"),
  entry("RPM Changes", "PERFORMANCE", "RPM value changes over time ranges", "date_shift", "show_chart", "var(--stop)", "rpm_changes"),
  entry("Set Counter Changes", "PRODUCTION", "Set counter changes over time ranges", "date_shift", "pin", "#f472b6", "set_counter_changes"),
  entry("Machine Analysis", "PERFORMANCE", "Machines ranked by efficiency", "date_shift", "leaderboard", "var(--stop)", "machine_analysis"),
  entry("Worker Timings", "WORKERS", "Operator sessions and handovers", "date_shift", "badge", "var(--ind)", "worker_timings"),
];

const MODE_LABELS: Record<ReportMode, string> = {
  live: "Live snapshot",
  date_shift: "Date + shift",
  shift_vs_shift: "Shift vs shift",
};

export interface ReportCatalogueRow {
  title: string;
  cat: string;
  desc: string;
  icon: string;
  ink: string;
  modeLabel: string;
  go: () => void;
}

export function reportCatalogueRows(
  open: (entry: ReportCatalogueEntry) => void,
): ReportCatalogueRow[] {
  return REPORT_CATALOGUE.map((entry) => ({
    title: entry.title,
    cat: entry.cat,
    desc: entry.desc,
    icon: entry.icon,
    ink: entry.ink,
    modeLabel: MODE_LABELS[entry.mode],
    go: () => open(entry),
  }));
}

const REPORT_SETUPS_MAX = 12;
const MACHINE_GROUPS_MAX = 12;
const MACHINE_GROUP_NAME_MAX = 24;
/** Stored set-ups are read back only this many days. */
export const DAYS_BACK_MAX = 366;
const SPAN_MINUTES_MAX = 90 * 24 * 60;

export type ReportSetupWindow =
  | { kind: "shift"; shiftIndex: number; daysBack: number }
  | { kind: "range"; spanMinutes: number }
  | { kind: "vs"; shiftIndex: number; daysBack: number; shiftIndexB: number; daysBackB: number };

export interface ReportSetup {
  id: string;
  name: string;
  reportType: string;
  /** Live machine keys or "mch:" registry ids; empty means all machines. */
  machineKeys: string[];
  window: ReportSetupWindow;
}

export interface MachineGroup {
  name: string;
  ids: string[];
}

// ---- Row texts of the saved set-ups

const plural = (count: number, word: string) => `${count} ${word}${count === 1 ? "" : "s"}`;

function spanText(spanMinutes: number): string {
  if (spanMinutes < 60) return `${Math.round(spanMinutes)} min`;
  if (spanMinutes < 48 * 60) {
    const minutes = Math.round(spanMinutes);
    const hours = Math.floor(minutes / 60);
    const left = minutes % 60;
    return left > 0 ? `${hours}h ${left}m` : plural(hours, "hour");
  }
  return `${Math.round(spanMinutes / (24 * 60))} days`;
}

function dayText(daysBack: number): string {
  if (daysBack === 0) return "today";
  if (daysBack === 1) return "yesterday";
  return `${daysBack} days ago`;
}

function windowText(window: ReportSetupWindow, shiftName: (index: number) => string): string {
  switch (window.kind) {
    case "range":
      return `last ${spanText(window.spanMinutes)}`;
    case "vs":
      return (
        `${shiftName(window.shiftIndex)} ${dayText(window.daysBack)} vs ` +
        `${shiftName(window.shiftIndexB)} ${dayText(window.daysBackB)}`
      );
    case "shift":
      return `${shiftName(window.shiftIndex)} · ${dayText(window.daysBack)}`;
  }
}

export interface SavedReportSetupRow {
  name: string;
  sub: string;
  run: () => void;
  remove: () => void;
}

export interface SavedReportSetupActions {
  /** The configured shift's name; without one the row says "Shift " and the number. */
  shiftName: (index: number) => string | undefined;
  run: (setup: ReportSetup) => void;
  remove: (id: string) => void;
}

/** Rows for the set-ups whose report kind is still offered; the others stay stored, unshown. */
export function savedReportSetupRows(
  setups: readonly ReportSetup[],
  actions: SavedReportSetupActions,
): SavedReportSetupRow[] {
  const shiftName = (index: number) => actions.shiftName(index) || `Shift ${index + 1}`;
  return setups.flatMap((setup) => {
    const kind = REPORT_CATALOGUE.find((entry) => entry.reportType === setup.reportType);
    if (!kind) return [];
    const count = setup.machineKeys.length;
    const machines = count === 0 ? "all machines" : plural(count, "machine");
    return {
      name: setup.name,
      sub: `${kind.title} · ${machines} · ${windowText(setup.window, shiftName)}`,
      run: () => actions.run(setup),
      remove: () => actions.remove(setup.id),
    };
  });
}

// ---- Saved set-ups

const setupsKey = (factoryId: string) => `zuvo-app-report-setups:${factoryId}`;

const isWholeIn = (value: unknown, max: number): value is number =>
  typeof value === "number" && Number.isInteger(value) && value >= 0 && value <= max;

function windowOf(raw: unknown): ReportSetupWindow | undefined {
  if (!isRecord(raw)) return undefined;
  const shiftPair = (index: unknown, daysBack: unknown) =>
    isWholeIn(index, Number.MAX_SAFE_INTEGER) && isWholeIn(daysBack, DAYS_BACK_MAX);
  switch (raw.kind) {
    case "shift":
      return shiftPair(raw.shiftIndex, raw.daysBack)
        ? { kind: "shift", shiftIndex: raw.shiftIndex as number, daysBack: raw.daysBack as number }
        : undefined;
    case "range": {
      const span = raw.spanMinutes;
      return typeof span === "number" &&
        Number.isFinite(span) &&
        span > 0 &&
        span <= SPAN_MINUTES_MAX
        ? { kind: "range", spanMinutes: span }
        : undefined;
    }
    case "vs":
      return shiftPair(raw.shiftIndex, raw.daysBack) && shiftPair(raw.shiftIndexB, raw.daysBackB)
        ? {
            kind: "vs",
            shiftIndex: raw.shiftIndex as number,
            daysBack: raw.daysBack as number,
            shiftIndexB: raw.shiftIndexB as number,
            daysBackB: raw.daysBackB as number,
          }
        : undefined;
    default:
      return undefined;
  }
}

const nonEmptyText = (value: unknown): value is string => typeof value === "string" && value !== "";

export function loadReportSetups(factoryId: string | null | undefined): ReportSetup[] {
  if (!factoryId) return [];
  const stored = readStoredJson<unknown[]>(setupsKey(factoryId), []);
  const seen = new Set<string>();
  const setups: ReportSetup[] = [];
  for (const raw of stored) {
    if (setups.length >= REPORT_SETUPS_MAX) break;
    if (!isRecord(raw) || !nonEmptyText(raw.id) || seen.has(raw.id)) continue;
    const name = typeof raw.name === "string" ? raw.name.trim() : "";
    const window = windowOf(raw.window);
    if (name === "" || !nonEmptyText(raw.reportType) || !window) continue;
    seen.add(raw.id);
    const keys = Array.isArray(raw.machineKeys) ? raw.machineKeys : [];
    setups.push({
      id: raw.id,
      name,
      reportType: raw.reportType,
      machineKeys: keys.filter((key): key is string => typeof key === "string"),
      window,
    });
  }
  return setups;
}

export function storeReportSetups(
  factoryId: string | null | undefined,
  setups: readonly ReportSetup[],
): void {
  if (!factoryId) return;
  writeStoredJson(setupsKey(factoryId), setups.slice(0, REPORT_SETUPS_MAX));
}

const sameName = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();

/** The set-up goes first; one of the same name or id is replaced and the oldest fall off. */
export function upsertReportSetup(
  setups: readonly ReportSetup[],
  setup: ReportSetup,
): ReportSetup[] {
  const others = setups.filter((old) => !sameName(old.name, setup.name) && old.id !== setup.id);
  return [setup, ...others].slice(0, REPORT_SETUPS_MAX);
}

export function removeReportSetup(setups: readonly ReportSetup[], id: string): ReportSetup[] {
  return setups.filter((setup) => setup.id !== id);
}

export function makeReportSetupId(nowMs: number, name: string): string {
  const slug =
    name
      .toLowerCase()
      .replace(/[^a-z0-9]+/g, "-")
      .replace(/^-|-$/g, "") || "setup";
  return `${slug}-${nowMs.toString(36)}`;
}

// ---- Date keys of the set-up windows

/** Whole days from one date key to a later one; 0 when either cannot be read or "to" is earlier. */
export function daysBetweenDateKeys(from: DayKey, to: DayKey): number {
  const days = dayNumberOfKey(to) - dayNumberOfKey(from);
  return Number.isFinite(days) ? Math.max(0, days) : 0;
}

export function dateKeyDaysBefore(key: DayKey, days: number): DayKey {
  const date = parseDayKey(key);
  return date ? dayKeyFromDate(addDays(date, -days)) : key;
}

// ---- Machine groups

function groupsKey(factoryId: string | null | undefined): string | undefined {
  const id = (factoryId ?? "").trim();
  return id === "" ? undefined : `zuvo.machineGroups.v1.${id}`;
}

/** Cut by characters, never inside one. */
const groupName = (name: string) =>
  Array.from(name.trim()).slice(0, MACHINE_GROUP_NAME_MAX).join("");

function groupIds(ids: readonly unknown[]): string[] {
  const texts = ids.flatMap((id) => (typeof id === "string" && id.trim() !== "" ? id.trim() : []));
  return [...new Set(texts)];
}

export function listMachineGroups(factoryId: string | null | undefined): MachineGroup[] {
  const key = groupsKey(factoryId);
  if (!key) return [];
  const groups: MachineGroup[] = [];
  for (const raw of readStoredJson<unknown[]>(key, [])) {
    if (groups.length >= MACHINE_GROUPS_MAX) break;
    if (!isRecord(raw) || typeof raw.name !== "string" || !Array.isArray(raw.ids)) continue;
    const name = groupName(raw.name);
    const ids = groupIds(raw.ids);
    if (name !== "" && ids.length > 0) groups.push({ name, ids });
  }
  return groups;
}

/** The stored list with the group, or null when it was refused (nothing is ever evicted). */
export function saveMachineGroup(
  factoryId: string | null | undefined,
  name: string,
  ids: readonly string[],
): MachineGroup[] | null {
  const key = groupsKey(factoryId);
  const group = { name: groupName(name), ids: groupIds(ids) };
  if (!key || group.name === "" || group.ids.length === 0) return null;
  const others = listMachineGroups(factoryId).filter((old) => !sameName(old.name, group.name));
  if (others.length >= MACHINE_GROUPS_MAX) return null;
  const groups = [...others, group];
  writeStoredJson(key, groups);
  return groups;
}

export function deleteMachineGroup(
  factoryId: string | null | undefined,
  name: string,
): MachineGroup[] {
  const key = groupsKey(factoryId);
  if (!key) return [];
  const groups = listMachineGroups(factoryId).filter((old) => !sameName(old.name, name.trim()));
  writeStoredJson(key, groups);
  return groups;
}
