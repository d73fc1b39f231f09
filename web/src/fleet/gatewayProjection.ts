// One gateway document (record or board) reduced to what the screens show.
import { isRecord } from "../runtime/records";
import { toEpochMs } from "../runtime/time";
import type { CarriedReading, LiveMachine } from "./liveMachine";
import { parseRecordMachines } from "./liveParsers";
import { isFiniteNumber, isRevision, type Json, positiveOr0, stableJson } from "./liveValues";
import { heldPanels, readCarriedReadings } from "./relay";

export interface GatewayLink {
  networkType: string;
  wifiOnline: boolean;
  gsmOnline: boolean;
  ethPresent: boolean;
  ethOnline: boolean;
}

export interface LateDataState {
  atMs: number;
  edits: string;
  current: boolean;
  fromBoard: boolean;
}

export interface NoteMarkPart {
  n: number;
  from: number;
  q?: true;
}

export interface NoteMark {
  f?: NoteMarkPart;
  s?: NoteMarkPart;
}

export type NoteMarks = Record<string, NoteMark>;

export interface GatewayProjection {
  machines: Map<string, LiveMachine>;
  link: GatewayLink;
  lastUpdateMs: number;
  lateData: LateDataState;
  serverTimeSeenMs: number;
  clockMs: number;
  noteMarks: NoteMarks | undefined;
  /** Node ids, upper case. */
  heldPanels: ReadonlySet<string>;
  /** The record's `update_notice` and `update_wifi` as stored; null when absent. */
  updateNotice: unknown;
  updateWifi: unknown;
  carried: Map<string, CarriedReading>;
}

const RECOVERY_FIELDS = [
  "recovery_gateway_generation",
  "recovery_wipe_active",
  "recovery_slave_generations",
  "slave_wipe_locks",
  "hand_edited_at",
] as const;

const SETTLING_LOCK_STATES: ReadonlySet<unknown> = new Set(["waiting_for_device", "fencing"]);

function linkOf(info: unknown): GatewayLink {
  const source = isRecord(info) ? info : {};
  const type =
    typeof source.network_type === "string" ? source.network_type : source.active_transport;
  return {
    networkType: typeof type === "string" ? type.toUpperCase() : "",
    wifiOnline: source.wifi_connected === true,
    gsmOnline: source.gsm_connected === true,
    ethPresent: source.eth_present === true,
    ethOnline: source.eth_connected === true,
  };
}

export function lateDataOf(doc: Json, fromBoard = false): LateDataState {
  const edits: Json = {};
  for (const field of RECOVERY_FIELDS) edits[field] = doc[field];
  const locks = isRecord(doc.slave_wipe_locks) ? Object.values(doc.slave_wipe_locks) : [];
  const wiping =
    Boolean(doc.recovery_wipe_active) ||
    locks.some(
      (lock) => Boolean(lock) && !(isRecord(lock) && SETTLING_LOCK_STATES.has(lock.status)),
    );
  return {
    atMs: positiveOr0(doc.late_data_at_ms),
    edits: stableJson(edits),
    current: !wiping,
    fromBoard,
  };
}

function notePart(value: unknown): NoteMarkPart | undefined {
  if (!isRecord(value) || !isRevision(value.n) || !isFiniteNumber(value.from)) return undefined;
  if (value.q !== undefined && value.q !== true) return undefined;
  return value.q === true
    ? { n: value.n, from: value.from, q: true }
    : { n: value.n, from: value.from };
}

export function parseNoteMarks(value: unknown): NoteMarks | undefined {
  if (value === undefined) return undefined;
  const marks: NoteMarks = {};
  if (!isRecord(value)) return marks;
  for (const [node, raw] of Object.entries(value)) {
    if (!isRecord(raw)) continue;
    const f = notePart(raw.f);
    const s = notePart(raw.s);
    if (!f && !s) continue;
    const mark: NoteMark = {};
    if (f) mark.f = f;
    if (s) mark.s = s;
    marks[node] = mark;
  }
  return marks;
}

export function noteMarkKey(part: NoteMarkPart | undefined): string {
  return part ? `${part.n}|${part.from}|${part.q ? "q" : ""}` : "";
}

/** One text per gateway's marks, to tell when any fingerprint changed. */
export function noteMarksFingerprint(marks: NoteMarks | undefined): string {
  if (!marks) return "";
  return Object.keys(marks)
    .sort()
    .map((node) => `${node}:${noteMarkKey(marks[node].f)}:${noteMarkKey(marks[node].s)}`)
    .join(";");
}

function processedMs(value: unknown): number {
  if (typeof value !== "string") return 0;
  const parsed = Date.parse(value);
  return Number.isFinite(parsed) ? parsed : 0;
}

const msOrZero = (value: unknown) => (positiveOr0(value) > 0 ? toEpochMs(value as number) : 0);

export function projectGatewayRecord(
  gatewayUid: string,
  doc: Json,
  fromBoard = false,
): GatewayProjection {
  return {
    machines: parseRecordMachines(gatewayUid, doc),
    link: linkOf(doc.gateway_info),
    lastUpdateMs: msOrZero(doc.last_update),
    lateData: lateDataOf(doc, fromBoard),
    serverTimeSeenMs: processedMs(doc.last_ingest_processed_at),
    clockMs: msOrZero(doc.gateway_ts),
    noteMarks: parseNoteMarks(doc.note_marks),
    heldPanels: heldPanels(doc),
    updateNotice: doc.update_notice ?? null,
    updateWifi: doc.update_wifi ?? null,
    carried: readCarriedReadings(gatewayUid, doc),
  };
}
