// The Maintenance screen's side column: the due figure and its lines, and the machine picker.
import { machineDisplayName, maintenanceMachineKey } from "../../fleet/machineIdentity";
import type { LiveMachine } from "../../fleet/liveMachine";
import type { FloorReminders } from "./reminderForecasts";

export const MACHINE_SEARCH_FROM = 9;
const MUTED_INK = "var(--ink3)";
const NO_REMINDER_DOT = "rgba(130,145,165,.28)";

export interface ListReadState {
  loading: boolean;
  error: string | null;
}

export interface MaintenanceHero {
  dueCount: string;
  dueInk: string;
  dueWord: string;
  armedLine: string;
  showUnprotected: boolean;
  unprotectedText: string;
  refreshTip: string;
  refreshSpin: string;
}

const plural = (count: number, word: string) => `${count} ${word}${count === 1 ? "" : "s"}`;

export function maintenanceHero(
  read: ListReadState,
  dueCount: number,
  floor: Pick<FloorReminders, "armed" | "unprotected">,
  machineCount: number,
): MaintenanceHero {
  const failed = !read.loading && read.error !== null;
  const lead = read.loading
    ? "Reading reminders · "
    : failed
      ? "Reminders unavailable · "
      : `${floor.armed} armed · `;
  return {
    dueCount: read.loading ? "…" : failed ? "—" : String(dueCount),
    dueInk: read.loading || failed ? MUTED_INK : dueCount > 0 ? "var(--off)" : "var(--run)",
    dueWord: read.loading
      ? "READING"
      : failed
        ? "UNAVAILABLE"
        : dueCount > 0
          ? "DUE NOW"
          : "ALL CLEAR",
    armedLine: lead + plural(machineCount, "machine"),
    showUnprotected: floor.unprotected > 0 && machineCount > 0 && !read.loading && !failed,
    unprotectedText: `${floor.unprotected} ${floor.unprotected === 1 ? "machine has" : "machines have"} no service reminder yet`,
    refreshTip: read.loading
      ? "Reading maintenance from the cloud"
      : "Re-read maintenance from the cloud",
    refreshSpin: read.loading ? "zuvoUpSpin 1.1s linear infinite" : "none",
  };
}

export interface PickerRow {
  key: string;
  name: string;
  pressed: boolean;
  dot: string;
  count: string;
  /** The reminders are not read yet: the count draws as a skeleton. */
  countLoading: boolean;
  title: string;
}

export interface MachinePicker {
  showSearch: boolean;
  rows: PickerRow[];
  pickerEmpty: string;
}

function pickerTitle(read: ListReadState, due: number, armed: number): string {
  if (read.loading) return "Reading reminders";
  if (read.error !== null) return "Reminders unavailable";
  if (due > 0) return `${due} due · ${armed} armed`;
  if (armed > 0) return `${plural(armed, "reminder")} armed`;
  return "No service reminder yet";
}

export function machinePicker(
  machines: readonly LiveMachine[],
  floor: Pick<FloorReminders, "dueByMachine" | "armedByMachine">,
  read: ListReadState,
  focusKey: string | null,
  query: string,
): MachinePicker {
  const showSearch = machines.length >= MACHINE_SEARCH_FROM;
  const needle = showSearch ? query.trim().toLowerCase() : "";
  const rows: PickerRow[] = [];
  for (const machine of machines) {
    const name = machineDisplayName(machine);
    if (
      needle !== "" &&
      !name.toLowerCase().includes(needle) &&
      !machine.nodeId.toLowerCase().includes(needle)
    )
      continue;
    const key = maintenanceMachineKey(machine.gatewayUid, machine.nodeId);
    const due = floor.dueByMachine.get(key) ?? 0;
    const armed = floor.armedByMachine.get(key) ?? 0;
    rows.push({
      key,
      name,
      pressed: key === focusKey,
      dot: due > 0 ? "var(--off)" : armed > 0 ? "var(--run)" : NO_REMINDER_DOT,
      count: due + armed > 0 ? String(due + armed) : "",
      countLoading: read.loading,
      title: pickerTitle(read, due, armed),
    });
  }
  return {
    showSearch,
    rows,
    pickerEmpty: rows.length === 0 && needle !== "" ? `No machine called “${query.trim()}”` : "",
  };
}
