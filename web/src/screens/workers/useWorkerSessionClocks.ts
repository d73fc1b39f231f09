// The day legs' clocks while the one-day dialog is open: read when a leg's read key changes
// (a running leg's moves each minute), every cache dropped when the factory changes.
import { useEffect, useMemo, useRef, useState } from "react";
import type { HistoryPoint } from "../../fleet/historyPoint";
import type { BatchAnswer } from "../../history/historyClient";
import {
  batchedLegReader,
  legRead,
  LegClockStore,
  type BatchRead,
  type LegClock,
} from "./workerLegClocks";
import type { WorkerDayLeg } from "./workerDayLegs";

export interface WorkerSessionClocks {
  byId: ReadonlyMap<string, LegClock>;
  /** Some leg is still reading. */
  loading: boolean;
}

export interface SessionClockOptions {
  /** The dialog is open, and the window visible and online. */
  active: boolean;
  nowMs: number;
  factoryId: string;
  read?: BatchRead;
}

const CLOUD_READ = batchedLegReader();

export const NO_LEG_CLOCKS: WorkerSessionClocks = Object.freeze({
  byId: new Map(),
  loading: false,
});

export function useWorkerSessionClocks(
  legs: readonly WorkerDayLeg[],
  { active, nowMs, factoryId, read = CLOUD_READ }: SessionClockOptions,
): WorkerSessionClocks {
  const [store, setStore] = useState(() => ({ factoryId, store: new LegClockStore() }));
  const current = store.factoryId === factoryId ? store.store : null;
  if (!current) setStore({ factoryId, store: new LegClockStore() });
  const storeRef = useRef(current);
  storeRef.current = current;
  const [answers, setAnswers] = useState(0);
  const minute = Math.floor(nowMs / 60_000) * 60_000;
  const reads = useMemo(() => legs.map((leg) => legRead(leg, minute)), [legs, minute]);
  const keys = reads.map((r) => r?.readKey ?? "").join(",");

  // Each opening starts from a clean slate of errors: the machine may answer this time.
  const opening = useRef(0);
  const wasActive = useRef(false);
  if (active && !wasActive.current && current) {
    current.reopen();
    opening.current += 1;
  }
  wasActive.current = active;

  const latest = useRef({ reads, read });
  latest.current = { reads, read };
  useEffect(() => {
    if (!active || !current) return undefined;
    const mine = opening.current;
    const batch = current.pending(latest.current.reads.filter((r) => r !== null));
    if (batch.length === 0) return undefined;
    const byKey = new Map(batch.map((item) => [item.request.key, item]));
    const settle = (key: string, answer: BatchAnswer<HistoryPoint>) => {
      const item = byKey.get(key);
      // A closed dialog or another factory drops what still arrives.
      if (mine !== opening.current || !item || current !== storeRef.current) return;
      byKey.delete(key);
      current.answer(item, answer);
      setAnswers((n) => n + 1);
    };
    latest.current
      .read(
        batch.map((item) => item.request),
        settle,
      )
      .catch((error: unknown) => [...byKey.keys()].forEach((key) => settle(key, { error })));
    return undefined;
  }, [active, current, keys]);
  useEffect(() => {
    if (!active) opening.current += 1;
  }, [active]);

  return useMemo(() => {
    const byId = new Map<string, LegClock>();
    if (current) legs.forEach((leg, i) => byId.set(leg.id, current.clockOf(leg, reads[i])));
    return { byId, loading: [...byId.values()].some((c) => c.loading) };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- answers: the store changed inside
  }, [current, legs, reads, answers]);
}
