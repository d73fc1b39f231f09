// The page of the machine screen: the selected machine's window, its earlier shifts' counter
// history and the window's peak speed, and the model the page draws from them.
import { useCallback, useEffect, useMemo, useRef } from "react";
import type { HistoryPoint } from "../../fleet/historyPoint";
import { DEFAULT_LINK_STATE } from "../../fleet/linkState";
import type { LiveMachine } from "../../fleet/liveMachine";
import { machineKey } from "../../fleet/machineIdentity";
import { machineIdForPanel } from "../../fleet/registry/panelHistory";
import {
  useShiftCounterHistory,
  type CounterHistoryState,
} from "../../history/useShiftCounterHistory";
import { useMachineHistory } from "../../history/useMachineHistory";
import { useWindowPeakRpm } from "../../production/useWindowPeakRpm";
import { definePage } from "../../workspace/viewModel/pages";
import type { PageStateContext, RegionContext } from "../../workspace/viewModel/types";
import {
  useShiftWindowPicker,
  type ShiftWindowChoice,
} from "../../workspace/viewModel/useShiftWindowPicker";
import { isSilentAllShift, speedSensorWarningKeys } from "../../workspace/shared/machineWords";
import { isLiveCardsMoved } from "../liveAndMachinesRegion";
import {
  buildMachineDetailModel,
  type MachineDetailInput,
  type MachineDetailModel,
} from "./machineDetailModel";
import { machinePickerRows } from "./machinePicker";
import { MachinePage } from "./MachinePage";
import { buildShiftCounterCards, type ShiftCounterCardsInput } from "./shiftCounterCards";

declare module "../../workspace/viewModel/types" {
  interface WorkspaceRegions {
    /** Null off the machine screen. */
    md: MachineDetailModel | null;
  }
}

interface MachinePageState {
  machine: LiveMachine | undefined;
  picker: ShiftWindowChoice;
  counterRows: readonly HistoryPoint[];
  counterState: CounterHistoryState;
  retryCounters: () => void;
  peakRpm: number | null;
  windowRows: readonly HistoryPoint[];
  windowLoading: boolean;
  windowFailed: boolean;
  openRolls: () => void;
  openMaintenance: () => void;
  rename: () => void;
  backLabel: string;
  goBack: () => void;
}

const NO_ROWS: readonly HistoryPoint[] = [];

function useMachinePageState(ctx: PageStateContext): MachinePageState {
  const { input, flags, selectedKey, currentShift, factoryId, machines, actions } = ctx;
  const machine = useMemo(
    () => (selectedKey === null ? undefined : machines.find((m) => machineKey(m) === selectedKey)),
    [machines, selectedKey],
  );
  const picker = useShiftWindowPicker(input.shiftConfig, currentShift, input.nowMs, factoryId);
  // another machine starts again on the current shift
  const shownKey = useRef(selectedKey);
  const { reset } = picker;
  useEffect(() => {
    if (shownKey.current === selectedKey) return;
    shownKey.current = selectedKey;
    reset();
  }, [selectedKey, reset]);

  const gatewayUid = machine?.gatewayUid;
  const registryMachine = useMemo(() => {
    if (!machine) return undefined;
    const id = machineIdForPanel(input.registryMachines, machine.nodeId);
    return id === undefined ? undefined : input.registryMachines.find((m) => m.id === id);
  }, [input.registryMachines, machine]);
  const lateData = gatewayUid ? input.gatewayLateData?.[gatewayUid] : undefined;
  const counters = useShiftCounterHistory({
    gatewayUid,
    nodeId: machine?.nodeId,
    cfg: input.shiftConfig,
    active: currentShift,
    enabled: flags.isMachine && input.connection.visible,
    registryMachine,
    lateDataMs: lateData?.atMs ?? null,
    edits: lateData?.edits ?? "",
    lateDataCurrent: lateData?.current ?? false,
    serverTimeSeenMs: input.serverTimeSeenMs ?? null,
    nowMs: input.nowMs,
    accountKey: input.user.uid,
  });

  const shown = flags.isMachine && input.connection.visible;
  const picked = useMachineHistory({
    factoryId,
    gatewayUid,
    nodeId: machine?.nodeId,
    startMs: picker.startMs,
    endMs: picker.endMs,
    isDspc: machine?.isDspc === true,
    live: picker.live,
    active: shown,
    demanded: shown,
    registryMachine,
    lateDataByGateway: input.gatewayLateData,
    serverTimeSeenMs: input.serverTimeSeenMs ?? null,
  });
  // Until the picked window's own history arrives, the running shift is drawn from the rows the
  // fleet's shift history already holds for every machine.
  const fleet = input.shiftClocks;
  const onCurrentShift =
    picker.preset === "current" &&
    currentShift !== undefined &&
    fleet.shiftRowsWindowStartMs === currentShift.startMs;
  const fleetRows =
    selectedKey !== null && onCurrentShift
      ? (fleet.shiftRowsByKey.get(selectedKey) ?? NO_ROWS)
      : NO_ROWS;
  const windowRows = picked.historyReady ? picked.history : fleetRows;
  const windowLoading = picked.historyReady
    ? false
    : onCurrentShift
      ? fleet.loading && fleet.error === null
      : picked.historyPending;
  const windowFailed =
    !picked.historyReady && (onCurrentShift ? fleet.error !== null : picked.historyFailed);
  const peakRpm = useWindowPeakRpm({
    machineKey: selectedKey ?? "",
    windowStartMs: picker.startMs,
    history: windowRows,
    liveRpm: picker.live ? machine?.rpm : null,
  });

  const { setModal, openScreen } = actions;
  const openRolls = useCallback(() => setModal({ kind: "rolls" }), [setModal]);
  const renameMachine = ctx.input.actions.renameMachine;
  const rename = useCallback(() => {
    if (machine) renameMachine(machine);
  }, [renameMachine, machine]);
  const { setMaintFocusKey } = ctx.ui;
  const openMaintenance = useCallback(() => {
    setMaintFocusKey(selectedKey);
    openScreen("maintenance");
  }, [setMaintFocusKey, openScreen, selectedKey]);
  const liveShowsCards = !isLiveCardsMoved(
    true,
    input.fleetSelectionReady,
    machines.filter((m) => m.disabled !== true).length,
  );
  const goBack = useCallback(
    () => openScreen(liveShowsCards ? "live" : "fleet"),
    [openScreen, liveShowsCards],
  );
  return {
    machine,
    picker,
    counterRows: counters.rows,
    counterState: counters.state,
    retryCounters: counters.retry,
    peakRpm,
    windowRows,
    windowLoading,
    windowFailed,
    openRolls,
    openMaintenance,
    rename,
    backLabel: liveShowsCards ? "Live" : "Machines",
    goBack,
  };
}

