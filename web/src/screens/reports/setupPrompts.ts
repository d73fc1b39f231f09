// The questions the report set-up dialog asks through the dialog host: machines, a date, a shift
// of that date, and the name a set-up is saved under.
import type { LiveMachine, MachineStatus } from "../../fleet/liveMachine";
import { machineDisplayId, machineDisplayName, machineKey } from "../../fleet/machineIdentity";
import type { RegistryMachine } from "../../fleet/registry/machineRegistry";
import { zonedMinuteOfDay, type ShiftWindow } from "../../production/shiftCalendar";
import { formatClockMinutes } from "../../production/shiftClock";
import type { MachineGroup } from "../../reports/reportCatalogue";
import type { DayKey } from "../../runtime/time";
import type {
  ChoiceChip,
  ChoiceGroups,
  ChoiceOption,
  PromptAnswer,
  PromptRequest,
} from "../../workspace/dialog/promptRequest";

export const SHIFTS_FAILED_TITLE = "Could not load shifts";

const firstId = (answer: PromptAnswer) => (Array.isArray(answer) ? answer[0] : undefined);

export interface MachineChoices {
  machines: readonly LiveMachine[];
  registryMachines: readonly RegistryMachine[];
  gatewayNames: Readonly<Record<string, string>>;
  statusByKey: ReadonlyMap<string, MachineStatus>;
}

const gatewayName = (names: Readonly<Record<string, string>>, uid: string) =>
  names[uid]?.trim() || uid;

const naturalOrder = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

/** Live machines, then, where the registry keeps panel histories, those waiting for a panel. */
export function machineOptions(choices: MachineChoices): ChoiceOption[] {
  const live = choices.machines.map((machine) => ({
    id: machineKey(machine),
    label: machineDisplayName(machine),
    sub: `${machineDisplayId(machine.nodeId)} · ${gatewayName(choices.gatewayNames, machine.gatewayUid)}`,
  }));
  const registry = choices.registryMachines;
  if (!registry.some((machine) => machine.panel_history !== undefined)) return live;
  const waiting = registry
    .filter((machine) => !machine.current_panel)
    .map((machine) => ({ machine, name: machine.name.trim() || machine.id }))
    .sort((a, b) => naturalOrder.compare(a.name, b.name))
    .map(({ machine, name }) => ({
      id: `mch:${machine.id}`,
      label: `${name} (waiting for a panel)`,
      sub: "Waiting for a panel",
    }));
  return [...live, ...waiting];
}

export function machineQuickPicks(choices: MachineChoices): ChoiceChip[] {
  const picks: ChoiceChip[] = [];
  const gateways = [...new Set(choices.machines.map((machine) => machine.gatewayUid))];
  if (gateways.length > 1)
    for (const uid of gateways)
      picks.push({
        label: `All of ${gatewayName(choices.gatewayNames, uid)}`,
        ids: choices.machines.filter((m) => m.gatewayUid === uid).map(machineKey),
      });
  const enabledIn = (status: MachineStatus) =>
    choices.machines
      .filter((m) => m.disabled !== true && choices.statusByKey.get(machineKey(m)) === status)
      .map(machineKey);
  picks.push({ label: "Stopped right now", ids: enabledIn("stopped") });
  picks.push({ label: "In fault right now", ids: enabledIn("fault") });
  return picks;
}

export interface MachineGroupStore {
  list: () => MachineGroup[];
  save: (name: string, ids: readonly string[]) => MachineGroup[] | null;
  remove: (name: string) => MachineGroup[];
}

const chips = (groups: readonly MachineGroup[]): ChoiceChip[] =>
  groups.map((group) => ({ label: group.name, ids: [...group.ids] }));

function machineGroups(store: MachineGroupStore): ChoiceGroups {
  return {
    list: chips(store.list()),
    onSave: (name, ids) => {
      const saved = store.save(name, ids);
      return saved ? chips(saved) : null;
    },
    onDelete: (label) => chips(store.remove(label)),
  };
}

