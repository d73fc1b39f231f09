// The lock screen fed from the shell's floor: the glance and the running shift, worded for it.
import { LockScreen, type LockGlance, type LockShift } from "../../account/lock/LockScreen";
import type { LiveMachine } from "../../fleet/liveMachine";
import {
  formatShiftTimeLeft,
  shiftElapsedFraction,
  type ShiftInstance,
} from "../../production/shiftCalendar";
import type { ResolvedTheme, SkinId } from "../../theme/skins";

/** The floor in one glance; the floor screens own how it is counted. */
export type FloorGlanceOf = (machines: readonly LiveMachine[], nowMs: number) => LockGlance;

export interface LockLayerProps {
  theme: ResolvedTheme;
  skin: SkinId;
  email: string;
  factoryName: string;
  machines: readonly LiveMachine[];
  glanceOf: FloorGlanceOf;
  shift: ShiftInstance | undefined;
  gatewaysOnline: number;
  gatewaysTotal: number;
  online: boolean;
  fleetLoading: boolean;
  fleetError: string | null;
  lockedAtMs: number;
  nowMs: number;
  onUnlocked: () => void;
  onSignOut: () => void;
}

function lockShift(shift: ShiftInstance | undefined, nowMs: number): LockShift | null {
  if (!shift) return null;
  return {
    label: shift.label,
    timeLeft: formatShiftTimeLeft(shift, nowMs),
    progress: Math.round(shiftElapsedFraction(shift, nowMs) * 100),
    window: shift.window,
  };
}

export function LockLayer({ machines, glanceOf, shift, online, ...rest }: LockLayerProps) {
  return (
    <LockScreen
      {...rest}
      machineCount={machines.length}
      glance={glanceOf(machines, rest.nowMs)}
      shift={lockShift(shift, rest.nowMs)}
      connectionOnline={online}
    />
  );
}
