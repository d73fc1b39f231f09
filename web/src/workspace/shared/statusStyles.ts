// Colours and words of machine statuses, run states, power states, grades and toggles.
// Token names are not meanings: offline is drawn in the fault-yellow token and a
// fault in the offline-red one.
import type { MachineStatus } from "../../fleet/liveMachine";
import type { RunStateLabel } from "../../fleet/status";

export interface StatusStyle {
  label: string;
  v: string;
  bg: string;
}

const GREEN_BG = "rgba(16,185,129,.14)";
const AMBER_BG = "rgba(245,158,11,.14)";
const GREY_BG = "rgba(156,163,175,.14)";
const RED_BG = "rgba(248,113,113,.14)";
const YELLOW_BG = "rgba(234,179,8,.16)";

export const STATUS_STYLES: Readonly<Record<MachineStatus, StatusStyle>> = {
  running: { label: "Running", v: "var(--run)", bg: GREEN_BG },
  stopped: { label: "Stopped", v: "var(--stop)", bg: AMBER_BG },
  unknown: { label: "Status unavailable", v: "var(--dis)", bg: GREY_BG },
  fault: { label: "Fault", v: "var(--off)", bg: RED_BG },
  roll_complete: { label: "Roll Complete", v: "var(--run)", bg: GREEN_BG },
  offline: { label: "Offline", v: "var(--flt)", bg: YELLOW_BG },
  disconnected: { label: "Disconnected", v: "var(--dis)", bg: GREY_BG },
};

// The panel's own stop is red here, not the amber of the status table.
export const RUN_STATE_STYLES: Readonly<Record<RunStateLabel, StatusStyle>> = {
  Running: { label: "Running", v: "var(--run)", bg: GREEN_BG },
  Stopped: { label: "Stopped", v: "var(--off)", bg: RED_BG },
  Inching: { label: "Inching", v: "var(--flt)", bg: YELLOW_BG },
  Unknown: { label: "—", v: "var(--dis)", bg: GREY_BG },
};

const POWER_STATE_STYLES: Readonly<Record<string, StatusStyle>> = {
  "Power On": { label: "Power On", v: "var(--run)", bg: GREEN_BG },
  "Roll Complete": { label: "Roll Complete", v: "var(--run)", bg: GREEN_BG },
  Fault: { label: "Fault", v: "var(--off)", bg: RED_BG },
  Offline: { label: "Offline", v: "var(--flt)", bg: YELLOW_BG },
  Disconnected: { label: "Disconnected", v: "var(--dis)", bg: GREY_BG },
};

export function powerStateStyle(label: string): StatusStyle {
  return Object.hasOwn(POWER_STATE_STYLES, label)
    ? POWER_STATE_STYLES[label]
    : { label, v: "var(--ink2)", bg: "rgba(130,145,165,.14)" };
}

export type RunGrade = 0 | 1 | 2 | 3 | 4;

/** 0 stands for "no figure"; an ungradeable figure also reads 0. */
export function runTimeGrade(pct: number | null | undefined, gradeable = true): RunGrade {
  if (typeof pct !== "number" || Number.isNaN(pct) || !gradeable) return 0;
  const rounded = Math.round(pct);
  if (rounded >= 80) return 4;
  if (rounded >= 50) return 3;
  if (rounded >= 25) return 2;
  return 1;
}

const GRADE_COLORS: readonly string[] = [
  "var(--ink2)",
  "var(--off)",
  "var(--stop)",
  "var(--cy)",
  "var(--run)",
];
const GRADE_FILLS: readonly string[] = [
  "rgba(130,145,165,.4)",
  "linear-gradient(90deg,var(--off),var(--stop))",
  "linear-gradient(90deg,var(--stop),var(--flt))",
  "linear-gradient(90deg,var(--cy),var(--ind))",
  "linear-gradient(90deg,var(--run),var(--cy))",
];
const UNGRADED_INK = "var(--ink3)";

export interface GradeLook {
  grade: RunGrade;
  color: string;
  fill: string;
}

/** Colour and bar fill of a percentage; a figure that may not be graded is drawn in the ungraded ink. */
export function gradeLook(pct: number | null | undefined, gradeable = true): GradeLook {
  const grade = runTimeGrade(pct, true);
  if (grade !== 0 && !gradeable) return { grade: 0, color: UNGRADED_INK, fill: UNGRADED_INK };
  return { grade, color: GRADE_COLORS[grade], fill: GRADE_FILLS[grade] };
}

export interface ToggleLook {
  shadow: string;
  /** The pressed look with its cyan wash and ring. */
  fullShadow: string;
  ink: string;
}

const PRESSED_FULL_SHADOW =
  "var(--sh-in), inset 0 0 0 999px color-mix(in srgb,var(--cy) 16%,transparent), 0 0 0 2px var(--cy)";

export function toggleStyle(
  pressed: boolean,
  shadow = "var(--sh-soft)",
  ink = "var(--ink2)",
): ToggleLook {
  if (!pressed) return { shadow, fullShadow: shadow, ink };
  return { shadow: "var(--sh-in)", fullShadow: PRESSED_FULL_SHADOW, ink: "var(--cy)" };
}
