// This computer's notification preferences and the floor alert limits, read back tolerantly.
import { isRecord } from "../runtime/records";
import { MINUTE_MS } from "../runtime/time";
import { ALERT_KINDS, INBOX_KINDS, type AlertKind, type InboxKind } from "./alertKinds";

export interface FloorLimits {
  speedChangePct: number;
  unexplainedStopMs: number;
  slowFaultMs: number;
}

export interface QuietHours {
  on: boolean;
  from: string;
  to: string;
  allowCritical: boolean;
}

export interface NotifyPrefs {
  desktopOn: boolean;
  kinds: Record<AlertKind, boolean>;
  inbox: Record<InboxKind, boolean>;
  onlyWhenHidden: boolean;
  quiet: QuietHours;
  floor: FloorLimits;
}

/** The factory document's stored form of the limits. */
export interface StoredAlertThresholds {
  stopped_minutes: number;
  fault_minutes: number;
  speed_change_pct: number;
}

export interface FloorAlertSettings {
  speedChangeOn: boolean;
  speedChangePct: number;
  unexplainedStopOn: boolean;
  unexplainedStopMs: number;
  slowFaultOn: boolean;
  slowFaultMs: number;
}

export const DEFAULT_FLOOR_LIMITS: Readonly<FloorLimits> = Object.freeze({
  speedChangePct: 10,
  unexplainedStopMs: 15 * MINUTE_MS,
  slowFaultMs: 15 * MINUTE_MS,
});

const ON_BY_DEFAULT_KINDS: readonly AlertKind[] = ["maintenance", "discovery"];
const LISTED_BY_DEFAULT: readonly InboxKind[] = ["roll"];
/** Kinds an older record (pop-up switches only) keeps listing regardless of its pop-up switch. */
const LEGACY_ALWAYS_LISTED: readonly InboxKind[] = ["fault", "offline", "online", "roll"];

function switches<K extends string>(
  keys: readonly K[],
  pick: (key: K) => boolean,
): Record<K, boolean> {
  return Object.fromEntries(keys.map((key) => [key, pick(key)])) as Record<K, boolean>;
}

export function defaultNotifyPrefs(): NotifyPrefs {
  return {
    desktopOn: true,
    kinds: switches(ALERT_KINDS, (kind) => ON_BY_DEFAULT_KINDS.includes(kind)),
    inbox: switches(INBOX_KINDS, (kind) => LISTED_BY_DEFAULT.includes(kind)),
    onlyWhenHidden: true,
    quiet: { on: false, from: "22:00", to: "06:00", allowCritical: true },
    floor: { ...DEFAULT_FLOOR_LIMITS },
  };
}

const QUIET_CLOCK = /^(\d{1,2}):(\d{1,2})(?::\d{1,2})?$/;

/** "HH:MM" with the parts clamped, or null when the text is not a clock time. */
export function normalizeQuietClock(text: unknown): string | null {
  if (typeof text !== "string") return null;
  const match = QUIET_CLOCK.exec(text.trim());
  if (!match) return null;
  const hour = Math.min(23, Number(match[1]));
  const minute = Math.min(59, Number(match[2]));
  return `${String(hour).padStart(2, "0")}:${String(minute).padStart(2, "0")}`;
}

function inRange(value: number, low: number, high: number): boolean {
  return Number.isFinite(value) && value >= low && value <= high;
}

function limitMinutesMs(ms: unknown, fallback: number): number {
  const minutes = Number(ms) / MINUTE_MS;
  return typeof ms === "number" || typeof ms === "string"
    ? inRange(minutes, 5, 240)
      ? Math.round(minutes) * MINUTE_MS
      : fallback
    : fallback;
}

/** Out-of-range values take the default; they are not clamped. */
export function normalizeFloorLimits(partial: unknown): FloorLimits {
  const raw = isRecord(partial) ? partial : {};
  const pct =
    typeof raw.speedChangePct === "number" || typeof raw.speedChangePct === "string"
      ? Number(raw.speedChangePct)
      : Number.NaN;
  return {
    speedChangePct: inRange(pct, 5, 50) ? Math.round(pct) : DEFAULT_FLOOR_LIMITS.speedChangePct,
    unexplainedStopMs: limitMinutesMs(
      raw.unexplainedStopMs,
      DEFAULT_FLOOR_LIMITS.unexplainedStopMs,
    ),
    slowFaultMs: limitMinutesMs(raw.slowFaultMs, DEFAULT_FLOOR_LIMITS.slowFaultMs),
  };
}

