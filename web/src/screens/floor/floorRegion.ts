// The page of the Live and Machines screens: what it reads from the workspace, the state it
// keeps and the view that draws it.
import { useCallback, useMemo, useRef } from "react";
import { machineKey } from "../../fleet/machineIdentity";
import { definePage } from "../../workspace/viewModel/pages";
import type { PageStateContext, RegionContext } from "../../workspace/viewModel/types";
import { useCardsMovedNotice } from "./cardsMovedNotice";
import {
  createLiveAndMachinesRegionBuilder,
  isLiveCardsMoved,
  IDLE_INPUTS,
  type FloorRegionInput,
  type LiveAndMachinesRegion,
} from "./liveAndMachinesRegion";
import { LiveAndMachinesPage } from "./LiveAndMachinesPage";
import { useFloorCards, type FloorCards } from "./useFloorCards";

declare module "../../workspace/viewModel/types" {
  interface WorkspaceRegions {
    floor: LiveAndMachinesRegion;
  }
}

interface FloorRegionState extends FloorCards {
  rename: (key: string) => void;
  openBestSpeeds: () => void;
}

function useFloorRegionState(ctx: PageStateContext): FloorRegionState {
  const { ui, machines, ordered, actions, factoryId } = ctx;
  const floorKeys = useMemo(() => ordered.map(machineKey), [ordered]);
  const cards = useFloorCards({
    factoryId,
    registryMachines: ctx.input.registryMachines,
    order: ui.order,
    setOrder: ui.setOrder,
    pinned: ui.pinned,
    setPinned: ui.setPinned,
    setDragKey: ui.setDragKey,
    floorKeys,
  });
  const enabled = useMemo(
    () => machines.filter((machine) => machine.disabled !== true).length,
    [machines],
  );
  useCardsMovedNotice(
    isLiveCardsMoved(ctx.flags.isLive, ctx.input.fleetSelectionReady, enabled),
    ctx.input.covered,
    factoryId,
    actions.openDialog,
    () => actions.openScreen("fleet"),
  );
  const machinesRef = useRef(machines);
  machinesRef.current = machines;
  const renameMachine = ctx.input.actions.renameMachine;
  const rename = useCallback(
    (key: string) => {
      const machine = machinesRef.current.find((m) => machineKey(m) === key);
      if (machine) renameMachine(machine);
    },
    [renameMachine],
  );
  const openBestSpeeds = useCallback(() => actions.setModal({ kind: "bestSpeeds" }), [actions]);
  return useMemo(() => ({ ...cards, rename, openBestSpeeds }), [cards, rename, openBestSpeeds]);
}

function floorInputs(ctx: RegionContext, state: FloorRegionState): FloorRegionInput {
  const { flags, input, ui, actions } = ctx;
  if (!flags.isLiveOrFleet) return IDLE_INPUTS;
  return {
    screen: flags.isLive ? "live" : "fleet",
    machines: ctx.machines,
    ordered: ctx.ordered,
    links: ctx.linkStates,
    statusByKey: ctx.statusByKey,
    sensorIncidents: input.sensorIncidents,
    fleetReady: input.fleetSelectionReady,
    fleetLoading: input.fleetLoading,
    fleetError: input.fleetError,
    gatewayCount: input.gatewayUids.length,
    gatewaysOnline: input.gatewaysOnline,
    gatewaysUpdating: input.updatePausedGateways,
    pinned: ui.pinned,
    filter: ui.filter,
    setFilter: ui.setFilter,
    fleetQuery: ui.fleetQuery,
    setFleetQuery: ui.setFleetQuery,
    openMachines: actions.openFleet,
    openMachine: actions.openMachine,
    openBestSpeeds: state.openBestSpeeds,
    selectedKey: ctx.selectedKey,
    nowMs: ctx.nowMs,
    shiftStartMs: ctx.currentShift?.startMs ?? null,
    shiftEndMs: ctx.currentShift?.endMs,
    shiftClocks: input.shiftClocks.byKey,
    clocksLoading: input.shiftClocks.loading && input.shiftClocks.error === null,
    dragKey: ui.dragKey,
    orderAssignments: input.orderAssignments,
    press: state.press,
    endDrag: state.endDrag,
    togglePin: state.togglePin,
    rename: state.rename,
  };
}

const buildRegion = createLiveAndMachinesRegionBuilder();

export const floorPage = definePage({
  key: "floor",
  useState: useFloorRegionState,
  inputs: floorInputs,
  build: buildRegion,
  screens: ["live", "fleet"],
  View: LiveAndMachinesPage,
});
