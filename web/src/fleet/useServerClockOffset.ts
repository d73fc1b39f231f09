import { useEffect, useState } from "react";
import { logError } from "../runtime/errorLog";
import {
  clockWarningText,
  INITIAL_SERVER_CLOCK,
  nextServerClock,
  type ServerClock,
} from "./feedClock";

/** Listens to the server offset; answers an unsubscribe function. */
export type ServerOffsetSource = (
  onValue: (value: unknown) => void,
  onError: (error: unknown) => void,
) => () => void;

const AFTER_ERROR: ServerClock = { offsetMs: 0, known: true, wrongByMs: null, measurement: null };

export function useServerClockOffset(source: ServerOffsetSource): ServerClock {
  const [clock, setClock] = useState<ServerClock>(INITIAL_SERVER_CLOCK);
  useEffect(() => {
    let current = INITIAL_SERVER_CLOCK;
    let previousValue: unknown;
    let seen = false;
    let warned = false;
    const unsubscribe = source(
      (value) => {
        current = nextServerClock(
          current,
          previousValue,
          seen,
          value,
          Date.now(),
          performance.now(),
        );
        previousValue = value;
        seen = true;
        // Logged once per excursion beyond the limit, not on every value.
        if (current.wrongByMs !== null && !warned) {
          warned = true;
          logError("Computer clock", clockWarningText(current.wrongByMs));
        } else if (current.wrongByMs === null) {
          warned = false;
        }
        setClock(current);
      },
      () => {
        current = AFTER_ERROR;
        setClock(current);
      },
    );
    return unsubscribe;
  }, [source]);
  return clock;
}
