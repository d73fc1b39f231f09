import type { ScreenId } from "../screens";

/** The screens the number shortcuts and the menu's screen commands reach, in their order. */
export const SCREEN_ORDER: readonly ScreenId[] = [
  "live",
  "fleet",
  "alerts",
  "orders",
  "workers",
  "maintenance",
  "reports",
  "performance",
  "settings",
];

export const RAIL_WIDTH_COLLAPSED = "72px";
export const RAIL_WIDTH_EXPANDED = "228px";

/** One rail row. */
export interface NavItem {
  key: ScreenId;
  label: string;
  icon: string;
  badge: string | false;
  current: "page" | false;
  aria: string;
  keys: string;
  go: () => void;
}

export interface NavState {
  collapsed: boolean;
  toggle: () => void;
  w: string;
  railState: "min" | "open";
  hint: string;
}

export interface RailUserCard {
  name: string;
  role: string;
  initials: string;
  go: () => void;
  current: "page" | false;
  hint: string;
}

export interface RailBuild {
  version: string;
  versionTip: string;
  about: () => void;
}

/** What the rail needs; all plain values and callbacks, no store. */
export interface RailInput {
  view: ScreenId;
  openScreen: (id: ScreenId) => void;
  /** Active alert entries; the Alerts badge. */
  activeAlertCount: number;
  /** Inside the desktop shell the number shortcuts exist and the rows name them. */
  desktop: boolean;
  macLook: boolean;
  collapsed: boolean;
  toggleCollapsed: () => void;
  user: { displayName: string | null; email: string; role: string; factoryName: string };
  version: string;
  openAbout: () => void;
}

export interface RailModel {
  nav: NavState;
  navMonitor: NavItem[];
  navManage: NavItem[];
  navAnalyse: NavItem[];
  navMorning: NavItem[];
  hasNavMorning: boolean;
  navPlus: NavItem[];
  hasNavPlus: boolean;
  navFoot: NavItem[];
  me: RailUserCard;
  build: RailBuild;
}

interface RowSpec {
  key: ScreenId;
  label: string;
  icon: string;
  alsoCurrentOn?: readonly ScreenId[];
}

const MONITOR: readonly RowSpec[] = [
  { key: "live", label: "Live", icon: "bolt" },
  { key: "fleet", label: "Machines", icon: "desktop_windows", alsoCurrentOn: ["machine"] },
  { key: "alerts", label: "Alerts", icon: "notifications" },
];
const MANAGE: readonly RowSpec[] = [
  { key: "orders", label: "Orders", icon: "receipt_long" },
  { key: "workers", label: "Workers", icon: "person" },
  { key: "maintenance", label: "Maintenance", icon: "build" },
  { key: "machines", label: "Fleet Register", icon: "grid_view" },
];
const ANALYSE: readonly RowSpec[] = [
  { key: "reports", label: "Reports", icon: "description" },
  { key: "performance", label: "Performance", icon: "trending_up" },
];
const MORNING: readonly RowSpec[] = [{ key: "loop", label: "The Loop", icon: "newspaper" }];
const PLUS: readonly RowSpec[] = [
  { key: "intel", label: "Machine Health", icon: "favorite" },
  { key: "insights", label: "Insights & OEE", icon: "donut_large" },
  { key: "shifts", label: "Shift Board", icon: "schedule" },
];
const FOOT: readonly RowSpec[] = [{ key: "settings", label: "Settings", icon: "settings" }];

/** The shortcut a row names: "Cmd+3" / "Ctrl+3" inside the desktop shell, nothing elsewhere. */
export function railKeys(key: ScreenId, desktop: boolean, macLook: boolean): string {
  const index = SCREEN_ORDER.indexOf(key);
  if (!desktop || index < 0) return "";
  return `${macLook ? "Cmd" : "Ctrl"}+${index + 1}`;
}

export function buildNavItem(
  spec: RowSpec,
  badge: string | false,
  input: Pick<RailInput, "view" | "openScreen" | "desktop" | "macLook">,
): NavItem {
  const current = input.view === spec.key || (spec.alsoCurrentOn ?? []).includes(input.view);
  return {
    key: spec.key,
    label: spec.label,
    icon: spec.icon,
    badge,
    current: current ? "page" : false,
    aria: badge === false ? spec.label : `${spec.label}, ${badge} unread`,
    keys: railKeys(spec.key, input.desktop, input.macLook),
    go: () => input.openScreen(spec.key),
  };
}

/** Two letters for the avatar: the first letters of the first two words, else the first two letters. */
export function avatarInitials(text: string): string {
  const parts = text
    .trim()
    .split(/[\s.@]+/)
    .filter(Boolean);
  if (parts.length === 0) return "—";
  const letters = parts.length >= 2 ? parts[0][0] + parts[1][0] : parts[0].slice(0, 2);
  return letters.toUpperCase();
}

function userCard(input: RailInput): RailUserCard {
  const name = input.user.displayName?.trim() || input.user.email.trim() || "—";
  const role = input.user.role.trim();
  const roleWord = role ? role[0].toUpperCase() + role.slice(1) : "";
  const roleLine = [roleWord, input.user.factoryName.trim()].filter(Boolean).join(" · ") || "—";
  return {
    name,
    role: roleLine,
    initials: avatarInitials(name),
    go: () => input.openScreen("account"),
    current: input.view === "account" ? "page" : false,
    hint: "Open your account",
  };
}

export function navState(collapsed: boolean, toggle: () => void): NavState {
  return {
    collapsed,
    toggle,
    w: collapsed ? RAIL_WIDTH_COLLAPSED : RAIL_WIDTH_EXPANDED,
    railState: collapsed ? "min" : "open",
    hint: collapsed ? "Show the menu names" : "Collapse the menu to icons",
  };
}

/** The rail's part of the workspace view model. */
export function buildRailModel(input: RailInput): RailModel {
  const count = Number.isFinite(input.activeAlertCount) ? Math.floor(input.activeAlertCount) : 0;
  const alertBadge = count > 0 ? String(count) : false;
  const rows = (specs: readonly RowSpec[]) =>
    specs.map((spec) => buildNavItem(spec, spec.key === "alerts" ? alertBadge : false, input));
  return {
    nav: navState(input.collapsed, input.toggleCollapsed),
    navMonitor: rows(MONITOR),
    navManage: rows(MANAGE),
    navAnalyse: rows(ANALYSE),
    navMorning: rows(MORNING),
    hasNavMorning: true,
    navPlus: rows(PLUS),
    hasNavPlus: true,
    navFoot: rows(FOOT),
    me: userCard(input),
    build: {
      version: input.version,
      versionTip: "Click for About and keyboard shortcuts",
      about: input.openAbout,
    },
  };
}
