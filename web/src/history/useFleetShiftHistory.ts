// The floor's shift history for one window, read when the floor or the window's read step
// changes, and graded for the peak speeds in force without reading again.
import { useEffect, useMemo, useRef, useState } from "react";
import type { LateDataState } from "../fleet/gatewayProjection";
import {
  CLOUD_FLEET_HISTORY_CLIENT,
  EMPTY_PUBLISHED_HISTORY,
  mergePublication,
  readFleetShiftHistory,
  readKeys,
  regradeClocks,
  SHIFT_HISTORY_FAILED_TEXT,
  type FleetHistoryClient,
  type FleetShiftHistory,
  type FloorMachineRef,
  type HeldGatewayHistory,
  type PeakSpeeds,
  type PublishedHistory,
  type ReadKeys,
} from "./fleetShiftHistory";

export interface FleetShiftHistoryInput {
  /** The floor without the machines that hold a held card. */
  machines: readonly FloorMachineRef[];
  startMs: number;
  endMs: number;
  peakByNode: PeakSpeeds;
  active?: boolean;
  /** False for a window that is not a configured shift: no peak speed applies. */
  configuredShift?: boolean;
  /** Only for the current shift. */
  lateDataByGateway?: Readonly<Record<string, LateDataState>>;
  serverTimeSeenMs?: number | null;
}

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

export function useFleetShiftHistory(
  input: FleetShiftHistoryInput,
  client: FleetHistoryClient = CLOUD_FLEET_HISTORY_CLIENT,
): FleetShiftHistory {
  const active = input.active ?? true;
  const configuredShift = input.configuredShift ?? true;
  const keys = readKeys(
    input.machines,
    input.startMs,
    input.endMs,
    configuredShift,
    input.peakByNode,
  );
  const latest = useRef({ input, configuredShift, client });
  latest.current = { input, configuredShift, client };
  const lastRead = useRef<ReadKeys | null>(null);
  const held = useRef(new Map<string, HeldGatewayHistory>());
  const readSerial = useRef(0);
  const [shown, setShown] = useState<PublishedHistory>(() =>
    active ? { ...EMPTY_PUBLISHED_HISTORY, loading: true } : EMPTY_PUBLISHED_HISTORY,
  );

  useEffect(() => {
    if (!active) return;
    const last = lastRead.current;
    if (last?.full === keys.full) return;
    lastRead.current = keys;
    // Only the peak speeds changed: the clocks are graded again on output.
    if (last?.machines === keys.machines) return;
    const serial = ++readSerial.current;
    const isCurrent = () => readSerial.current === serial;
    const { input: now, configuredShift: configured, client: reader } = latest.current;
    setShown((s) => (s.loading ? s : { ...s, loading: true }));
    void readFleetShiftHistory(
      {
        machines: now.machines,
        startMs: now.startMs,
        endMs: now.endMs,
        peakByNode: now.peakByNode,
        configuredShift: configured,
        lateDataByGateway: now.lateDataByGateway,
        serverTimeSeenMs: now.serverTimeSeenMs,
      },
      {
        client: reader,
        held: held.current,
        isCurrent,
        publish: (group) => setShown((s) => mergePublication(s, group)),
        pause: nextTask,
      },
    ).then((outcome) => {
      if (!isCurrent()) return;
      if (outcome.kind === "empty") {
        setShown(EMPTY_PUBLISHED_HISTORY);
        return;
      }
      if (outcome.kind !== "done") return;
      const failed = outcome.loaded === 0;
      // Nothing loaded: the next change of the floor or window tries again.
      if (failed) lastRead.current = null;
      setShown((s) => ({ ...s, loading: false, error: failed ? SHIFT_HISTORY_FAILED_TEXT : null }));
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the read key holds everything a read depends on; the values come from `latest`.
  }, [active, keys.machines, keys.full]);

  // Answers that arrive after unmounting are dropped; mounting again reads afresh.
  useEffect(
    () => () => {
      readSerial.current += 1;
      lastRead.current = null;
    },
    [],
  );

  const peaksKey = keys.full.slice(keys.machines.length);
  const byKey = useMemo(
    () =>
      regradeClocks(
        shown.byKey,
        shown.nodeByKey,
        latest.current.input.peakByNode,
        shown.shiftRowsWindowStartMs,
        configuredShift,
      ),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `peaksKey` stands for the peak speeds' content.
    [shown.byKey, shown.nodeByKey, shown.shiftRowsWindowStartMs, configuredShift, peaksKey],
  );
  return useMemo(
    () => ({
      loading: shown.loading,
      byKey,
      rollsByKey: shown.rollsByKey,
      rpmByKey: shown.rpmByKey,
      rollsWindowStartMs: shown.rollsWindowStartMs,
      shiftRowsByKey: shown.shiftRowsByKey,
      shiftRowsWindowStartMs: shown.shiftRowsWindowStartMs,
      error: shown.error,
    }),
    [shown, byKey],
  );
}
