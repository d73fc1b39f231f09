// The Fleet Register screen: every claimed machine with its hall, panel, firmware and signal,
// under four figure tiles.
import type { LiveMachine } from "../../fleet/liveMachine";
import { machineDisplayId, machineDisplayName, machineKey } from "../../fleet/machineIdentity";
import { statusIn, type StatusByKey } from "../../fleet/status";
import { definePage, NO_PAGE_STATE } from "../../workspace/viewModel/pages";
import type { RegionContext } from "../../workspace/viewModel/types";
import { countFleetStates } from "../../workspace/shared/fleetCounts";
import { STATUS_STYLES } from "../../workspace/shared/statusStyles";
import { FleetRegisterPage } from "./FleetRegisterPage";

declare module "../../workspace/viewModel/types" {
  interface WorkspaceRegions {
    register: FleetRegisterRegion;
  }
}

export interface RegisterTile {
  label: string;
  value: string;
  sub: string;
  ink: string;
}

export interface RegisterRow {
  key: string;
  name: string;
  displayId: string;
  hall: string;
  panel: string;
  firmware: string;
  signal: string;
  status: string;
  statusInk: string;
  open: () => void;
}

export interface FleetRegisterRegion {
  tiles: readonly RegisterTile[];
  rows: readonly RegisterRow[];
}

export interface FleetRegisterInput {
  shown: boolean;
  machines: readonly LiveMachine[];
  ordered: readonly LiveMachine[];
  statusByKey: StatusByKey;
  nowMs: number;
  gatewayCount: number;
  openMachine: (key: string) => void;
}

const plural = (count: number, word: string) => `${count} ${word}${count === 1 ? "" : "s"}`;

function signalTile(machines: readonly LiveMachine[]): RegisterTile {
  const values = machines
    .map((machine) => machine.rssi)
    .filter(
      (rssi): rssi is number => typeof rssi === "number" && Number.isFinite(rssi) && rssi < 0,
    );
  const mean = values.reduce((sum, rssi) => sum + rssi, 0) / values.length;
  return {
    label: "AVG SIGNAL",
    value: values.length > 0 ? `${Math.round(mean)} dBm` : "—",
    sub: values.length > 0 ? `weakest ${Math.min(...values)} dBm` : "no signal reported yet",
    ink: "var(--stop)",
  };
}

const EMPTY: FleetRegisterRegion = { tiles: [], rows: [] };

export function buildFleetRegister(input: FleetRegisterInput): FleetRegisterRegion {
  if (!input.shown) return EMPTY;
  const { machines, statusByKey, nowMs } = input;
  const counts = countFleetStates(machines, statusByKey, nowMs);
  const tiles: RegisterTile[] = [
    {
      label: "CLAIMED NODES",
      value: String(counts.total),
      sub: plural(input.gatewayCount, "gateway"),
      ink: "var(--ink)",
    },
    {
      label: "DSP-C PANELS",
      value: String(machines.filter((machine) => machine.isDspc === true).length),
      sub: "middle IRO on bit 8",
      ink: "var(--cy)",
    },
    signalTile(machines),
    {
      label: "OFFLINE",
      value: String(counts.offline),
      sub: "3 / 5 missed uploads",
      ink: STATUS_STYLES.offline.v,
    },
  ];
  const rows = input.ordered.map((machine): RegisterRow => {
    const key = machineKey(machine);
    const style = STATUS_STYLES[statusIn(statusByKey, machine, nowMs)];
    const rssi = machine.rssi;
    return {
      key,
      name: machineDisplayName(machine),
      displayId: machineDisplayId(machine.nodeId),
      hall: machine.gatewayName?.trim() || machine.gatewayUid,
      panel: machine.isDspc === true ? "DSP-C Display" : "CH Panel",
      firmware: machine.firmwareVersion?.trim() || "—",
      signal: typeof rssi === "number" && Number.isFinite(rssi) ? `${rssi} dBm` : "—",
      status: style.label,
      statusInk: style.v,
      open: () => input.openMachine(key),
    };
  });
  return { tiles, rows };
}

function registerInputs(ctx: RegionContext): FleetRegisterInput {
  const shown = ctx.view === "machines";
  return {
    shown,
    machines: shown ? ctx.machines : [],
    ordered: shown ? ctx.ordered : [],
    statusByKey: ctx.statusByKey,
    nowMs: shown ? ctx.nowMs : 0,
    gatewayCount: ctx.input.gatewayUids.length,
    openMachine: ctx.actions.openMachine,
  };
}

export const fleetRegisterPage = definePage({
  key: "register",
  useState: NO_PAGE_STATE,
  inputs: registerInputs,
  build: buildFleetRegister,
  screens: ["machines"],
  View: FleetRegisterPage,
});
