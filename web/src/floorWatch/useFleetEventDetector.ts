// Runs the fleet-event detector over every look at the floor: the first look only seeds, later
// ones hand at most three events to the caller (toast and pop-up) and log every event.
import { useEffect, useRef, useState } from "react";
import type { LiveMachine } from "../fleet/liveMachine";
import type { IngestCatchUpCheck } from "../fleet/useIngestCatchUpCheck";
import { loadFleetEventLog, pruneFleetEventLog, storeFleetEventLog } from "./fleetEventLog";
import {
  detectFleetEvents,
  suppressCaughtUpOffline,
  type DetectedFleetEvent,
  type FleetEvent,
  type FleetSnapshots,
} from "./fleetEvents";

const FLOOR_STEP_MS = 15_000;
export const EVENTS_SHOWN_PER_LOOK = 3;

export interface FleetEventDetectorOptions {
  /** The factory whose log this is; without one nothing is logged. */
  scope?: string;
  onLogged?: (events: readonly FleetEvent[]) => void;
  catchUp?: IngestCatchUpCheck;
}

interface ScopedLog {
  scope: string | undefined;
  events: FleetEvent[];
}

const logOf = (scope: string | undefined, nowMs: number): ScopedLog => ({
  scope,
  events: scope ? loadFleetEventLog(scope, nowMs) : [],
});

export function useFleetEventDetector(
  machines: readonly LiveMachine[],
  nameOf: (machine: LiveMachine) => string,
  onEvent: (event: DetectedFleetEvent) => void,
  nowMs: number,
  shiftRunning: boolean | undefined,
  options: FleetEventDetectorOptions = {},
): readonly FleetEvent[] {
  const { scope, catchUp } = options;
  const [log, setLog] = useState(() => logOf(scope, nowMs));
  let shown = log;
  if (log.scope !== scope) {
    shown = logOf(scope, nowMs);
    setLog(shown);
  }
  const snapshots = useRef<FleetSnapshots>(new Map());
  const seeded = useRef(false);
  const counter = useRef(0);
  const latest = useRef({ nowMs, shiftRunning, options, log: shown });
  latest.current = { nowMs, shiftRunning, options, log: shown };
  const step = Math.floor(nowMs / FLOOR_STEP_MS);
  const answers = catchUp?.answers;

  useEffect(() => {
    const { nowMs: at, shiftRunning: inShift, options: given, log: held } = latest.current;
    const before = snapshots.current;
    let found = detectFleetEvents(before, machines, nameOf, at, inShift);
    if (given.catchUp && answers && answers.size > 0) {
      const caught = suppressCaughtUpOffline(before, found, machines, answers);
      found = caught;
      for (const gateway of caught.askGateways) given.catchUp.check(gateway, at);
    }
    snapshots.current = found.next;
    if (!seeded.current) {
      seeded.current = machines.length > 0;
      return;
    }
    if (found.events.length === 0) return;
    for (const event of found.events.slice(0, EVENTS_SHOWN_PER_LOOK)) onEvent(event);
    const logged: FleetEvent[] = found.events.map((event) => {
      counter.current += 1;
      return { ...event, id: `fleet-${at}-${counter.current}`, atMs: at };
    });
    if (!held.scope) return;
    const events = pruneFleetEventLog([...logged].reverse().concat(held.events), at);
    setLog({ scope: held.scope, events });
    storeFleetEventLog(held.scope, events);
    given.onLogged?.(logged);
  }, [machines, nameOf, onEvent, answers, step]);

  return shown.events;
}
