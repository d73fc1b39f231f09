// The maintenance notices of the Alerts list, recomputed when the reminders or the names change;
// a notice without a time of its own keeps the time it was first seen for the workspace's life.
import { useMemo, useRef } from "react";
import type { AlertSource } from "./alertSource";
import {
  maintenanceNoticeSources,
  type FirstSeen,
  type MachineNameText,
  type MaintenanceNoticeRecord,
} from "./inboxNotices";

export interface InboxNoticesInput {
  maintenanceAlerts: readonly MaintenanceNoticeRecord[];
  maintenanceLoading: boolean;
  machineName: MachineNameText;
}

export interface InboxNotices {
  loading: boolean;
  /** Newest first. */
  sources: readonly AlertSource[];
  error: null;
}

export function useInboxNotices(input: InboxNoticesInput): InboxNotices {
  const { maintenanceAlerts, maintenanceLoading, machineName } = input;
  const firstSeen = useRef<FirstSeen>(new Map());
  const sources = useMemo(
    () => maintenanceNoticeSources(maintenanceAlerts, machineName, firstSeen.current, Date.now()),
    [maintenanceAlerts, machineName],
  );
  return useMemo(
    () => ({ loading: maintenanceLoading, sources, error: null }),
    [maintenanceLoading, sources],
  );
}
