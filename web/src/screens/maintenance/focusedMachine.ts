// The focused machine on the Maintenance screen: its card and its reminders with a forecast each.
import { machineDisplayName } from "../../fleet/machineIdentity";
import type { LiveMachine, MachineStatus } from "../../fleet/liveMachine";
import { formatGroupedNumber } from "../../runtime/format";
import { formatNumberOrDash } from "../../workspace/shared/viewText";
import { STATUS_STYLES } from "../../workspace/shared/statusStyles";
import type { MaintenanceAlert } from "./maintenanceRecords";
import {
  countdownText,
  forecastInk,
  reminderBarPercent,
  reminderForecast,
  reminderStatusChip,
  type Chip,
} from "./reminderForecasts";

const ROW_DELAY_MS = 55;
const MUTED_INK = "var(--ink3)";

const MACHINE_CHIPS: Record<MachineStatus, { label: string; icon: string }> = {
  running: { label: "Running", icon: "play_circle" },
  roll_complete: { label: "Roll complete", icon: "check_circle" },
  fault: { label: "Fault", icon: "warning" },
  stopped: { label: "Stopped", icon: "pause_circle" },
  unknown: { label: "Status unavailable", icon: "help" },
  disconnected: { label: "Not reporting", icon: "sensors_off" },
  offline: { label: "Offline", icon: "cloud_off" },
};

export function machineStatusChip(status: MachineStatus): Chip & { icon: string } {
  const ink = STATUS_STYLES[status].v;
  return { ...MACHINE_CHIPS[status], ink, bg: `color-mix(in srgb, ${ink} 14%, transparent)` };
}

export interface ReminderRow {
  alert: MaintenanceAlert;
  name: string;
  nameInk: string;
  mode: string;
  threshold: string;
  firesAt: string;
  chip: Chip;
  push: string;
  pushIcon: string;
  eta: string;
  etaInk: string;
  etaIcon: string;
  left: string;
  leftLabel: string;
  w: string;
  fill: string;
  tip: string;
  delayMs: number;
}

interface Judged {
  alert: MaintenanceAlert;
  group: number;
  forecast: ReturnType<typeof reminderForecast>;
}

function reminderRow({ alert, forecast }: Judged, position: number): ReminderRow {
  const expired = alert.status === "expired";
  const due = !expired && (alert.status === "due" || forecast.due);
  const eta = expired
    ? { eta: "Finished", etaInk: MUTED_INK, etaIcon: "done_all" }
    : due
      ? { eta: "Due now", etaInk: "var(--off)", etaIcon: "priority_high" }
      : {
          eta: countdownText(forecast.hours),
          etaInk: forecastInk(forecast),
          etaIcon: forecast.hours === null ? "pause_circle" : "schedule",
        };
  return {
    alert,
    name: alert.name,
    nameInk: due ? "var(--off)" : "var(--ink)",
    mode: alert.mode === "addon" ? "Add-on" : "Absolute",
    threshold: formatNumberOrDash(alert.threshold),
    firesAt: formatNumberOrDash(alert.targetTotal),
    chip: reminderStatusChip(alert.status),
    push: alert.pushEnabled ? "Push on" : "Push off",
    pushIcon: alert.pushEnabled ? "notifications_active" : "notifications_off",
    ...eta,
    left: expired ? "—" : due ? "0" : formatGroupedNumber(forecast.countsLeft),
    leftLabel: expired ? "DONE" : due ? "COUNTS LEFT — PASSED" : "COUNTS LEFT",
    w: `${reminderBarPercent(alert, forecast).toFixed(1)}%`,
    fill: expired
      ? "rgba(130,145,165,.38)"
      : due
        ? "linear-gradient(90deg,var(--stop),var(--off))"
        : "linear-gradient(90deg,var(--cy),var(--ind))",
    tip: due
      ? "Click to acknowledge, edit or delete this reminder"
      : "Click to edit or delete this reminder",
    delayMs: position * ROW_DELAY_MS,
  };
}

/** Due ones first (by status or forecast), then armed, then finished; fewer counts left first. */
export function reminderRows(
  machine: LiveMachine,
  alerts: readonly MaintenanceAlert[],
): ReminderRow[] {
  const judged: Judged[] = alerts.map((alert) => {
    const forecast = reminderForecast(alert, machine);
    const group = alert.status === "expired" ? 2 : alert.status === "due" || forecast.due ? 0 : 1;
    return { alert, group, forecast };
  });
  judged.sort((a, b) => a.group - b.group || a.forecast.countsLeft - b.forecast.countsLeft);
  return judged.map(reminderRow);
}

export interface FocusCard {
  focusName: string;
  focusSub: string;
  focusTotal: string;
  focusStatus: string;
  focusStatusIcon: string;
  focusStatusInk: string;
  focusStatusChip: string;
}

export function focusCard(machine: LiveMachine, status: MachineStatus): FocusCard {
  const chip = machineStatusChip(status);
  return {
    focusName: machineDisplayName(machine),
    focusSub: machine.nodeId,
    focusTotal: formatGroupedNumber(machine.totalCount),
    focusStatus: chip.label,
    focusStatusIcon: chip.icon,
    focusStatusInk: chip.ink,
    focusStatusChip: chip.bg,
  };
}

export function alertCountText(loading: boolean, failed: boolean, count: number): string {
  if (loading) return "Reading…";
  if (failed) return "Unavailable";
  return `${count} reminder${count === 1 ? "" : "s"}`;
}
