// What the reminders say across the floor: the due chips, the services coming up next and how
// soon, and which machines have no reminder at all. Rebuilt every second on screen now.
import { machineDisplayName, maintenanceMachineKey } from "../../fleet/machineIdentity";
import type { LiveMachine } from "../../fleet/liveMachine";
import { countsUntilDue, type CountsUntilDue } from "../../production/productionFigures";
import { formatGroupedNumber } from "../../runtime/format";
import { timeAgoShort, type MaintenanceAlert, type ReminderStatus } from "./maintenanceRecords";

export const DUE_CHIPS_MAX = 6;
export const UPCOMING_SHOWN = 4;
const UPCOMING_DELAY_MS = 50;
const DAY_HOURS = 24;

export function countdownText(hours: number | null): string {
  if (hours === null) return "Machine is not counting";
  if (hours < 1) return "within the hour";
  if (hours < DAY_HOURS) return `in ${Math.round(hours)}h`;
  return `in ${(hours / DAY_HOURS).toFixed(1)}d`;
}

export interface Chip {
  label: string;
  ink: string;
  bg: string;
}

const REMINDER_CHIPS: Record<ReminderStatus, Chip> = {
  due: { label: "Due", ink: "var(--off)", bg: "rgba(248,113,113,.14)" },
  expired: { label: "Finished", ink: "var(--ink3)", bg: "rgba(130,145,165,.12)" },
  armed: { label: "Armed", ink: "var(--run)", bg: "rgba(16,185,129,.13)" },
};

export function reminderStatusChip(status: ReminderStatus): Chip {
  return REMINDER_CHIPS[status];
}

/** How far a reminder has come: the counts gone of its threshold, 2 to 100 %, one decimal. */
export function reminderBarPercent(
  alert: Pick<MaintenanceAlert, "status" | "threshold">,
  forecast: CountsUntilDue,
): number {
  if (alert.status === "expired") return 100;
  const filled = 100 - (forecast.countsLeft / Math.max(1, alert.threshold ?? 0)) * 100;
  return Math.round(Math.min(100, Math.max(2, filled)) * 10) / 10;
}

/** The ink of a forecast: due, within a day, or later. */
export function forecastInk(forecast: CountsUntilDue): string {
  if (forecast.due) return "var(--off)";
  if (forecast.hours !== null && forecast.hours < DAY_HOURS) return "var(--stop)";
  return "var(--ink2)";
}

export function reminderForecast(alert: MaintenanceAlert, machine: LiveMachine): CountsUntilDue {
  return countsUntilDue(alert.targetTotal, machine.totalCount, machine.rpm);
}

export interface DueChip {
  name: string;
  machine: string;
  when: string;
  /** The machine to focus; none for a machine not on the floor, whose chip refreshes. */
  focusKey: string | null;
}

export interface UpcomingEntry {
  id: string;
  name: string;
  machine: string;
  left: string;
  eta: string;
  ink: string;
  delayMs: number;
  focusKey: string;
}

export interface FloorReminders {
  dueChips: DueChip[];
  upcoming: UpcomingEntry[];
  dueByMachine: ReadonlyMap<string, number>;
  armedByMachine: ReadonlyMap<string, number>;
  armed: number;
  unprotected: number;
}

const dueWhen = (alert: MaintenanceAlert, nowMs: number) =>
  alert.dueAt === "" ? "due now" : `due ${timeAgoShort(alert.dueAt, nowMs)}`;

interface Upcoming {
  alert: MaintenanceAlert;
  machine: LiveMachine;
  forecast: CountsUntilDue;
  key: string;
}

function byNearest(a: Upcoming, b: Upcoming): number {
  if (a.forecast.due !== b.forecast.due) return a.forecast.due ? -1 : 1;
  if (a.forecast.countsLeft !== b.forecast.countsLeft)
    return a.forecast.countsLeft - b.forecast.countsLeft;
  return (a.forecast.hours ?? Infinity) - (b.forecast.hours ?? Infinity);
}

/** The first `count` by nearest, without sorting them all: the floor has thousands each second. */
function nearest(entries: readonly Upcoming[], count: number): Upcoming[] {
  const kept: Upcoming[] = [];
  for (const entry of entries) {
    if (kept.length === count && byNearest(entry, kept[count - 1]) >= 0) continue;
    let at = kept.length;
    while (at > 0 && byNearest(entry, kept[at - 1]) < 0) at -= 1;
    kept.splice(at, 0, entry);
    if (kept.length > count) kept.pop();
  }
  return kept;
}

function limitDueChips(chips: DueChip[]): DueChip[] {
  if (chips.length <= DUE_CHIPS_MAX) return chips;
  const shown = chips.slice(0, DUE_CHIPS_MAX - 1);
  return [
    ...shown,
    {
      name: `+${chips.length - shown.length} more due`,
      machine: "on other machines",
      when: "still due",
      focusKey: chips[DUE_CHIPS_MAX - 1].focusKey,
    },
  ];
}

export function floorReminders(
  machines: readonly LiveMachine[],
  byMachine: ReadonlyMap<string, readonly MaintenanceAlert[]>,
  nowMs: number,
): FloorReminders {
  const chips: DueChip[] = [];
  const upcoming: Upcoming[] = [];
  const dueByMachine = new Map<string, number>();
  const armedByMachine = new Map<string, number>();
  const onFloor = new Set<string>();
  let armed = 0;
  let unprotected = 0;
  for (const machine of machines) {
    const key = maintenanceMachineKey(machine.gatewayUid, machine.nodeId);
    onFloor.add(key);
    let due = 0;
    let armedHere = 0;
    for (const alert of byMachine.get(key) ?? []) {
      if (alert.status === "due") {
        due += 1;
        chips.push({
          name: alert.name,
          machine: machineDisplayName(machine),
          when: dueWhen(alert, nowMs),
          focusKey: key,
        });
      } else if (alert.status === "armed") {
        armedHere += 1;
        upcoming.push({ alert, machine, key, forecast: reminderForecast(alert, machine) });
      }
    }
    if (due > 0) dueByMachine.set(key, due);
    if (armedHere > 0) armedByMachine.set(key, armedHere);
    if (due === 0 && armedHere === 0) unprotected += 1;
    armed += armedHere;
  }
  for (const [key, alerts] of byMachine) {
    if (onFloor.has(key)) continue;
    for (const alert of alerts)
      if (alert.status === "due")
        chips.push({
          name: alert.name,
          machine: alert.nodeId || key,
          when: `${dueWhen(alert, nowMs)} · not on the floor`,
          focusKey: null,
        });
  }
  return {
    dueChips: limitDueChips(chips),
    upcoming: nearest(upcoming, UPCOMING_SHOWN).map(
      ({ alert, machine, forecast, key }, position) => ({
        id: alert.id,
        name: alert.name,
        machine: machineDisplayName(machine),
        left: forecast.due
          ? "counter passed"
          : `${formatGroupedNumber(forecast.countsLeft)} counts left`,
        eta: forecast.due ? "Due now" : countdownText(forecast.hours),
        ink: forecastInk(forecast),
        delayMs: position * UPCOMING_DELAY_MS,
        focusKey: key,
      }),
    ),
    dueByMachine,
    armedByMachine,
    armed,
    unprotected,
  };
}
