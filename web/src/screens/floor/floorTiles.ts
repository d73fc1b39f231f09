// The colour map of the floor and the ranked "NEEDS YOU NOW" list.
import { DEFAULT_LINK_STATE, type LinkState } from "../../fleet/linkState";
import type { LiveMachine, MachineStatus } from "../../fleet/liveMachine";
import { machineDisplayName, machineKey } from "../../fleet/machineIdentity";
import { isConnectedStatus, machineStatus, type StatusByKey } from "../../fleet/status";
import { relativeTimeText } from "../../runtime/format";
import { keyedReuse } from "../../workspace/shared/keyedReuse";
import { machineStatusWord } from "../../workspace/shared/machineWords";

export interface FloorTile {
  key: string;
  name: string;
  word: string;
  ink: string;
  bg: string;
  sensor: boolean;
  title: string;
  go: () => void;
}

export interface FloorTileSize {
  columns: string;
  minHeight: number;
  padding: string;
  nameSize: number;
  wordSize: number;
}

const ROOMY: FloorTileSize = {
  columns: "repeat(auto-fill,minmax(132px,1fr))",
  minHeight: 64,
  padding: "10px 12px",
  nameSize: 13,
  wordSize: 11,
};
const COMPACT: FloorTileSize = {
  columns: "repeat(auto-fill,minmax(96px,1fr))",
  minHeight: 50,
  padding: "7px 9px",
  nameSize: 11.5,
  wordSize: 9.5,
};

export const floorTileSize = (tiles: number): FloorTileSize => (tiles > 40 ? COMPACT : ROOMY);

/** One machine as the floor lists see it, judged once per render. */
export interface FloorFacts {
  machine: LiveMachine;
  key: string;
  name: string;
  status: MachineStatus;
  link: LinkState;
  word: string;
  ink: string;
  bg: string;
  faultTexts: string[];
  sensor: boolean;
}

export function floorFacts(
  machine: LiveMachine,
  statusByKey: StatusByKey,
  nowMs: number,
  links: ReadonlyMap<string, LinkState>,
  sensorKeys: ReadonlySet<string>,
): FloorFacts {
  const key = machineKey(machine);
  const status = statusByKey.get(key) ?? machineStatus(machine, { nowMs });
  const link = links.get(key) ?? DEFAULT_LINK_STATE;
  const { word, meta, faultTexts } = machineStatusWord(machine, status, link);
  return {
    machine,
    key,
    name: machineDisplayName(machine),
    status,
    link,
    word,
    ink: meta.v,
    bg: meta.bg,
    faultTexts,
    sensor: sensorKeys.has(key),
  };
}

interface TileParts extends Omit<FloorTile, "go"> {
  openMachine: (key: string) => void;
}

const tileOf = ({ openMachine, ...tile }: TileParts): FloorTile => ({
  ...tile,
  go: () => openMachine(tile.key),
});

/** The tiles of the floor map; a machine whose tile reads the same as last time keeps its tile object. */
export function createFloorTilesBuilder(): (
  facts: readonly FloorFacts[],
  openMachine: (key: string) => void,
) => FloorTile[] {
  const build = keyedReuse(tileOf);
  return (facts, openMachine) => {
    const parts: TileParts[] = [];
    for (const f of facts) {
      if (f.machine.disabled === true) continue;
      const title = [
        f.name,
        f.word,
        f.faultTexts.join(" · "),
        f.sensor ? "Speed sensor warning" : "",
      ]
        .filter(Boolean)
        .join(" · ");
      parts.push({
        key: f.key,
        name: f.name,
        word: f.word,
        ink: f.ink,
        bg: f.bg,
        sensor: f.sensor,
        title,
        openMachine,
      });
    }
    return build(parts);
  };
}

export interface NeedsYouNowRow {
  key: string;
  rank: number;
  name: string;
  word: string;
  ink: string;
  bg: string;
  icon: "warning" | "sensors" | "cloud_off";
  reason: string;
  title: string;
  go: () => void;
}

export const SENSOR_REASON = "RPM readings were unavailable while running. Check the speed sensor.";
export const NEEDS_NOW_LIMIT = 5;

type RowFacts = Omit<NeedsYouNowRow, "go" | "key" | "name">;

function needsRow(f: FloorFacts, nowMs: number): RowFacts | null {
  const { machine, status, link } = f;
  if (machine.disabled === true || machine.dataHeld === true) return null;
  const reachable = isConnectedStatus(status);
  // Its live numbers pause while it takes an update; that is no reason to call anyone.
  if (machine.updateRole && !reachable) return null;
  if (f.faultTexts.length > 0 && f.word === "Fault") {
    const reason = f.faultTexts.join(" · ");
    return {
      rank: status === "running" ? 1 : 0,
      word: f.word,
      ink: f.ink,
      bg: f.bg,
      icon: "warning",
      reason,
      title: `${f.name} · ${reason}`,
    };
  }
  if (f.sensor && reachable) {
    return {
      rank: 2,
      word: "Speed sensor",
      ink: "var(--stop)",
      bg: "rgba(245,158,11,.12)",
      icon: "sensors",
      reason: SENSOR_REASON,
      title: `${f.name} · ${SENSOR_REASON}`,
    };
  }
  if (reachable || !link.isDown || link.tone === "ok") return null;
  const rank = link.lostWhileRunning
    ? 3
    : link.state === "never_seen"
      ? 6
      : status === "disconnected"
        ? 4
        : 5;
  const since =
    link.darkSinceMs > 0
      ? `Offline since ${relativeTimeText(link.darkSinceMs, nowMs)}`
      : "Has never sent anything";
  return {
    rank,
    word: f.word,
    ink: f.ink,
    bg: f.bg,
    icon: "cloud_off",
    reason: link.lostWhileRunning ? `${since} · it was running` : since,
    title: link.detail ? `${f.name} · ${link.detail}` : f.name,
  };
}

export interface NeedsYouNow {
  rows: NeedsYouNowRow[];
  more: string;
  /** Every row before the cut, for counting. */
  total: number;
}

export function buildNeedsYouNow(
  facts: readonly FloorFacts[],
  nowMs: number,
  openMachine: (key: string) => void,
): NeedsYouNow {
  const ranked: Array<{ row: RowFacts; at: number; f: FloorFacts }> = [];
  facts.forEach((f, at) => {
    const row = needsRow(f, nowMs);
    if (row) ranked.push({ row, at, f });
  });
  ranked.sort((a, b) => a.row.rank - b.row.rank || a.at - b.at);
  const rows = ranked
    .slice(0, NEEDS_NOW_LIMIT)
    .map(({ row, f }) => ({ ...row, key: f.key, name: f.name, go: () => openMachine(f.key) }));
  const left = ranked.length - rows.length;
  return { rows, more: left > 0 ? `${left} more on the Machines tab` : "", total: ranked.length };
}
