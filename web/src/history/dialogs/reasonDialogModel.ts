// Which reason dialog a stop reason opens, and what each one reads of the machine history.
import type { FaultInterval } from "../../fleet/faultIntervals";
import type { LinkState } from "../../fleet/linkState";
import type { OperatorPresence } from "../../fleet/workerAbsence";
import type { OfflineGap } from "../../production/runClock";
import type { StopBreakdown } from "../stopBreakdown";
import type { LiveStopObservation } from "../stopObservations";
import type { HistoryDialogContext } from "./historyDialogContext";
import { noWorkerDialogModel } from "./noWorkerDialogModel";
import { offlineDialogModel } from "./offlineDialogModel";
import type { ReasonDialogModel } from "./reasonDialogParts";
import { standardReasonModel } from "./standardReasonModel";

/** What the reason dialogs read of the dialog window's machine history. */
export interface ReasonHistory {
  breakdown: StopBreakdown;
  /** The window's local fault intervals per fault key. */
  intervalsByKey: Readonly<Record<string, readonly FaultInterval[]>>;
  observations: readonly LiveStopObservation[];
  presence: OperatorPresence;
  offlinePeriods: readonly OfflineGap[] | null;
  link: LinkState | null;
  /** The load flags of the stop reasons (breakdown and fault edges). */
  reasons: { loading: boolean; failed: boolean };
  /** The load flags of the minute history. */
  history: { ready: boolean; failed: boolean; loading: boolean; error: string | null };
}

const NO_INTERVALS: readonly FaultInterval[] = [];

export function reasonDialogModel(
  key: string,
  label: string,
  context: HistoryDialogContext,
  history: ReasonHistory,
): ReasonDialogModel {
  if (key === "no_worker")
    return noWorkerDialogModel(context, {
      absence: history.breakdown.workerAbsence,
      loading: history.reasons.loading,
      failed: history.reasons.failed,
    });
  if (key === "offline")
    return offlineDialogModel(context, {
      periods: history.offlinePeriods,
      historyReady: history.history.ready,
      historyFailed: history.history.failed,
      loading: history.history.loading,
      error: history.history.error,
      link: history.link,
    });
  return standardReasonModel(context, {
    key,
    label,
    breakdown: history.breakdown,
    intervals: Object.hasOwn(history.intervalsByKey, key)
      ? history.intervalsByKey[key]
      : NO_INTERVALS,
    observations: history.observations,
    presence: history.presence,
    reasonsLoading: history.reasons.loading,
    reasonsFailed: history.reasons.failed,
    historyReady: history.history.ready,
    historyError: history.history.error,
  });
}
