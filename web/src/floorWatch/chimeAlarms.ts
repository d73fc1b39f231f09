// Which machines newly call for the alert chime: a wiring fault or a lost machine. The chime
// answers the status alone; ordinary fault bits leave the status to the speed.
import type { IngestAnswer } from "../fleet/feedClock";
import type { LiveMachine } from "../fleet/liveMachine";
import { machineKey } from "../fleet/machineIdentity";
import { machineStatus } from "../fleet/status";
import { catchUpHold } from "./catchUpHold";

export type ChimeAlarm = "fault" | "offline";

export function chimeAlarmOf(machine: LiveMachine, nowMs: number): ChimeAlarm | null {
  if (machine.disabled === true || machine.dataHeld === true) return null;
  const status = machineStatus(machine, { nowMs });
  if (status === "fault") return "fault";
  // A machine taking part in a firmware update drops out on purpose.
  if (typeof machine.updateRole === "string" && machine.updateRole !== "") return null;
  return status === "offline" || status === "disconnected" ? "offline" : null;
}

export interface ChimePass {
  /** Alarmed machines already told of; null until the first run with machines. */
  remembered: ReadonlySet<string> | null;
  fresh: Array<{ key: string; alarm: ChimeAlarm }>;
  askGateways: Set<string>;
}

export function chimeAlarmPass(
  remembered: ReadonlySet<string> | null,
  machines: readonly LiveMachine[],
  nowMs: number,
  answers?: ReadonlyMap<string, IngestAnswer>,
): ChimePass {
  const askGateways = new Set<string>();
  if (machines.length === 0) return { remembered, fresh: [], askGateways };
  const next = new Set<string>();
  const fresh: ChimePass["fresh"] = [];
  for (const machine of machines) {
    const alarm = chimeAlarmOf(machine, nowMs);
    if (alarm === null) continue;
    const key = machineKey(machine);
    const known = remembered?.has(key) === true;
    if (remembered !== null && !known && alarm === "offline" && answers && answers.size > 0) {
      const hold = catchUpHold(machine, answers);
      if (hold.ask !== null) askGateways.add(hold.ask);
      if (hold.held) continue;
    }
    next.add(key);
    if (remembered !== null && !known) fresh.push({ key, alarm });
  }
  return { remembered: next, fresh, askGateways };
}
