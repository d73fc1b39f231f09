// The floor alert engine: speed changes, unexplained stops and faults left standing, judged
// once per 15-second step of the floor clock. Pure: the caller keeps the memory between passes.
import type { FloorAlertSettings } from "../alerts/notifyPrefs";
import { activeFaultBits, faultBitLabel, faultKeyForBit } from "../fleet/faults";
import type { LiveMachine } from "../fleet/liveMachine";
import { machineKey } from "../fleet/machineIdentity";
import {
  isConnectedStatus,
  isMachineRunning,
  machineHasActiveFault,
  machineStatus,
  matchesStopReason,
} from "../fleet/status";
import { operatorPresence } from "../fleet/workerAbsence";
import {
  slowFaultWords,
  speedChangeWords,
  unexplainedStopWords,
  type AlertWords,
  type UnexplainedStopKind,
} from "./floorAlertTexts";
import { shownNameOf } from "./machineNames";

export const SPEED_HOLD_MS = 4 * 60_000;
export const MIN_ALERT_RPM = 5;
const CANDIDATE_TOLERANCE = 0.05;
export const MIN_CLEAR_SAMPLES = 5;
const CLEAR_SAMPLE_WINDOW = 40;

export interface SpeedMemory {
  settledRpm: number;
  candidateRpm: number | null;
  candidateSinceMs: number;
}

export interface StopMemory {
  startedMs: number;
  steps: 0 | 1 | 2;
}

export interface FaultMemory {
  startedMs: number;
  raised: boolean;
}

export interface FloorAlertState {
  speed: ReadonlyMap<string, SpeedMemory>;
  stop: ReadonlyMap<string, StopMemory>;
  /** Keyed by machine key + "|" + fault key. */
  fault: ReadonlyMap<string, FaultMemory>;
  /** The newest clear durations per fault key, shared by the whole floor. */
  faultSamples: ReadonlyMap<string, readonly number[]>;
  seeded: boolean;
}

export const EMPTY_ENGINE_STATE: FloorAlertState = Object.freeze({
  speed: new Map(),
  stop: new Map(),
  fault: new Map(),
  faultSamples: new Map(),
  seeded: false,
});

export type FloorAlertKind = "speed-change" | "unexplained-stop" | "slow-fault";
export type FloorAlertSeverity = "notice" | "warn" | "alarm";

export interface FloorAlert extends AlertWords {
  id: string;
  kind: FloorAlertKind;
  severity: FloorAlertSeverity;
  gatewayUid: string;
  nodeId: string;
  machineName: string;
  startedMs: number;
  raisedMs: number;
  groupKey: string;
}

export interface FloorAlertResolution {
  groupKey: string;
  atMs: number;
  watched: boolean;
}

export interface FloorAlertInput {
  machines: readonly LiveMachine[];
  nowMs: number;
  settings: FloorAlertSettings;
  nameOf: (machine: LiveMachine) => string;
  shiftRunning?: boolean;
}

export interface FloorAlertPass {
  state: FloorAlertState;
  raised: FloorAlert[];
  resolved: FloorAlertResolution[];
  examined: string[];
}

const numberOr0 = (value: unknown) => {
  const number = typeof value === "number" ? value : Number(value);
  return Number.isFinite(number) ? number : 0;
};

export function medianMs(durations: readonly number[]): number {
  if (durations.length === 0) return 0;
  const sorted = [...durations].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1
    ? sorted[middle]
    : Math.round((sorted[middle - 1] + sorted[middle]) / 2);
}

export function unexplainedStopKind(
  machine: LiveMachine,
  nowMs: number,
): UnexplainedStopKind | null {
  if (matchesStopReason("no_worker", "No Worker", machine, nowMs))
    return operatorPresence(machine, true) === "absent" ? "no_worker" : "no_reason";
  return matchesStopReason("no_reason", "No Reason", machine, nowMs) ? "no_reason" : null;
}

export interface StandingFault {
  key: string;
  label: string;
}

export function standingFaultsOf(machine: LiveMachine): StandingFault[] {
  // A panel inching below the alert speed is standing as far as its fault is concerned.
  const inching = numberOr0(machine.state) === 2 && numberOr0(machine.rpm) < MIN_ALERT_RPM;
  if ((isMachineRunning(machine) && !inching) || !machineHasActiveFault(machine)) return [];
  const standing: StandingFault[] = [];
  for (const bit of activeFaultBits(machine.faults, machine.isDspc)) {
    const key = faultKeyForBit(bit, machine.isDspc);
    if (key !== undefined && key !== "roll_complete")
      standing.push({ key, label: faultBitLabel(bit, machine.isDspc) });
  }
  return standing;
}

