// The region of the workspace view model that the Live and Machines screens draw.
import type { LinkState } from "../../fleet/linkState";
import type { LiveMachine } from "../../fleet/liveMachine";
import { machineKey } from "../../fleet/machineIdentity";
import type { StatusByKey } from "../../fleet/status";
import { countFleetStates } from "../../workspace/shared/fleetCounts";
import { buildKpiTiles, type KpiTile } from "../../workspace/shared/kpiTiles";
import {
  createMachineCardsBuilder,
  type MachineCardModel,
  type MachineCardsInput,
} from "./machineCards";
import { speedSensorWarningKeys } from "../../workspace/shared/machineWords";
import type { KpiFilter } from "../../workspace/workspacePrefs";
import { filterMachinesByKpi, filterMachinesBySearch } from "../../workspace/shared/floorFilters";
import { pinnedFirst } from "./floorOrder";
import {
  createFloorTilesBuilder,
  buildNeedsYouNow,
  floorFacts,
  floorTileSize,
  type FloorTile,
  type FloorTileSize,
  type NeedsYouNowRow,
} from "./floorTiles";
import { lastResult, lastResultShallow } from "./lastResult";

export const CARDS_ON_LIVE_LIMIT = 3;

/** Widths in percent of the two bars of each placeholder tile. */
export const CONNECTING_TILES: ReadonlyArray<readonly [number, number]> = [
  [72, 46],
  [58, 52],
  [80, 40],
  [64, 56],
  [76, 44],
  [54, 50],
  [68, 38],
  [60, 48],
];
const CONNECTING_CARDS = 3;
/** The card grid's columns: as many of at least 348 px as fit, sharing what is left. */
export const CARD_GRID_COLUMNS = "repeat(auto-fill,minmax(348px,1fr))";

export type FloorScreen = "live" | "fleet";

export interface SensorIncidentRef {
  gatewayUid: string;
  nodeId: string;
}

export interface LiveAndMachinesInput extends Omit<
  MachineCardsInput,
  "pins" | "links" | "statusByKey" | "sensorKeys" | "select"
> {
  screen: FloorScreen;
  /** The live fleet's machines in the order it gives them. */
  machines: readonly LiveMachine[];
  /** The floor order: the stored card order first, then the rest in fleet order. */
  ordered: readonly LiveMachine[];
  links: ReadonlyMap<string, LinkState>;
  /** Each machine's status, judged once at `nowMs`. */
  statusByKey: StatusByKey;
  /** Open speed-sensor incidents. */
  sensorIncidents: readonly SensorIncidentRef[];
  /** The factory settings and the live fleet have loaded without error. */
  fleetReady: boolean;
  fleetLoading: boolean;
  fleetError: string | null;
  gatewayCount: number;
  gatewaysOnline: number;
  gatewaysUpdating: number;
  pinned: readonly string[];
  filter: KpiFilter;
  setFilter: (filter: KpiFilter) => void;
  fleetQuery: string;
  setFleetQuery: (query: string) => void;
  /** Switches to the Machines screen showing the filter. */
  openMachines: (filter: KpiFilter) => void;
  /** Selects the machine and switches to its page. */
  openMachine: (key: string) => void;
  openBestSpeeds: () => void;
  endDrag: () => void;
}

export interface LiveAndMachinesRegion {
  isLiveOrFleet: boolean;
  isLive: boolean;
  isFleet: boolean;
  liveFloor: boolean;
  showCards: boolean;
  liveCardsMoved: boolean;
  pageKpis: KpiTile[];
  floorMap: FloorTile[];
  floorNote: string;
  floorSize: FloorTileSize;
  floorEmpty: string;
  needsNow: NeedsYouNowRow[];
  needsNowMore: string;
  needsNowEmpty: string;
  openFleet: () => void;
  cards: MachineCardModel[];
  /** The card grid's column template. */
  gridCols: string;
  /** Screen now, for the figures of a card that tick by themselves. */
  cardsNowMs: number;
  arranging: boolean;
  /** Called when the card grid goes away, so a running drag ends with it. */
  endDrag: () => void;
  /** Every machine key in floor order, for the drag's reordering. */
  floorKeys: readonly string[];
  fleetQuery: string;
  onFleetQuery: (query: string) => void;
  clearFleetQuery: () => void;
  hasFleetQuery: boolean;
  searchNote: string;
  searchEmpty: string;
  openBestSpeeds: () => void;
  liveEmpty: string;
  liveConnecting: boolean;
  connectingTiles: ReadonlyArray<readonly [number, number]>;
  connectingCards: number;
}

