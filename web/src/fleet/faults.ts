// The panel's fault word: bit meanings of the two panel types, which bits are real
// faults, the DSP-C wiring pattern, the roll-complete bits and the stop reasons.
import { faultEdgeTimeMs, mergeCounterRollEdges, type FaultEdge } from "./faultEdgeOrder";

export type FaultKey =
  | "top_iro"
  | "btm_iro"
  | "needle"
  | "counter"
  | "gate"
  | "break"
  | "oil"
  | "inverter"
  | "fuse"
  | "middle_iro"
  | "roll_complete";

const EXAMINED_BITS = 14;

type BitTable<T> = Readonly<Record<number, T>>;

export const FAULT_BIT_KEYS: { ch: BitTable<FaultKey>; dspc: BitTable<FaultKey> } = {
  ch: {
    0: "top_iro",
    1: "btm_iro",
    2: "needle",
    3: "counter",
    4: "gate",
    5: "break",
    6: "oil",
    7: "inverter",
    8: "fuse",
    10: "roll_complete",
    12: "middle_iro",
  },
  dspc: {
    0: "top_iro",
    1: "btm_iro",
    2: "needle",
    3: "counter",
    4: "gate",
    5: "break",
    6: "oil",
    7: "inverter",
    8: "middle_iro",
    10: "roll_complete",
  },
};

export const FAULT_BIT_LABELS: { ch: BitTable<string>; dspc: BitTable<string> } = {
  ch: {
    0: "Top IRO",
    1: "Bottom IRO",
    2: "Needle Detector",
    3: "Counter Complete",
    4: "Gate Opened",
    5: "Break",
    6: "Oil Finish",
    7: "Inverter",
    8: "Fuse Blown",
    11: "Last-fault display",
    12: "Middle IRO",
    13: "Power-On Reset",
  },
  dspc: {
    0: "Top IRO",
    1: "Bottom IRO",
    2: "Needle Detector",
    3: "Counter Complete",
    4: "Gate Opened",
    5: "Winder Fault",
    6: "Oil Finish",
    7: "Computer Fault",
    8: "Middle IRO",
    11: "Last-fault display",
    12: "Middle IRO",
    13: "Power-On Reset",
  },
};

export const IGNORED_FAULT_BITS: ReadonlySet<number> = new Set([3, 9, 10, 11, 13]);
// Bit 12 keeps its label and its key for stop reasons, but is never an active fault.
const SKIPPED_FAULT_BIT = 12;

export const ROLL_COMPLETE_MASK = 1032;
const WIRING_MASK = 503;
const WIRING_CORE = 247;

export const WIRING_FAULT_MESSAGE =
  "Inputs X10, X11, X12, X13 are not reaching the screen. Check main CONTROL CARD of the machine.";
export const WIRING_FAULT_INPUTS: readonly string[] = ["X10", "X11", "X12", "X13"];

export type StopReasonKey = Exclude<FaultKey, "counter"> | "no_reason" | "no_worker";

export const STOP_REASONS: ReadonlyArray<{ key: StopReasonKey; label: string }> = [
  { key: "top_iro", label: "Top IRO" },
  { key: "middle_iro", label: "Middle IRO" },
  { key: "btm_iro", label: "Bottom IRO" },
  { key: "needle", label: "Needle Detector" },
  { key: "break", label: "Break" },
  { key: "inverter", label: "Inverter Fault" },
  { key: "gate", label: "Gate Open" },
  { key: "oil", label: "Oil Finish" },
  { key: "fuse", label: "Fuse Blown" },
  { key: "roll_complete", label: "Roll Completion" },
  { key: "no_reason", label: "No Reason" },
  { key: "no_worker", label: "No Worker" },
];

/** The stop reasons of one machine: bit 8 has one reason on each panel type. */
export function stopReasonsFor(
  isDspc: unknown,
): ReadonlyArray<{ key: StopReasonKey; label: string }> {
  const left: StopReasonKey = isDspc === true ? "fuse" : "middle_iro";
  return STOP_REASONS.filter((reason) => reason.key !== left);
}

export function isIroFaultKey(key: string): boolean {
  return key === "top_iro" || key === "middle_iro" || key === "btm_iro";
}

const PRODUCT_LABELS: Readonly<Record<string, string>> = {
  ch_panel: "CH Panel",
  dspc_display: "DSP-C Display",
  ch_node: "CH Node",
  dspc_node: "DSP-C Node",
};

export function panelProductLabel(productKey: string | undefined, isDspc: unknown): string {
  return (
    (productKey && PRODUCT_LABELS[productKey]) || (isDspc === true ? "DSP-C Display" : "CH Panel")
  );
}

const tableFor = <T>(tables: { ch: T; dspc: T }, isDspc: unknown): T =>
  isDspc === true ? tables.dspc : tables.ch;

export function faultKeyForBit(bit: number, isDspc: unknown): FaultKey | undefined {
  return tableFor(FAULT_BIT_KEYS, isDspc)[bit];
}

