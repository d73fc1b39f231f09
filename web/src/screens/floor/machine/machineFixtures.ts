// Fixed inputs of the machine page's model.
import { NOW } from "../../../fleet/fixtures";
import { DEFAULT_LINK_STATE, type LinkState } from "../../../fleet/linkState";
import type { LiveMachine } from "../../../fleet/liveMachine";
import { machineStatus } from "../../../fleet/status";
import { emptyRunClock, type RunClock } from "../../../production/runClock";
import { currentShift } from "../../../production/shiftCalendar";
import { DEFAULT_SHIFTS, type FactoryShiftConfig } from "../../../production/shiftConfig";
import { MINUTE_MS } from "../../../runtime/time";
import type { MachineDetailInput, MachineReasons } from "./machineDetailModel";
import type { StopReasonRow } from "./stopReasonRail";

export const CONFIG: FactoryShiftConfig = {
  shifts: [...DEFAULT_SHIFTS],
  timezone: "UTC",
  timezoneRequired: false,
  noShiftPeriods: [],
};
export const SHIFT = currentShift(CONFIG, NOW);
export const MIN = MINUTE_MS;
export const DOWN: LinkState = { ...DEFAULT_LINK_STATE, state: "offline", isDown: true };

export const CLOCK: RunClock = {
  ...emptyRunClock(),
  ...{ runMs: 90 * MIN, stopMs: 30 * MIN, pwrMs: 120 * MIN, speedRunMs: 90 * MIN },
  ...{ effPct: 75, speedShare: 1, sampleEndTs: NOW },
};

export function detailInput(
  machine: LiveMachine | undefined,
  over: Partial<MachineDetailInput> = {},
) {
  const link = over.link ?? DEFAULT_LINK_STATE;
  return {
    machine,
    status: machine ? machineStatus(machine, { nowMs: NOW }) : "unknown",
    link,
    backAfter: null,
    nowMs: NOW,
    current: SHIFT,
    windowLabel: "A Shift (6:00 AM–2:00 PM)",
    live: true,
    desiredRpm: null,
    rollStart: null,
    rollsDiffer: false,
    recordsIncomplete: false,
    historyUsable: false,
    historyFailed: false,
    clock: CLOCK,
    clocksLoading: false,
    rollsDone: null,
    rollsLoading: false,
    rollsFromPanelRecords: false,
    reasons: null,
    peakRpm: 24.3,
    sensorWarned: false,
    counters: { cards: [], restartedThisShift: false },
    backLabel: "Live",
    goBack: () => {},
    rename: () => {},
    setPeak: () => {},
    openRolls: () => {},
    openMaintenance: () => {},
    picker: [],
    reminders: [],
    ...over,
  } satisfies MachineDetailInput;
}

export function reasonRow(
  key: string,
  label: string,
  count: string,
  over: Partial<StopReasonRow> = {},
) {
  return {
    key,
    label,
    count,
    width: "0%",
    fill: "",
    live: false,
    tag: "",
    tip: "",
    open: () => {},
    ...over,
  } satisfies StopReasonRow;
}

/** The reasons of a window: the rail's rows with their sum, all read unless told. */
export function reasonsOf(
  rows: StopReasonRow[],
  over: Partial<Omit<MachineReasons, "rail">> & { anyLowerBound?: boolean } = {},
): MachineReasons {
  const shown = rows.filter((row) => row.count !== "—").map((row) => Number(row.count));
  const { anyLowerBound = false, ...rest } = over;
  return {
    rail: {
      rows,
      shownSum: shown.length > 0 ? shown.reduce((a, b) => a + b, 0) : null,
      anyLowerBound,
    },
    loading: false,
    failed: false,
    breakdownReady: true,
    lowerBound: false,
    offline: {
      sub: "No offline time this shift",
      count: "0",
      live: false,
      tip: "",
      open: () => {},
    },
    ...rest,
  };
}
