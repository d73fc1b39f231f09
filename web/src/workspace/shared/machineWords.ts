// The words pages say about one machine: ids, names, workers, fault keys, speed and status.
import { FAULT_BIT_LABELS, panelProductLabel, STOP_REASONS } from "../../fleet/faults";
import { DEFAULT_LINK_STATE, type LinkState } from "../../fleet/linkState";
import type { LiveMachine, MachineStatus } from "../../fleet/liveMachine";
import { machineKey } from "../../fleet/machineIdentity";
import { DEMO_WORKER_ID } from "../../fleet/roster";
import {
  describeActiveFaults,
  isConnectedStatus,
  lastHeardMs,
  rpmReadout,
} from "../../fleet/status";
import { MISSING } from "../../runtime/format";
import { MINUTE_MS } from "../../runtime/time";
import { STATUS_STYLES, type StatusStyle } from "./statusStyles";

export {
  gatewayDisplayId,
  machineDisplayId,
  machineDisplayName,
  machineKey,
} from "../../fleet/machineIdentity";

export const productLabel = (machine: Pick<LiveMachine, "productKey" | "isDspc">): string =>
  panelProductLabel(machine.productKey, machine.isDspc);

/** "W0007"; empty for a missing or non-positive id. */
export function workerCode(id: number | null | undefined): string {
  if (typeof id !== "number" || !Number.isFinite(id)) return "";
  const whole = Math.trunc(id);
  return whole > 0 ? `W${String(whole).padStart(4, "0")}` : "";
}

export function workerLabel(id: number | null | undefined, name?: string | null): string {
  const code = workerCode(id);
  const trimmed = name?.trim() ?? "";
  return trimmed ? `${code} · ${trimmed}` : code;
}

export function isDemoWorkerRecord(record: { worker_id?: unknown; is_demo?: unknown }): boolean {
  return record.is_demo === true || Number(record.worker_id) === DEMO_WORKER_ID;
}

const STOP_REASON_LABELS = new Map<string, string>(
  STOP_REASONS.map((reason) => [reason.key, reason.label]),
);
const OTHER_KEY_LABELS: Readonly<Record<string, string>> = {
  counter: "Counter Complete",
  device_restart: "Device Restart",
  unknown: "Unknown",
  no_shift_entered: "No Shift Entered",
};

export function faultKeyLabel(key: string, isDspc: boolean): string {
  if (isDspc && key === "fuse") return FAULT_BIT_LABELS.dspc[8];
  const known =
    STOP_REASON_LABELS.get(key) ??
    (Object.hasOwn(OTHER_KEY_LABELS, key) ? OTHER_KEY_LABELS[key] : "");
  if (known) return known;
  return key
    .split(/[_\s]+/)
    .filter(Boolean)
    .map((word) => word[0].toUpperCase() + word.slice(1))
    .join(" ");
}

/** Live keys of the machines an open sensor incident names, matched without regard to case. */
export function speedSensorWarningKeys(
  machines: readonly LiveMachine[],
  incidents: ReadonlyArray<{ gatewayUid: string; nodeId: string }>,
): Set<string> {
  const named = new Set(
    incidents.map((incident) => `${incident.gatewayUid}_${incident.nodeId}`.toUpperCase()),
  );
  const keys = new Set<string>();
  if (named.size === 0) return keys;
  for (const machine of machines) {
    const key = machineKey(machine);
    if (named.has(key.toUpperCase())) keys.add(key);
  }
  return keys;
}

/** Offline or disconnected and not heard since the shift began; without a start any reading counts. */
export function isSilentAllShift(
  machine: LiveMachine,
  status: MachineStatus,
  shiftStartMs?: number | null,
): boolean {
  if (isConnectedStatus(status)) return false;
  const heard = lastHeardMs(machine);
  if (heard === 0) return true;
  return typeof shiftStartMs === "number" && shiftStartMs > 0 && heard < shiftStartMs;
}

export interface DemoWorkerState {
  active: boolean;
  sinceMs: number;
  elapsedMs: number;
  hadRealWorker: boolean;
  forLabel: string;
  label: string;
  note: string;
}

const INACTIVE_DEMO: DemoWorkerState = {
  active: false,
  sinceMs: 0,
  elapsedMs: 0,
  hadRealWorker: false,
  forLabel: "",
  label: "",
  note: "",
};

const unit = (count: number, word: string) =>
  count === 1 ? `for 1 ${word}` : `for ${count} ${word}s`;

function demoForLabel(elapsedMs: number): string {
  if (elapsedMs < MINUTE_MS) return "for less than a minute";
  const minutes = Math.floor(elapsedMs / MINUTE_MS);
  if (minutes < 60) return unit(minutes, "minute");
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return unit(hours, "hour");
  return unit(Math.floor(hours / 24), "day");
}

const DEMO_NOTE = "Nobody's hours are being recorded while Demo Worker 999 is in the panel.";

export function demoWorkerState(
  liveWorkerId: number | null | undefined,
  stampWorkerId: number | null | undefined,
  workerSinceMs: number | null | undefined,
  lastRealWorkerMs: number | null | undefined,
  nowMs: number,
): DemoWorkerState {
  if (liveWorkerId !== DEMO_WORKER_ID) return INACTIVE_DEMO;
  const stampFits = stampWorkerId == null || stampWorkerId === DEMO_WORKER_ID;
  const since =
    stampFits && typeof workerSinceMs === "number" && workerSinceMs > 0 && workerSinceMs <= nowMs
      ? workerSinceMs
      : 0;
  const elapsedMs = since > 0 ? nowMs - since : 0;
  const hadRealWorker = typeof lastRealWorkerMs === "number" && lastRealWorkerMs > 0;
  const forLabel = since > 0 ? demoForLabel(elapsedMs) : "";
  return {
    active: true,
    sinceMs: since,
    elapsedMs,
    hadRealWorker,
    forLabel,
    label: forLabel ? `Demo Worker ${forLabel}` : "Demo Worker",
    note: hadRealWorker ? `A real worker used to sign in on this machine. ${DEMO_NOTE}` : DEMO_NOTE,
  };
}

export function rpmText(machine: LiveMachine, status: MachineStatus): string {
  const readout = rpmReadout(machine, status);
  if (readout.kind === "zero") return "0";
  if (readout.kind === "num") return readout.value.toFixed(1);
  return MISSING;
}

export interface MachineStatusWord {
  word: string;
  meta: StatusStyle;
  faultTexts: string[];
}

export function machineStatusWord(
  machine: LiveMachine,
  status: MachineStatus,
  link: Pick<LinkState, "isDown" | "headline"> = DEFAULT_LINK_STATE,
): MachineStatusWord {
  const faultTexts = isConnectedStatus(status)
    ? describeActiveFaults(machine.faults, machine.isDspc)
    : [];
  const linkHeadline = link.isDown && link.headline ? link.headline : "";
  const word = linkHeadline || (faultTexts.length > 0 ? "Fault" : STATUS_STYLES[status].label);
  const meta = faultTexts.length > 0 && !linkHeadline ? STATUS_STYLES.fault : STATUS_STYLES[status];
  return { word, meta, faultTexts };
}
