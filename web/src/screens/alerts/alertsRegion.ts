// The Faults & Alerts screen's region. Off its screen it is built once from empty inputs; on it,
// the coverage tally is worked out at most once per minute of screen now.
import { useMemo, useState } from "react";
import type { AlertEntry } from "../../alerts/alertGroups";
import { isSourceOn } from "../../alerts/notificationSources";
import { MINUTE_MS } from "../../runtime/time";
import {
  buildAlertsModel,
  watchedMachineTally,
  type AlertsModel,
  type AlertsModelInputs,
  type WatchedTally,
} from "./alertsModel";
import type { LiveMachine, MachineStatus } from "../../fleet/liveMachine";
import { machineDisplayName, machineKey } from "../../fleet/machineIdentity";
import { definePage } from "../../workspace/viewModel/pages";
import type { PageStateContext, RegionContext } from "../../workspace/viewModel/types";
import { AlertsPage } from "./AlertsPage";

declare module "../../workspace/viewModel/types" {
  interface WorkspaceRegions {
    al: AlertsModel;
  }
}

type Tally = (
  machines: readonly LiveMachine[],
  statusByKey: ReadonlyMap<string, MachineStatus>,
  nowMs: number,
) => WatchedTally;

/** The tally of the last minute, until the minute or the machines change. */
export function createTallyMemo(): Tally {
  let last: { machines: readonly LiveMachine[]; minute: number; tally: WatchedTally } | null = null;
  return (machines, statusByKey, nowMs) => {
    const minute = Math.floor(nowMs / MINUTE_MS);
    if (last && last.machines === machines && last.minute === minute) return last.tally;
    const tally = watchedMachineTally(
      machines.map((m) => ({
        status: statusByKey.get(machineKey(m)) ?? "unknown",
        disabled: m.disabled === true,
        lastSeen: m.lastSeenTs ?? m.lastUpdate,
      })),
    );
    last = { machines, minute, tally };
    return tally;
  };
}

export interface AlertsPageState {
  tally: Tally;
  openMachine: AlertsModelInputs["openMachine"];
  openMaintenance: () => void;
}

function useAlertsPageState(ctx: PageStateContext): AlertsPageState {
  const [tally] = useState(createTallyMemo);
  const { openMachineAt, openScreen } = ctx.actions;
  return useMemo(
    () => ({
      tally,
      openMachine: (gatewayUid: string, nodeId: string, atMs: number) =>
        openMachineAt(machineKey({ gatewayUid, nodeId }), atMs),
      openMaintenance: () => openScreen("maintenance"),
    }),
    [tally, openMachineAt, openScreen],
  );
}

const NO_ENTRIES: readonly AlertEntry[] = [];
const NO_MACHINES: readonly LiveMachine[] = [];
const noName = () => null;

// One lookup per machine list, so the region's inputs stay the same between ticks.
const nameLookups = new WeakMap<readonly LiveMachine[], (key: string) => string | null>();
function namesOf(machines: readonly LiveMachine[]): (key: string) => string | null {
  if (machines.length === 0) return noName;
  let lookup = nameLookups.get(machines);
  if (!lookup) {
    const names = new Map(machines.map((m) => [machineKey(m), machineDisplayName(m)]));
    lookup = (key) => names.get(key) ?? null;
    nameLookups.set(machines, lookup);
  }
  return lookup;
}

function alertsInputs(ctx: RegionContext, state: AlertsPageState): AlertsModelInputs {
  const shown = ctx.flags.isAlerts;
  const { input, ui } = ctx;
  const machines = shown ? ctx.machines : NO_MACHINES;
  return {
    entries: shown ? ctx.alerts.rows : NO_ENTRIES,
    scope: ui.alertScope,
    category: ui.alertCat,
    setScope: ui.setAlertScope,
    setCategory: ui.setAlertCat,
    openKey: ui.alertOpenKey,
    toggleOpen: ui.setAlertOpenKey,
    actions: input.alertActions,
    openMachine: state.openMachine,
    openMaintenance: state.openMaintenance,
    shiftEndMs: shown ? (ctx.currentShift?.endMs ?? null) : null,
    coverage: state.tally(machines, ctx.statusByKey, shown ? ctx.nowMs : 0),
    machineNameOf: namesOf(machines),
    nowMs: shown ? ctx.nowMs : 0,
    loading: input.alertsLoading || ctx.alerts.loading,
    listed: input.prefs.notify.inbox,
    maintenanceListed: isSourceOn(input.notifSources, "maintenance"),
  };
}

export const alertsPage = definePage({
  key: "al",
  useState: useAlertsPageState,
  inputs: alertsInputs,
  build: buildAlertsModel,
  screens: ["alerts"],
  View: AlertsPage,
});
