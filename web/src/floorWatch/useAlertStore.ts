// Runs the floor alert engine once per 15-second step of the floor clock and keeps what it
// raised, with the user's decisions and the shift summaries, in the factory's alert store.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { AlertDecisions, GroupTimes } from "../alerts/alertGroups";
import type { AlertSource } from "../alerts/alertSource";
import type { FloorAlertSettings } from "../alerts/notifyPrefs";
import type { LiveMachine } from "../fleet/liveMachine";
import {
  ALERT_TICK_MS,
  applyEnginePass,
  applyEnrichment,
  archiveAllIn,
  decisionsOf,
  loadAlertStore,
  reopenIn,
  saveAlertStore,
  setArchivedIn,
  snoozeIn,
  type AlertStoreState,
} from "./alertStore";
import {
  EMPTY_ENGINE_STATE,
  tickFloorAlerts,
  type FloorAlert,
  type FloorAlertState,
} from "./floorAlertEngine";
import { closeShiftIn, type ShiftSpan } from "./shiftSummary";
import type { SlowFaultEnrichment } from "./slowFaultEnricher";

const ENRICHED_LIMIT = 400;
const ENRICHED_KEPT = 200;

export interface AlertStoreInput {
  machines: readonly LiveMachine[];
  /** The floor clock. */
  nowMs: number;
  /** A factory is known. */
  active: boolean;
  nameOf: (machine: LiveMachine) => string;
  /** The factory id. */
  scope: string;
  enrichSlowFault?: (alert: FloorAlert) => Promise<SlowFaultEnrichment | null>;
  settings: FloorAlertSettings;
  /** Whether a group is shown in the Alerts list. */
  listed: (groupKey: string) => boolean;
  /** The shift running at the floor clock. */
  shift: ShiftSpan | null;
  /** Absent when the factory has no shift configured. */
  shiftRunning?: boolean;
}

export interface AlertStore {
  sources: readonly AlertSource[];
  archived: ReadonlySet<string>;
  snoozedUntil: GroupTimes;
  resolvedAt: GroupTimes;
  resolvedLateAt: GroupTimes;
  /** All four decisions at once, as the grouping reads them. */
  decisions: AlertDecisions;
  setArchived: (groupKey: string, on: boolean) => void;
  snooze: (groupKey: string, untilMs: number) => void;
  archiveAll: (groupKeys: readonly string[]) => void;
  reopen: (groupKeys: readonly string[]) => void;
}

interface Scoped {
  scope: string;
  state: AlertStoreState;
}

export function useAlertStore(input: AlertStoreInput): AlertStore {
  const { scope, nowMs, active, machines } = input;
  const [held, setHeld] = useState<Scoped>(() => ({
    scope,
    state: loadAlertStore(scope, nowMs),
  }));
  let shown = held;
  if (held.scope !== scope) {
    shown = { scope, state: loadAlertStore(scope, nowMs) };
    setHeld(shown);
  }
  const current = useRef(shown);
  current.current = shown;
  const latest = useRef(input);
  latest.current = input;
  const engine = useRef<FloorAlertState>(EMPTY_ENGINE_STATE);
  const enriched = useRef(new Set<string>());
  // Undefined until the first look: a shift open at start has not closed.
  const lastShift = useRef<ShiftSpan | null | undefined>(undefined);
  const engineScope = useRef(scope);
  if (engineScope.current !== scope) {
    engineScope.current = scope;
    engine.current = EMPTY_ENGINE_STATE;
    enriched.current = new Set();
    lastShift.current = undefined;
  }

  const commit = useCallback((asked: string, next: AlertStoreState) => {
    const now = current.current;
    if (now.scope !== asked || now.state === next) return;
    current.current = { scope: asked, state: next };
    setHeld(current.current);
    saveAlertStore(asked, next, latest.current.nowMs);
  }, []);

  const enrich = useCallback(
    (alerts: readonly FloorAlert[]) => {
      const { enrichSlowFault, scope: asked } = latest.current;
      if (!enrichSlowFault) return;
      for (const alert of alerts) {
        if (alert.kind !== "slow-fault" || enriched.current.has(alert.id)) continue;
        enriched.current.add(alert.id);
        if (enriched.current.size > ENRICHED_LIMIT)
          enriched.current = new Set([...enriched.current].slice(-ENRICHED_KEPT));
        enrichSlowFault(alert).then(
          (result) => {
            if (result) commit(asked, applyEnrichment(current.current.state, alert.id, result));
          },
          () => {},
        );
      }
    },
    [commit],
  );

  const step = Math.floor(nowMs / ALERT_TICK_MS);
  useEffect(() => {
    if (!active || machines.length === 0) return;
    const given = latest.current;
    const pass = tickFloorAlerts(engine.current, {
      machines,
      nowMs: step * ALERT_TICK_MS,
      settings: given.settings,
      nameOf: given.nameOf,
      shiftRunning: given.shiftRunning,
    });
    engine.current = pass.state;
    commit(given.scope, applyEnginePass(current.current.state, pass, step * ALERT_TICK_MS));
    enrich(pass.raised);
  }, [active, machines, step, commit, enrich]);

  const shiftStart = input.shift?.startMs ?? null;
  useEffect(() => {
    if (!active) return;
    const { shift, listed, scope: asked } = latest.current;
    const remembered = lastShift.current;
    lastShift.current = shift;
    if (!remembered || remembered.startMs === shiftStart) return;
    commit(asked, closeShiftIn(current.current.state, remembered, listed));
  }, [active, shiftStart, commit]);

  const change = useCallback(
    (edit: (state: AlertStoreState, nowMs: number) => AlertStoreState) => {
      const { scope: asked, nowMs: at } = latest.current;
      commit(asked, edit(current.current.state, at));
    },
    [commit],
  );
  const setArchived = useCallback(
    (key: string, on: boolean) => change((state, at) => setArchivedIn(state, key, on, at)),
    [change],
  );
  const snooze = useCallback(
    (key: string, untilMs: number) => change((state) => snoozeIn(state, key, untilMs)),
    [change],
  );
  const archiveAll = useCallback(
    (keys: readonly string[]) => change((state, at) => archiveAllIn(state, keys, at)),
    [change],
  );
  const reopen = useCallback(
    (keys: readonly string[]) => change((state) => reopenIn(state, keys)),
    [change],
  );

  const { state } = shown;
  const decisions = useMemo(() => decisionsOf(state), [state]);
  return useMemo(
    () => ({
      sources: state.sources,
      archived: decisions.archived,
      snoozedUntil: state.snoozedUntil,
      resolvedAt: state.resolvedAt,
      resolvedLateAt: state.resolvedLateAt,
      decisions,
      setArchived,
      snooze,
      archiveAll,
      reopen,
    }),
    [state, decisions, setArchived, snooze, archiveAll, reopen],
  );
}