interface Pass {
  input: FloorAlertInput;
  seeded: boolean;
  previous: FloorAlertState;
  next: {
    speed: Map<string, SpeedMemory>;
    stop: Map<string, StopMemory>;
    fault: Map<string, FaultMemory>;
  };
  raised: FloorAlert[];
}

interface Subject {
  machine: LiveMachine;
  key: string;
  name: string;
}

function alertOf(
  subject: Subject,
  pass: Pass,
  head: Pick<FloorAlert, "id" | "kind" | "severity" | "startedMs" | "groupKey">,
  words: AlertWords,
): FloorAlert {
  return {
    ...head,
    gatewayUid: String(subject.machine.gatewayUid),
    nodeId: String(subject.machine.nodeId),
    machineName: subject.name,
    raisedMs: pass.input.nowMs,
    ...words,
  };
}

function judgeSpeed(subject: Subject, pass: Pass): void {
  const { nowMs, settings } = pass.input;
  const prev = pass.previous.speed.get(subject.key);
  const rpm = numberOr0(subject.machine.rpm);
  if (!settings.speedChangeOn || rpm < MIN_ALERT_RPM) {
    if (prev)
      pass.next.speed.set(subject.key, { ...prev, candidateRpm: null, candidateSinceMs: 0 });
    return;
  }
  if (!prev) {
    pass.next.speed.set(subject.key, { settledRpm: rpm, candidateRpm: null, candidateSinceMs: 0 });
    return;
  }
  const settled = prev.settledRpm;
  const changePct = (Math.abs(rpm - settled) / settled) * 100;
  if (changePct < settings.speedChangePct) {
    pass.next.speed.set(subject.key, {
      settledRpm: settled,
      candidateRpm: null,
      candidateSinceMs: 0,
    });
    return;
  }
  const candidate = prev.candidateRpm;
  const continues =
    candidate !== null && Math.abs(rpm - candidate) / Math.max(1, candidate) < CANDIDATE_TOLERANCE;
  const sinceMs = continues ? prev.candidateSinceMs : nowMs;
  const heldMs = nowMs - sinceMs;
  if (continues && heldMs >= SPEED_HOLD_MS && pass.seeded) {
    pass.raised.push(
      alertOf(
        subject,
        pass,
        {
          id: `speed-change:${subject.key}:${sinceMs}`,
          kind: "speed-change",
          severity: "notice",
          startedMs: sinceMs,
          groupKey: `speed-change:${subject.key}`,
        },
        speedChangeWords({
          name: subject.name,
          settledRpm: settled,
          rpm,
          heldMs,
          thresholdPct: settings.speedChangePct,
        }),
      ),
    );
    pass.next.speed.set(subject.key, { settledRpm: rpm, candidateRpm: null, candidateSinceMs: 0 });
    return;
  }
  pass.next.speed.set(subject.key, {
    settledRpm: settled,
    candidateRpm: continues ? candidate : rpm,
    candidateSinceMs: sinceMs,
  });
}

function judgeStop(subject: Subject, pass: Pass): void {
  const { nowMs, settings, shiftRunning } = pass.input;
  const kind = unexplainedStopKind(subject.machine, nowMs);
  if (shiftRunning === false || !settings.unexplainedStopOn || kind === null) return;
  const prev = pass.previous.stop.get(subject.key);
  const startedMs = prev?.startedMs ?? nowMs;
  const heldMs = nowMs - startedMs;
  const limitMs = settings.unexplainedStopMs;
  const step = heldMs >= 2 * limitMs ? 2 : heldMs >= limitMs ? 1 : 0;
  let steps = prev?.steps ?? 0;
  if (pass.seeded && step > steps) {
    steps = step;
    pass.raised.push(
      alertOf(
        subject,
        pass,
        {
          id: `unexplained-stop:${subject.key}:${startedMs}:${step}`,
          kind: "unexplained-stop",
          severity: step === 2 ? "alarm" : "warn",
          startedMs,
          groupKey: `unexplained-stop:${subject.key}`,
        },
        unexplainedStopWords({
          name: subject.name,
          kind,
          presence: operatorPresence(subject.machine, true),
          step: step === 2 ? 2 : 1,
          startedMs,
          heldMs,
          limitMs,
        }),
      ),
    );
  }
  pass.next.stop.set(subject.key, { startedMs, steps });
}

