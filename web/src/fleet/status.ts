// The one status rule every screen judges machines by, and its small judgements.
import { toEpochMs } from "../runtime/time";
import type { FaultEdgesByKey } from "./faults";
import {
  activeFaultMessages,
  faultBitForKey,
  hasActiveFault,
  hasRollCompleteBits,
  isFaultActiveNow,
  isFaultBitActive,
  isWiringFault,
} from "./faults";
import type { LiveMachine, MachineStatus } from "./liveMachine";
import { machineKey } from "./machineIdentity";

export const STATUS_THRESHOLDS = { OFFLINE_SECS: 180, DISCONNECTED_SECS: 300 } as const;

/** A stored time in seconds or milliseconds, as ms; 0 when not a positive number. */
export function lastHeardMs(machine: Pick<LiveMachine, "lastSeenTs" | "lastUpdate">): number {
  const seen = machine.lastSeenTs;
  const at = typeof seen === "number" && seen > 0 ? seen : machine.lastUpdate;
  return typeof at === "number" && Number.isFinite(at) && at > 0 ? toEpochMs(at) : 0;
}

export function secondsSinceSeen(machine: LiveMachine, nowMs: number = Date.now()): number {
  const heard = lastHeardMs(machine);
  if (heard === 0 || !Number.isFinite(nowMs)) return Number.POSITIVE_INFINITY;
  return (nowMs - heard) / 1000;
}

export function isSpeedStateUnknown(machine: LiveMachine): boolean {
  if (machine.speedMeasurementFenced === true) return true;
  const speed = machine.speedMeasurement;
  return !!speed && (speed.operationalStateEligible !== true || speed.operationalRunning == null);
}

const numberOr0 = (value: unknown) =>
  typeof value === "number" && Number.isFinite(value) ? value : 0;

export function isMachineRunning(machine: LiveMachine): boolean {
  if (isSpeedStateUnknown(machine)) return false;
  const speed = machine.speedMeasurement;
  if (speed && speed.operationalStateEligible === true) return speed.operationalRunning === true;
  const state = numberOr0(machine.state);
  return numberOr0(machine.rpm) > 0 || state === 2 || (machine.starting === true && state === 1);
}

export interface StatusOptions {
  forKpi?: boolean;
  nowMs?: number;
}

export function machineStatus(machine: LiveMachine, options: StatusOptions = {}): MachineStatus {
  if (machine.disabled === true && !options.forKpi) return "offline";
  const silence = secondsSinceSeen(machine, options.nowMs ?? Date.now());
  if (silence > STATUS_THRESHOLDS.DISCONNECTED_SECS) return "disconnected";
  if (silence > STATUS_THRESHOLDS.OFFLINE_SECS) return "offline";
  if (machine.online !== true) return "offline";
  const word = machine.faults;
  const isDspc = machine.isDspc === true;
  // Ordinary faults leave the status to the speed; only the wiring pattern is "fault".
  if (numberOr0(word) > 0 && isWiringFault(word, isDspc)) return "fault";
  if (hasRollCompleteBits(word) && !hasActiveFault(word, isDspc)) return "roll_complete";
  if (isSpeedStateUnknown(machine)) return "unknown";
  return isMachineRunning(machine) ? "running" : "stopped";
}

/** Every machine's status by live key, judged once for one moment. */
export type StatusByKey = ReadonlyMap<string, MachineStatus>;

export function statusesByKey(machines: readonly LiveMachine[], nowMs: number): StatusByKey {
  return new Map(
    machines.map((machine) => [machineKey(machine), machineStatus(machine, { nowMs })]),
  );
}

/** The machine's status in a fleet's judgement; judged here only when the judgement lacks it. */
export function statusIn(
  statusByKey: StatusByKey,
  machine: LiveMachine,
  nowMs: number,
): MachineStatus {
  return statusByKey.get(machineKey(machine)) ?? machineStatus(machine, { nowMs });
}

const STATUS_LABELS: Partial<Record<MachineStatus, string>> = {
  disconnected: "Disconnected",
  offline: "Offline",
  fault: "Fault",
  roll_complete: "Roll Complete",
  unknown: "Status unavailable",
};

export function machineHasActiveFault(machine: LiveMachine): boolean {
  return hasActiveFault(machine.faults, machine.isDspc === true);
}

