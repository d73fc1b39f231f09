// The kinds of alert, their wording, and which alert groups the Alerts list keeps.

export const ALERT_KINDS = [
  "stopped-too-long",
  "slow-to-clear",
  "speed-change",
  "fault",
  "offline",
  "online",
  "roll",
  "maintenance",
  "discovery",
] as const;
export type AlertKind = (typeof ALERT_KINDS)[number];

export const INBOX_KINDS = ALERT_KINDS.slice(0, 7) as readonly InboxKind[];
export type InboxKind = Exclude<AlertKind, "maintenance" | "discovery">;

export const MACHINE_ALERT_KINDS: readonly AlertKind[] = ALERT_KINDS.slice(0, 6);
export const CRITICAL_KINDS: readonly AlertKind[] = ["stopped-too-long", "fault", "offline"];

export interface AlertKindWording {
  label: string;
  detail: string;
  icon: string;
  ink: string;
}

export const ALERT_KIND_WORDING: Readonly<Record<AlertKind, AlertKindWording>> = {
  "stopped-too-long": {
    label: "Stopped too long",
    detail: "Powered on, not knitting, and no reason given",
    icon: "timer_off",
    ink: "var(--off)",
  },
  "slow-to-clear": {
    label: "Fault left standing",
    detail: "A fault nobody has cleared for far too long",
    icon: "hourglass_bottom",
    ink: "var(--stop)",
  },
  "speed-change": {
    label: "Speed changed",
    detail: "A running machine settles well above or below its speed",
    icon: "speed",
    ink: "var(--cy)",
  },
  fault: {
    label: "Every fault",
    detail: "Any fault, each time it happens",
    icon: "warning",
    ink: "var(--flt)",
  },
  offline: {
    label: "Machine offline",
    detail: "A machine stops reporting to the gateway",
    icon: "sensors_off",
    ink: "var(--off)",
  },
  online: {
    label: "Back online",
    detail: "A machine starts reporting again",
    icon: "wifi_tethering",
    ink: "var(--run)",
  },
  roll: {
    label: "Roll completed",
    detail: "A machine finishes a roll",
    icon: "inventory_2",
    ink: "var(--cy)",
  },
  maintenance: {
    label: "Maintenance due",
    detail: "A counter-based service falls due",
    icon: "build",
    ink: "var(--stop)",
  },
  discovery: {
    label: "Machine waiting to be set up",
    detail: "Found on the network and not set up yet",
    icon: "radar",
    ink: "#a78bfa",
  },
};

export type InboxSwitches = Readonly<Record<InboxKind, boolean>>;

const FLEET_EVENT_KINDS: readonly InboxKind[] = ["fault", "offline", "online", "roll"];
const PREFIX_KINDS: readonly [string, InboxKind][] = [
  ["unexplained-stop", "stopped-too-long"],
  ["slow-fault", "slow-to-clear"],
  ["speed-change", "speed-change"],
];

export function alertKindOfGroup(groupKey: string): InboxKind | null {
  if (groupKey.startsWith("fleet:")) {
    const event = groupKey.slice("fleet:".length).split(":", 1)[0];
    const rest = groupKey.slice("fleet:".length + event.length);
    return rest.startsWith(":") ? (FLEET_EVENT_KINDS.find((kind) => kind === event) ?? null) : null;
  }
  return PREFIX_KINDS.find(([prefix]) => groupKey.startsWith(prefix))?.[1] ?? null;
}

export function isListedInInbox(groupKey: string, inbox: InboxSwitches): boolean {
  const kind = alertKindOfGroup(groupKey);
  return kind === null || inbox[kind];
}

export interface InboxSource {
  groupKey: string;
  category?: string;
}

export function isInboxSourceListed(
  source: InboxSource,
  inbox: InboxSwitches,
  maintenanceListed: boolean,
): boolean {
  if (source.category === "MAINTENANCE" && !maintenanceListed) return false;
  return isListedInInbox(source.groupKey, inbox);
}
