// The minute history behind the counts of the day's earlier shifts, and when to read it again:
// once the server has processed well past the current shift's start, the earlier shifts are settled.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { HistoryPoint } from "../fleet/historyPoint";
import { isFiniteNumber } from "../fleet/liveValues";
import type { RegistryMachine } from "../fleet/registry/machineRegistry";
import { historyScopeMachineId, panelSegmentsInWindow } from "../fleet/registry/panelHistory";
import { fetchMachineHistory, type HistoryPiece, type HistoryReadOptions } from "./historyClient";
import type { ShiftInstance } from "../production/shiftCalendar";
import type { FactoryShiftConfig } from "../production/shiftConfig";
import { COUNTER_SEARCH_MS, shiftSlotsOfDay } from "../production/shiftCounters";

export const COUNTER_REREAD_MS = 300_000;
export const COUNTER_FINAL_AFTER_START_MS = 5_400_000;
export const HOURLY_ROW_MIN_AGE_MS = 3_600_000;

export interface CounterAnswer {
  readAtMs: number;
  serverProcessedMs: number | null;
  lateDataMs: number | null;
  edits: string;
  hourly: boolean;
  failed: boolean;
  otherGateway: boolean;
}

export interface CounterReadFacts {
  nowMs: number;
  currentStartMs: number;
  lateDataMs: number | null;
  edits: string;
  lateDataCurrent: boolean;
  /** When the read in flight started; null with none. */
  inFlightSinceMs: number | null;
}

/** From 30 minutes before the earliest earlier shift of the day to the current shift's start. */
export function counterReadWindow(
  config: FactoryShiftConfig,
  current: ShiftInstance | undefined,
  nowMs: number,
): HistoryPiece | undefined {
  const earlier = shiftSlotsOfDay(config, current, nowMs).filter(
    (slot) => slot.started && !slot.isCurrent,
  );
  if (!current || earlier.length === 0) return undefined;
  const startMs = Math.min(...earlier.map((slot) => slot.startMs)) - COUNTER_SEARCH_MS;
  return startMs < current.startMs ? { startMs, endMs: current.startMs } : undefined;
}

/** When the earlier shifts' history is due again; Infinity once it is final. */
export function nextCounterReadAt(answer: CounterAnswer | null, facts: CounterReadFacts): number {
  if (facts.inFlightSinceMs !== null) return facts.inFlightSinceMs + COUNTER_REREAD_MS;
  if (!answer) return facts.nowMs;
  const final =
    !answer.failed &&
    !answer.hourly &&
    !answer.otherGateway &&
    facts.lateDataCurrent &&
    answer.lateDataMs === facts.lateDataMs &&
    answer.edits === facts.edits &&
    answer.serverProcessedMs !== null &&
    answer.serverProcessedMs >= facts.currentStartMs + COUNTER_FINAL_AFTER_START_MS;
  if (final) return Number.POSITIVE_INFINITY;
  // a clock that went back would otherwise wait out the whole gap
  if (facts.nowMs < answer.readAtMs) return facts.nowMs;
  return Math.max(answer.readAtMs + COUNTER_REREAD_MS, facts.nowMs);
}

export type CounterHistoryState = "idle" | "loading" | "ready" | "failed";

export interface ShiftCounterHistoryInput {
  gatewayUid: string | undefined;
  nodeId: string | undefined;
  cfg: FactoryShiftConfig;
  /** The current shift. */
  active: ShiftInstance | undefined;
  enabled: boolean;
  registryMachine?: RegistryMachine;
  lateDataMs: number | null;
  edits: string;
  lateDataCurrent: boolean;
  serverTimeSeenMs: number | null;
  nowMs: number;
  accountKey: string;
}

export type CounterHistoryReader = (
  gatewayUid: string,
  nodeId: string,
  piece: HistoryPiece,
  options: HistoryReadOptions,
) => Promise<HistoryPoint[]>;

interface Entry {
  key: string;
  rows: HistoryPoint[];
  state: CounterHistoryState;
  answer: CounterAnswer | null;
  inFlightSinceMs: number | null;
}

const hasTotals = (rows: readonly HistoryPoint[]) => rows.some((row) => isFiniteNumber(row.total));

