// This computer's alert preferences joined with the factory's alert limits.
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { DEFAULT_IDLE_LOCK_MINUTES } from "../account/lock/idleLockChoices";
import { logError } from "../runtime/errorLog";
import { readStoredJson, writeStoredJson } from "../runtime/storage";
import type { AlertKind, InboxKind } from "./alertKinds";
import {
  effectiveFloorLimits,
  getFactoryThresholds,
  needsFirstLimitsCopy,
  saveFactoryThresholds,
  subscribeFactoryThresholds,
} from "./factoryThresholds";
import {
  normalizeFloorLimits,
  normalizeNotifyPrefs,
  normalizeQuietClock,
  sameFloorLimits,
  type FloorLimits,
  type NotifyPrefs,
  type QuietHours,
} from "./notifyPrefs";

export const SOUND_ON_KEY = "zuvo.app.soundOn.v1";
export const DESKTOP_NOTIFY_KEY = "zuvo.app.desktopNotify.v1";
export const IDLE_LOCK_MINUTES_KEY = "zuvo.app.idleLockMinutes.v1";
export const FLOOR_LIMITS_FACTORY_KEY = "zuvo.app.floorLimitsFactory.v1";

const MAX_IDLE_LOCK_MINUTES = 1440;

const anyValue = (value: unknown): value is unknown => value !== undefined;

/** The stored JSON of a key with no shape check (the normalisers check it), else null. */
function readStoredValue(key: string): unknown {
  return readStoredJson<unknown>(key, null, { accept: anyValue });
}

export function normalizeIdleLockMinutes(value: unknown): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return DEFAULT_IDLE_LOCK_MINUTES;
  return value <= 0 ? 0 : Math.min(MAX_IDLE_LOCK_MINUTES, Math.round(value));
}

export interface LocalAppSettings {
  soundOn: boolean;
  toggleSound: () => void;
  idleLockMinutes: number;
  setIdleLockMinutes: (minutes: number) => void;
  notify: NotifyPrefs;
  setNotifyKind: (kind: AlertKind, on: boolean) => void;
  setInboxKind: (kind: InboxKind, on: boolean) => void;
  updateNotify: (partial: Partial<NotifyPrefs>) => void;
  updateQuietHours: (partial: Partial<QuietHours>) => void;
  updateFloorLimits: (partial: Partial<FloorLimits>) => void;
}

/** A typed quiet-hours clock is normalised when readable and otherwise kept as typed. */
function withQuietTexts(partial: Partial<QuietHours>): Partial<QuietHours> {
  const next = { ...partial };
  if (next.from !== undefined) next.from = normalizeQuietClock(next.from) ?? next.from;
  if (next.to !== undefined) next.to = normalizeQuietClock(next.to) ?? next.to;
  return next;
}

export function useLocalAppSettings(): LocalAppSettings {
  const [soundOn, setSoundOn] = useState(() => readStoredValue(SOUND_ON_KEY) !== false);
  const [idleLockMinutes, setIdleMinutes] = useState(() =>
    normalizeIdleLockMinutes(readStoredValue(IDLE_LOCK_MINUTES_KEY)),
  );
  const [local, setLocal] = useState(() =>
    normalizeNotifyPrefs(readStoredValue(DESKTOP_NOTIFY_KEY)),
  );
  const [ownerFactoryId, setOwner] = useState(() => {
    const stored = readStoredValue(FLOOR_LIMITS_FACTORY_KEY);
    return typeof stored === "string" ? stored : "";
  });
  const snapshot = useSyncExternalStore(subscribeFactoryThresholds, getFactoryThresholds);
  const copiedFor = useRef(new Set<string>());

  const storeOwner = useCallback((factoryId: string) => {
    setOwner(factoryId);
    writeStoredJson(FLOOR_LIMITS_FACTORY_KEY, factoryId);
  }, []);

  const notify = useMemo<NotifyPrefs>(
    () => ({
      ...local,
      floor: effectiveFloorLimits(snapshot, { limits: local.floor, ownerFactoryId }),
    }),
    [local, snapshot, ownerFactoryId],
  );

  useEffect(() => {
    writeStoredJson(DESKTOP_NOTIFY_KEY, notify);
    const factoryLimits = snapshot.thresholds;
    if (factoryLimits === null) return;
    if (snapshot.factoryId !== ownerFactoryId) storeOwner(snapshot.factoryId);
    setLocal((p) => (sameFloorLimits(p.floor, factoryLimits) ? p : { ...p, floor: factoryLimits }));
  }, [notify, snapshot, ownerFactoryId, storeOwner]);

  useEffect(() => {
    writeStoredJson(SOUND_ON_KEY, soundOn);
  }, [soundOn]);

  useEffect(() => {
    const localLimits = { limits: local.floor, ownerFactoryId };
    if (copiedFor.current.has(snapshot.factoryId) || !needsFirstLimitsCopy(snapshot, localLimits))
      return;
    copiedFor.current.add(snapshot.factoryId);
    storeOwner(snapshot.factoryId);
    saveFactoryThresholds(snapshot.factoryId, local.floor).catch((error: unknown) =>
      logError("Alert limits (first copy to factory)", error),
    );
  }, [snapshot, local.floor, ownerFactoryId, storeOwner]);

  const toggleSound = useCallback(() => setSoundOn((on) => !on), []);
  const setIdleLockMinutes = useCallback((minutes: number) => {
    const normal = normalizeIdleLockMinutes(minutes);
    setIdleMinutes(normal);
    writeStoredJson(IDLE_LOCK_MINUTES_KEY, normal);
  }, []);
  const setNotifyKind = useCallback(
    (kind: AlertKind, on: boolean) =>
      setLocal((p) => ({ ...p, kinds: { ...p.kinds, [kind]: on } })),
    [],
  );
  const setInboxKind = useCallback(
    (kind: InboxKind, on: boolean) =>
      setLocal((p) => ({ ...p, inbox: { ...p.inbox, [kind]: on } })),
    [],
  );
  const updateNotify = useCallback(
    (partial: Partial<NotifyPrefs>) => setLocal((p) => ({ ...p, ...partial })),
    [],
  );
  const updateQuietHours = useCallback(
    (partial: Partial<QuietHours>) =>
      setLocal((p) => ({ ...p, quiet: { ...p.quiet, ...withQuietTexts(partial) } })),
    [],
  );
  const updateFloorLimits = useCallback(
    (partial: Partial<FloorLimits>) => {
      const limits = normalizeFloorLimits({ ...notify.floor, ...partial });
      setLocal((p) => ({ ...p, floor: limits }));
      if (snapshot.factoryId === "") return;
      copiedFor.current.add(snapshot.factoryId);
      storeOwner(snapshot.factoryId);
      saveFactoryThresholds(snapshot.factoryId, limits).catch((error: unknown) =>
        logError("Alert limits (save)", error),
      );
    },
    [notify.floor, snapshot.factoryId, storeOwner],
  );

  return {
    soundOn,
    toggleSound,
    idleLockMinutes,
    setIdleLockMinutes,
    notify,
    setNotifyKind,
    setInboxKind,
    updateNotify,
    updateQuietHours,
    updateFloorLimits,
  };
}
