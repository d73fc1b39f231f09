// The KPI strip: on Live each tile opens the Machines screen filtered; on Machines it is the filter.
import type { KpiFilter } from "../workspacePrefs";
import type { FleetCounts } from "./fleetCounts";
import { STATUS_STYLES } from "./statusStyles";

export type KpiScreen = "live" | "fleet";

export interface KpiTile {
  key: KpiFilter;
  label: string;
  value: number | string;
  note: string;
  color: string;
  icon: string;
  ink: string;
  shadow: string;
  bg: string;
  opacity: number;
  selected: boolean;
  /** Set only on the Machines screen, where a tile is a toggle. */
  pressed?: boolean;
  hint: string;
  go: () => void;
}

export interface KpiTilesInput {
  counts: FleetCounts;
  gatewaysOnline: number;
  gatewayCount: number;
  gatewaysUpdating: number;
  screen: KpiScreen;
  filter: KpiFilter;
  setFilter: (filter: KpiFilter) => void;
  /** Live only: opens the Machines screen showing the filter. */
  openMachines?: (filter: KpiFilter) => void;
}

interface TileRow {
  key: KpiFilter;
  label: string;
  color: string;
  icon: string;
  words?: string;
}

const TILE_ROWS: readonly TileRow[] = [
  { key: "total", label: "ALL MACHINES", color: "var(--cy)", icon: "apps" },
  {
    key: "running",
    label: "RUNNING",
    color: STATUS_STYLES.running.v,
    icon: "play_circle",
    words: "the running machines",
  },
  {
    key: "stopped",
    label: "STOPPED",
    color: STATUS_STYLES.stopped.v,
    icon: "pause_circle",
    words: "the stopped machines",
  },
  {
    key: "unknown",
    label: "STATUS UNAVAILABLE",
    color: STATUS_STYLES.unknown.v,
    icon: "help",
    words: "the machines whose status is unavailable",
  },
  {
    key: "faulted",
    label: "FAULT",
    color: STATUS_STYLES.fault.v,
    icon: "warning",
    words: "the machines with a fault",
  },
  {
    key: "offline",
    label: "OFFLINE",
    color: STATUS_STYLES.offline.v,
    icon: "cloud_off",
    words: "the offline machines",
  },
  { key: "gateways", label: "GATEWAYS", color: "var(--ind)", icon: "router" },
];

const SURFACE = "linear-gradient(145deg,var(--c1),var(--c2))";
const tintedSurface = (color: string) =>
  `linear-gradient(145deg,color-mix(in srgb,${color} 16%,var(--c1)),color-mix(in srgb,${color} 8%,var(--c2)))`;

function countOf(counts: FleetCounts, key: KpiFilter): number {
  if (key === "gateways") return 0;
  return counts[key];
}

function noteOf(row: TileRow, input: KpiTilesInput): string {
  const paused = input.counts.pausedForUpdate ?? 0;
  if (row.key === "offline" && paused > 0) return `${paused} paused for update`;
  if (row.key === "gateways" && input.gatewaysUpdating > 0)
    return `${input.gatewaysUpdating} updating`;
  return "";
}

export function buildKpiTiles(input: KpiTilesInput): KpiTile[] {
  const onFleet = input.screen === "fleet";
  const narrowed = onFleet && input.filter !== "total";
  const rows = TILE_ROWS.filter(
    (row) =>
      row.key !== "unknown" || input.counts.unknown > 0 || (onFleet && input.filter === "unknown"),
  );
  return rows.map((row) => {
    const isGateways = row.key === "gateways";
    const selected = onFleet && !isGateways && input.filter === row.key;
    const count = countOf(input.counts, row.key);
    const zero = !isGateways && count === 0;
    const color = selected ? row.color : zero ? "var(--ink3)" : row.color;
    const target: KpiFilter = isGateways ? "total" : row.key;
    const tile: KpiTile = {
      key: row.key,
      label: row.label,
      value: isGateways ? `${input.gatewaysOnline}/${input.gatewayCount}` : count,
      note: noteOf(row, input),
      color,
      icon: row.icon,
      ink: selected ? color : zero ? "var(--ink3)" : "var(--ink)",
      shadow: selected ? `var(--sh-in), 0 0 0 2px ${row.color}` : "var(--sh-raise)",
      bg: selected ? tintedSurface(row.color) : SURFACE,
      opacity: narrowed && !selected ? 0.62 : 1,
      selected,
      hint: onFleet
        ? !selected && row.words
          ? `Show only ${row.words}`
          : "Show every machine"
        : `Open the Machines tab showing ${row.words ?? "every machine"}`,
      go: onFleet
        ? () => input.setFilter(selected || isGateways ? "total" : row.key)
        : () => (input.openMachines ?? input.setFilter)(target),
    };
    if (onFleet && !isGateways) tile.pressed = selected;
    return tile;
  });
}
