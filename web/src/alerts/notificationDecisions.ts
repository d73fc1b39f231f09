// Whether a notification request may pop up now, and the three-a-minute burst limit.
import { CRITICAL_KINDS, type AlertKind } from "./alertKinds";
import { isQuietAt, type NotifyPrefs } from "./notifyPrefs";

/** One request to the desktop notifier; its id is the ledger's key. */
export interface NotificationItem {
  kind: string;
  id: string;
  title: string;
  body: string;
  group?: string;
}

export type NotifyRefusal =
  "unavailable" | "master-off" | "kind-off" | "window-visible" | "quiet-hours";

export type NotifyDecision = { show: true } | { show: false; reason: NotifyRefusal };

export interface NotifyContext {
  windowHidden: boolean;
  /** "HH:MM" of this computer's own clock. */
  localHHMM: string;
  canNotify: boolean;
}

const two = (value: number) => String(value).padStart(2, "0");

/** "HH:MM" of this computer's clock at the instant. */
export function localClockText(instantMs: number): string {
  const at = new Date(instantMs);
  return `${two(at.getHours())}:${two(at.getMinutes())}`;
}

function minutesOf(hhmm: string): number {
  const match = /^(\d{2}):(\d{2})$/.exec(hhmm);
  return match ? Number(match[1]) * 60 + Number(match[2]) : Number.NaN;
}

export function inQuietHours(localHHMM: string, quiet: NotifyPrefs["quiet"]): boolean {
  const minute = minutesOf(localHHMM);
  return Number.isFinite(minute) && isQuietAt(quiet, minute);
}

const isCritical = (kind: string) => (CRITICAL_KINDS as readonly string[]).includes(kind);

export function passesQuietHours(kind: string, prefs: NotifyPrefs, localHHMM: string): boolean {
  if (!inQuietHours(localHHMM, prefs.quiet)) return true;
  return prefs.quiet.allowCritical && isCritical(kind);
}

export function notifyDecision(
  kind: string,
  prefs: NotifyPrefs,
  context: NotifyContext,
): NotifyDecision {
  if (!context.canNotify) return { show: false, reason: "unavailable" };
  if (!prefs.desktopOn) return { show: false, reason: "master-off" };
  if (prefs.kinds[kind as AlertKind] !== true) return { show: false, reason: "kind-off" };
  if (prefs.onlyWhenHidden && !context.windowHidden)
    return { show: false, reason: "window-visible" };
  if (!passesQuietHours(kind, prefs, context.localHHMM))
    return { show: false, reason: "quiet-hours" };
  return { show: true };
}

export const BURST_LIMIT = 3;
export const BURST_WINDOW_MS = 60_000;

export interface BurstState {
  shownAt: readonly number[];
  suppressed: number;
  summaryAt: number;
}

export const FRESH_BURST: BurstState = Object.freeze({
  shownAt: [],
  suppressed: 0,
  summaryAt: Number.NEGATIVE_INFINITY,
});

/** Three pop-ups a minute; the rest are only counted, and told of in one summary a minute. */
export function limitBurst(
  items: readonly NotificationItem[],
  state: BurstState,
  nowMs: number,
): { show: NotificationItem[]; next: BurstState } {
  const shownAt = state.shownAt.filter((at) => nowMs - at < BURST_WINDOW_MS);
  let suppressed = state.suppressed;
  let summaryAt = state.summaryAt;
  const show: NotificationItem[] = [];
  for (const item of items) {
    if (shownAt.length < BURST_LIMIT) {
      shownAt.push(nowMs);
      show.push(item);
    } else suppressed += 1;
  }
  if (suppressed > 0 && nowMs - summaryAt >= BURST_WINDOW_MS) {
    show.push({
      kind: "fault",
      id: `burst-${nowMs}`,
      title: "More alerts on the floor",
      body: `${suppressed} more ${suppressed === 1 ? "alert" : "alerts"} in the last minute — open Vizedov Arozov to see them all.`,
    });
    summaryAt = nowMs;
    suppressed = 0;
  }
  return { show, next: { shownAt, suppressed, summaryAt } };
}