export function useShiftCounterHistory(
  input: ShiftCounterHistoryInput,
  read: CounterHistoryReader = fetchMachineHistory,
): { rows: HistoryPoint[]; state: CounterHistoryState; retry: () => void } {
  const { gatewayUid, nodeId, cfg, active, enabled, registryMachine, nowMs } = input;
  const activeStartMs = active?.startMs;
  const window = useMemo(
    () => counterReadWindow(cfg, active, activeStartMs ?? 0),
    // the earlier shifts follow the current one's start, not its object
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [cfg, activeStartMs],
  );
  const scope = useMemo(() => {
    if (!window) return { machineId: undefined, segments: "", otherGateway: false };
    const machineId = historyScopeMachineId(registryMachine, nodeId, window.startMs, window.endMs);
    const segments =
      machineId && registryMachine
        ? panelSegmentsInWindow(registryMachine, window.startMs, window.endMs)
        : [];
    return {
      machineId,
      segments: segments.map((s) => `${s.gatewayUid}/${s.nodeId}@${s.fromMs}-${s.toMs}`).join(","),
      otherGateway: segments.some((segment) => segment.gatewayUid !== gatewayUid),
    };
  }, [window, registryMachine, nodeId, gatewayUid]);
  const key =
    gatewayUid && nodeId && window
      ? [input.accountKey, gatewayUid, nodeId, window.startMs, window.endMs]
          .concat(scope.machineId ? [scope.machineId, scope.segments] : [])
          .join("|")
      : "";

  const [entry, setEntry] = useState<Entry | null>(null);
  const sequence = useRef(0);
  const factsRef = useRef(input);
  factsRef.current = input;

  const startRead = useCallback(() => {
    if (!key || !window || !gatewayUid || !nodeId) return;
    const mine = ++sequence.current;
    const startedAt = factsRef.current.nowMs;
    setEntry((previous) => ({
      key,
      rows: previous?.key === key ? previous.rows : [],
      state: "loading",
      answer: previous?.key === key ? previous.answer : null,
      inFlightSinceMs: startedAt,
    }));
    const options = { machineId: scope.machineId };
    void (async () => {
      const facts = () => factsRef.current;
      try {
        let rows = await read(gatewayUid, nodeId, window, options);
        let hourly = false;
        if (!hasTotals(rows)) {
          hourly = true;
          rows = (await read(gatewayUid, nodeId, window, { ...options, tier: "hourly" })).filter(
            (row) => row.ts <= window.endMs - HOURLY_ROW_MIN_AGE_MS,
          );
        }
        if (mine !== sequence.current) return;
        const answer: CounterAnswer = {
          readAtMs: facts().nowMs,
          serverProcessedMs: facts().serverTimeSeenMs,
          lateDataMs: facts().lateDataMs,
          edits: facts().edits,
          hourly,
          failed: false,
          otherGateway: scope.otherGateway,
        };
        setEntry({ key, rows, state: "ready", answer, inFlightSinceMs: null });
      } catch {
        if (mine !== sequence.current) return;
        setEntry((previous) => ({
          key,
          rows: previous?.key === key ? previous.rows : [],
          state: "failed",
          answer: {
            readAtMs: facts().nowMs,
            serverProcessedMs: null,
            lateDataMs: null,
            edits: "",
            hourly: false,
            failed: true,
            otherGateway: scope.otherGateway,
          },
          inFlightSinceMs: null,
        }));
      }
    })();
  }, [key, window, gatewayUid, nodeId, scope, read]);

  const own = entry?.key === key ? entry : null;
  const dueAt =
    key && active
      ? nextCounterReadAt(own?.answer ?? null, {
          nowMs,
          currentStartMs: active.startMs,
          lateDataMs: input.lateDataMs,
          edits: input.edits,
          lateDataCurrent: input.lateDataCurrent,
          inFlightSinceMs: own?.inFlightSinceMs ?? null,
        })
      : Number.POSITIVE_INFINITY;
  const due = enabled && dueAt <= nowMs;

  useEffect(() => {
    if (due) startRead();
  }, [due, startRead]);

  useEffect(() => {
    if (!key) {
      sequence.current += 1;
      setEntry(null);
    }
  }, [key]);

  const state: CounterHistoryState = !key ? "idle" : own ? own.state : enabled ? "loading" : "idle";
  return { rows: own?.rows ?? [], state, retry: startRead };
}
