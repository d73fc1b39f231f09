// The floor's last 24 hours and the running shift's weekly normal, read only while the window
// is visible, and the cloud's shift records of a date for the history pop-up.
import { useCallback } from "react";
import type { ShiftInstance } from "../../production/shiftCalendar";
import {
  useFleetHourly,
  useWeeklyNormal,
  type RollupSources,
} from "../../production/useFleetRollups";
import { loadReportShiftOptions } from "../../reports/shiftOptions";
import type { DayKey } from "../../runtime/time";
import type { ShiftsOnDate } from "../viewModel/historyPopupWindow";

export const FLEET_HOURS_SHOWN = 24;

export interface ShellRollupsInput {
  gatewayUids: readonly string[];
  current: ShiftInstance | undefined;
  nowMs: number;
  visible: boolean;
  zone: string;
}

export function useShellRollups(input: ShellRollupsInput, sources: RollupSources = {}) {
  const { gatewayUids, current, nowMs, visible, zone } = input;
  const hourly = useFleetHourly(gatewayUids, FLEET_HOURS_SHOWN, visible, { ...sources, zone });
  const weekdayBaseline = useWeeklyNormal(gatewayUids, current?.startMs ?? null, nowMs, visible, {
    ...sources,
    zone,
  });
  return { hourly, weekdayBaseline };
}

export function useShiftsOnDate(factoryId: string): ShiftsOnDate {
  return useCallback(
    async (gatewayUid: string, date: DayKey) =>
      (await loadReportShiftOptions(gatewayUid, factoryId || undefined, date)).shifts,
    [factoryId],
  );
}
