// The machine picker of the machine screen: one row per machine of the floor order, the quick
// search over them and the words its list and chip strip show.
import type { LiveMachine } from "../../../fleet/liveMachine";
import {
  gatewayDisplayId,
  machineDisplayId,
  machineDisplayName,
  machineKey,
} from "../../../fleet/machineIdentity";
import { machineSearch, type MachineSearchHit } from "../../../fleet/machineSearch";
import { statusIn, type StatusByKey } from "../../../fleet/status";
import { workerCode } from "../../../workspace/shared/machineWords";
import { STATUS_STYLES } from "../../../workspace/shared/statusStyles";

export interface MachinePickerRow {
  key: string;
  name: string;
  /** "ZUVO-SLV-" form. */
  id: string;
  nodeId: string;
  /** Trimmed gateway name, empty without one. */
  gateway: string;
  /** "ZUVO-GTWY-" form. */
  gatewayUid: string;
  worker: string;
  workerCode: string;
  status: string;
  statusInk: string;
  selected: boolean;
  go: () => void;
}

export const PICKER_HIT_LIMIT = 8;

export function machinePickerRows(
  ordered: readonly LiveMachine[],
  statusByKey: StatusByKey,
  nowMs: number,
  selectedKey: string | null,
  openMachine: (key: string) => void,
): MachinePickerRow[] {
  return ordered.map((machine) => {
    const key = machineKey(machine);
    const style = STATUS_STYLES[statusIn(statusByKey, machine, nowMs)];
    // A panel code of 0 or less means nobody is signed in.
    const code = workerCode(machine.operatorId);
    return {
      key,
      name: machineDisplayName(machine),
      id: machineDisplayId(machine.nodeId),
      nodeId: machine.nodeId,
      gateway: machine.gatewayName.trim(),
      gatewayUid: gatewayDisplayId(machine.gatewayUid),
      worker: code ? (machine.operatorName?.trim() ?? "") : "",
      workerCode: code,
      status: style.label,
      statusInk: style.v,
      selected: key === selectedKey,
      go: () => openMachine(key),
    };
  });
}

/** The chip's tooltip: its display id, and its gateway's name when it has one. */
export const chipTitle = (row: MachinePickerRow) =>
  row.gateway ? `${row.id} · ${row.gateway}` : row.id;

export interface PickerHitView {
  row: MachinePickerRow;
  /** The name cut around the matched part. */
  before: string;
  mark: string;
  after: string;
  sub: string;
  /** Why it matched; empty for a name match. */
  why: string;
}

function hitView(hit: MachineSearchHit<MachinePickerRow>): PickerHitView {
  const { row, range } = hit;
  const [from, to] = range ?? [0, 0];
  return {
    row,
    before: row.name.slice(0, from),
    mark: row.name.slice(from, to),
    after: row.name.slice(to),
    sub: [row.id, row.gateway, row.worker || row.workerCode].filter(Boolean).join(" · "),
    why: hit.field === "name" ? "" : hit.field,
  };
}

export function pickerHits(
  rows: readonly MachinePickerRow[],
  query: string,
): { hits: PickerHitView[]; more: number } {
  const { hits, more } = machineSearch(rows, query, PICKER_HIT_LIMIT);
  return { hits: hits.map(hitView), more };
}

export const pickerFooter = (found: number, more: number) =>
  more > 0 ? `${more} more — keep typing` : `${found} found`;

export const noPickerMatch = (query: string) => `No machine matches “${query.trim()}”`;

export const NO_PICKER_MATCH_HINT =
  "Try the machine's name, its ZUVO-SLV id, the worker on it, or its gateway. Spaces and capitals do not matter.";

export type StripFade = "none" | "left" | "right" | "both";

/** Which ends of the chip strip fade: only past 1 px of overflow or of scroll. */
export function stripFade(scrollLeft: number, clientWidth: number, scrollWidth: number): StripFade {
  if (scrollWidth - clientWidth <= 1) return "none";
  const left = scrollLeft > 1;
  const right = scrollWidth - clientWidth - scrollLeft > 1;
  if (left && right) return "both";
  if (left) return "left";
  return right ? "right" : "none";
}