export function machinesPrompt(
  choices: MachineChoices,
  selected: readonly string[],
  groups: MachineGroupStore,
  onPick: (keys: string[]) => void,
): PromptRequest {
  return {
    kind: "choose",
    title: "Machines for this report",
    message:
      "Pick the machines the report should cover. Picking none covers every machine in the factory.",
    options: machineOptions(choices),
    multi: true,
    selected: [...selected],
    confirmLabel: "Use these machines",
    emptyText: "No machines are claimed on this account yet.",
    quickPicks: machineQuickPicks(choices),
    groups: machineGroups(groups),
    onConfirm: (answer) => onPick(Array.isArray(answer) ? answer : []),
  };
}

export interface DatePromptText {
  title: string;
  message: string;
  confirmLabel: string;
  busyLabel?: string;
}

export const MAIN_DATE_PROMPT: DatePromptText = {
  title: "Report date",
  message: "The day the report covers, in your factory's own time.",
  confirmLabel: "Use this date",
};

const sideDatePrompt = (title: string): DatePromptText => ({
  title,
  message: "The day the report should cover, in your factory's own time.",
  confirmLabel: "Next: pick the shift",
  busyLabel: "Finding that day's shifts…",
});

export const SIDE_DATE_PROMPTS = {
  a: sideDatePrompt("First shift to compare"),
  b: sideDatePrompt("Second shift to compare"),
} as const;

export function datePrompt(
  text: DatePromptText,
  value: DayKey,
  today: DayKey,
  onDate: (date: DayKey) => unknown,
): PromptRequest {
  return {
    kind: "date",
    ...text,
    value,
    max: today,
    onConfirm: (answer) =>
      typeof answer === "string" && answer !== "" ? onDate(answer) : undefined,
  };
}

/** A shift's hours on the factory clock, as "10:00 PM → 6:00 AM". */
export function shiftHours(shift: ShiftWindow, zone: string): string {
  const clock = (ms: number) => formatClockMinutes(zonedMinuteOfDay(ms, zone));
  return `${clock(shift.startMs)} → ${clock(shift.endMs)}`;
}

export function shiftPrompt(
  date: DayKey,
  shifts: readonly ShiftWindow[],
  current: number,
  zone: string,
  onPick: (shiftIndex: number) => void,
): PromptRequest {
  const options = shifts.map((shift) => ({
    id: String(shift.index),
    label: shift.label,
    sub: shiftHours(shift, zone),
  }));
  const currentId = String(current);
  return {
    kind: "choose",
    title: "Shift",
    message: `Shifts that finished on ${date}.`,
    options,
    selected: options.some((option) => option.id === currentId) ? [currentId] : [],
    multi: false,
    confirmLabel: "Use this shift",
    emptyText: "No finished shift on this date yet. Choose an earlier date in the report setup.",
    onConfirm: (answer) => {
      const picked = shifts.find((shift) => String(shift.index) === firstId(answer));
      if (picked) onPick(picked.index);
    },
  };
}

export const NO_FINISHED_SHIFT_PROMPT: PromptRequest = Object.freeze({
  kind: "confirm",
  title: "No finished shift on that day yet",
  message:
    "Every shift on that date is either still running or has not started. Pick an earlier day.",
  confirmLabel: "Pick another day",
  sole: true,
});

export function setupNamePrompt(initial: string, onName: (name: string) => void): PromptRequest {
  return {
    kind: "prompt",
    title: "Name this setup",
    message:
      "It will sit at the top of the Reports screen and run with one click. Saving a name you already used replaces that one.",
    label: "NAME",
    placeholder: "e.g. Morning check",
    value: initial,
    confirmLabel: "Save setup",
    onConfirm: (answer) => onName(typeof answer === "string" ? answer : ""),
  };
}
