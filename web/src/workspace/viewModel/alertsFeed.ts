// The Alerts page's feed and the rail's badge, from the logged fleet events, the sources the
// shell hands in and the decisions kept per alert group.
import type { InboxSwitches } from "../../alerts/alertKinds";
import {
  countActiveAlerts,
  groupAlertEntries,
  type AlertDecisions,
  type AlertEntry,
} from "../../alerts/alertGroups";
import type { AlertSource } from "../../alerts/alertSource";
import { isSourceOn, type SourceSwitches } from "../../alerts/notificationSources";
import type { FleetEvent } from "../../floorWatch/fleetEvents";
import { listedAlertSources } from "../../floorWatch/fleetEventSource";

export interface AlertsFeed {
  entries: readonly AlertSource[];
  /** The entries grouped into the list's rows, newest first. */
  rows: readonly AlertEntry[];
  /** The Alerts badge of the rail. */
  activeCount: number;
  /** The maintenance notices are still loading. */
  loading: boolean;
}

/** The lines the list keeps: kind not switched off, maintenance notices only while their source is on. */
export function buildAlertsFeed(
  events: readonly FleetEvent[],
  sources: readonly AlertSource[],
  inbox: InboxSwitches,
  notifSources: SourceSwitches,
  decisions: AlertDecisions,
  nowMs: number,
  noticesLoading = false,
): AlertsFeed {
  const maintenanceListed = isSourceOn(notifSources, "maintenance");
  const entries = listedAlertSources({ events, sources, inbox, maintenanceListed });
  const rows = groupAlertEntries({ sources: entries, decisions, nowMs });
  return { entries, rows, activeCount: countActiveAlerts(rows), loading: noticesLoading };
}
