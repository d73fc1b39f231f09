// The factory's reminder list and the focused machine's parts and service log, re-read every ten
// minutes while the window shows. A late answer is kept only for the factory or machine it was asked for.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { maintenanceMachineKey } from "../../fleet/machineIdentity";
import { maintenanceClient, type MaintenanceClient } from "./maintenanceClient";
import {
  MAINTENANCE_REFRESH_MS,
  type MachinePart,
  type MaintenanceAlert,
  type ServiceLog,
} from "./maintenanceRecords";

export const ALERTS_FAILED_TEXT = "Could not load maintenance alerts";
export const DETAILS_FAILED_TEXT = "Could not load machine maintenance details";

export interface FocusedMachine {
  gatewayUid: string;
  nodeId: string;
}

export interface MaintenanceState {
  loading: boolean;
  alerts: MaintenanceAlert[];
  byMachine: ReadonlyMap<string, MaintenanceAlert[]>;
  dueCount: number;
  accessories: MachinePart[];
  log: ServiceLog | null;
  detailsLoading: boolean;
  detailsError: string | null;
  detailsStale: boolean;
  error: string | null;
  reload: () => void;
}

interface ListState {
  factoryId: string;
  alerts: MaintenanceAlert[];
  arrived: boolean;
  error: string | null;
}

interface DetailsState {
  scope: string;
  accessories: MachinePart[];
  log: ServiceLog | null;
  loaded: boolean;
  error: string | null;
}

const messageOr = (error: unknown, fallback: string) =>
  error instanceof Error && error.message.trim() !== "" ? error.message : fallback;

function emptyList(factoryId: string): ListState {
  return { factoryId, alerts: [], arrived: false, error: null };
}

function emptyDetails(scope: string): DetailsState {
  return { scope, accessories: [], log: null, loaded: false, error: null };
}

export function groupByMachine(
  alerts: readonly MaintenanceAlert[],
): Map<string, MaintenanceAlert[]> {
  const byMachine = new Map<string, MaintenanceAlert[]>();
  for (const alert of alerts) {
    const list = byMachine.get(alert.machineKey);
    if (list) list.push(alert);
    else byMachine.set(alert.machineKey, [alert]);
  }
  return byMachine;
}

export function useMaintenance(
  factoryId: string | null,
  focused: FocusedMachine | null,
  active: boolean,
  detailsWanted: boolean,
  client: MaintenanceClient = maintenanceClient,
): MaintenanceState {
  const factory = factoryId ?? "";
  const machineKey = focused ? maintenanceMachineKey(focused.gatewayUid, focused.nodeId) : "";
  const scope = JSON.stringify([factory, machineKey]);
  const [list, setList] = useState<ListState>(() => emptyList(factory));
  const [details, setDetails] = useState<DetailsState>(() => emptyDetails(scope));
  const current = useRef({ factory, machineKey, scope, client, active, detailsWanted });
  current.current = { factory, machineKey, scope, client, active, detailsWanted };
  const listSerial = useRef(0);
  const detailsSerial = useRef(0);

  const readList = useCallback(() => {
    const { factory: asked, client: reader } = current.current;
    if (asked === "") return;
    const serial = ++listSerial.current;
    const isCurrent = () => listSerial.current === serial && current.current.factory === asked;
    reader.listAlerts(asked).then(
      (alerts) => {
        if (isCurrent()) setList({ factoryId: asked, alerts, arrived: true, error: null });
      },
      (error: unknown) => {
        if (!isCurrent()) return;
        setList((s) => ({
          ...(s.factoryId === asked ? s : emptyList(asked)),
          arrived: true,
          error: messageOr(error, ALERTS_FAILED_TEXT),
        }));
      },
    );
  }, []);

  const readDetails = useCallback(() => {
    const { factory: asked, machineKey: key, scope: askedScope, client: reader } = current.current;
    if (asked === "" || key === "") return;
    const serial = ++detailsSerial.current;
    const isCurrent = () =>
      detailsSerial.current === serial && current.current.scope === askedScope;
    Promise.all([reader.listAccessories(asked, key), reader.getLog(asked, key)]).then(
      ([accessories, log]) => {
        if (isCurrent())
          setDetails({ scope: askedScope, accessories, log, loaded: true, error: null });
      },
      (error: unknown) => {
        if (!isCurrent()) return;
        setDetails((s) => ({
          ...(s.scope === askedScope ? s : emptyDetails(askedScope)),
          error: messageOr(error, DETAILS_FAILED_TEXT),
        }));
      },
    );
  }, []);

  useEffect(() => {
    setList((s) => (s.factoryId === factory ? s : emptyList(factory)));
    readList();
  }, [factory, readList]);

  const detailsWantedNow = active && detailsWanted && machineKey !== "";
  const scopeRead = useRef("");
  useEffect(() => {
    setDetails((s) => (s.scope === scope ? s : emptyDetails(scope)));
    if (!detailsWantedNow || scopeRead.current === scope) return;
    scopeRead.current = scope;
    readDetails();
  }, [scope, detailsWantedNow, readDetails]);

  useEffect(() => {
    if (!active || factory === "") return undefined;
    const timer = setInterval(() => {
      readList();
      if (current.current.detailsWanted) readDetails();
    }, MAINTENANCE_REFRESH_MS);
    return () => clearInterval(timer);
  }, [active, factory, readList, readDetails]);

  const reload = useCallback(() => {
    readList();
    if (current.current.detailsWanted) readDetails();
  }, [readList, readDetails]);

  const ownList = list.factoryId === factory ? list : null;
  const shownDetails = details.scope === scope ? details : null;
  return useMemo(() => {
    const alerts = ownList?.alerts ?? [];
    return {
      loading: factory !== "" && !ownList?.arrived,
      alerts,
      byMachine: groupByMachine(alerts),
      dueCount: alerts.filter((alert) => alert.status === "due").length,
      accessories: shownDetails?.accessories ?? [],
      log: shownDetails?.log ?? null,
      detailsLoading: machineKey !== "" && !shownDetails?.loaded && !shownDetails?.error,
      detailsError: shownDetails?.error ?? null,
      detailsStale: shownDetails?.loaded === true && shownDetails.error !== null,
      error: ownList?.error ?? null,
      reload,
    };
  }, [factory, machineKey, ownList, shownDetails, reload]);
}
