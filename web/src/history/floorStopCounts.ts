// Fault onsets of every floor machine since the shift began: what to read, and how to count it.
import type { FaultEdge } from "../fleet/faultEdgeOrder";
import { cleanFaultEdges, isOnsetEdge } from "../fleet/faultEdges";
import { faultKeyForBit, faultWord } from "../fleet/faults";
import type { NoteMarks } from "../fleet/gatewayProjection";
import type { LiveMachine } from "../fleet/liveMachine";
import { machineKey } from "../fleet/machineIdentity";
import type { RangeReader } from "../runtime/documents";
import { isRecord } from "../runtime/records";
import { fetchKeptFaultEvents, withRecorderFields, type KeptFaultEvent } from "./faultHistory";

export const FLOOR_ROW_LIMIT = 1_000;
export const FLOOR_READ_GROUP = 6;

export type FloorMachine = Pick<
  LiveMachine,
  "gatewayUid" | "nodeId" | "recorder" | "faults" | "isDspc"
>;

export function hasNoteMarks(marks: NoteMarks | undefined): boolean {
  return !!marks && Object.keys(marks).length > 0;
}

/** One entry per machine: gateway, node, whether its panel records, whether its gateway has note marks. */
export function stopCountsSignature(
  machines: readonly FloorMachine[],
  noteMarks: Readonly<Record<string, NoteMarks>>,
): string {
  return machines
    .map(
      (machine) =>
        `${machine.gatewayUid}|${machine.nodeId}|${machine.recorder === true ? 1 : 0}|${hasNoteMarks(noteMarks[machine.gatewayUid]) ? 1 : 0}`,
    )
    .sort()
    .join("\n");
}

export type FaultRow = Record<string, unknown> & { id: string };

export interface MachineRows {
  rows: FaultRow[];
  truncated: boolean;
}

const atOrAfter = (row: FaultRow, field: "ts" | "timestamp", start: number | string) => {
  const value = row[field];
  return field === "ts"
    ? typeof value === "number" && value >= (start as number)
    : typeof value === "string" && value >= (start as string);
};

function newestFirst(field: "ts" | "timestamp") {
  return (a: FaultRow, b: FaultRow) => {
    const left = a[field] as number | string;
    const right = b[field] as number | string;
    if (left !== right) return left < right ? 1 : -1;
    return a.id < b.id ? 1 : a.id > b.id ? -1 : 0;
  };
}

/** Documents joined with the kept read by id (the kept event wins), at or after the shift start, newest 1,000. */
export function joinFaultRows(
  docs: readonly FaultRow[],
  kept: readonly KeptFaultEvent[] | null,
  field: "ts" | "timestamp",
  start: number | string,
): MachineRows {
  if (!kept) return { rows: [...docs], truncated: docs.length >= FLOOR_ROW_LIMIT };
  const byId = new Map<string, FaultRow>();
  for (const doc of docs) byId.set(doc.id, doc);
  for (const event of kept) byId.set(event.id, event);
  const rows = [...byId.values()]
    .filter((row) => atOrAfter(row, field, start))
    .sort(newestFirst(field))
    .slice(0, FLOOR_ROW_LIMIT);
  return { rows, truncated: rows.length >= FLOOR_ROW_LIMIT };
}

export interface FloorReaders {
  readRange: RangeReader;
  readKept: typeof fetchKeptFaultEvents;
}

export async function readMachineFaultRows(
  machine: FloorMachine,
  shiftStartMs: number,
  withKept: boolean,
  readers: FloorReaders,
): Promise<MachineRows> {
  const recorder = machine.recorder === true;
  const field = recorder ? "ts" : "timestamp";
  const start = recorder ? shiftStartMs : new Date(shiftStartMs).toISOString();
  const [docs, kept] = await Promise.all([
    readers.readRange({
      path: [
        "device_telemetry",
        machine.gatewayUid,
        "slave_analytics",
        machine.nodeId,
        "fault_events",
      ],
      field,
      atLeast: start,
      limit: FLOOR_ROW_LIMIT,
    }),
    withKept
      ? readers.readKept(
          machine.gatewayUid,
          machine.nodeId,
          shiftStartMs,
          recorder ? FLOOR_ROW_LIMIT : undefined,
        )
      : null,
  ]);
  return joinFaultRows(docs, kept, field, start);
}

