// The fleet-event detector: a machine went offline, came back, showed a new fault bit or
// finished a roll between two looks at the live fleet. Pure; the hook keeps the snapshots.
import type { IngestAnswer } from "../fleet/feedClock";
import { faultBitLabel, faultKeyForBit, faultWord } from "../fleet/faults";
import type { LiveMachine } from "../fleet/liveMachine";
import { composeMachineKey, machineKey } from "../fleet/machineIdentity";
import { isConnectedStatus, isMachineRunning, machineStatus } from "../fleet/status";
import { catchUpHold } from "./catchUpHold";
import { shownNameOf } from "./machineNames";

export const FLEET_EVENT_NAMES = ["offline", "online", "fault", "roll"] as const;
export type FleetEventName = (typeof FLEET_EVENT_NAMES)[number];
export type FleetEventKind = "fault" | "roll";

export interface FleetEvent {
  id: string;
  kind: FleetEventKind;
  event: FleetEventName;
  title: string;
  body: string;
  gatewayUid: string;
  nodeId: string;
  faultKey?: string;
  todo?: string;
  atMs: number;
}

/** An event as detected, before the log gives it an id and a time. */
export type DetectedFleetEvent = Omit<FleetEvent, "id" | "atMs">;

export interface FleetSnapshot {
  /** Mask of the raw fault bits 0..13 that carry a fault key other than the roll's. */
  faults: number;
  rolls: number | null;
  down: boolean;
  updateQuiet?: true;
}

export type FleetSnapshots = ReadonlyMap<string, FleetSnapshot>;

export interface FleetDetection {
  events: DetectedFleetEvent[];
  next: FleetSnapshots;
}

const EXAMINED_BITS = 14;
const MAX_ROLL_RISE = 3;

/** Raw bits: the active-fault filters are left out on purpose, so bit 3 and a CH bit 12 count. */
function snapshotFaults(machine: LiveMachine): number {
  const word = faultWord(machine.faults);
  let mask = 0;
  for (let bit = 0; bit < EXAMINED_BITS; bit += 1) {
    if (Math.floor(word / 2 ** bit) % 2 !== 1) continue;
    const key = faultKeyForBit(bit, machine.isDspc);
    if (key !== undefined && key !== "roll_complete") mask |= 1 << bit;
  }
  return mask;
}

function snapshotOf(machine: LiveMachine, nowMs: number): FleetSnapshot {
  const down = !isConnectedStatus(machineStatus(machine, { nowMs }));
  const rolls = machine.completedRolls;
  const snapshot: FleetSnapshot = {
    faults: snapshotFaults(machine),
    rolls:
      machine.carriedLive !== true && typeof rolls === "number" && Number.isFinite(rolls)
        ? rolls
        : null,
    down,
  };
  if (down && typeof machine.updateRole === "string" && machine.updateRole !== "")
    snapshot.updateQuiet = true;
  return snapshot;
}

function machineOf(machine: LiveMachine, title: string) {
  return { title, gatewayUid: String(machine.gatewayUid), nodeId: String(machine.nodeId) };
}

export function detectFleetEvents(
  previous: FleetSnapshots,
  machines: readonly LiveMachine[],
  nameOf: (machine: LiveMachine) => string,
  nowMs: number,
  shiftRunning?: boolean,
): FleetDetection {
  const events: DetectedFleetEvent[] = [];
  const next = new Map<string, FleetSnapshot>();
  for (const machine of machines) {
    if (machine.disabled === true || machine.dataHeld === true) continue;
    const key = machineKey(machine);
    const snapshot = snapshotOf(machine, nowMs);
    next.set(key, snapshot);
    const before = previous.get(key);
    if (!before) continue;
    const subject = () => machineOf(machine, shownNameOf(nameOf, machine));
    // Outside every shift, a machine that stood when it went quiet was most likely switched off.
    const suppressed = snapshot.down && shiftRunning === false && !isMachineRunning(machine);
    if (snapshot.down) {
      if ((!before.down || before.updateQuiet) && !suppressed && !snapshot.updateQuiet)
        events.push({
          kind: "fault",
          event: "offline",
          body: "Machine is no longer reachable",
          todo: "Check the machine's power and its link to the gateway.",
          ...subject(),
        });
    } else if (before.down && !before.updateQuiet) {
      events.push({ kind: "roll", event: "online", body: "Machine is back online", ...subject() });
    }
    if (!snapshot.down) {
      const fresh = snapshot.faults & ~before.faults;
      for (let bit = 0; fresh !== 0 && bit < EXAMINED_BITS; bit += 1) {
        if ((fresh & (1 << bit)) === 0) continue;
        const label = faultBitLabel(bit, machine.isDspc);
        events.push({
          kind: "fault",
          event: "fault",
          body: `${label} — machine stopped`,
          faultKey: faultKeyForBit(bit, machine.isDspc),
          todo: `Clear the ${label} on the machine and reset it on the panel.`,
          ...subject(),
        });
      }
    }
    if (before.rolls !== null && snapshot.rolls !== null) {
      const rise = snapshot.rolls - before.rolls;
      if (rise >= 1 && rise <= MAX_ROLL_RISE)
        events.push({
          kind: "roll",
          event: "roll",
          body: `Roll completed — total ${snapshot.rolls}`,
          ...subject(),
        });
    }
  }
  return { events, next };
}

export interface CaughtUpDetection extends FleetDetection {
  /** Gateways whose catch-up answer is missing or older than the machine's silence. */
  askGateways: Set<string>;
}

/** Holds back offline events of machines whose gateway may still deliver late readings. */
export function suppressCaughtUpOffline(
  previous: FleetSnapshots,
  detection: FleetDetection,
  machines: readonly LiveMachine[],
  answers: ReadonlyMap<string, IngestAnswer>,
): CaughtUpDetection {
  const askGateways = new Set<string>();
  const held = new Set<string>();
  let next: Map<string, FleetSnapshot> | null = null;
  for (const machine of machines) {
    const key = machineKey(machine);
    const snapshot = detection.next.get(key);
    const before = previous.get(key);
    if (!snapshot?.down || before?.down) continue;
    const hold = catchUpHold(machine, answers);
    if (!hold.held) continue;
    held.add(key);
    if (hold.ask !== null) askGateways.add(hold.ask);
    next ??= new Map(detection.next);
    if (before) next.set(key, { faults: snapshot.faults, rolls: snapshot.rolls, down: false });
    else next.delete(key);
  }
  if (held.size === 0) return { ...detection, askGateways };
  return {
    events: detection.events.filter(
      (event) =>
        event.event !== "offline" || !held.has(composeMachineKey(event.gatewayUid, event.nodeId)),
    ),
    next: next ?? detection.next,
    askGateways,
  };
}
