// Everything the dashboard knows about one machine over one window: the minute history, the
// stop breakdown and the fault edges, held in the page's shared cache so the several windows
// the shell shows read each thing once. A live window keeps itself fresh; a finished one is read
// once and checked again after ten minutes.
import { useCallback, useEffect, useMemo, useReducer, useRef } from "react";
import type { LateDataState, NoteMarks } from "../fleet/gatewayProjection";
import type { HistoryPoint } from "../fleet/historyPoint";
import { desiredRpmAt, type DesiredSpeed } from "../fleet/registry/desiredSpeeds";
import type { RegistryMachine } from "../fleet/registry/machineRegistry";
import { historyScopeMachineId, panelSegmentsInWindow } from "../fleet/registry/panelHistory";
import type { RollEvent } from "../production/rollEvents";
import { fetchRollEvents, type RollEventsRequest } from "../production/rollReads";
import { cloudHandles } from "../runtime/cloud";
import { listenNewestAtOrAfter, type NewestListener } from "../runtime/documents";
import { fetchFaultHistory, type FaultHistory, type FaultHistoryQuery } from "./faultHistory";
import {
  fetchMachineHistory,
  HistoryReadError,
  type HistoryPiece,
  type HistoryReadOptions,
} from "./historyClient";
import { hasNoteMarks } from "./floorStopCounts";
import { historyHours } from "./historyMerge";
import { machineWindowFigures, type MachineWindowFigures } from "./machineHistoryFigures";
import {
  faultSignalCovered,
  freshSignals,
  liveReadEndMs,
  useChangeSignals,
  type SignalState,
} from "./machineHistorySignals";
import {
  acceptBreakdown,
  appliedHistory,
  cacheEpoch,
  cancelSharedTimers,
  historyCacheChanged,
  watchHistoryCache,
  sharedScopeState,
  historyCacheKey,
  planHistoryRead,
  readCachedHistory,
  readThroughOf,
  revalidationDue,
  scopeKey,
  sharedRequest,
  sharedTimer,
  writeCachedHistory,
  type HistoryReadKind,
} from "./machineHistoryCache";
import {
  emptyStopBreakdown,
  fetchStopBreakdown,
  RECORDER_HISTORY_INCOMPLETE,
  StopBreakdownError,
  type StopBreakdown,
  type StopBreakdownRequest,
} from "./stopBreakdown";

export const HISTORY_READ_TIMEOUT_MS = 120_000;
export const HISTORY_TIMED_OUT_TEXT = "Machine history read timed out";
export const MACHINE_HISTORY_FAILED_TEXT = "Could not read this machine's history for that window";
export const REGISTRY_UNAVAILABLE_TEXT =
  "Machine assignment information is unavailable, so this history cannot be safely scoped yet.";
export const BREAKDOWN_COOLDOWN_MS = 60_000;
export const LIVE_TICK_MS = 60_000;
export const FULL_LOAD_AT_LEAST_MS = 27.5 * 60_000;

export interface MachineHistoryClient {
  history: (
    gatewayUid: string,
    nodeId: string,
    piece: HistoryPiece,
    options: HistoryReadOptions,
  ) => Promise<HistoryPoint[]>;
  breakdown: (request: StopBreakdownRequest) => Promise<StopBreakdown>;
  faults: (query: FaultHistoryQuery) => Promise<FaultHistory>;
  rolls: (request: RollEventsRequest) => Promise<RollEvent[]>;
  /** The newest fault or state event of the machine, as it changes. */
  watch: NewestListener;
  /** Who is signed in, precisely enough that a new sign-in or refreshed login differs. */
  credentials: () => string;
}

function signedInCredentials(): string {
  const user = cloudHandles.auth.currentUser;
  return user ? JSON.stringify([user.uid, user.refreshToken, user.emailVerified]) : "";
}

export const CLOUD_MACHINE_HISTORY_CLIENT: MachineHistoryClient = {
  history: fetchMachineHistory,
  breakdown: fetchStopBreakdown,
  faults: fetchFaultHistory,
  rolls: (request) => fetchRollEvents(request),
  watch: listenNewestAtOrAfter,
  credentials: signedInCredentials,
};

export type RegistryScope = "ready" | "loading" | "unavailable";

