// Whether a machine that just went quiet may only look offline because its readings are late.
import { isOfflineConfirmed, needsIngestCheck, reportingGatewayOf } from "../fleet/feedClock";
import type { IngestAnswer } from "../fleet/feedClock";
import type { LiveMachine } from "../fleet/liveMachine";

export interface CatchUpHold {
  held: boolean;
  /** The gateway to ask again: its answer is missing or older than the machine's silence. */
  ask: string | null;
}

export function catchUpHold(
  machine: LiveMachine,
  answers: ReadonlyMap<string, IngestAnswer>,
): CatchUpHold {
  const gateway = reportingGatewayOf(machine);
  const answer = answers.get(gateway);
  if (isOfflineConfirmed(machine, answer)) return { held: false, ask: null };
  return { held: true, ask: needsIngestCheck(machine, answer) ? gateway : null };
}
