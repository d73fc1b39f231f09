// Logged fleet events as alert lines and notices, and the notices list they join.
import { isInboxSourceListed, type InboxSwitches } from "../alerts/alertKinds";
import {
  noticeOfSource,
  type AlertCategory,
  type AlertSource,
  type InboxNotice,
} from "../alerts/alertSource";
import { composeMachineKey } from "../fleet/machineIdentity";
import type { FleetEvent, FleetEventName } from "./fleetEvents";

const CATEGORY: Readonly<Record<FleetEventName, AlertCategory>> = {
  fault: "FAULT",
  roll: "SYSTEM",
  offline: "CONNECTION",
  online: "CONNECTION",
};

/** Each fault key of a machine is its own group; the other events group per machine. */
export function fleetEventGroupKey(event: FleetEvent): string {
  const machine = composeMachineKey(event.gatewayUid, event.nodeId);
  if (event.event === "fault" && event.faultKey) return `fleet:fault:${machine}|${event.faultKey}`;
  return `fleet:${event.event}:${machine}`;
}

export function fleetEventSource(event: FleetEvent): AlertSource {
  const source: AlertSource = {
    id: event.id,
    groupKey: fleetEventGroupKey(event),
    category: CATEGORY[event.event],
    severity: event.event === "fault" || event.event === "offline" ? "WARNING" : "INFO",
    title: event.title,
    body: event.body,
    atMs: event.atMs,
    open: false,
    target: { gatewayUid: event.gatewayUid, nodeId: event.nodeId, atMs: event.atMs },
  };
  if (event.todo !== undefined) source.todo = event.todo;
  if (event.event === "roll") source.settled = true;
  return source;
}

export const fleetEventNotice = (event: FleetEvent): InboxNotice =>
  noticeOfSource(fleetEventSource(event));

export interface ListedAlertsInput {
  events: readonly FleetEvent[];
  sources: readonly AlertSource[];
  inbox: InboxSwitches;
  /** Whether this computer lists maintenance notices. */
  maintenanceListed: boolean;
}

/** The fleet events, then the other lines, each left out when its inbox switch is off. */
export function listedAlertSources(input: ListedAlertsInput): AlertSource[] {
  return [...input.events.map(fleetEventSource), ...input.sources].filter((source) =>
    isInboxSourceListed(source, input.inbox, input.maintenanceListed),
  );
}

/** Newest first; at the same time the fleet events come first. */
export const noticesList = (input: ListedAlertsInput): InboxNotice[] =>
  listedAlertSources(input)
    .map(noticeOfSource)
    .sort((a, b) => b.atMs - a.atMs);
