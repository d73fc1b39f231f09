// The per-user notification sources kept with the factory in the cloud.
import { isRecord } from "../runtime/records";

export const NOTIFICATION_SOURCES = [
  "connection",
  "production",
  "operator",
  "system",
  "discovery",
  "maintenance",
  "orders",
] as const;
export type NotificationSource = (typeof NOTIFICATION_SOURCES)[number];
export type SourceSwitches = Partial<Record<NotificationSource, boolean>>;

export function notificationPrefsPath(factoryId: string, uid: string): string {
  return `factory_configs/${factoryId}/notification_prefs/${uid}`;
}

/** Only boolean `enabled` values of the known sources count. */
export function parseSourceSettings(data: unknown): SourceSwitches {
  const settings = isRecord(data) && isRecord(data.source_settings) ? data.source_settings : {};
  const parsed: SourceSwitches = {};
  for (const source of NOTIFICATION_SOURCES) {
    const entry = settings[source];
    if (isRecord(entry) && typeof entry.enabled === "boolean") parsed[source] = entry.enabled;
  }
  return parsed;
}

export function isSourceOn(switches: SourceSwitches, source: NotificationSource): boolean {
  return switches[source] !== false;
}

export function sourceSettingWrite(
  source: NotificationSource,
  on: boolean,
  nowMs: number,
): Record<string, unknown> {
  return { source_settings: { [source]: { enabled: on } }, updated_at: nowMs };
}
