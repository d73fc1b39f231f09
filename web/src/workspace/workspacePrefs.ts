import { ALERT_SCOPE_KEYS, ALERT_TAB_KEYS } from "../alerts/alertScopes";
import { isRecord } from "../runtime/records";
import {
  readStoredText,
  removeStored,
  tryReadStoredText,
  writeStoredText,
} from "../runtime/storage";

export const PREFS_VERSION = 1;
export const PREFS_MAX_CHARS = 4096;

export const KPI_FILTERS = [
  "total",
  "running",
  "stopped",
  "unknown",
  "faulted",
  "offline",
  "gateways",
] as const;
export const WORKER_SORTS = ["needs-a-look", "best-first", "most-hours", "a-to-z"] as const;
const ALERT_SCOPES = ALERT_SCOPE_KEYS;
export const ALERT_CATEGORIES = ALERT_TAB_KEYS;
export const ORDER_FILTERS = ["active", "paused"] as const;
export const PODIUM_MONTHS = ["last", "prior"] as const;
export const SHIFT_FEEDS = ["recent", "handover"] as const;

export type KpiFilter = (typeof KPI_FILTERS)[number];
export type WorkerSort = (typeof WORKER_SORTS)[number];
export type AlertScope = (typeof ALERT_SCOPES)[number];
export type AlertCategory = (typeof ALERT_CATEGORIES)[number];
export type OrderFilter = (typeof ORDER_FILTERS)[number];
export type PodiumMonth = (typeof PODIUM_MONTHS)[number];
export type ShiftFeed = (typeof SHIFT_FEEDS)[number];

export interface ScreenPrefs {
  live: { filter: KpiFilter };
  machine: { selectedMachineKey: string | null };
  maintenance: { selectedMachineKey: string | null };
  workers: { sort: WorkerSort };
  alerts: { scope: AlertScope; category: AlertCategory };
  orders: { filter: OrderFilter };
  performance: { month: PodiumMonth };
  shifts: { feed: ShiftFeed };
}

export type PrefScreen = keyof ScreenPrefs;

export const PREF_DEFAULTS: { readonly [S in PrefScreen]: Readonly<ScreenPrefs[S]> } = {
  live: { filter: "total" },
  machine: { selectedMachineKey: null },
  maintenance: { selectedMachineKey: null },
  workers: { sort: "needs-a-look" },
  alerts: { scope: "active", category: "all" },
  orders: { filter: "active" },
  performance: { month: "last" },
  shifts: { feed: "recent" },
};

export const PREF_SCREENS = Object.keys(PREF_DEFAULTS) as PrefScreen[];

export interface PrefsScope {
  uid: string;
  factoryId: string;
}

// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001f\u007f]/;

export function isCleanText(value: unknown, max: number): value is string {
  return (
    typeof value === "string" &&
    value.length >= 1 &&
    value.length <= max &&
    value.trim() === value &&
    !CONTROL.test(value)
  );
}

const oneOf =
  <T extends string>(list: readonly T[]) =>
  (v: unknown): v is T =>
    typeof v === "string" && (list as readonly string[]).includes(v);

const machineKey = (v: unknown): v is string | null => v === null || isCleanText(v, 512);

type Checks = { [S in PrefScreen]: { [F in keyof ScreenPrefs[S]]: (v: unknown) => boolean } };

const CHECKS: Checks = {
  live: { filter: oneOf(KPI_FILTERS) },
  machine: { selectedMachineKey: machineKey },
  maintenance: { selectedMachineKey: machineKey },
  workers: { sort: oneOf(WORKER_SORTS) },
  alerts: { scope: oneOf(ALERT_SCOPES), category: oneOf(ALERT_CATEGORIES) },
  orders: { filter: oneOf(ORDER_FILTERS) },
  performance: { month: oneOf(PODIUM_MONTHS) },
  shifts: { feed: oneOf(SHIFT_FEEDS) },
};

function checkPrefs<S extends PrefScreen>(screen: S, value: unknown): ScreenPrefs[S] | null {
  if (!isRecord(value)) return null;
  const checks = CHECKS[screen] as Record<string, (v: unknown) => boolean>;
  const out: Record<string, unknown> = {};
  for (const [field, check] of Object.entries(checks)) {
    if (!Object.hasOwn(value, field) || !check(value[field])) return null;
    out[field] = value[field];
  }
  return out as unknown as ScreenPrefs[S];
}

/** The storage key of one screen's preferences, or null when the scope cannot name one safely. */
export function prefsKey(scope: PrefsScope | null | undefined, screen: string): string | null {
  if (!scope || !isCleanText(scope.uid, 256) || !isCleanText(scope.factoryId, 256)) return null;
  if (!(PREF_SCREENS as string[]).includes(screen)) return null;
  return `zuvo.workspacePrefs.v${PREFS_VERSION}:${JSON.stringify([scope.uid, scope.factoryId, screen])}`;
}

export function readScreenPrefs<S extends PrefScreen>(
  scope: PrefsScope | null | undefined,
  screen: S,
): ScreenPrefs[S] {
  const fallback = { ...PREF_DEFAULTS[screen] } as ScreenPrefs[S];
  const key = prefsKey(scope, screen);
  const text = key ? readStoredText(key) : null;
  if (text === null || text.length > PREFS_MAX_CHARS) return fallback;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return fallback;
  }
  if (!isRecord(parsed) || !Object.hasOwn(parsed, "version") || parsed.version !== PREFS_VERSION)
    return fallback;
  if (!Object.hasOwn(parsed, "preferences")) return fallback;
  return checkPrefs(screen, parsed.preferences) ?? fallback;
}

/** Merges a change into the stored record; answers the merged record whether or not it could be stored. */
export function writeScreenPrefs<S extends PrefScreen>(
  scope: PrefsScope | null | undefined,
  screen: S,
  change: Partial<ScreenPrefs[S]>,
): ScreenPrefs[S] {
  const merged = { ...readScreenPrefs(scope, screen), ...change };
  const key = prefsKey(scope, screen);
  const checked = checkPrefs(screen, merged);
  if (!key || !checked) return merged;
  const text = JSON.stringify({ version: PREFS_VERSION, preferences: checked });
  if (text.length <= PREFS_MAX_CHARS) writeStoredText(key, text);
  return merged;
}

/** Removes every screen's stored preferences; true only when each removal succeeded. */
export function clearScreenPrefs(scope: PrefsScope | null | undefined): boolean {
  let ok = true;
  for (const screen of PREF_SCREENS) {
    const key = prefsKey(scope, screen);
    if (!key) continue;
    removeStored(key);
    // Reading back tells a removal that storage refused from one that happened.
    const after = tryReadStoredText(key);
    if (!after.ok || after.text !== null) ok = false;
  }
  return ok;
}
