// The figures of a machine card that rest on the shift: counts, efficiency, roll and last-seen.
import { asOfText, type LinkState } from "../../fleet/linkState";
import type { LiveMachine, MachineStatus } from "../../fleet/liveMachine";
import { formatNumberOrDash, MISSING, NO_DATA_THIS_SHIFT } from "./viewText";

export const SENSOR_WARNING_TEXT = "RPM readings were unavailable while running. Check the speed sensor.";
export const RELAY_COUNTS_NOTE = "Shown again once its own gateway hears this machine";

export interface ShiftFigureInput {
  nowMs: number;
  shiftStartMs: number | null;
}

export interface CardFacts {
  key: string;
  status: MachineStatus;
  down: boolean;
  silent: boolean;
  link: LinkState;
}

export interface ShiftFigures {
  counter: string;
  set: string;
  countsTitle: string;
}

const grouped = (value: number | null | undefined) => formatNumberOrDash(value);

function countsTitle(machine: LiveMachine, facts: CardFacts, asOf: string): string {
  if (facts.silent) return NO_DATA_THIS_SHIFT;
  if (machine.carriedLive === true) return `Completed rolls and total counter: ${RELAY_COUNTS_NOTE.toLowerCase()}.`;
  if (facts.down) return `Last known ${asOf}: total counter ${grouped(machine.totalCount)}.`;
  const rolls = typeof machine.completedRolls === "number" ? `${grouped(machine.completedRolls)} rolls completed` : "";
  return [rolls, `Total counter ${grouped(machine.totalCount)}`].filter(Boolean).join(" · ");
}

export function shiftFigures(machine: LiveMachine, facts: CardFacts, input: ShiftFigureInput): ShiftFigures {
  const hidden = facts.down || facts.silent;
  return {
    counter: hidden ? MISSING : grouped(machine.count1),
    set: hidden || !(machine.target1 > 0) ? MISSING : grouped(machine.target1),
    countsTitle: countsTitle(machine, facts, asOfText(facts.link, input.nowMs)),
  };
}
