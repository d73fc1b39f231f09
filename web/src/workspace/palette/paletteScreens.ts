// The screens the command palette jumps to, in the order it lists them.
import type { ScreenId } from "../screens";

export interface PaletteScreen {
  key: ScreenId;
  icon: string;
  title: string;
  sub: string;
}

export const paletteScreens: readonly PaletteScreen[] = [
  { key: "live", icon: "bolt", title: "Live", sub: "The floor as it stands right now" },
  {
    key: "fleet",
    icon: "desktop_windows",
    title: "Machines",
    sub: "Every machine's card — search, pin, reorder and set desired RPM",
  },
  {
    key: "machine",
    icon: "precision_manufacturing",
    title: "Machine details",
    sub: "One machine in full — its shift, its stops and its history",
  },
  {
    key: "orders",
    icon: "receipt_long",
    title: "Orders",
    sub: "How much fabric each order has made, and when it will finish",
  },
  { key: "workers", icon: "badge", title: "Workers", sub: "Panel codes and shift attendance" },
  {
    key: "alerts",
    icon: "notifications_active",
    title: "Faults & Alerts",
    sub: "Connection and stop-reason events, newest first",
  },
  { key: "reports", icon: "description", title: "Reports", sub: "Server-generated PDF exports" },
  {
    key: "performance",
    icon: "trending_up",
    title: "Performance",
    sub: "Shift efficiency, production and stop time by machine",
  },
  {
    key: "maintenance",
    icon: "handyman",
    title: "Maintenance",
    sub: "Service schedule, due tasks and parts",
  },
  {
    key: "settings",
    icon: "settings",
    title: "Settings",
    sub: "Factory, shifts, variable labels and notifications",
  },
  {
    key: "intel",
    icon: "favorite",
    title: "Machine Health",
    sub: "What needs looking at before it stops you",
  },
  {
    key: "insights",
    icon: "donut_large",
    title: "Insights & OEE",
    sub: "Where the shift went, and what it cost",
  },
  { key: "shifts", icon: "schedule", title: "Shift Board", sub: "Every shift on one board" },
  {
    key: "machines",
    icon: "grid_view",
    title: "Fleet Register",
    sub: "Every claimed node, its panel and firmware",
  },
  {
    key: "loop",
    icon: "newspaper",
    title: "The Loop",
    sub: "Knitting news, cotton and yarn prices, every morning",
  },
];
