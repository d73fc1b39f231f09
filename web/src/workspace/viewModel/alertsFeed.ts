// The Alerts page's feed and the rail's badge, from the sources the shell hands in.
import { isInboxSourceListed, type InboxSource, type InboxSwitches } from "../../alerts/alertKinds";
import { isSourceOn, type SourceSwitches } from "../../alerts/notificationSources";

export interface AlertsFeed {
  entries: readonly InboxSource[];
  /** The Alerts badge of the rail. */
  activeCount: number;
}

/** The inbox sources the list keeps: kind not switched off, maintenance notices only while their source is on. */
export function buildAlertsFeed(
  sources: readonly InboxSource[],
  inbox: InboxSwitches,
  notifSources: SourceSwitches,
): AlertsFeed {
  const maintenanceListed = isSourceOn(notifSources, "maintenance");
  const entries = sources.filter((source) => isInboxSourceListed(source, inbox, maintenanceListed));
  return { entries, activeCount: entries.length };
}
