// One alert line as the Alerts list keeps it, and the plain notice each line reads as. Floor
// alerts, fleet events, maintenance notices and sensor incidents all become lines of this shape.

export type AlertCategory =
  "MACHINE" | "FAULT" | "CONNECTION" | "SYSTEM" | "MAINTENANCE" | "DISCOVERY";

export type AlertSeverity = "INFO" | "SUCCESS" | "WARNING" | "CRITICAL";

export interface AlertTarget {
  gatewayUid: string;
  nodeId: string;
  /** When the condition began. */
  atMs: number;
}

export interface AlertSource {
  id: string;
  groupKey: string;
  category: AlertCategory;
  severity: AlertSeverity;
  title: string;
  body: string;
  /** When the line was raised. */
  atMs: number;
  /** True while the condition can still be resolved; information lines are never open. */
  open: boolean;
  target?: AlertTarget;
  evidence?: readonly string[];
  todo?: string;
  /** A line that needs no action. */
  settled?: boolean;
}

export interface InboxNotice {
  id: string;
  category: AlertCategory;
  severity: AlertSeverity;
  read: boolean;
  title: string;
  body: string;
  tokens: readonly string[];
  todo?: string;
  atMs: number;
}

export function noticeOfSource(source: AlertSource): InboxNotice {
  return {
    id: source.id,
    category: source.category,
    severity: source.severity,
    read: false,
    title: source.title,
    body: source.body,
    tokens: [],
    atMs: source.atMs,
  };
}