export const FLOOR_EMPTY_TEXT =
  "Every machine is switched off in Settings, so there is nothing to draw.";
export const NEEDS_NOW_EMPTY_TEXT =
  "Nothing needs you right now. No machine has a fault, a speed-sensor warning or a lost connection.";

function liveEmptyText(input: LiveAndMachinesInput): string {
  if (input.fleetError) {
    return (
      "Your machines are knitting normally — this computer was not allowed to read them just now, so nothing can be shown here. " +
      input.fleetError
    );
  }
  if (input.fleetLoading) return "Connecting to your factory…";
  if (input.machines.length > 0) return "";
  if (input.gatewayCount > 0) {
    return "Your gateway is claimed and the app is waiting for it to report. Machines appear here the moment the gateway sends its first reading — check its power and SIM/network light if this takes more than a few minutes.";
  }
  return "No machines yet, because no gateway is claimed on this account. Open the Account screen, type the gateway ID printed on the box (ZUVO-GTWY-…), and your machines will appear here on their own.";
}

function searchNoteText(query: string, shown: number, enabled: number): string {
  if (!query) return `${shown} shown`;
  return shown === 0 ? "nothing matches" : `${shown} of ${enabled}`;
}

const CARD_INPUT_KEYS = [
  "selectedKey",
  "nowMs",
  "shiftStartMs",
  "dragKey",
  "orderAssignments",
  "shiftClocks",
  "clocksLoading",
  "shiftEndMs",
  "press",
  "togglePin",
  "rename",
] as const satisfies ReadonlyArray<keyof LiveAndMachinesInput>;

// Only the fields the cards read, so an unrelated change of the input reuses the cards.
function cardInput(
  input: LiveAndMachinesInput,
  pins: ReadonlySet<string>,
  sensorKeys: ReadonlySet<string>,
): MachineCardsInput {
  const picked = Object.fromEntries(CARD_INPUT_KEYS.map((key) => [key, input[key]])) as Pick<
    LiveAndMachinesInput,
    (typeof CARD_INPUT_KEYS)[number]
  >;
  return {
    ...picked,
    links: input.links,
    statusByKey: input.statusByKey,
    sensorKeys,
    pins,
    select: input.openMachine,
  };
}

/** On Live with a ready fleet of more tiles than the cards-on-Live limit. */
export function isLiveCardsMoved(
  isLive: boolean,
  fleetReady: boolean,
  enabledMachines: number,
): boolean {
  return isLive && fleetReady && enabledMachines > CARDS_ON_LIVE_LIMIT;
}

const noop = () => {};
// "total" reads no status.
const NO_STATUSES: StatusByKey = new Map();
const IDLE_REGION: LiveAndMachinesRegion = {
  isLiveOrFleet: false,
  isLive: false,
  isFleet: false,
  liveFloor: false,
  showCards: false,
  liveCardsMoved: false,
  pageKpis: [],
  floorMap: [],
  floorNote: "",
  floorSize: floorTileSize(0),
  floorEmpty: "",
  needsNow: [],
  needsNowMore: "",
  needsNowEmpty: "",
  openFleet: noop,
  cards: [],
  gridCols: CARD_GRID_COLUMNS,
  cardsNowMs: 0,
  arranging: false,
  endDrag: noop,
  floorKeys: [],
  fleetQuery: "",
  onFleetQuery: noop,
  clearFleetQuery: noop,
  hasFleetQuery: false,
  searchNote: "",
  searchEmpty: "",
  openBestSpeeds: noop,
  liveEmpty: "",
  liveConnecting: false,
  connectingTiles: [],
  connectingCards: 0,
};

/** While another screen is shown the region stays idle and reads nothing. */
export const IDLE_INPUTS = { screen: null } as const;
export type FloorRegionInput = LiveAndMachinesInput | typeof IDLE_INPUTS;