export interface MachineHistoryInput {
  factoryId: string;
  gatewayUid: string | undefined;
  nodeId: string | undefined;
  startMs: number;
  endMs: number;
  isDspc?: boolean;
  live?: boolean;
  active?: boolean;
  demanded?: boolean;
  registryMachine?: RegistryMachine;
  registryScope?: RegistryScope;
  lateDataByGateway?: Readonly<Record<string, LateDataState>>;
  serverTimeSeenMs?: number | null;
  gatewayClockMs?: Readonly<Record<string, number>>;
  /** Fault keys active on the live machine now. */
  liveFaultKeys?: readonly string[];
  /** The panel records its own events. */
  recorder?: boolean;
  /** The machine is heard now. */
  heardNow?: boolean;
  /** The live set value, for rolls read from counter resets. */
  presetTarget?: number | null;
  /** The machine's desired speed; the one in force at the window start grades the clock. */
  peakEntry?: DesiredSpeed;
  /** Each gateway's note marks, by node. */
  noteMarksByGateway?: Readonly<Record<string, NoteMarks>>;
}

export interface MachineHistory extends MachineWindowFigures {
  loading: boolean;
  ready: boolean;
  historyReady: boolean;
  breakdownReady: boolean;
  faultsReady: boolean;
  historyPending: boolean;
  breakdownPending: boolean;
  faultsPending: boolean;
  historyFailed: boolean;
  breakdownFailed: boolean;
  faultsFailed: boolean;
  live: boolean;
  history: HistoryPoint[];
  breakdown: StopBreakdown;
  rawEventsByKey: FaultHistory["byKey"];
  stopsWindowMs: number | null;
  recorderHistoryIncomplete: boolean;
  recorderHistoryMessage: string | null;
  error: string | null;
}

type LoadMode = "full" | "history" | "breakdown" | "faults";
type Part = "history" | "breakdown" | "faults";

interface ScopeState extends SignalState {
  failed: Set<Part>;
  error: string | null;
  /** The load that gave `error`: only a later one that succeeds takes it back. */
  errorSerial: number;
  inFlight: number;
  /** Part (and the full load's roll events) → serial of the newest load that asked for it. */
  asked: Map<Part | "rolls", number>;
  serials: number;
  historyRunning: boolean;
  historyAgain: boolean;
  fullRunning: boolean;
  followUp: "full" | "breakdown" | null;
  breakdownBeganMs: number | null;
  breakdownWished: boolean;
  revalidatedMs: number | null;
  revalidatedFor: string | null;
  lastFullMs: number | null;
}

function freshScope(): ScopeState {
  return {
    ...freshSignals(),
    failed: new Set(),
    error: null,
    errorSerial: 0,
    inFlight: 0,
    asked: new Map(),
    serials: 0,
    historyRunning: false,
    historyAgain: false,
    fullRunning: false,
    followUp: null,
    breakdownBeganMs: null,
    breakdownWished: false,
    revalidatedMs: null,
    revalidatedFor: null,
    lastFullMs: null,
  };
}

function noteMarkOf(input: MachineHistoryInput) {
  if (!input.gatewayUid || !input.nodeId) return undefined;
  return input.noteMarksByGateway?.[input.gatewayUid]?.[input.nodeId];
}

const RECORDER_PENDING = "recorder_pending";

/** The recorder has not yet written all of the window: its figures will still change. */
function namesRecorderPending(breakdown: StopBreakdown): boolean {
  const { stop, stops } = breakdown.evidence;
  return [
    stop.reasonCodes,
    stops.reasonCodes,
    breakdown.workerAbsence?.coverage.reasonCodes ?? [],
  ].some((codes) => codes.includes(RECORDER_PENDING));
}

function withTimeout<T>(read: (signal: AbortSignal) => Promise<T>): Promise<T> {
  const controller = new AbortController();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timedOut = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      reject(new HistoryReadError(HISTORY_TIMED_OUT_TEXT));
      controller.abort();
    }, HISTORY_READ_TIMEOUT_MS);
  });
  return Promise.race([read(controller.signal), timedOut]).finally(() => clearTimeout(timer));
}

function lateDataFacts(lateData: Readonly<Record<string, LateDataState>>, gatewayUid: string) {
  const state = lateData[gatewayUid];
  return {
    current: state?.current === true,
    marks: state ? String(state.atMs) : "",
    edits: state?.edits ?? "",
  };
}