type MachineRegionInputs =
  | { shown: false }
  | ({ shown: true } & Omit<MachineDetailInput, "counters" | "picker"> &
      PickerInputs &
      Omit<ShiftCounterCardsInput, "current" | "nowMs" | "silentAllShift">);

interface PickerInputs {
  ordered: RegionContext["ordered"];
  statusByKey: RegionContext["statusByKey"];
  selectedKey: string | null;
  openMachine: (key: string) => void;
}

const IDLE: MachineRegionInputs = { shown: false };

function machineInputs(ctx: RegionContext, state: MachinePageState): MachineRegionInputs {
  if (!ctx.flags.isMachine) return IDLE;
  const { machine, picker } = state;
  const key = machine ? machineKey(machine) : null;
  const history = ctx.input.shiftClocks;
  const clock = key === null ? undefined : history.byKey.get(key);
  const rolls = key === null ? undefined : history.rollsByKey.get(key);
  return {
    shown: true,
    machine,
    status: (key !== null && ctx.statusByKey.get(key)) || "unknown",
    link: (key !== null && ctx.linkStates.get(key)) || DEFAULT_LINK_STATE,
    nowMs: ctx.nowMs,
    current: ctx.currentShift,
    windowLabel: picker.label,
    clock: clock ?? null,
    clocksLoading: history.loading && history.error === null && clock === undefined,
    rolls: rolls ?? null,
    rollsLoading: history.loading && history.error === null,
    peakRpm: state.peakRpm,
    sensorWarned:
      machine !== undefined &&
      speedSensorWarningKeys([machine], ctx.input.sensorIncidents).size > 0,
    backLabel: state.backLabel,
    goBack: state.goBack,
    rename: state.rename,
    openRolls: state.openRolls,
    openMaintenance: state.openMaintenance,
    config: ctx.input.shiftConfig,
    dayRows: state.counterRows,
    dayState: state.counterState,
    retryDay: state.retryCounters,
    windowRows: state.windowRows,
    windowLoading: state.windowLoading,
    windowFailed: state.windowFailed,
    liveTotalCount: machine?.totalCount,
    liveCounter: machine?.count1,
    liveCompletedRolls: machine?.completedRolls,
    carried: machine?.carriedLive === true,
    ordered: ctx.ordered,
    statusByKey: ctx.statusByKey,
    selectedKey: key,
    openMachine: ctx.actions.openMachine,
  };
}

function buildMachineRegion(inputs: MachineRegionInputs): MachineDetailModel | null {
  if (!inputs.shown) return null;
  const { machine, status, current } = inputs;
  const silentAllShift =
    machine !== undefined && isSilentAllShift(machine, status, current?.startMs ?? null);
  const counters = buildShiftCounterCards({ ...inputs, current, silentAllShift });
  const picker = machinePickerRows(
    inputs.ordered,
    inputs.statusByKey,
    inputs.nowMs,
    inputs.selectedKey,
    inputs.openMachine,
  );
  return buildMachineDetailModel({ ...inputs, counters, picker });
}

export const machinePage = definePage({
  key: "md",
  useState: useMachinePageState,
  inputs: machineInputs,
  build: buildMachineRegion,
  screens: ["machine"],
  View: MachinePage,
});
