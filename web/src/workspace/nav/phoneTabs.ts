// The phone tab bar's choice of tabs and the groups of its "All sections" sheet, from the rail.
import type { NavItem, RailModel } from "./railModel";

const PHONE_TAB_KEYS = ["live", "fleet", "alerts", "reports"] as const;

export type PhoneNav = Pick<
  RailModel,
  | "navMonitor"
  | "navManage"
  | "navAnalyse"
  | "navMorning"
  | "hasNavMorning"
  | "navPlus"
  | "hasNavPlus"
  | "navFoot"
>;

const isTab = (item: NavItem) => (PHONE_TAB_KEYS as readonly string[]).includes(item.key);

export function phoneTabs(nav: PhoneNav): NavItem[] {
  const all = [...nav.navMonitor, ...nav.navManage, ...nav.navAnalyse, ...nav.navFoot];
  return PHONE_TAB_KEYS.flatMap((key) => all.find((item) => item.key === key) ?? []);
}

export function phoneTabLabel(item: Pick<NavItem, "label" | "badge">): string {
  return item.badge ? `${item.label}, ${item.badge} unread` : item.label;
}

export interface SheetGroup {
  title: string;
  items: NavItem[];
}

/** The sheet holds what the tabs do not; a group left empty is not shown. */
export function sheetGroups(nav: PhoneNav): SheetGroup[] {
  const groups: SheetGroup[] = [
    { title: "Factory", items: [...nav.navMonitor, ...nav.navManage, ...nav.navFoot] },
    {
      title: "Insights",
      items: [...nav.navAnalyse, ...(nav.hasNavMorning ? nav.navMorning : [])],
    },
    { title: "ZUVO+", items: nav.hasNavPlus ? nav.navPlus : [] },
  ];
  return groups
    .map((group) => ({ ...group, items: group.items.filter((item) => !isTab(item)) }))
    .filter((group) => group.items.length > 0);
}