export function faultBitForKey(key: string, isDspc: unknown): number | undefined {
  const table = tableFor(FAULT_BIT_KEYS, isDspc);
  for (let bit = 0; bit <= 15; bit += 1) if (table[bit] === key) return bit;
  return undefined;
}

export function faultBitLabel(bit: number, isDspc: unknown): string {
  return tableFor(FAULT_BIT_LABELS, isDspc)[bit] ?? `Fault ${bit}`;
}

/** Cloud values are checked where read: a word that is not a finite number reads as 0. */
export function faultWord(value: unknown): number {
  const word = typeof value === "number" ? value : Number(value);
  return Number.isFinite(word) && word > 0 ? Math.trunc(word) : 0;
}

const bitSet = (word: number, bit: number) => Math.floor(word / 2 ** bit) % 2 === 1;

export function isWiringFault(word: unknown, isDspc: unknown): boolean {
  if (isDspc !== true) return false;
  const masked = faultWord(word) & WIRING_MASK;
  return masked === WIRING_MASK || (masked & WIRING_CORE) === WIRING_CORE;
}

export function activeFaultBits(word: unknown, isDspc: unknown): number[] {
  const value = faultWord(word);
  if (value === 0 || isWiringFault(value, isDspc)) return [];
  const bits: number[] = [];
  for (let bit = 0; bit < EXAMINED_BITS; bit += 1) {
    if (bitSet(value, bit) && !IGNORED_FAULT_BITS.has(bit) && bit !== SKIPPED_FAULT_BIT)
      bits.push(bit);
  }
  return bits;
}

export function activeFaultLabels(word: unknown, isDspc: unknown): string[] {
  return activeFaultBits(word, isDspc).map((bit) => faultBitLabel(bit, isDspc));
}

export function hasActiveFault(word: unknown, isDspc: unknown): boolean {
  return isWiringFault(word, isDspc) || activeFaultBits(word, isDspc).length > 0;
}

export function hasRollCompleteBits(word: unknown): boolean {
  return (faultWord(word) & ROLL_COMPLETE_MASK) !== 0;
}

export function activeFaultMessages(word: unknown, isDspc: unknown): string[] {
  return isWiringFault(word, isDspc) ? [WIRING_FAULT_MESSAGE] : activeFaultLabels(word, isDspc);
}

export function isFaultBitActive(bit: number, word: unknown, isDspc: unknown): boolean {
  return bitSet(faultWord(word), bit) && !isWiringFault(word, isDspc);
}

export function latestFaultEvent(edges: readonly FaultEdge[] | undefined): FaultEdge | undefined {
  let latest: FaultEdge | undefined;
  let latestAt = Number.NEGATIVE_INFINITY;
  for (const edge of edges ?? []) {
    const at = faultEdgeTimeMs(edge.timestamp);
    if (at >= latestAt) {
      latest = edge;
      latestAt = at;
    }
  }
  return latest;
}

export type FaultEdgesByKey = Readonly<Record<string, readonly FaultEdge[] | undefined>>;

const RESOLVE_ALLOWANCE_MS = 120_000;

function edgeToCompare(
  edgesByKey: FaultEdgesByKey,
  key: string,
  isDspc: boolean,
): FaultEdge | undefined {
  if (key === "roll_complete") {
    const tagged = (key: string) =>
      (edgesByKey[key] ?? []).map((edge) => ({ ...edge, fault: edge.fault ?? key }));
    const merged = mergeCounterRollEdges([...tagged("roll_complete"), ...tagged("counter")]);
    return merged.at(-1);
  }
  if (isDspc && key === "fuse") return latestFaultEvent(edgesByKey.middle_iro);
  if (isDspc && key === "middle_iro" && !edgesByKey.middle_iro)
    return latestFaultEvent(edgesByKey.fuse);
  return latestFaultEvent(edgesByKey[key]);
}

/** Whether a set bit is a fault standing now, or one the recorded history already resolved. */
export function isFaultActiveNow(
  edgesByKey: FaultEdgesByKey | undefined,
  reason: { bit: number; key?: string } | undefined,
  word: unknown,
  isDspc: unknown,
  lastSeenMs: number,
  recorder: unknown,
): boolean {
  if (!reason || isWiringFault(word, isDspc)) return false;
  const set =
    reason.key === "roll_complete"
      ? hasRollCompleteBits(word)
      : bitSet(faultWord(word), reason.bit);
  if (!set) return false;
  if (!edgesByKey || !reason.key) return true;
  const edge = edgeToCompare(edgesByKey, reason.key, isDspc === true);
  if (!edge || edge.onset !== false) return true;
  if (!(lastSeenMs > 0)) return false;
  const at = faultEdgeTimeMs(edge.timestamp);
  const earliest = recorder === true ? lastSeenMs : lastSeenMs - RESOLVE_ALLOWANCE_MS;
  return !(at > 0 && at >= earliest);
}
