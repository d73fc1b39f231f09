// The Faults & Alerts screen's scopes and category tabs, which the workspace also remembers.
export const ALERT_SCOPE_KEYS = ["active", "archived", "all"] as const;
export type AlertScopeKey = (typeof ALERT_SCOPE_KEYS)[number];
export const ALERT_TAB_KEYS = [
  "all",
  "machines",
  "faults",
  "connection",
  "rolls",
  "maintenance",
] as const;
export type AlertTabKey = (typeof ALERT_TAB_KEYS)[number];
