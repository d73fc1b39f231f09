// The factory's alert limits as one observable value for the whole front end.
import {
  DEFAULT_FLOOR_LIMITS,
  sameFloorLimits,
  toStoredThresholds,
  type FloorLimits,
} from "./notifyPrefs";
import { mergeDocument, type MergeWrite } from "../runtime/documents";

export interface FactoryLimitsSnapshot {
  factoryId: string;
  thresholds: FloorLimits | null;
  known: boolean;
}

/** The limits kept on this computer and the factory they belong to ("" when none). */
export interface LocalFloorLimits {
  limits: FloorLimits;
  ownerFactoryId: string;
}

const NO_FACTORY: FactoryLimitsSnapshot = { factoryId: "", thresholds: null, known: false };

let current: FactoryLimitsSnapshot = NO_FACTORY;
const listeners = new Set<() => void>();

function sameSnapshot(a: FactoryLimitsSnapshot, b: FactoryLimitsSnapshot): boolean {
  if (a.factoryId !== b.factoryId || a.known !== b.known) return false;
  if (a.thresholds === null || b.thresholds === null) return a.thresholds === b.thresholds;
  return sameFloorLimits(a.thresholds, b.thresholds);
}

export function publishFactoryThresholds(snapshot: FactoryLimitsSnapshot): void {
  if (sameSnapshot(current, snapshot)) return;
  current = snapshot;
  for (const listener of [...listeners]) listener();
}

export function getFactoryThresholds(): FactoryLimitsSnapshot {
  return current;
}

export function subscribeFactoryThresholds(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function isSameFactory(a: string, b: string): boolean {
  return a === "" || b === "" || a === b;
}

/** The local limits count only for their own factory; another factory's stand aside for the defaults. */
export function countedLocalLimits(
  snapshot: FactoryLimitsSnapshot,
  local: LocalFloorLimits,
): FloorLimits {
  return isSameFactory(local.ownerFactoryId, snapshot.factoryId)
    ? local.limits
    : { ...DEFAULT_FLOOR_LIMITS };
}

export function effectiveFloorLimits(
  snapshot: FactoryLimitsSnapshot,
  local: LocalFloorLimits,
): FloorLimits {
  return snapshot.thresholds ?? countedLocalLimits(snapshot, local);
}

export function needsFirstLimitsCopy(
  snapshot: FactoryLimitsSnapshot,
  local: LocalFloorLimits,
): boolean {
  return (
    snapshot.known &&
    snapshot.factoryId !== "" &&
    snapshot.thresholds === null &&
    !sameFloorLimits(countedLocalLimits(snapshot, local), DEFAULT_FLOOR_LIMITS)
  );
}

export function factoryDocumentPath(factoryId: string): string {
  return `factory_configs/${factoryId}`;
}

/** A merge write of `alert_thresholds` only, so the factory's other settings stay as they are. */
export function saveFactoryThresholds(
  factoryId: string,
  limits: FloorLimits,
  write: MergeWrite = mergeDocument,
): Promise<void> {
  return write(factoryDocumentPath(factoryId), { alert_thresholds: toStoredThresholds(limits) });
}
