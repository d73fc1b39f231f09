// The per-factory log of fleet events: 14 days, at most 200 of each event name, newest first.
import { isRecord } from "../runtime/records";
import { readStoredJson, writeStoredJson } from "../runtime/storage";
import { FLEET_EVENT_NAMES, type FleetEvent } from "./fleetEvents";

export const FLEET_EVENT_LOG_PREFIX = "zuvo.app.fleetEvents.v1.";
export const FLEET_EVENT_RETENTION_MS = 336 * 3_600_000;
export const FLEET_EVENTS_PER_NAME = 200;

export const fleetEventLogKey = (factoryId: string) => `${FLEET_EVENT_LOG_PREFIX}${factoryId}`;

const isText = (value: unknown): value is string => typeof value === "string";
const isFilled = (value: unknown): value is string => isText(value) && value !== "";
const isOptionalText = (value: unknown) => value === undefined || isText(value);

function isFleetEvent(value: unknown): value is FleetEvent {
  return (
    isRecord(value) &&
    isFilled(value.id) &&
    (FLEET_EVENT_NAMES as readonly unknown[]).includes(value.event) &&
    (value.kind === "fault" || value.kind === "roll") &&
    isText(value.title) &&
    isText(value.body) &&
    isFilled(value.gatewayUid) &&
    isFilled(value.nodeId) &&
    isOptionalText(value.faultKey) &&
    isOptionalText(value.todo) &&
    typeof value.atMs === "number" &&
    Number.isFinite(value.atMs)
  );
}

export function pruneFleetEventLog(events: readonly FleetEvent[], nowMs: number): FleetEvent[] {
  const oldest = nowMs - FLEET_EVENT_RETENTION_MS;
  const newestFirst = events
    .filter((event) => event.atMs >= oldest)
    .sort((a, b) => b.atMs - a.atMs);
  const perName = new Map<string, number>();
  return newestFirst.filter((event) => {
    const count = (perName.get(event.event) ?? 0) + 1;
    perName.set(event.event, count);
    return count <= FLEET_EVENTS_PER_NAME;
  });
}

export function parseFleetEventLog(value: unknown, nowMs: number): FleetEvent[] {
  return Array.isArray(value) ? pruneFleetEventLog(value.filter(isFleetEvent), nowMs) : [];
}

export function loadFleetEventLog(factoryId: string, nowMs: number): FleetEvent[] {
  return parseFleetEventLog(readStoredJson<unknown>(fleetEventLogKey(factoryId), []), nowMs);
}

/** A write that fails is ignored: the log is a convenience, never a reason to stop. */
export function storeFleetEventLog(factoryId: string, events: readonly FleetEvent[]): void {
  writeStoredJson(fleetEventLogKey(factoryId), events);
}
