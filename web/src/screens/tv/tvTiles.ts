// The wall's tiles: one record of texts per enabled machine, its signature, and the fleet bar.
import { activeFaultMessages } from "../../fleet/faults";
import { DEFAULT_LINK_STATE, linkHeadline, type LinkState } from "../../fleet/linkState";
import type { LiveMachine, MachineStatus } from "../../fleet/liveMachine";
import { machineDisplayName, machineKey } from "../../fleet/machineIdentity";
import { isConnectedStatus, lastHeardMs, statusIn, type StatusByKey } from "../../fleet/status";
import { formatAgeShort } from "../../production/durationTexts";
import { rollProgress } from "../../production/productionFigures";
import { clockEfficiency, extendRunClockToNow } from "../../production/rolledClocks";
import type { RunClock } from "../../production/runClock";
import { isGradeable } from "../../production/runGrades";
import { isSilentAllShift, rpmText } from "../../workspace/shared/machineWords";
import { gradeLook, STATUS_STYLES } from "../../workspace/shared/statusStyles";
import { formatNumberOrDash, formatPercentOrDash, MISSING } from "../../workspace/shared/viewText";

export type TvBucket = "running" | "stopped" | "fault" | "offline" | "unknown";

/** The fleet bar's order. */
export const TV_BUCKETS: readonly TvBucket[] = [
  "running",
  "stopped",
  "fault",
  "offline",
  "unknown",
];

export const TV_SIG_SEPARATOR = "\u241F";

export interface TvTile {
  key: string;
  name: string;
  status: MachineStatus;
  linkDown: boolean;
  faults: readonly string[];
  bucket: TvBucket;
  tone: string;
  word: string;
  attention: boolean;
  rpm: string;
  rollPct: number | null;
  rollWord: string;
  counter: string;
  eff: number | null;
  effWord: string;
  effLoading: boolean;
  effInk: string;
  effFill: string;
  effBand: number;
  note: string;
  sig: string;
}

export interface TvTileInput {
  statusByKey: StatusByKey;
  links: ReadonlyMap<string, LinkState>;
  clocks: ReadonlyMap<string, RunClock>;
  clocksLoading: boolean;
  shiftStartMs: number | null;
  shiftEndMs?: number;
  nowMs: number;
}

function bucketOf(status: MachineStatus, linkDown: boolean, faulted: boolean): TvBucket {
  if (linkDown) return "offline";
  if (faulted || status === "fault") return "fault";
  if (status === "unknown" || status === "stopped") return status;
  return "running";
}

function noteOf(machine: LiveMachine, linkDown: boolean, faults: readonly string[], nowMs: number) {
  if (linkDown) {
    const heard = lastHeardMs(machine);
    return heard > 0 ? `Last heard ${formatAgeShort(heard, nowMs)} ago` : "";
  }
  return faults.join(" · ");
}

function counterText(machine: LiveMachine, hidden: boolean): string {
  if (hidden) return MISSING;
  const counter = formatNumberOrDash(machine.count1);
  return machine.target1 > 0 ? `${counter} / ${formatNumberOrDash(machine.target1)}` : counter;
}

export function buildTvTile(machine: LiveMachine, input: TvTileInput): TvTile {
  const key = machineKey(machine);
  const status = statusIn(input.statusByKey, machine, input.nowMs);
  const linkDown = !isConnectedStatus(status);
  const silent = isSilentAllShift(machine, status, input.shiftStartMs);
  const faults = linkDown ? [] : activeFaultMessages(machine.faults, machine.isDspc);
  const faulted = faults.length > 0;
  const bucket = bucketOf(status, linkDown, faulted);
  const link = input.links.get(key) ?? DEFAULT_LINK_STATE;
  let word = STATUS_STYLES[status].label;
  if (linkDown) word = linkHeadline(link) || word;
  else if (faulted) word = "Fault";
  const roll = rollProgress(machine.count1, machine.target1);
  const rollPct = linkDown || silent ? null : roll.pct;
  const clock = extendRunClockToNow(machine, input.clocks.get(key), input.nowMs, input.shiftEndMs);
  const eff = clock && !silent ? clockEfficiency(clock) : null;
  const look = gradeLook(eff, clock ? isGradeable(clock) : false);
  const fields = {
    key,
    name: machineDisplayName(machine),
    status,
    linkDown,
    faults,
    bucket,
    tone: STATUS_STYLES[faulted ? "fault" : status].v,
    word,
    attention: bucket === "fault",
    rpm: rpmText(machine, status),
    rollPct,
    rollWord: rollPct === null ? MISSING : formatPercentOrDash(rollPct),
    counter: counterText(machine, linkDown || silent),
    eff,
    effWord: formatPercentOrDash(eff),
    effLoading: input.clocksLoading && eff === null && !linkDown && !silent,
    effInk: linkDown ? "var(--ink3)" : look.color,
    effFill: linkDown ? "var(--ink3)" : look.fill,
    effBand: linkDown ? 0 : look.grade,
    note: noteOf(machine, linkDown, faults, input.nowMs),
  };
  const sig = [
    fields.key,
    fields.name,
    status,
    linkDown,
    faults.join("|"),
    bucket,
    fields.tone,
    word,
    fields.rpm,
    fields.rollWord,
    rollPct === null ? "" : rollPct.toFixed(1),
    fields.counter,
    fields.effWord,
    fields.effLoading,
    fields.effInk,
    fields.effBand,
    fields.note,
  ].join(TV_SIG_SEPARATOR);
  return { ...fields, sig };
}

/** One tile per machine that is not disabled. */
export function buildTvTiles(machines: readonly LiveMachine[], input: TvTileInput): TvTile[] {
  return machines.filter((machine) => machine.disabled !== true).map((m) => buildTvTile(m, input));
}

/** The tile's tooltip and spoken name. */
export function tvTileLabel(tile: TvTile): string {
  return [
    tile.name,
    tile.word,
    tile.rpm === MISSING ? "no speed reading" : `${tile.rpm} RPM`,
    tile.effWord === MISSING ? "" : `efficiency ${tile.effWord}`,
    tile.rollWord === MISSING ? "" : `roll ${tile.rollWord}`,
    tile.note,
  ]
    .filter(Boolean)
    .join(" · ");
}

export interface FleetBarSegment {
  bucket: TvBucket;
  count: number;
  color: string;
}

const BUCKET_STATUS: Readonly<Record<TvBucket, MachineStatus>> = {
  running: "running",
  stopped: "stopped",
  fault: "fault",
  offline: "offline",
  unknown: "unknown",
};

export interface FleetBar {
  segments: FleetBarSegment[];
  label: string;
}

export function fleetBar(tiles: readonly TvTile[]): FleetBar {
  const segments = TV_BUCKETS.map((bucket) => ({
    bucket,
    count: tiles.filter((tile) => tile.bucket === bucket).length,
    color: STATUS_STYLES[BUCKET_STATUS[bucket]].v,
  })).filter((segment) => segment.count > 0);
  const label = segments
    .map((s) => `${s.count} ${STATUS_STYLES[BUCKET_STATUS[s.bucket]].label.toLowerCase()}`)
    .join(", ");
  return { segments, label };
}
