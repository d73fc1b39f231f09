// The shell's two fleet shift histories (the current window and the previous shift) and the
// shift clocks rolled forward to each machine's newest reading.
import { useMemo, useRef } from "react";
import type { LateDataState } from "../../fleet/gatewayProjection";
import type { LiveMachine } from "../../fleet/liveMachine";
import { parseDesiredSpeeds } from "../../fleet/registry/desiredSpeeds";
import {
  CLOUD_FLEET_HISTORY_CLIENT,
  omitMachineKeys,
  type FleetHistoryClient,
  type FleetShiftHistory,
} from "../../history/fleetShiftHistory";
import { useFleetShiftHistory } from "../../history/useFleetShiftHistory";
import type { RunClock } from "../../production/runClock";
import { previousShift } from "../../production/shiftCalendar";
import type { FactoryShiftConfig } from "../../production/shiftConfig";
import type { Fields } from "../../runtime/documents";
import { DEFAULT_TIME_ZONE } from "../../runtime/time";
import { rollShiftClocks, type RolledClockMemory } from "../../production/rolledClocks";
import type { PreviousShiftRolls } from "../viewModel/types";
import { useCurrentShift } from "../viewModel/useCurrentShift";
import {
  currentHistoryWindow,
  currentShiftTallies,
  heldCardKeys,
  keepWhenSame,
  previousShiftRolls,
} from "./shiftHistoryWindows";

export interface ShellShiftHistoryInput {
  /** All machines of the floor. */
  machines: readonly LiveMachine[];
  shiftConfig: FactoryShiftConfig;
  /** The factory document: its desired speeds grade the clocks. */
  factoryConfig: Fields | null;
  /** Screen now. */
  nowMs: number;
  /** The window is visible and the live fleet has loaded. */
  active: boolean;
  lateDataByGateway: Readonly<Record<string, LateDataState>>;
  serverTimeSeenMs: number | null;
}

export interface ShellShiftHistory {
  /** The current window's history; `byKey` holds the rolled shift clocks. */
  shiftClocks: FleetShiftHistory;
  prevShift: PreviousShiftRolls | null;
  /** Where the current window starts: the running shift's start, else the last whole hours'. */
  windowStartMs: number;
}

export function useShellShiftHistory(
  input: ShellShiftHistoryInput,
  client: FleetHistoryClient = CLOUD_FLEET_HISTORY_CLIENT,
): ShellShiftHistory {
  const { machines, shiftConfig, nowMs } = input;
  const current = useCurrentShift(shiftConfig, nowMs);
  const currentStartMs = current?.startMs;
  // The current shift is a new object each minute; the previous one follows only its start.
  const previous = useMemo(
    () => (current ? previousShift(shiftConfig, current) : undefined),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the previous shift follows the current one's start, not its object.
    [shiftConfig, currentStartMs],
  );
  const window = currentHistoryWindow(current, nowMs, shiftConfig.timezone || DEFAULT_TIME_ZONE);
  const peakByNode = useMemo(
    () => parseDesiredSpeeds(input.factoryConfig?.machine_peak_rpm),
    [input.factoryConfig],
  );
  const unheld = useMemo(() => machines.filter((machine) => machine.heldCard !== true), [machines]);
  const heldKeys = heldCardKeys(machines);

  const currentRead = useFleetShiftHistory(
    {
      machines: unheld,
      startMs: window.startMs,
      endMs: window.endMs,
      peakByNode,
      active: input.active,
      configuredShift: window.configuredShift,
      lateDataByGateway: input.lateDataByGateway,
      serverTimeSeenMs: input.serverTimeSeenMs,
    },
    client,
  );
  const previousRead = useFleetShiftHistory(
    {
      machines: unheld,
      startMs: previous?.startMs ?? 0,
      endMs: previous?.endMs ?? 0,
      peakByNode,
      active: input.active && previous !== undefined,
    },
    client,
  );

  const currentHistory = useMemo(
    () => omitMachineKeys(currentRead, heldKeys),
    [currentRead, heldKeys],
  );
  const previousHistory = useMemo(
    () => omitMachineKeys(previousRead, heldKeys),
    [previousRead, heldKeys],
  );

  const rolled = useRef<{
    memory: RolledClockMemory;
    clocks: ReadonlyMap<string, RunClock> | null;
  }>({ memory: new Map(), clocks: null });
  const clocks = useMemo(() => {
    const next = rollShiftClocks(rolled.current.memory, currentHistory.byKey, machines);
    const kept = keepWhenSame(rolled.current.clocks, next.clocks);
    rolled.current = { memory: next.memory, clocks: kept };
    return kept;
  }, [currentHistory.byKey, machines]);

  const tallies = useMemo(
    () => currentShiftTallies(currentHistory, currentStartMs),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- only the fields the tallies read, so a new history object with the same rows keeps them.
    [
      currentHistory.rollsByKey,
      currentHistory.shiftRowsByKey,
      currentHistory.rollsWindowStartMs,
      currentHistory.shiftRowsWindowStartMs,
      currentStartMs,
    ],
  );
  const shiftClocks = useMemo(
    () => ({ ...currentHistory, byKey: clocks, rollsByKey: tallies }),
    [currentHistory, clocks, tallies],
  );
  const prevShift = useMemo(
    () => previousShiftRolls(previous, previousHistory, currentStartMs, currentHistory),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- only the fields the previous shift's rolls read, as for the tallies.
    [
      previous,
      previousHistory.rollsByKey,
      previousHistory.shiftRowsByKey,
      previousHistory.rollsWindowStartMs,
      previousHistory.shiftRowsWindowStartMs,
      currentStartMs,
      currentHistory.shiftRowsByKey,
      currentHistory.shiftRowsWindowStartMs,
    ],
  );
  return { shiftClocks, prevShift, windowStartMs: window.startMs };
}
