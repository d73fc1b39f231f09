// The shell's alert feeds: the alert store over the live floor, and the routing of what it
// raises to the desktop notifier. What they give becomes the workspace's inbox sources.
import { useCallback, useEffect, useMemo, useRef } from "react";
import { isListedInInbox } from "../../alerts/alertKinds";
import { engineSettingsFromPrefs, type NotifyPrefs } from "../../alerts/notifyPrefs";
import type { LiveMachine } from "../../fleet/liveMachine";
import { machineDisplayName, machineKey } from "../../fleet/machineIdentity";
import { fleetEventGroupKey } from "../../floorWatch/fleetEventSource";
import type { FleetEvent } from "../../floorWatch/fleetEvents";
import { makeSlowFaultEnricher } from "../../floorWatch/slowFaultEnricher";
import { useAlertStore, type AlertStore } from "../../floorWatch/useAlertStore";
import type { ShiftInstance } from "../../production/shiftCalendar";
import { freshFloorMemory, routeFloorAlerts, type Notifier } from "./notificationRouting";

export interface ShellAlertsInput {
  factoryId: string;
  machines: readonly LiveMachine[];
  floorNowMs: number;
  notify: NotifyPrefs;
  /** The shift at floor now, and whether the factory has shifts at all. */
  floorShift: ShiftInstance | undefined;
  hasShifts: boolean;
  notifier: Notifier;
}

export interface ShellAlerts {
  store: AlertStore;
  /** Logged fleet events re-open their archived groups. */
  onFleetEventsLogged: (events: readonly FleetEvent[]) => void;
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

  const { reopen } = store;
  const onFleetEventsLogged = useCallback(
    (events: readonly FleetEvent[]) => reopen(events.map(fleetEventGroupKey)),
    [reopen],
  );
  return { store, onFleetEventsLogged };
}
