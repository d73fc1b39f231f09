// The signed-in factory's settings, timetable and roster, kept live.
import { useEffect, useMemo, useRef, useState } from "react";
import { publishFactoryThresholds } from "../alerts/factoryThresholds";
import { parseAlertThresholds } from "../alerts/notifyPrefs";
import { toFactoryShiftConfig, type FactoryShiftConfig } from "./shiftConfig";
import type { CollectionDelivery, DocumentDelivery, Fields } from "../runtime/documents";
import { logError } from "../runtime/errorLog";
import {
  isPermissionError,
  openWithRecovery,
  subscribeWithRecovery,
  type RecoveryHandle,
} from "../runtime/recovery";
import { setFactoryTimeZone } from "../runtime/time";
import type { FactorySettingsSources } from "./factorySettingsSources";
import { rosterFromRecords, type RosterWorker } from "../fleet/roster";

export type ShiftPlanState = "loading" | "unavailable" | "ready";

export interface FactorySettings {
  loading: boolean;
  config: Fields | null;
  shiftConfig: FactoryShiftConfig;
  shiftPlan: ShiftPlanState;
  operators: RosterWorker[];
  error: string | null;
}

interface SettingsState {
  factoryId: string;
  configArrived: boolean;
  config: Fields | null;
  timetableArrived: boolean;
  timetable: Fields | null;
  /** Unknown after a read error. */
  timetableExists: boolean | undefined;
  fallbackRunning: boolean;
  workersArrived: boolean;
  operators: RosterWorker[];
  errors: { settings?: string; shifts?: string; workers?: string };
}

function initialState(factoryId: string): SettingsState {
  const none = factoryId === "";
  return {
    factoryId,
    configArrived: none,
    config: null,
    timetableArrived: none,
    timetable: null,
    timetableExists: undefined,
    fallbackRunning: false,
    workersArrived: none,
    operators: [],
    errors: {},
  };
}

function withoutError(
  errors: SettingsState["errors"],
  key: keyof SettingsState["errors"],
): SettingsState["errors"] {
  const next = { ...errors };
  delete next[key];
  return next;
}

export function shiftPlanOf(state: SettingsState): ShiftPlanState {
  if (!state.configArrived || !state.timetableArrived || state.fallbackRunning) return "loading";
  if (state.timetableExists === undefined && state.errors.shifts !== undefined)
    return "unavailable";
  return "ready";
}