const DROPPED_KEYS: ReadonlySet<string> = new Set(["device_restart", "stop"]);

/** A row as an edge under its counted key, or null when it has no key or no time. */
export function faultRowEdge(
  row: Record<string, unknown>,
): { key: string; edge: FaultEdge } | null {
  const raw = [row.fault, row.fault_type, row.key].find(
    (value) => typeof value === "string" && value !== "",
  );
  if (typeof raw !== "string") return null;
  const fault = raw.toLowerCase();
  if (DROPPED_KEYS.has(fault)) return null;
  const ts = row.ts;
  const timestamp =
    typeof ts === "number" && Number.isFinite(ts) && ts > 0
      ? ts
      : typeof row.timestamp === "string" || typeof row.timestamp === "number"
        ? row.timestamp
        : undefined;
  if (timestamp === undefined) return null;
  const onset = !(row.onset === false || row.onset === 0 || row.onset === "0");
  const edge = withRecorderFields({ timestamp, onset, fault }, row);
  return { key: fault === "counter" ? "roll_complete" : fault, edge };
}

/** The keys whose bits stand in the live fault word now. */
export function latchedKeys(machine: Pick<FloorMachine, "faults" | "isDspc">): Set<string> {
  const word = faultWord(machine.faults);
  const keys = new Set<string>();
  for (let bit = 0; bit <= 15; bit += 1) {
    if (Math.floor(word / 2 ** bit) % 2 !== 1) continue;
    const key = faultKeyForBit(bit, machine.isDspc === true);
    if (key) keys.add(key === "counter" ? "roll_complete" : key);
  }
  return keys;
}

/** Edges per key of one machine's rows, in the rows' order. */
export type MachineFaultEdges = Record<string, FaultEdge[]>;

export function machineFaultEdges(rows: readonly Record<string, unknown>[]): MachineFaultEdges {
  const byKey: MachineFaultEdges = {};
  for (const row of rows) {
    const found = isRecord(row) ? faultRowEdge(row) : null;
    if (found) (byKey[found.key] ??= []).push(found.edge);
  }
  return byKey;
}

/** Onsets per key of one machine's edges, cleaned as fault edges are. */
export function machineOnsetCounts(
  edgesByKey: Readonly<MachineFaultEdges>,
  latched: ReadonlySet<string>,
  nowMs: number,
): Record<string, number> {
  const counts: Record<string, number> = {};
  for (const [key, edges] of Object.entries(edgesByKey)) {
    counts[key] = cleanFaultEdges(key, edges, latched.has(key), nowMs).filter(isOnsetEdge).length;
  }
  return counts;
}

export interface FloorStopCounts {
  counts: Record<string, number>;
  total: number;
  truncated: boolean;
  /** Each machine's uncleaned edges per key, by live machine key. */
  byMachine: Record<string, MachineFaultEdges>;
  latched: Record<string, string[]>;
}

/** Reads the floor six machines at a time and sums the onsets per key. */
export async function readFloorStopCounts(
  machines: readonly FloorMachine[],
  shiftStartMs: number,
  noteMarks: Readonly<Record<string, NoteMarks>>,
  nowMs: number,
  readers: FloorReaders,
  signal?: AbortSignal,
): Promise<FloorStopCounts> {
  const result: FloorStopCounts = {
    counts: {},
    total: 0,
    truncated: false,
    byMachine: {},
    latched: {},
  };
  for (let i = 0; i < machines.length; i += FLOOR_READ_GROUP) {
    if (signal?.aborted) break;
    const group = machines.slice(i, i + FLOOR_READ_GROUP);
    const answers = await Promise.all(
      group.map((machine) =>
        readMachineFaultRows(
          machine,
          shiftStartMs,
          hasNoteMarks(noteMarks[machine.gatewayUid]),
          readers,
        ),
      ),
    );
    answers.forEach((answer, index) => {
      const machine = group[index];
      const key = machineKey(machine);
      const latched = latchedKeys(machine);
      const edges = machineFaultEdges(answer.rows);
      const counts = machineOnsetCounts(edges, latched, nowMs);
      result.byMachine[key] = edges;
      result.latched[key] = [...latched];
      if (answer.truncated) result.truncated = true;
      for (const [reason, count] of Object.entries(counts)) {
        result.counts[reason] = (result.counts[reason] ?? 0) + count;
        result.total += count;
      }
    });
  }
  return result;
}
