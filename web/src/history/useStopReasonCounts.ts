// The floor's stop-reason counts since the shift began, read on occasions (never on a timer)
// and retried with growing pauses after a failure.
import { useEffect, useMemo, useRef, useState } from "react";
import type { NoteMarks } from "../fleet/gatewayProjection";
import { readNewestInRange } from "../runtime/documents";
import { fetchKeptFaultEvents } from "./faultHistory";
import {
  readFloorStopCounts,
  stopCountsSignature,
  type FloorMachine,
  type FloorReaders,
  type FloorStopCounts,
} from "./floorStopCounts";

export const STOP_COUNTS_FRESH_MS = 120_000;
export const STOP_COUNT_RETRY_DELAYS_MS: readonly number[] = [
  60_000, 120_000, 240_000, 480_000, 960_000, 1_800_000,
];
export const STOP_COUNTS_FAILED_TEXT = "Could not load stop reasons";

export interface StopReasonCountsState extends FloorStopCounts {
  loading: boolean;
  error: string | null;
}

export interface StopReasonCountsDeps {
  readers: FloorReaders;
  random: () => number;
  now: () => number;
}

const CLOUD_DEPS: StopReasonCountsDeps = {
  readers: { readRange: readNewestInRange, readKept: fetchKeptFaultEvents },
  random: Math.random,
  now: Date.now,
};

const EMPTY_COUNTS: FloorStopCounts = {
  counts: {},
  total: 0,
  truncated: false,
  byMachine: {},
  latched: {},
};

/** Nothing read: no machines, or before the shell reads. */
export const NO_STOP_REASON_COUNTS: StopReasonCountsState = {
  ...EMPTY_COUNTS,
  loading: false,
  error: null,
};

interface Answer {
  shiftStartMs: number;
  data: FloorStopCounts;
}

/** `machines` leaves held cards out; `enabled` follows the window's visibility. */
export function useStopReasonCounts(
  machines: readonly FloorMachine[],
  shiftStartMs: number | null,
  enabled: boolean,
  noteMarks: Readonly<Record<string, NoteMarks>>,
  deps: StopReasonCountsDeps = CLOUD_DEPS,
): StopReasonCountsState {
  const signature = stopCountsSignature(machines, noteMarks);
  const latest = useRef({ machines, noteMarks, deps });
  latest.current = { machines, noteMarks, deps };
  const lastSuccess = useRef<{ signature: string; shiftStartMs: number; atMs: number } | null>(
    null,
  );
  const retries = useRef({ signature: "", count: 0 });
  const [answer, setAnswer] = useState<Answer | null>(null);
  const [failure, setFailure] = useState<{ shiftStartMs: number; message: string } | null>(null);
  const [loading, setLoading] = useState(false);
  const [retryTick, setRetryTick] = useState(0);

  useEffect(() => {
    if (!enabled || shiftStartMs === null || signature === "") {
      setLoading(false);
      return undefined;
    }
    const { machines: floor, noteMarks: marks, deps: using } = latest.current;
    const last = lastSuccess.current;
    if (
      last &&
      last.signature === signature &&
      last.shiftStartMs === shiftStartMs &&
      using.now() - last.atMs < STOP_COUNTS_FRESH_MS
    ) {
      return undefined;
    }
    const controller = new AbortController();
    let retryTimer: ReturnType<typeof setTimeout> | undefined;
    setLoading(true);
    readFloorStopCounts(
      floor,
      shiftStartMs,
      marks,
      using.now(),
      using.readers,
      controller.signal,
    ).then(
      (data) => {
        if (controller.signal.aborted) return;
        lastSuccess.current = { signature, shiftStartMs, atMs: using.now() };
        retries.current = { signature, count: 0 };
        setAnswer({ shiftStartMs, data });
        setFailure(null);
        setLoading(false);
      },
      (error: unknown) => {
        if (controller.signal.aborted) return;
        const message =
          error instanceof Error && error.message !== "" ? error.message : STOP_COUNTS_FAILED_TEXT;
        setFailure({ shiftStartMs, message });
        setLoading(false);
        if (retries.current.signature !== signature) retries.current = { signature, count: 0 };
        const attempt = retries.current.count;
        if (attempt >= STOP_COUNT_RETRY_DELAYS_MS.length) return;
        retries.current.count += 1;
        const delay = STOP_COUNT_RETRY_DELAYS_MS[attempt] * (0.75 + 0.5 * using.random());
        retryTimer = setTimeout(() => setRetryTick((tick) => tick + 1), delay);
      },
    );
    return () => {
      controller.abort();
      if (retryTimer !== undefined) clearTimeout(retryTimer);
    };
  }, [enabled, signature, shiftStartMs, retryTick]);

  const shown = answer && answer.shiftStartMs === shiftStartMs ? answer.data : EMPTY_COUNTS;
  const error = failure && failure.shiftStartMs === shiftStartMs ? failure.message : null;
  const state = useMemo(() => ({ ...shown, loading, error }), [shown, loading, error]);
  return signature === "" ? NO_STOP_REASON_COUNTS : state;
}
