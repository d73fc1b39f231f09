// One machine 150 minutes into shift A, for the workspace tests of the machine screen.
import type { HistoryPoint } from "../fleet/historyPoint";
import { liveMachine, NOW } from "../fleet/fixtures";
import { EMPTY_FLEET_SHIFT_HISTORY } from "../history/fleetShiftHistory";
import type { WorkspaceInputs } from "../workspace/viewModel/types";
import { MINUTE_MS } from "../runtime/time";

export const MIN = MINUTE_MS;
// 08:30 in Kolkata: shift A began at 06:00, so no earlier shift of the day is read.
export const NOW_A = NOW - 360 * MIN;
export const A_START = NOW_A - 150 * MIN;
export const A_MACHINES = [
  liveMachine({ machineName: "Knit 1", rpm: 20, state: 1, totalCount: 5600, lastUpdate: NOW_A }),
];
export const A_ROWS: HistoryPoint[] = [
  { ts: A_START, rpm: 0, total: 5000 },
  { ts: A_START + 60 * MIN, rpm: 24, total: 5300 },
];

/** One machine, "Knit 1" (GW1_N1), 150 minutes into shift A, its shift rows on the floor. */
export const A_SHIFT_INPUTS: Partial<WorkspaceInputs> = {
  machines: A_MACHINES,
  shiftClocks: {
    ...EMPTY_FLEET_SHIFT_HISTORY,
    shiftRowsByKey: new Map([["GW1_N1", A_ROWS]]),
    shiftRowsWindowStartMs: A_START,
  },
  nowMs: NOW_A,
  floorNowMs: NOW_A,
  fleetSelectionReady: true,
};