function openListeners(
  factoryId: string,
  sources: FactorySettingsSources,
  update: (change: (s: SettingsState) => SettingsState) => void,
  isActive: () => boolean,
): RecoveryHandle[] {
  const factoryPath = `factory_configs/${factoryId}`;
  let timetableSnapshots = 0;
  let rosterSnapshots = 0;
  let timetableFallbackTried = false;
  let rosterFallbackTried = false;

  const factory = subscribeWithRecovery<DocumentDelivery>(
    (next, fail) => sources.listenDocument(factoryPath, next, fail),
    (delivery) => {
      publishFactoryThresholds({
        factoryId,
        thresholds: parseAlertThresholds(delivery.data?.alert_thresholds),
        known: true,
      });
      update((s) => ({
        ...s,
        config: delivery.data,
        configArrived: true,
        errors: withoutError(s.errors, "settings"),
      }));
      return !delivery.fromCache;
    },
    (error) => {
      update((s) => ({
        ...s,
        configArrived: true,
        errors: { ...s.errors, settings: error.message },
      }));
      publishFactoryThresholds({ factoryId, thresholds: null, known: false });
    },
    isActive,
  );

  const timetable = subscribeWithRecovery<DocumentDelivery>(
    (next, fail) => sources.listenDocument(`${factoryPath}/shift_config/current`, next, fail),
    (delivery) => {
      timetableSnapshots += 1;
      update((s) => ({
        ...s,
        timetable: delivery.data,
        timetableExists: delivery.exists,
        timetableArrived: true,
        fallbackRunning: false,
        errors: withoutError(s.errors, "shifts"),
      }));
      return !delivery.fromCache;
    },
    (error) => {
      const fallback = isPermissionError(error) && !timetableFallbackTried;
      update((s) => ({
        ...s,
        timetableArrived: true,
        timetableExists: undefined,
        fallbackRunning: fallback,
        errors: { ...s.errors, shifts: error.message },
      }));
      if (!fallback) return;
      timetableFallbackTried = true;
      const seen = timetableSnapshots;
      sources.fetchShiftConfig(factoryId).then(
        (config) => {
          if (!isActive() || timetableSnapshots !== seen) return;
          update((s) => ({
            ...s,
            timetable: config,
            timetableExists: true,
            fallbackRunning: false,
            errors: withoutError(s.errors, "shifts"),
          }));
        },
        (failure: unknown) => {
          logError("Shift timetable", failure);
          if (isActive()) update((s) => ({ ...s, fallbackRunning: false }));
        },
      );
    },
    isActive,
  );

  const roster = subscribeWithRecovery<CollectionDelivery>(
    (next, fail) => sources.listenCollection(`${factoryPath}/operators`, next, fail),
    (delivery) => {
      rosterSnapshots += 1;
      const operators = rosterFromRecords(delivery.docs);
      update((s) => ({
        ...s,
        operators,
        workersArrived: true,
        errors: withoutError(s.errors, "workers"),
      }));
      return !delivery.fromCache;
    },
    (error) => {
      update((s) => ({
        ...s,
        workersArrived: true,
        errors: { ...s.errors, workers: error.message },
      }));
      if (!isPermissionError(error) || rosterFallbackTried) return;
      rosterFallbackTried = true;
      const seen = rosterSnapshots;
      sources.listWorkers(factoryId).then(
        (records) => {
          if (isActive() && rosterSnapshots === seen)
            update((s) => ({ ...s, operators: rosterFromRecords(records) }));
        },
        (failure: unknown) => logError("Worker roster", failure),
      );
    },
    isActive,
  );

  return [factory, timetable, roster];
}

/** `recoveryCount` above 0 forces every listener to recover whenever it changes. */
export function useFactorySettings(
  factoryId: string,
  recoveryCount: number,
  sources: FactorySettingsSources,
): FactorySettings {
  const [state, setState] = useState<SettingsState>(() => initialState(factoryId));
  const listeners = useRef<RecoveryHandle | null>(null);
  const view = state.factoryId === factoryId ? state : initialState(factoryId);

  useEffect(() => {
    setState(initialState(factoryId));
    publishFactoryThresholds({ factoryId, thresholds: null, known: false });
    if (factoryId === "") return;
    const update = (change: (s: SettingsState) => SettingsState) =>
      setState((s) => (s.factoryId === factoryId ? change(s) : s));
    const opened = openWithRecovery((isActive) =>
      openListeners(factoryId, sources, update, isActive),
    );
    listeners.current = opened;
    return () => {
      opened.stop();
      listeners.current = null;
    };
  }, [factoryId, sources]);

  useEffect(() => {
    if (recoveryCount > 0) listeners.current?.recover(true);
  }, [recoveryCount]);

  const shiftConfig = useMemo(
    () =>
      toFactoryShiftConfig({
        sub: view.timetable,
        subExists: view.timetableExists ?? true,
        parent: view.config,
      }),
    [view.timetable, view.timetableExists, view.config],
  );

  useEffect(() => setFactoryTimeZone(shiftConfig.timezone), [shiftConfig.timezone]);

  const { errors } = view;
  return {
    loading: !(view.configArrived && view.timetableArrived && view.workersArrived),
    config: view.config,
    shiftConfig,
    shiftPlan: shiftPlanOf(view),
    operators: view.operators,
    error: errors.settings ?? errors.shifts ?? errors.workers ?? null,
  };
}