export function useMachineHistory(
  input: MachineHistoryInput,
  client: MachineHistoryClient = CLOUD_MACHINE_HISTORY_CLIENT,
): MachineHistory {
  const live = input.live ?? false;
  const active = input.active ?? true;
  const demanded = input.demanded ?? true;
  const registryScope = input.registryScope ?? "ready";
  const isDspc = input.isDspc ?? false;
  const readable =
    !!input.gatewayUid &&
    !!input.nodeId &&
    input.endMs > input.startMs &&
    registryScope === "ready";
  const machineId = historyScopeMachineId(
    input.registryMachine,
    input.nodeId,
    input.startMs,
    input.endMs,
  );
  const cacheKey = historyCacheKey({
    gatewayUid: input.gatewayUid ?? "",
    nodeId: input.nodeId ?? "",
    startMs: input.startMs,
    endMs: input.endMs,
    live,
    machineId,
  });
  const scope = scopeKey(input.factoryId, cacheKey, isDspc);
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const self = useRef({});
  const mounted = useRef(true);
  const latest = useRef({ input, client, cacheKey, scope, machineId, live, isDspc, active });
  latest.current = { input, client, cacheKey, scope, machineId, live, isDspc, active };
  const gatewayMarks = input.gatewayUid ? input.noteMarksByGateway?.[input.gatewayUid] : undefined;
  const noteMark = input.nodeId ? gatewayMarks?.[input.nodeId] : undefined;

  const stateOf = useCallback((key: string) => sharedScopeState(key, freshScope), []);

  const load = useCallback(
    (mode: LoadMode): void => {
      const now = latest.current;
      const { input: props, client: reader, cacheKey: key, scope: scoped } = now;
      const gatewayUid = props.gatewayUid ?? "";
      const nodeId = props.nodeId ?? "";
      if (!gatewayUid || !nodeId || !(props.endMs > props.startMs)) return;
      const state = stateOf(scoped);
      if (mode === "history" && state.historyRunning) {
        state.historyAgain = true;
        return;
      }
      if ((mode === "full" || mode === "breakdown") && state.fullRunning) {
        if (mode === "full" || state.followUp !== "full") state.followUp = mode;
        return;
      }
      const nowMs = Date.now();
      const parts = new Set<Part>(
        mode === "full" ? ["history", "breakdown", "faults"] : [mode as Part],
      );
      let skippedBreakdown = false;
      if (parts.has("breakdown") && now.live && state.breakdownBeganMs !== null) {
        const openAtMs = state.breakdownBeganMs + BREAKDOWN_COOLDOWN_MS;
        if (nowMs < openAtMs) {
          parts.delete("breakdown");
          skippedBreakdown = true;
          sharedTimer(scoped, Math.ceil(openAtMs / 1000) * 1000, () => {
            if (!mounted.current || latest.current.scope !== scoped) return;
            if (latest.current.active) load("breakdown");
            else stateOf(scoped).breakdownWished = true;
          });
          if (parts.size === 0) return;
        }
      }
      const epoch = cacheEpoch();
      const credentials = reader.credentials();
      const serial = ++state.serials;
      for (const part of parts) state.asked.set(part, serial);
      if (parts.has("breakdown")) state.breakdownBeganMs = nowMs;
      if (mode === "full") {
        state.fullRunning = true;
        state.lastFullMs = nowMs;
      }
      if (parts.has("history")) state.historyRunning = true;
      state.inFlight += 1;
      const previousBreakdownFailed = state.failed.has("breakdown");
      let failures = 0;
      let answered = 0;
      // The answer serves every instance of the window, so it is kept after this one leaves.
      if (mode === "full") state.asked.set("rolls", serial);
      const current = (part: Part | "rolls") =>
        state.asked.get(part) === serial &&
        cacheEpoch() === epoch &&
        reader.credentials() === credentials;
      const fail = (part: Part) => {
        failures += 1;
        state.failed.add(part);
        if (failures >= 3 || (skippedBreakdown && previousBreakdownFailed && failures >= 2)) {
          state.error = MACHINE_HISTORY_FAILED_TEXT;
          state.errorSerial = serial;
        }
      };
      const succeed = (part: Part) => {
        answered += 1;
        state.failed.delete(part);
      };
      const reads: Promise<void>[] = [];
      const window = { startMs: props.startMs, endMs: props.endMs };
      const heardWindow = {
        startMs: props.startMs,
        endMs: now.live ? liveReadEndMs(props.endMs, state) : props.endMs,
      };
      const machine = now.machineId ? { machineId: now.machineId } : {};

      if (parts.has("history")) {
        const held = readCachedHistory(key);
        const late = lateDataFacts(props.lateDataByGateway ?? {}, gatewayUid);
        const plan: HistoryReadKind = planHistoryRead({
          ...window,
          live: now.live,
          nowMs,
          cached: held?.history ?? null,
          basis: held?.historyBasis ?? null,
          lateDataCurrent: late.current,
          marks: late.marks,
          edits: late.edits,
        });
        const readSerial = serial;
        if (now.live && plan.kind !== "tail" && held?.historyBasis)
          writeCachedHistory(key, { historyBasis: { ...held.historyBasis, triedAtMs: nowMs } });
        const readKey = JSON.stringify(["history", key, plan.kind, plan.fromMs, props.endMs]);
        const { promise } = sharedRequest(readKey, self.current, () =>
          withTimeout((signal) =>
            reader.history(
              gatewayUid,
              nodeId,
              { startMs: plan.fromMs, endMs: props.endMs },
              { ...machine, signal },
            ),
          ),
        );
        // Pushed out of the cache or emptied meanwhile: the points held at the start still stand.
        const keepHeld = () => {
          if (cacheEpoch() !== epoch || reader.credentials() !== credentials) return;
          if (held?.history && !readCachedHistory(key)?.history)
            writeCachedHistory(key, { history: held.history });
        };
        reads.push(
          promise.then(
            (answer) => {
              keepHeld();
              if (!current("history")) return;
              const entry = readCachedHistory(key);
              const basis = entry?.historyBasis ?? null;
              const history = appliedHistory(
                entry?.history ?? null,
                basis?.serial ?? null,
                plan,
                readSerial,
                answer,
              );
              const readThroughMs = readThroughOf(
                [props.gatewayClockMs?.[gatewayUid]],
                props.endMs,
              );
              const nextBasis =
                plan.kind === "tail" && basis
                  ? {
                      ...basis,
                      readThroughMs: Math.max(basis.readThroughMs ?? 0, readThroughMs ?? 0) || null,
                    }
                  : {
                      marks: late.marks,
                      serverSeenMs: props.serverTimeSeenMs ?? null,
                      toMs: props.endMs,
                      triedAtMs: nowMs,
                      serial: Math.max(readSerial, basis?.serial ?? 0),
                      refusedHours: null,
                      refusedEdits: null,
                      readThroughMs,
                    };
              writeCachedHistory(key, { history, historyBasis: now.live ? nextBasis : null });
              succeed("history");
            },
            (error: unknown) => {
              keepHeld();
              if (!current("history")) return;
              if (
                error instanceof HistoryReadError &&
                error.code === "HISTORY_TRUNCATED" &&
                plan.kind !== "tail" &&
                now.live
              ) {
                const basis = readCachedHistory(key)?.historyBasis;
                if (basis) {
                  writeCachedHistory(key, {
                    historyBasis: {
                      ...basis,
                      refusedHours: historyHours(plan.fromMs, props.endMs),
                      refusedEdits: late.edits,
                    },
                  });
                  state.historyAgain = true;
                  return;
                }
              }
              fail("history");
            },
          ),
        );
      }

      if (parts.has("breakdown")) {
        const readKey = JSON.stringify([
          "breakdown",
          props.factoryId,
          credentials,
          key,
          now.isDspc,
          state.stateSignature,
          noteMarkOf(props)?.s ?? null,
        ]);
        const { promise, token } = sharedRequest(readKey, self.current, () =>
          reader.breakdown({ gatewayUid, nodeId, ...heardWindow, isDspc: now.isDspc, ...machine }),
        );
        reads.push(
          promise.then(
            (answer) => {
              if (!current("breakdown")) return;
              const held = readCachedHistory(key);
              if (acceptBreakdown(answer, { ...heardWindow, token }) === "failed") {
                fail("breakdown");
                return;
              }
              // A new calculation empties the cache, but what this window read stands beside it.
              if (held && !readCachedHistory(key)) writeCachedHistory(key, held);
              writeCachedHistory(key, { breakdown: answer, breakdownError: null });
              state.recorderPending = namesRecorderPending(answer);
              succeed("breakdown");
            },
            (error: unknown) => {
              if (!current("breakdown")) return;
              if (
                error instanceof StopBreakdownError &&
                error.code === RECORDER_HISTORY_INCOMPLETE
              ) {
                writeCachedHistory(key, { breakdown: null, breakdownError: error.message });
                return;
              }
              fail("breakdown");
            },
          ),
        );
      }

      if (parts.has("faults")) {
        state.faultReads += 1;
        state.faultReadSignature = state.faultSignal?.signature ?? null;
        state.faultReadEndMs = heardWindow.endMs;
        const readKey = JSON.stringify([
          "faults",
          key,
          state.faultSignal?.signature ?? null,
          noteMarkOf(props)?.f ?? null,
        ]);
        const { promise } = sharedRequest(readKey, self.current, () =>
          reader.faults({ gatewayUid, slaveUid: nodeId, ...heardWindow, ...machine }),
        );
        reads.push(
          promise.then(
            (answer) => {
              if (!current("faults")) return;
              writeCachedHistory(key, { faults: answer });
              succeed("faults");
            },
            () => {
              if (current("faults")) fail("faults");
            },
          ),
        );
      }

      const segments = props.registryMachine
        ? panelSegmentsInWindow(props.registryMachine, props.startMs, props.endMs)
        : null;
      // A registry machine with no panel in the window has no roll events to read.
      if (mode === "full" && segments?.length !== 0) {
        const chapters = now.machineId ? (segments ?? []) : [];
        const readKey = JSON.stringify(["rolls", key, chapters]);
        const { promise } = sharedRequest(readKey, self.current, () =>
          reader.rolls({ gatewayUid, nodeId, ...window, chapters }),
        );
        reads.push(
          promise.then(
            (answer) => {
              if (current("rolls")) writeCachedHistory(key, { ledger: answer });
            },
            // Roll events only add to the counter's rolls; without them the counter's stand.
            () => undefined,
          ),
        );
      }

      if (mounted.current) redraw();
      const shown = reads.map((read) => read.then(historyCacheChanged));
      void Promise.all(shown).then(() => {
        state.inFlight -= 1;
        if (parts.has("history")) state.historyRunning = false;
        if (mode === "full") state.fullRunning = false;
        if (failures === 0 && answered > 0 && serial > state.errorSerial) state.error = null;
        historyCacheChanged();
        if (!mounted.current || cacheEpoch() !== epoch) return;
        if (latest.current.scope !== scoped) return;
        if (state.historyAgain) {
          state.historyAgain = false;
          load("history");
        }
        const followUp = state.followUp;
        state.followUp = null;
        if (followUp) load(followUp);
      });
    },
    [stateOf],
  );

  const covered = useCallback(() => {
    const now = latest.current;
    return faultSignalCovered(stateOf(now.scope), {
      machineIdSent: now.machineId !== undefined,
      noteMarks: hasNoteMarks(
        now.input.gatewayUid ? now.input.noteMarksByGateway?.[now.input.gatewayUid] : undefined,
      ),
    });
  }, [stateOf]);

  // Revalidation: a new window or a due stamp reads in full; a live window otherwise tops up.
  const faultKeys = live ? [...new Set(input.liveFaultKeys ?? [])].sort().join(",") : "";
  const liveStamp = `${cacheKey}|${isDspc}|${faultKeys}`;
  useEffect(() => {
    const state = stateOf(scope);
    if (!demanded) {
      state.revalidatedMs = null;
      state.revalidatedFor = null;
      state.breakdownBeganMs = null;
      state.breakdownWished = false;
      cancelSharedTimers(scope);
      return;
    }
    if (!active || !readable) return;
    const nowMs = Date.now();
    const due =
      state.revalidatedFor !== liveStamp ||
      revalidationDue({
        live,
        stampAtMs: state.revalidatedMs,
        nowMs,
        lastAnswer: readCachedHistory(cacheKey)?.breakdown ?? null,
      });
    if (due) {
      state.revalidatedFor = liveStamp;
      state.revalidatedMs = nowMs;
      load("full");
    } else {
      if (live) load("history");
      if (state.breakdownWished) {
        state.breakdownWished = false;
        load("breakdown");
      }
    }
    if (!live) return;
    let ticks = 0;
    const timer = setInterval(() => {
      ticks += 1;
      if (ticks % 5 !== 0) {
        load("history");
        return;
      }
      state.revalidatedMs = Date.now();
      const fullDue =
        !covered() ||
        state.lastFullMs === null ||
        Date.now() - state.lastFullMs >= FULL_LOAD_AT_LEAST_MS;
      if (fullDue) load("full");
      else {
        load("history");
        load("breakdown");
      }
    }, LIVE_TICK_MS);
    return () => clearInterval(timer);
  }, [scope, cacheKey, liveStamp, live, active, demanded, readable, load, stateOf, covered]);

  useChangeSignals({
    scope,
    listening: live && active && readable,
    gatewayUid: input.gatewayUid ?? "",
    nodeId: input.nodeId ?? "",
    startMs: input.startMs,
    recorder: input.recorder ?? false,
    noteMark,
    liveFaultKeys: faultKeys,
    state: stateOf(scope),
    watch: client.watch,
    load,
    covered,
  });

  useEffect(() => {
    mounted.current = true;
    const unwatch = watchHistoryCache(redraw);
    return () => {
      mounted.current = false;
      unwatch();
    };
  }, []);

  const entry = readCachedHistory(cacheKey);
  const state = stateOf(scope);
  const historyReady = !!entry?.history;
  const breakdownReady = !!entry?.breakdown;
  const faultsReady = !!entry?.faults;
  const failed = (part: Part, arrived: boolean) => !arrived && !!state?.failed.has(part);
  const historyFailed = failed("history", historyReady);
  const breakdownFailed = failed("breakdown", breakdownReady);
  const faultsFailed = failed("faults", faultsReady);
  const pending = (arrived: boolean, partFailed: boolean) =>
    registryScope === "loading" || (readable && !arrived && !partFailed);
  const recorderMessage = entry?.breakdown?.stopFiguresUnavailable ?? entry?.breakdownError ?? null;
  const error =
    registryScope === "unavailable"
      ? REGISTRY_UNAVAILABLE_TEXT
      : (entry?.breakdownError ?? state?.error ?? null);
  const heardNow = input.heardNow ?? true;
  const recorder = input.recorder ?? false;
  const peakRpm = desiredRpmAt(input.peakEntry, input.startMs);
  // A live window's end follows the clock; its figures change with its minute rows, so they are
  // worked out again once a minute and whenever a part arrives, not on every tick.
  const figuresEndKey = live ? Math.floor(input.endMs / LIVE_TICK_MS) : input.endMs;
  const figures = useMemo(
    () =>
      machineWindowFigures({
        startMs: input.startMs,
        endMs: input.endMs,
        live,
        heardNow,
        nowMs: Date.now(),
        isDspc,
        recorder,
        history: entry?.history ?? null,
        breakdown: entry?.breakdown ?? null,
        faults: entry?.faults ?? null,
        ledger: entry?.ledger ?? null,
        refusal: entry?.breakdownError ?? null,
        liveFaultKeys: faultKeys === "" ? [] : faultKeys.split(","),
        presetTarget: input.presetTarget,
        peakRpm,
      }),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the end counts by the minute
    [
      entry?.history,
      entry?.breakdown,
      entry?.faults,
      entry?.ledger,
      entry?.breakdownError,
      input.startMs,
      figuresEndKey,
      live,
      heardNow,
      isDspc,
      recorder,
      faultKeys,
      input.presetTarget,
      peakRpm,
    ],
  );
  return {
    ...figures,
    loading:
      registryScope === "loading" || (registryScope === "ready" && (state?.inFlight ?? 0) > 0),
    ready: breakdownReady && faultsReady,
    historyReady,
    breakdownReady,
    faultsReady,
    historyPending: pending(historyReady, historyFailed),
    breakdownPending: pending(breakdownReady || !!entry?.breakdownError, breakdownFailed),
    faultsPending: pending(faultsReady, faultsFailed),
    historyFailed,
    breakdownFailed,
    faultsFailed,
    live,
    history: entry?.history ?? [],
    breakdown: entry?.breakdown ?? emptyStopBreakdown(),
    rawEventsByKey: entry?.faults?.byKey ?? {},
    stopsWindowMs: input.endMs > input.startMs ? input.endMs - input.startMs : null,
    recorderHistoryIncomplete: recorderMessage !== null,
    recorderHistoryMessage: recorderMessage,
    error,
  };
}