function judgeFaults(subject: Subject, pass: Pass): void {
  const { nowMs, settings } = pass.input;
  for (const fault of standingFaultsOf(subject.machine)) {
    const memoryKey = `${subject.key}|${fault.key}`;
    const prev = pass.previous.fault.get(memoryKey);
    const startedMs = prev?.startedMs ?? nowMs;
    const heldMs = nowMs - startedMs;
    let raised = prev?.raised ?? false;
    if (settings.slowFaultOn && pass.seeded && !raised && heldMs >= settings.slowFaultMs) {
      raised = true;
      const samples = pass.previous.faultSamples.get(fault.key) ?? [];
      pass.raised.push(
        alertOf(
          subject,
          pass,
          {
            id: `slow-fault:${memoryKey}:${startedMs}`,
            kind: "slow-fault",
            severity: "warn",
            startedMs,
            groupKey: `slow-fault:${memoryKey}`,
          },
          slowFaultWords({
            name: subject.name,
            faultKey: fault.key,
            label: fault.label,
            startedMs,
            heldMs,
            limitMs: settings.slowFaultMs,
            normal:
              samples.length >= MIN_CLEAR_SAMPLES
                ? { ms: medianMs(samples), samples: samples.length }
                : null,
          }),
        ),
      );
    }
    pass.next.fault.set(memoryKey, { startedMs, raised });
  }
}

const machineOfMemory = (memoryKey: string) => memoryKey.slice(0, memoryKey.lastIndexOf("|"));
const faultOfMemory = (memoryKey: string) => memoryKey.slice(memoryKey.lastIndexOf("|") + 1);

export function tickFloorAlerts(state: FloorAlertState, input: FloorAlertInput): FloorAlertPass {
  const pass: Pass = {
    input,
    seeded: state.seeded,
    previous: state,
    next: { speed: new Map(), stop: new Map(), fault: new Map() },
    raised: [],
  };
  // Machine key -> whether it runs now, for every machine reachable in this pass.
  const runningNow = new Map<string, boolean>();
  for (const machine of input.machines) {
    if (!isConnectedStatus(machineStatus(machine, { nowMs: input.nowMs }))) continue;
    const subject = { machine, key: machineKey(machine), name: shownNameOf(input.nameOf, machine) };
    runningNow.set(subject.key, isMachineRunning(machine));
    judgeSpeed(subject, pass);
    judgeStop(subject, pass);
    judgeFaults(subject, pass);
  }

  // Copied on the first new sample only, so a quiet pass shares the old lists.
  let addedSamples: Map<string, readonly number[]> | null = null;
  const resolved: FloorAlertResolution[] = [];
  const clearedFaults: Array<[string, FaultMemory]> = [];
  for (const entry of state.fault) {
    if (runningNow.has(machineOfMemory(entry[0])) && !pass.next.fault.has(entry[0]))
      clearedFaults.push(entry);
  }
  for (const [memoryKey, memory] of clearedFaults) {
    const durationMs = input.nowMs - memory.startedMs;
    if (!(durationMs > 0)) continue;
    const faultKey = faultOfMemory(memoryKey);
    addedSamples ??= new Map(state.faultSamples);
    const kept = [...(addedSamples.get(faultKey) ?? []), durationMs];
    addedSamples.set(faultKey, kept.slice(-CLEAR_SAMPLE_WINDOW));
  }
  for (const [key, memory] of state.stop) {
    const running = runningNow.get(key);
    if (memory.steps > 0 && running !== undefined && !pass.next.stop.has(key))
      resolved.push({ groupKey: `unexplained-stop:${key}`, atMs: input.nowMs, watched: running });
  }
  for (const [memoryKey, memory] of clearedFaults) {
    if (memory.raised)
      resolved.push({ groupKey: `slow-fault:${memoryKey}`, atMs: input.nowMs, watched: true });
  }

  return {
    state: { ...pass.next, faultSamples: addedSamples ?? state.faultSamples, seeded: true },
    raised: pass.raised,
    resolved,
    examined: [...runningNow.keys()],
  };
}
