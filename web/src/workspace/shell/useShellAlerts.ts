// The shell's alert feeds: the alert store over the live floor and the open sensor incidents,
// the routing of what they raise to the desktop notifier, and where the user's decisions go.
import { useCallback, useEffect, useMemo, useRef } from "react";
import type { AlertActions, AlertDecisions } from "../../alerts/alertGroups";
import { isListedInInbox } from "../../alerts/alertKinds";
import type { AlertSource } from "../../alerts/alertSource";
import {
  sensorIncidentIdOf,
  type IncidentAction,
  type SensorIncidentClient,
} from "../../alerts/sensorIncidents";
import { useSensorIncidents, type SensorIncidents } from "../../alerts/useSensorIncidents";
import { engineSettingsFromPrefs, type NotifyPrefs } from "../../alerts/notifyPrefs";
import type { LiveMachine } from "../../fleet/liveMachine";
import { machineDisplayName, machineKey } from "../../fleet/machineIdentity";
import { fleetEventGroupKey } from "../../floorWatch/fleetEventSource";
import type { FleetEvent } from "../../floorWatch/fleetEvents";
import {
  INITIAL_DISCOVERY_STATE,
  detectNewPanels,
  type RegistryLook,
} from "../../floorWatch/panelDiscovery";
import { makeSlowFaultEnricher } from "../../floorWatch/slowFaultEnricher";
import { useAlertStore, type AlertStore } from "../../floorWatch/useAlertStore";
import type { ShiftInstance } from "../../production/shiftCalendar";
import {
  freshFloorMemory,
  freshInboxMemory,
  routeFloorAlerts,
  routeInbox,
  sensorIncidentItems,
  type Notifier,
} from "./notificationRouting";

export interface ShellAlertsInput {
  factoryId: string;
  machines: readonly LiveMachine[];
  floorNowMs: number;
  notify: NotifyPrefs;
  /** The shift at floor now, and whether the factory has shifts at all. */
  floorShift: ShiftInstance | undefined;
  hasShifts: boolean;
  notifier: Notifier;
  /** The machine registry's readiness and its queue of panels waiting to be set up. */
  registry: RegistryLook;
  /** A factory is known, the computer is online, and the window shows or runs in the desktop shell. */
  incidentsEnabled: boolean;
  incidentClient?: SensorIncidentClient;
  reportFailure: (title: string, error: unknown) => void;
}

export interface ShellAlerts {
  store: AlertStore;
  incidents: SensorIncidents;
  /** The store's lines and the incidents' lines. */
  sources: readonly AlertSource[];
  /** The store's decisions, the dismissed incidents counted as archived. */
  decisions: AlertDecisions;
  actions: AlertActions;
  /** Logged fleet events re-open their archived groups. */
  onFleetEventsLogged: (events: readonly FleetEvent[]) => void;
  /** Maintenance notices reach the notifier: the first loaded batch only marked seen. */
  onInboxNotices: (notices: readonly AlertSource[], loaded: boolean) => void;
}

export const INCIDENT_FAILURE_TITLE = "Could not update sensor incident";

type StoreDecisions = Pick<AlertStore, "setArchived" | "snooze" | "archiveAll">;

/** Incident keys become incident decisions (archive: dismiss, un-archive: acknowledge); the rest go to the store. */
export function routeAlertDecisions(
  store: StoreDecisions,
  decide: (incidentId: string, action: IncidentAction) => Promise<void>,
  onFailure: (title: string, error: unknown) => void,
): AlertActions {
  const send = (id: string, action: IncidentAction) =>
    decide(id, action).catch((error: unknown) => onFailure(INCIDENT_FAILURE_TITLE, error));
  return {
    setArchived: (key, on) => {
      const id = sensorIncidentIdOf(key);
      if (id === null) store.setArchived(key, on);
      else void send(id, on ? "dismiss" : "acknowledge");
    },
    snooze: (key, untilMs) => store.snooze(key, untilMs),
    archiveAll: (keys) => {
      const others: string[] = [];
      for (const key of keys) {
        const id = sensorIncidentIdOf(key);
        if (id === null) others.push(key);
        else void send(id, "dismiss");
      }
      if (others.length > 0) store.archiveAll(others);
    },
  };
}

