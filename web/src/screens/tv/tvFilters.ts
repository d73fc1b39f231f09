// The wall's filter chips and its keys: which chips show, what Escape does next, where the arrows go.
import type { FleetCounts } from "../../workspace/shared/fleetCounts";
import type { KpiFilter } from "../../workspace/workspacePrefs";

export interface TvChip {
  filter: KpiFilter;
  label: string;
  count: number;
  selected: boolean;
  muted: boolean;
}

const CHIPS: readonly { filter: KpiFilter; label: string; always: boolean }[] = [
  { filter: "total", label: "MACHINES", always: true },
  { filter: "running", label: "RUNNING", always: true },
  { filter: "stopped", label: "STOPPED", always: true },
  { filter: "faulted", label: "FAULT", always: false },
  { filter: "offline", label: "OFFLINE", always: false },
  { filter: "unknown", label: "STATUS UNAVAILABLE", always: false },
];

function countOf(counts: FleetCounts, filter: KpiFilter): number {
  if (filter === "total" || filter === "gateways") return counts.total;
  return filter === "faulted" ? counts.faulted : counts[filter];
}

export function tvChips(counts: FleetCounts, selected: KpiFilter): TvChip[] {
  return CHIPS.map((chip) => ({ ...chip, count: countOf(counts, chip.filter) }))
    .filter((chip) => chip.always || chip.count > 0)
    .map(({ filter, label, count }) => ({
      filter,
      label,
      count,
      selected: filter === selected,
      muted: count === 0,
    }));
}

/** Choosing the chip that is already chosen returns to every machine. */
export const nextTvFilter = (current: KpiFilter, chosen: KpiFilter): KpiFilter =>
  chosen === current ? "total" : chosen;

export type TvEscape = "close-zoom" | "clear-filter" | "leave";

export function tvEscapeStep(zoomed: boolean, filtered: boolean): TvEscape {
  if (zoomed) return "close-zoom";
  return filtered ? "clear-filter" : "leave";
}

/** Where a key moves the focus inside one page of the grid; null for other keys. */
export function tvGridFocusStep(
  key: string,
  index: number,
  columns: number,
  count: number,
): number | null {
  const moves: Record<string, number> = {
    ArrowLeft: index - 1,
    ArrowRight: index + 1,
    ArrowUp: index - columns,
    ArrowDown: index + columns,
    Home: 0,
    End: count - 1,
  };
  if (!(key in moves) || count === 0) return null;
  return Math.min(count - 1, Math.max(0, moves[key]));
}
