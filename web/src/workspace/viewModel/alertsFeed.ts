// The Alerts page's feed and the rail's badge, from the logged fleet events and the sources
// the shell hands in.
import type { InboxSwitches } from "../../alerts/alertKinds";
import type { AlertSource } from "../../alerts/alertSource";
import { isSourceOn, type SourceSwitches } from "../../alerts/notificationSources";
import type { FleetEvent } from "../../floorWatch/fleetEvents";
import { listedAlertSources } from "../../floorWatch/fleetEventSource";

export interface AlertsFeed {
  entries: readonly AlertSource[];
  /** The Alerts badge of the rail. */
  activeCount: number;
}

/** Groups whose newest line still asks for something; nothing is archived or snoozed yet. */
function countWaitingGroups(sources: readonly AlertSource[]): number {
  const newest = new Map<string, AlertSource>();
  for (const source of sources) {
    const seen = newest.get(source.groupKey);
    if (seen === undefined || source.atMs > seen.atMs) newest.set(source.groupKey, source);
  }
  let count = 0;
  for (const source of newest.values()) if (source.settled !== true) count += 1;
  return count;
}

/** The lines the list keeps: kind not switched off, maintenance notices only while their source is on. */
export function buildAlertsFeed(
  events: readonly FleetEvent[],
  sources: readonly AlertSource[],
  inbox: InboxSwitches,
  notifSources: SourceSwitches,
): AlertsFeed {
  const maintenanceListed = isSourceOn(notifSources, "maintenance");
  const entries = listedAlertSources({ events, sources, inbox, maintenanceListed });
  return { entries, activeCount: countWaitingGroups(entries) };
}
