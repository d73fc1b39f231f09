// A machine window's history as the hook returns it, from fixed parts.
import { machineWindowFigures, type MachineWindowParts } from "../history/machineHistoryFigures";
import { emptyStopBreakdown } from "../history/stopBreakdown";
import type { MachineHistory } from "../history/useMachineHistory";

/** Every part arrived (or, with `change`, as told); the figures worked out from `parts`. */
export function machineHistoryOf(
  parts: Partial<MachineWindowParts> = {},
  change: Partial<MachineHistory> = {},
): MachineHistory {
  const whole: MachineWindowParts = {
    startMs: 0,
    endMs: 1,
    live: false,
    heardNow: true,
    nowMs: 1,
    isDspc: false,
    recorder: false,
    history: [],
    breakdown: emptyStopBreakdown(),
    faults: { byKey: {}, countByKey: {} },
    ledger: [],
    refusal: null,
    liveFaultKeys: [],
    presetTarget: null,
    peakRpm: undefined,
    ...parts,
  };
  return {
    ...machineWindowFigures(whole),
    loading: false,
    ready: whole.breakdown !== null && whole.faults !== null,
    historyReady: whole.history !== null,
    breakdownReady: whole.breakdown !== null,
    faultsReady: whole.faults !== null,
    historyPending: false,
    breakdownPending: false,
    faultsPending: false,
    historyFailed: false,
    breakdownFailed: false,
    faultsFailed: false,
    live: whole.live,
    history: [...(whole.history ?? [])],
    breakdown: whole.breakdown ?? emptyStopBreakdown(),
    rawEventsByKey: whole.faults?.byKey ?? {},
    stopsWindowMs: whole.endMs - whole.startMs,
    recorderHistoryIncomplete: false,
    recorderHistoryMessage: null,
    error: null,
    ...change,
  };
}
