// Which alerts reach the desktop notifier, and which are only marked seen. Each stream keeps
// a memory of the ids it handled so a rebuilt list never announces the same alert twice, and
// nothing already true when the workspace starts pops up.
import type { AlertSource } from "../../alerts/alertSource";
import { splitInboxAnnouncements } from "../../alerts/inboxNotices";
import type { NotificationItem } from "../../alerts/notificationDecisions";
import {
  incidentTitle,
  sensorIncidentKey,
  type SensorIncident,
} from "../../alerts/sensorIncidents";

/** The notifier's two doors: its ledger drops ids it already showed. */
export interface Notifier {
  markSeen: (items: readonly NotificationItem[]) => void;
  announce: (items: readonly NotificationItem[]) => void;
}

export interface RouteResult<M> {
  memory: M;
  seen: NotificationItem[];
  announce: NotificationItem[];
}

export const ID_MEMORY_LIMIT = 2000;

/** A memory past its limit is cut to the ids still current. */
function bounded(ids: ReadonlySet<string>, current: ReadonlySet<string>): Set<string> {
  if (ids.size <= ID_MEMORY_LIMIT) return new Set(ids);
  return new Set([...ids].filter((id) => current.has(id)));
}

// Inbox notices -------------------------------------------------------------------------

/** What the inbox stream reads of a line. */
export type InboxLine = Pick<AlertSource, "id" | "category" | "title" | "body" | "settled">;

export interface InboxMemory {
  factoryId: string;
  seeded: boolean;
  ids: ReadonlySet<string>;
}

export const freshInboxMemory = (factoryId: string): InboxMemory => ({
  factoryId,
  seeded: false,
  ids: new Set(),
});

// Faults and lost links reach the user from the live feed; the inbox stream only adds maintenance.
const INBOX_KINDS: Readonly<Record<string, string>> = {
  MAINTENANCE: "maintenance",
};

export function inboxItems(lines: readonly InboxLine[]): NotificationItem[] {
  return lines
    .filter((line) => line.settled !== true && Object.hasOwn(INBOX_KINDS, line.category))
    .map((line) => ({
      kind: INBOX_KINDS[line.category],
      id: `inbox:${line.id}`,
      title: line.title,
      body: line.body,
      group: "floor",
    }));
}

/** The first batch after the notices loaded is marked seen; later new ids are announced. */
export function routeInbox(
  memory: InboxMemory,
  factoryId: string,
  lines: readonly InboxLine[],
  loaded: boolean,
): RouteResult<InboxMemory> {
  const start = memory.factoryId === factoryId ? memory : freshInboxMemory(factoryId);
  const items = inboxItems(lines);
  const split = splitInboxAnnouncements({
    rows: items.map((item) => ({ id: item.id, group: "floor" })),
    seeded: { floor: start.seeded },
    floorSettled: loaded,
    announced: start.ids,
  });
  const seed = new Set(split.seed);
  const announce = new Set(split.announce);
  const ids = new Set([...start.ids, ...seed, ...announce]);
  const next = {
    factoryId,
    seeded: split.seeded.floor,
    ids: bounded(ids, new Set(items.map((item) => item.id))),
  };
  return {
    memory: next,
    seen: items.filter((item) => seed.has(item.id) && !start.ids.has(item.id)),
    announce: items.filter((item) => announce.has(item.id)),
  };
}

// Floor alerts ----------------------------------------------------------------------------

export type FloorAlertLine = Pick<AlertSource, "id" | "groupKey" | "title" | "body">;

export interface FloorMemory {
  factoryId: string;
  firstPassDone: boolean;
  handled: ReadonlySet<string>;
}

export const freshFloorMemory = (factoryId: string): FloorMemory => ({
  factoryId,
  firstPassDone: false,
  handled: new Set(),
});

const FLOOR_KINDS: Readonly<Record<string, string>> = {
  "unexplained-stop": "stopped-too-long",
  "slow-fault": "slow-to-clear",
  "speed-change": "speed-change",
};

export function routeFloorAlerts(
  memory: FloorMemory,
  factoryId: string,
  sources: readonly FloorAlertLine[],
): RouteResult<FloorMemory> {
  const start = memory.factoryId === factoryId ? memory : freshFloorMemory(factoryId);
  const handled = bounded(start.handled, new Set(sources.map((s) => s.id)));
  const items: NotificationItem[] = [];
  for (const source of sources) {
    if (handled.has(source.id)) continue;
    handled.add(source.id);
    const segment = source.groupKey.split(":")[0];
    if (Object.hasOwn(FLOOR_KINDS, segment)) {
      items.push({
        kind: FLOOR_KINDS[segment],
        id: `floor:${source.id}`,
        title: source.title,
        body: source.body,
      });
    }
  }
  const next = { factoryId, firstPassDone: true, handled };
  return start.firstPassDone
    ? { memory: next, seen: [], announce: items }
    : { memory: next, seen: items, announce: [] };
}

// Sensor incidents and fleet events ----------------------------------------------------------

/** What the incident stream reads of an incident. */
export type IncidentLine = Pick<SensorIncident, "id" | "name" | "userAction">;

/** Every open incident is handed on each change; the notifier's ledger keeps repeats silent. */
export function sensorIncidentItems(incidents: readonly IncidentLine[]): NotificationItem[] {
  return incidents
    .filter((incident) => incident.userAction !== "dismiss")
    .map((incident) => ({
      kind: "fault",
      id: sensorIncidentKey(incident.id),
      title: incidentTitle(incident),
      body: "Running is confirmed, but no speed measurement is available.",
    }));
}

export interface FleetEventLike {
  event: string;
  title: string;
  body: string;
}

/**
 * The counter after "#" in a fleet event's id: one more than the last, and never behind the
 * event's time, so a later session's ids pass those an earlier one left in the notifier's ledger.
 */
export function nextFleetEventCounter(previous: number, atMs: number): number {
  return Math.max(previous + 1, Math.floor(atMs));
}

/** The counter makes a repeat of the same text a new notification. */
export function fleetEventItem(event: FleetEventLike, counter: number): NotificationItem {
  return {
    kind: event.event,
    id: `fleet:${event.event}:${event.title}:${event.body}#${counter}`,
    title: event.title,
    body: event.body,
  };
}