/** Newly found panels pop up once; the memory starts afresh for each factory. */
function useDiscoveryRouting(registry: RegistryLook, factoryId: string, notifier: Notifier): void {
  const memory = useRef({ factoryId, state: INITIAL_DISCOVERY_STATE });
  const { ready, queue } = registry;
  useEffect(() => {
    if (memory.current.factoryId !== factoryId)
      memory.current = { factoryId, state: INITIAL_DISCOVERY_STATE };
    const step = detectNewPanels(memory.current.state, { ready, queue });
    memory.current = { factoryId, state: step.next };
    if (step.event) notifier.announce([step.event]);
  }, [ready, queue, factoryId, notifier]);
}

/** Every incident not dismissed is offered on each change; the ledger shows each once. */
function useIncidentRouting(incidents: SensorIncidents, notifier: Notifier): void {
  const { incidents: open } = incidents;
  useEffect(() => {
    const items = sensorIncidentItems(open);
    if (items.length > 0) notifier.announce(items);
  }, [open, notifier]);
}

/** Floor alerts reach the notifier; the first pass after a start or a factory change is only marked seen. */
function useFloorAlertRouting(store: AlertStore, factoryId: string, notifier: Notifier): void {
  const memory = useRef(freshFloorMemory(factoryId));
  const { sources } = store;
  useEffect(() => {
    const routed = routeFloorAlerts(memory.current, factoryId, sources);
    memory.current = routed.memory;
    if (routed.seen.length > 0) notifier.markSeen(routed.seen);
    if (routed.announce.length > 0) notifier.announce(routed.announce);
  }, [sources, factoryId, notifier]);
}

export function useShellAlerts(input: ShellAlertsInput): ShellAlerts {
  const { factoryId, machines, notify, floorShift, notifier } = input;
  const machinesRef = useRef(machines);
  machinesRef.current = machines;
  const enrichSlowFault = useMemo(
    () =>
      makeSlowFaultEnricher({
        isDspcOf: (gatewayUid, nodeId) =>
          machinesRef.current.find(
            (machine) => machineKey(machine) === machineKey({ gatewayUid, nodeId }),
          )?.isDspc,
      }),
    [],
  );
  const settings = useMemo(() => engineSettingsFromPrefs(notify), [notify]);
  const { inbox } = notify;
  const listed = useCallback((groupKey: string) => isListedInInbox(groupKey, inbox), [inbox]);
  const shift = useMemo(
    () =>
      floorShift
        ? { startMs: floorShift.startMs, endMs: floorShift.endMs, label: floorShift.label }
        : null,
    [floorShift],
  );
  const store = useAlertStore({
    machines,
    nowMs: input.floorNowMs,
    active: factoryId !== "",
    nameOf: machineDisplayName,
    scope: factoryId,
    enrichSlowFault,
    settings,
    listed,
    shift,
    shiftRunning: input.hasShifts ? floorShift !== undefined : undefined,
  });
  useFloorAlertRouting(store, factoryId, notifier);
  const incidents = useSensorIncidents(factoryId, input.incidentsEnabled, input.incidentClient);
  useIncidentRouting(incidents, notifier);
  useDiscoveryRouting(input.registry, factoryId, notifier);

  const sources = useMemo(
    () => [...store.sources, ...incidents.sources],
    [store.sources, incidents.sources],
  );
  const { decisions: kept } = store;
  const { dismissed } = incidents;
  const decisions = useMemo(
    () => ({ ...kept, archived: new Set([...kept.archived, ...dismissed]) }),
    [kept, dismissed],
  );
  const { setArchived, snooze, archiveAll, reopen } = store;
  const { action } = incidents;
  const { reportFailure } = input;
  const actions = useMemo(
    () => routeAlertDecisions({ setArchived, snooze, archiveAll }, action, reportFailure),
    [setArchived, snooze, archiveAll, action, reportFailure],
  );
  const onFleetEventsLogged = useCallback(
    (events: readonly FleetEvent[]) => reopen(events.map(fleetEventGroupKey)),
    [reopen],
  );
  const inboxMemory = useRef(freshInboxMemory(factoryId));
  const onInboxNotices = useCallback(
    (notices: readonly AlertSource[], loaded: boolean) => {
      const routed = routeInbox(inboxMemory.current, factoryId, notices, loaded);
      inboxMemory.current = routed.memory;
      if (routed.seen.length > 0) notifier.markSeen(routed.seen);
      if (routed.announce.length > 0) notifier.announce(routed.announce);
    },
    [factoryId, notifier],
  );
  return { store, incidents, sources, decisions, actions, onFleetEventsLogged, onInboxNotices };
}