/** A builder whose lists are reused while their inputs stay the same values. */
export function createLiveAndMachinesRegionBuilder(): (
  input: FloorRegionInput,
) => LiveAndMachinesRegion {
  const keysOf = lastResult((machines: readonly LiveMachine[]) => machines.map(machineKey));
  const factsOf = lastResult(
    (
      machines: readonly LiveMachine[],
      statusByKey: StatusByKey,
      nowMs: number,
      links: ReadonlyMap<string, LinkState>,
      sensors: ReadonlySet<string>,
    ) => machines.map((machine) => floorFacts(machine, statusByKey, nowMs, links, sensors)),
  );
  const tilesOf = lastResult(createFloorTilesBuilder());
  const needsOf = lastResult(buildNeedsYouNow);
  const pinSetOf = lastResult((pins: readonly string[]) => new Set(pins));
  const liveShownOf = lastResult((machines: readonly LiveMachine[], pins: ReadonlySet<string>) =>
    pinnedFirst(filterMachinesByKpi(machines, "total", NO_STATUSES, 0), pins),
  );
  const searchedOf = lastResult(filterMachinesBySearch);
  const cardsOf = lastResultShallow(createMachineCardsBuilder());
  const fleetShownOf = lastResult(
    (
      machines: readonly LiveMachine[],
      filter: KpiFilter,
      statusByKey: StatusByKey,
      nowMs: number,
      pins: ReadonlySet<string>,
    ) => pinnedFirst(filterMachinesByKpi(machines, filter, statusByKey, nowMs), pins),
  );

  const countsOf = lastResult(countFleetStates);
  const sensorKeysOf = lastResult(speedSensorWarningKeys);

  return (input) => {
    if (input.screen === null) return IDLE_REGION;
    const isLive = input.screen === "live";
    const isFleet = !isLive;
    const floor = input.ordered;
    const sensorKeys = sensorKeysOf(input.machines, input.sensorIncidents);
    const facts = factsOf(floor, input.statusByKey, input.nowMs, input.links, sensorKeys);
    const tiles = tilesOf(facts, input.openMachine);
    const cardsOnLive = input.fleetReady && tiles.length <= CARDS_ON_LIVE_LIMIT;
    const liveFloor = isLive && !cardsOnLive;
    const showCards = isFleet || cardsOnLive;
    const pins = pinSetOf(input.pinned);
    const query = input.fleetQuery.trim();
    const shown = isFleet
      ? fleetShownOf(
          searchedOf(floor, input.fleetQuery),
          input.filter,
          input.statusByKey,
          input.nowMs,
          pins,
        )
      : cardsOnLive
        ? liveShownOf(floor, pins)
        : [];
    const needs = liveFloor
      ? needsOf(facts, input.nowMs, input.openMachine)
      : { rows: [], more: "", total: 0 };
    const liveConnecting = !input.fleetError && input.fleetLoading && input.machines.length === 0;
    const cards = showCards ? cardsOf(shown, cardInput(input, pins, sensorKeys)) : [];
    return {
      isLiveOrFleet: true,
      isLive,
      isFleet,
      liveFloor,
      showCards,
      liveCardsMoved: isLiveCardsMoved(isLive, input.fleetReady, tiles.length),
      pageKpis: buildKpiTiles({
        counts: countsOf(input.machines, input.statusByKey, input.nowMs),
        gatewaysOnline: input.gatewaysOnline,
        gatewayCount: input.gatewayCount,
        gatewaysUpdating: input.gatewaysUpdating,
        screen: input.screen,
        filter: input.filter,
        setFilter: input.setFilter,
        openMachines: input.openMachines,
      }),
      floorMap: tiles,
      floorNote:
        tiles.length === 0 ? "" : `${tiles.length} ${tiles.length === 1 ? "machine" : "machines"}`,
      floorSize: floorTileSize(tiles.length),
      floorEmpty: input.machines.length > 0 && tiles.length === 0 ? FLOOR_EMPTY_TEXT : "",
      needsNow: needs.rows,
      needsNowMore: needs.more,
      needsNowEmpty: liveFloor && tiles.length > 0 && needs.total === 0 ? NEEDS_NOW_EMPTY_TEXT : "",
      openFleet: () => input.openMachines("total"),
      cards,
      gridCols: CARD_GRID_COLUMNS,
      cardsNowMs: input.nowMs,
      arranging: input.dragKey !== null,
      endDrag: input.endDrag,
      floorKeys: keysOf(floor),
      fleetQuery: input.fleetQuery,
      onFleetQuery: input.setFleetQuery,
      clearFleetQuery: () => input.setFleetQuery(""),
      hasFleetQuery: query !== "",
      searchNote: searchNoteText(query, cards.length, tiles.length),
      searchEmpty:
        isFleet && query && cards.length === 0
          ? `No machine matches “${query}”. Search by machine name, machine id, gateway, or the worker signed in.`
          : "",
      openBestSpeeds: input.openBestSpeeds,
      liveEmpty: liveEmptyText(input),
      liveConnecting,
      connectingTiles: liveConnecting ? CONNECTING_TILES : [],
      connectingCards: liveConnecting ? CONNECTING_CARDS : 0,
    };
  };
}