const THRESHOLD_FIELDS = ["stopped_minutes", "fault_minutes", "speed_change_pct"] as const;

function minutesToMs(value: unknown): number | undefined {
  return typeof value === "number" || typeof value === "string"
    ? Number(value) * MINUTE_MS
    : undefined;
}

export function parseAlertThresholds(value: unknown): FloorLimits | null {
  if (!isRecord(value) || !THRESHOLD_FIELDS.some((field) => field in value)) return null;
  return normalizeFloorLimits({
    speedChangePct: value.speed_change_pct,
    unexplainedStopMs: minutesToMs(value.stopped_minutes),
    slowFaultMs: minutesToMs(value.fault_minutes),
  });
}

export function toStoredThresholds(limits: FloorLimits): StoredAlertThresholds {
  const normal = normalizeFloorLimits(limits);
  return {
    stopped_minutes: Math.round(normal.unexplainedStopMs / MINUTE_MS),
    fault_minutes: Math.round(normal.slowFaultMs / MINUTE_MS),
    speed_change_pct: normal.speedChangePct,
  };
}

export function sameFloorLimits(a: FloorLimits, b: FloorLimits): boolean {
  return (
    a.speedChangePct === b.speedChangePct &&
    a.unexplainedStopMs === b.unexplainedStopMs &&
    a.slowFaultMs === b.slowFaultMs
  );
}

function storedBoolean(value: unknown, fallback: boolean): boolean {
  return typeof value === "boolean" ? value : fallback;
}

export function normalizeNotifyPrefs(stored: unknown): NotifyPrefs {
  const defaults = defaultNotifyPrefs();
  const raw = isRecord(stored) ? stored : {};
  const kinds = isRecord(raw.kinds) ? raw.kinds : {};
  const inbox = isRecord(raw.inbox) ? raw.inbox : null;
  const olderRecord = isRecord(raw.kinds) && inbox === null;
  const quiet = isRecord(raw.quiet) ? raw.quiet : {};
  return {
    desktopOn: storedBoolean(raw.desktopOn, defaults.desktopOn),
    kinds: switches(ALERT_KINDS, (kind) => storedBoolean(kinds[kind], defaults.kinds[kind])),
    inbox: switches(INBOX_KINDS, (kind) => {
      if (inbox !== null) return storedBoolean(inbox[kind], defaults.inbox[kind]);
      if (!olderRecord) return defaults.inbox[kind];
      return (
        LEGACY_ALWAYS_LISTED.includes(kind) || storedBoolean(kinds[kind], defaults.inbox[kind])
      );
    }),
    onlyWhenHidden: storedBoolean(raw.onlyWhenHidden, defaults.onlyWhenHidden),
    quiet: {
      on: storedBoolean(quiet.on, defaults.quiet.on),
      from: normalizeQuietClock(quiet.from) ?? defaults.quiet.from,
      to: normalizeQuietClock(quiet.to) ?? defaults.quiet.to,
      allowCritical: storedBoolean(quiet.allowCritical, defaults.quiet.allowCritical),
    },
    floor: normalizeFloorLimits(raw.floor),
  };
}

export function engineSettingsFromPrefs(prefs: NotifyPrefs): FloorAlertSettings {
  const on = (kind: InboxKind) => prefs.kinds[kind] || prefs.inbox[kind];
  return {
    speedChangeOn: on("speed-change"),
    speedChangePct: prefs.floor.speedChangePct,
    unexplainedStopOn: on("stopped-too-long"),
    unexplainedStopMs: prefs.floor.unexplainedStopMs,
    slowFaultOn: on("slow-to-clear"),
    slowFaultMs: prefs.floor.slowFaultMs,
  };
}

function clockMinutes(text: string): number | null {
  const match = /^(\d{2}):(\d{2})$/.exec(text);
  return match ? Number(match[1]) * 60 + Number(match[2]) : null;
}

/** Whether quiet hours hold at a minute of this computer's day; an empty or unreadable window silences nothing. */
export function isQuietAt(quiet: QuietHours, minuteOfDay: number): boolean {
  const from = clockMinutes(quiet.from);
  const to = clockMinutes(quiet.to);
  if (!quiet.on || from === null || to === null || from === to) return false;
  return from < to
    ? minuteOfDay >= from && minuteOfDay < to
    : minuteOfDay >= from || minuteOfDay < to;
}
