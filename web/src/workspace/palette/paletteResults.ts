// The command palette's result rows for a query: machines, screens and a few commands.
import type { LiveMachine } from "../../fleet/liveMachine";
import { machineDisplayId, machineDisplayName, machineKey } from "../../fleet/machineIdentity";
import { statusIn, type StatusByKey } from "../../fleet/status";
import type { ScreenId } from "../screens";
import { STATUS_STYLES } from "../shared/statusStyles";
import { paletteScreens } from "./paletteScreens";

export type PaletteKind = "MACHINE" | "SCREEN" | "EXPORT" | "HELP";

export interface PaletteItem {
  icon: string;
  color: string;
  title: string;
  sub: string;
  kind: PaletteKind;
  /** Closes the palette, clears the query, then acts. */
  go: () => void;
}

/** What the walkthrough offers; absent until the guided tour is in the workspace. */
export interface PaletteHelp {
  /** Starts the tour of the current screen; absent when the screen has none. */
  tourThisScreen?: () => void;
  replayWalkthrough: () => void;
}

export interface PaletteSources {
  query: string;
  ordered: readonly LiveMachine[];
  statusByKey: StatusByKey;
  nowMs: number;
  help?: PaletteHelp;
  /** Runs before every row's own act. */
  dismiss: () => void;
  openMachine: (key: string) => void;
  openScreen: (screen: ScreenId) => void;
  /** Absent while the workspace cannot write the spreadsheet: no export row then. */
  exportFleetSnapshot?: () => void;
  openTvMode: () => void;
}

export const PALETTE_MACHINE_LIMIT = 7;
export const PALETTE_RESULT_LIMIT = 9;

// A keyword phrase matches when the whole query lies inside it.
const EXPORT_WORDS = "export excel csv fleet snapshot spreadsheet";
const TOUR_WORDS = "tour this screen help guide";
const REPLAY_WORDS = "replay the walkthrough tour welcome guide help";
const TV_WORDS = "tv mode floor display wall";

const gatewayText = (machine: LiveMachine) => machine.gatewayName?.trim() || machine.gatewayUid;

type Builder = (
  icon: string,
  color: string,
  title: string,
  sub: string,
  kind: PaletteKind,
  act: () => void,
) => PaletteItem;

function machineRows(sources: PaletteSources, q: string, item: Builder): PaletteItem[] {
  const rows: PaletteItem[] = [];
  for (const machine of sources.ordered) {
    if (rows.length >= PALETTE_MACHINE_LIMIT) break;
    const name = machineDisplayName(machine);
    const id = machineDisplayId(machine.nodeId);
    const gateway = gatewayText(machine);
    if (q && ![name, id, gateway].some((text) => text.toLowerCase().includes(q))) continue;
    const style = STATUS_STYLES[statusIn(sources.statusByKey, machine, sources.nowMs)];
    const key = machineKey(machine);
    rows.push(
      item(
        "precision_manufacturing",
        style.v,
        `${name} · ${style.label}`,
        `${id} · ${gateway}`,
        "MACHINE",
        () => sources.openMachine(key),
      ),
    );
  }
  return rows;
}

export function paletteResults(sources: PaletteSources): PaletteItem[] {
  const q = sources.query.trim().toLowerCase();
  const within = (phrase: string) => !q || phrase.includes(q);
  const item: Builder = (icon, color, title, sub, kind, act) => ({
    icon,
    color,
    title,
    sub,
    kind,
    go: () => {
      sources.dismiss();
      act();
    },
  });
  const results = machineRows(sources, q, item);
  for (const screen of paletteScreens) {
    if (!within(screen.title.toLowerCase())) continue;
    results.push(
      item(screen.icon, "var(--ind)", screen.title, screen.sub, "SCREEN", () =>
        sources.openScreen(screen.key),
      ),
    );
  }
  const exportFleetSnapshot = sources.exportFleetSnapshot;
  if (exportFleetSnapshot && within(EXPORT_WORDS) && sources.ordered.length > 0)
    results.push(
      item(
        "table_view",
        "var(--run)",
        "Export fleet snapshot (CSV)",
        "Every machine's live numbers as one spreadsheet — opens in Excel",
        "EXPORT",
        exportFleetSnapshot,
      ),
    );
  const help = sources.help;
  if (help?.tourThisScreen && within(TOUR_WORDS))
    results.push(
      item(
        "tour",
        "var(--cy)",
        "Tour this screen",
        "A short look at the screen in front of you",
        "HELP",
        help.tourThisScreen,
      ),
    );
  if (help && within(REPLAY_WORDS))
    results.push(
      item(
        "replay",
        "var(--cy)",
        "Replay the walkthrough",
        "The 1-minute welcome, then a guided look at five screens",
        "HELP",
        help.replayWalkthrough,
      ),
    );
  if (within(TV_WORDS))
    results.push(
      item(
        "tv",
        "var(--cy)",
        "TV Mode",
        "Full-screen floor display — every machine, readable from across the factory",
        "SCREEN",
        sources.openTvMode,
      ),
    );
  return results.slice(0, PALETTE_RESULT_LIMIT);
}