export function machineStatusLabel(machine: LiveMachine, options: StatusOptions = {}): string {
  const status = machineStatus(machine, options);
  return STATUS_LABELS[status] ?? (machineHasActiveFault(machine) ? "Fault" : "Power On");
}

const KPI_REPORTING: ReadonlySet<MachineStatus> = new Set([
  "running",
  "stopped",
  "unknown",
  "fault",
  "roll_complete",
]);

export function isKpiReporting(machine: LiveMachine, nowMs: number = Date.now()): boolean {
  return KPI_REPORTING.has(machineStatus(machine, { forKpi: true, nowMs }));
}

export function isRunningForKpi(machine: LiveMachine, nowMs: number = Date.now()): boolean {
  return isRunningWithStatus(machine, machineStatus(machine, { forKpi: true, nowMs }));
}

/** Running for the KPIs, given the machine's status (for a disabled machine: its KPI status). */
export function isRunningWithStatus(machine: LiveMachine, status: MachineStatus): boolean {
  return (
    KPI_REPORTING.has(status) &&
    !machineHasActiveFault(machine) &&
    !hasRollCompleteBits(machine.faults) &&
    isMachineRunning(machine)
  );
}

export type RunStateLabel = "Unknown" | "Stopped" | "Inching" | "Running";

export function runStateLabel(machine: LiveMachine, status: MachineStatus): RunStateLabel {
  if (status === "offline" || status === "disconnected" || status === "unknown") return "Unknown";
  if (machineHasActiveFault(machine)) return "Stopped";
  if (numberOr0(machine.state) === 2) return "Inching";
  return isMachineRunning(machine) ? "Running" : "Stopped";
}

export function isConnectedStatus(status: MachineStatus): boolean {
  return status !== "offline" && status !== "disconnected";
}

export function describeActiveFaults(word: unknown, isDspc: unknown): string[] {
  return activeFaultMessages(word, isDspc === true);
}

export type RpmReadout =
  { kind: "dash" } | { kind: "unknown" } | { kind: "zero" } | { kind: "num"; value: number };

export function rpmReadout(machine: LiveMachine, status: MachineStatus): RpmReadout {
  if (!isConnectedStatus(status)) return { kind: "dash" };
  if (status === "unknown") return { kind: "unknown" };
  if (machineHasActiveFault(machine) || status === "roll_complete") return { kind: "zero" };
  const rpm = machine.rpm;
  const positive = typeof rpm === "number" && Number.isFinite(rpm) && rpm > 0;
  if (numberOr0(machine.state) === 0)
    return positive ? { kind: "num", value: rpm } : { kind: "zero" };
  if (machine.speedMeasurement && machine.speedMeasurement.rpmQuality !== "measured")
    return { kind: "unknown" };
  // A running panel that reports no speed shows "unknown", never 0.
  return positive ? { kind: "num", value: rpm } : { kind: "unknown" };
}

export type WorkerPresence = "present" | "absent" | string;

/** Whether a connected machine shows the stop reason right now. */
export function matchesStopReason(
  key: string,
  label: string,
  machine: LiveMachine,
  nowMs?: number,
  faultEdges?: FaultEdgesByKey,
  presence?: WorkerPresence,
): boolean {
  const status = machineStatus(machine, nowMs === undefined ? {} : { nowMs });
  if (!isConnectedStatus(status)) return false;
  const isDspc = machine.isDspc === true;
  if (key !== "no_reason" && key !== "no_worker") {
    const bit = faultBitForKey(key, isDspc);
    if (bit === undefined) return describeActiveFaults(machine.faults, isDspc).includes(label);
    if (faultEdges) {
      return isFaultActiveNow(
        faultEdges,
        { bit, key },
        machine.faults,
        isDspc,
        lastHeardMs(machine),
        machine.recorder,
      );
    }
    return isFaultBitActive(bit, machine.faults, isDspc);
  }
  if (key === "no_worker" && presence !== undefined) return presence === "absent";
  if (key === "no_reason" && presence !== undefined && presence !== "present") return false;
  if (key === "no_reason" && isSpeedStateUnknown(machine)) return false;
  if (
    isMachineRunning(machine) ||
    hasRollCompleteBits(machine.faults) ||
    machineHasActiveFault(machine)
  )
    return false;
  const signedIn = numberOr0(Number(machine.operatorId)) > 0;
  return key === "no_worker" ? !signedIn : signedIn;
}
