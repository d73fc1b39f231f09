// The page of the machine screen: the selected machine's window, its earlier shifts' counter
// history and the window's peak speed, and the model the page draws from them.
import { useCallback, useEffect, useMemo, useReducer, useRef } from "react";
import type { HistoryPoint } from "../../../fleet/historyPoint";
import { desiredRpmAt } from "../../../fleet/registry/desiredSpeeds";
import { applyLiveCounter, buildRollTally } from "../../../production/rollTally";
import { DEFAULT_LINK_STATE } from "../../../fleet/linkState";
import type { LiveMachine } from "../../../fleet/liveMachine";
import { machineKey } from "../../../fleet/machineIdentity";
import { historyLoadFlags } from "../../../history/historyLoadFlags";
import {
  INITIAL_STOP_OBSERVATIONS,
  recordStopObservation,
  stopSightingOf,
  type LiveStopObservation,
  type StopSighting,
} from "../../../history/stopObservations";
import {
  useShiftCounterHistory,
  type CounterHistoryState,
} from "../../../history/useShiftCounterHistory";
import type { MachineHistory } from "../../../history/useMachineHistory";
import { useWindowPeakRpm } from "../../../production/useWindowPeakRpm";
import type { MachinePageFacts } from "../../../workspace/dialog/historyDialogBodies";
import { definePage } from "../../../workspace/viewModel/pages";
import type { PageStateContext, RegionContext } from "../../../workspace/viewModel/types";
import {
  NO_WINDOW,
  useRegistryMachine,
  useSelectedMachineHistory,
} from "../../../workspace/viewModel/useSelectedMachineHistory";
import {
  useShiftWindowPicker,
  type ShiftWindowChoice,
} from "../../../workspace/viewModel/useShiftWindowPicker";
import { isSilentAllShift, speedSensorWarningKeys } from "../../../workspace/shared/machineWords";
import { isLiveCardsMoved } from "../liveAndMachinesRegion";
import {
  buildMachineDetailModel,
  type MachineDetailInput,
  type MachineDetailModel,
} from "./machineDetailModel";
import { machinePickerRows } from "./machinePicker";
import { MachinePage } from "./MachinePage";
import { buildShiftCounterCards, type ShiftCounterCardsInput } from "./shiftCounterCards";
import { buildStopReasonRail, offlineRowModel, stopCountIsLowerBound } from "./stopReasonRail";
import { buildChartPanelModel, type ChartWindowControls } from "../chart/chartPanelModel";
import {
  chartZoomLimits,
  useChartView,
  type ChartBounds,
  type ChartViewState,
} from "../chart/chartView";
import { useChartWindowChoice } from "../chart/useChartWindowChoice";
import type { ChartActions } from "../../../workspace/actions/chartExports";
import { isConnectedStatus } from "../../../fleet/status";
import { factoryTimeZone } from "../../../runtime/time";

declare module "../../../workspace/viewModel/types" {
  interface WorkspaceRegions {
    /** Null off the machine screen. */
    md: MachineRegion | null;
  }
}

/** The page's model, with what the history dialogs read of the running shift. */
type MachineRegion = MachineDetailModel & { historyDialog: MachinePageFacts };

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
  rollStart: MachineDetailInput["rollStart"];
  /** The picked window's own history, once it has any. */
  window: MachineHistory;
  onCurrentShift: boolean;
  observations: readonly LiveStopObservation[];
  openReason: (key: string, label: string) => void;
  setPeak: () => void;
  openRolls: () => void;
  openMaintenance: () => void;
  rename: () => void;
  backLabel: string;
  goBack: () => void;
  chartBounds: ChartBounds;
  chartView: ChartViewState;
  chartWindow: ChartWindowControls;
}

const NO_ROWS: readonly HistoryPoint[] = [];

function useMachinePageState(ctx: PageStateContext): MachinePageState {
  const { input, flags, selectedKey, currentShift, factoryId, machines, actions } = ctx;
  const machine = useMemo(
    () => (selectedKey === null ? undefined : machines.find((m) => machineKey(m) === selectedKey)),
    [machines, selectedKey],
  );
  const picker = useShiftWindowPicker(input.shiftConfig, currentShift, input.nowMs, factoryId);
  // Another machine starts again on the current shift, unless it was opened to show an instant.
  const shownKey = useRef(selectedKey);
  const { reset, showAt } = picker;
  const { machineOpenAt, setMachineOpenAt } = ctx.ui;
  useEffect(() => {
    const changed = shownKey.current !== selectedKey;
    shownKey.current = selectedKey;
    if (machineOpenAt !== null) {
      setMachineOpenAt(null);
      if (machineOpenAt.key === selectedKey) {
        showAt(machineOpenAt.atMs);
        return;
      }
    }
    if (changed) reset();
  }, [selectedKey, machineOpenAt, setMachineOpenAt, reset, showAt]);

  const gatewayUid = machine?.gatewayUid;
  const registryMachine = useRegistryMachine(input, machine);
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

  // The running shift is the workspace's own live window; another picked window is read here.
  const shown = flags.isMachine && input.connection.visible;
  const onCurrent = picker.preset === "current";
  const pickedWindow = useSelectedMachineHistory(
    input,
    machine,
    onCurrent ? NO_WINDOW : picker,
    shown && !onCurrent,
  );
  const picked = onCurrent ? ctx.machineHistory.detail : pickedWindow;

  // Every tick of a running shift tells the stop observations what the machine shows, read
  // against the running shift's fault edges whichever window the page shows.
  const [stops, observe] = useReducer(
    (state: typeof INITIAL_STOP_OBSERVATIONS, sighting: StopSighting) =>
      recordStopObservation(state, sighting),
    INITIAL_STOP_OBSERVATIONS,
  );
  const shiftStartMs = currentShift?.startMs;
  const shiftEvents = ctx.machineHistory.detail.rawEventsByKey;
  useEffect(() => {
    if (!machine || shiftStartMs === undefined) return;
    const sighting = stopSightingOf(machine, shiftStartMs, input.nowMs, shiftEvents);
    if (sighting) observe(sighting);
  }, [machine, shiftStartMs, input.nowMs, shiftEvents]);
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
  const liveCounter = picker.live ? machine?.count1 : undefined;
  const liveSet = machine?.target1;
  const rollStart = useMemo(() => {
    if (liveCounter === undefined || windowRows.length === 0) return null;
    const tally = applyLiveCounter(buildRollTally(windowRows), {
      counter: liveCounter,
      online: true,
      set: liveSet,
    });
    return { startMs: tally.currentRollStartMs, counter: tally.currentRollStartCounter };
  }, [windowRows, liveCounter, liveSet]);
  const peakRpm = useWindowPeakRpm({
    machineKey: selectedKey ?? "",
    windowStartMs: picker.startMs,
    history: windowRows,
    liveRpm: picker.live ? machine?.rpm : null,
  });

  const { setModal, openScreen } = actions;
  const openRolls = useCallback(() => setModal({ kind: "rolls" }), [setModal]);
  const openReason = useCallback(
    (key: string, label: string) => setModal({ kind: "reason", key, label }),
    [setModal],
  );
  const { renameMachine, setMachinePeak } = ctx.input.actions;
  const rename = useCallback(() => {
    if (machine) renameMachine(machine);
  }, [renameMachine, machine]);
  const setPeak = useCallback(() => {
    if (machine) setMachinePeak(machine);
  }, [setMachinePeak, machine]);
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
  // One chart view per machine, window and zone: anything else starts from the whole window.
  const chartKey = [
    selectedKey ?? "",
    picker.preset,
    picker.startMs,
    // the running shift's end as timetabled: the window's own end follows the clock
    picker.preset === "current"
      ? (currentShift?.endMs ?? "live")
      : picker.live
        ? "live"
        : picker.endMs,
    factoryTimeZone(),
  ].join("|");
  const chartRows = picked.history;
  const chartBounds = useMemo(
    () => ({
      startMs: picker.startMs,
      endMs: picker.endMs,
      limits: chartZoomLimits(
        chartRows.map((row) => row.ts),
        picker.startMs,
        picker.endMs,
      ),
    }),
    [chartRows, picker.startMs, picker.endMs],
  );
  const chartView = useChartView(chartKey, chartBounds);
  const chartWindow = useChartWindowChoice(
    {
      picker,
      gatewayUid,
      machineKey: selectedKey,
      nowMs: input.nowMs,
      openDialog: actions.openDialog,
      pushToast: actions.pushToast,
    },
    chartView.reset,
  );
  return {
    chartBounds,
    chartView,
    chartWindow,
    machine,
    picker,
    counterRows: counters.rows,
    counterState: counters.state,
    retryCounters: counters.retry,
    peakRpm,
    windowRows,
    windowLoading,
    windowFailed,
    rollStart,
    window: picked,
    onCurrentShift,
    observations: stops.observations,
    openReason,
    setPeak,
    openRolls,
    openMaintenance,
    rename,
    backLabel: liveShowsCards ? "Live" : "Machines",
    goBack,
  };
}

type MachineRegionInputs =
  | { shown: false }
  | ({ shown: true } & Omit<MachineDetailInput, "counters" | "picker" | "reasons" | "chart"> &
      PickerInputs &
      ReasonInputs &
      ChartInputs &
      Omit<ShiftCounterCardsInput, "current" | "nowMs" | "silentAllShift">);

interface ChartInputs {
  chartBounds: ChartBounds;
  chartView: ChartViewState;
  chartWindow: ChartWindowControls;
  chartImageBusy: boolean;
  chartActions: ChartActions;
}

interface PickerInputs {
  ordered: RegionContext["ordered"];
  statusByKey: RegionContext["statusByKey"];
  selectedKey: string | null;
  openMachine: (key: string) => void;
}

interface ReasonInputs {
  windowHistory: MachineHistory;
  observations: readonly LiveStopObservation[];
  openReason: (key: string, label: string) => void;
  isShift: boolean;
}

/** Rolls that came off in the window; unknown for a machine silent all shift that ended none. */
function rollsDoneOf(
  window: MachineHistory,
  silentAllShift: boolean,
  shiftStartMs: number | null,
  untilMs: number,
): number | null {
  if (!window.rollsReady) return null;
  const done = window.rolls.filter((row) => !row.inProgress);
  if (
    silentAllShift &&
    !done.some(
      (row) => shiftStartMs !== null && row.endedMs >= shiftStartMs && row.endedMs <= untilMs,
    )
  )
    return null;
  return done.length;
}

const IDLE: MachineRegionInputs = { shown: false };

function machineInputs(ctx: RegionContext, state: MachinePageState): MachineRegionInputs {
  if (!ctx.flags.isMachine) return IDLE;
  const { machine, picker } = state;
  const key = machine ? machineKey(machine) : null;
  const history = ctx.input.shiftClocks;
  const fleetLoading = history.loading && history.error === null;
  const onShift = key !== null && state.onCurrentShift;
  const fleetClock = onShift ? history.byKey.get(key) : undefined;
  const window = state.window;
  const loads = historyLoadFlags(window);
  const status = (key !== null && ctx.statusByKey.get(key)) || "unknown";
  const current = ctx.currentShift;
  const silent =
    machine !== undefined && isSilentAllShift(machine, status, current?.startMs ?? null);
  // The window's own clock once it is in; the fleet's shift history stands in till then. Its
  // rolls do not: a tally of other reads would jump when the window's own arrive.
  const clock = (window.historyReady ? window.clocks : null) ?? fleetClock ?? null;
  const rollsDone = rollsDoneOf(
    window,
    silent,
    current?.startMs ?? null,
    Math.min(ctx.nowMs, current?.endMs ?? ctx.nowMs),
  );
  return {
    shown: true,
    machine,
    status,
    link: (key !== null && ctx.linkStates.get(key)) || DEFAULT_LINK_STATE,
    backAfter: (key !== null && ctx.backAfterNotes[key]) || null,
    nowMs: ctx.nowMs,
    current: ctx.currentShift,
    windowLabel: picker.label,
    live: picker.live,
    desiredRpm: machine
      ? (desiredRpmAt(ctx.input.desiredSpeeds[machine.nodeId], picker.startMs) ?? null)
      : null,
    rollStart: state.rollStart,
    rollsDiffer: window.breakdownReady && window.breakdown.evidence.rolls.comparison === "differs",
    recordsIncomplete: window.recorderHistoryIncomplete,
    historyUsable:
      window.historyReady &&
      window.history.length > 0 &&
      window.clocks !== null &&
      window.clocks.sampleEndTs >= picker.startMs,
    historyFailed: window.historyFailed,
    clock,
    clocksLoading: clock === null && (onShift ? fleetLoading : loads.clocksLoading),
    rollsDone,
    rollsLoading: loads.rollsLoading,
    rollsFromPanelRecords: window.rollsFromPanelRecords,
    windowHistory: window,
    observations: state.observations,
    openReason: state.openReason,
    isShift: picker.isShift,
    peakRpm: state.peakRpm,
    sensorWarned:
      machine !== undefined &&
      speedSensorWarningKeys([machine], ctx.input.sensorIncidents).size > 0,
    backLabel: state.backLabel,
    goBack: state.goBack,
    rename: state.rename,
    setPeak: state.setPeak,
    openRolls: state.openRolls,
    openMaintenance: state.openMaintenance,
    reminders: ctx.reminders,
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
    panelShiftCounts: machine,
    carried: machine?.carriedLive === true,
    ordered: ctx.ordered,
    statusByKey: ctx.statusByKey,
    selectedKey: key,
    openMachine: ctx.actions.openMachine,
    chartBounds: state.chartBounds,
    chartView: state.chartView,
    chartWindow: state.chartWindow,
    chartImageBusy: ctx.input.chartImageBusy,
    chartActions: ctx.input.actions,
  };
}

function buildMachineRegion(inputs: MachineRegionInputs): MachineRegion | null {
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
  const chart = machine
    ? buildChartPanelModel({
        bounds: inputs.chartBounds,
        view: inputs.chartView,
        history: inputs.windowHistory,
        windowLabel: inputs.windowLabel,
        isDspc: machine.isDspc === true,
        peakRpm: inputs.peakRpm,
        desiredRpm: inputs.desiredRpm,
        live: inputs.live,
        heardNow: isConnectedStatus(status),
        imageBusy: inputs.chartImageBusy,
        actions: inputs.chartActions,
        window: inputs.chartWindow,
      })
    : null;
  return {
    ...buildMachineDetailModel({
      ...inputs,
      counters,
      picker,
      reasons: reasonsOf(inputs),
      chart,
    }),
    historyDialog: {
      observations: inputs.observations,
      panelRestarted: counters.restartedThisShift,
    },
  };
}

function reasonsOf(inputs: ReasonInputs & MachineRegionInputs & { shown: true }) {
  const { machine, windowHistory: window } = inputs;
  if (!machine) return null;
  const loads = historyLoadFlags(window);
  return {
    rail: buildStopReasonRail({
      machine,
      status: inputs.status,
      nowMs: inputs.nowMs,
      live: window.live,
      shiftStartMs: inputs.current?.startMs ?? null,
      counts: window.reasonCounts,
      eventsByKey: window.eventsByKey,
      rawEventsByKey: window.rawEventsByKey,
      breakdown: window.breakdown,
      breakdownReady: window.breakdownReady,
      reasonsFailed: loads.reasonsFailed,
      observations: inputs.observations,
      openReason: inputs.openReason,
    }),
    loading: loads.reasonsLoading,
    failed: loads.reasonsFailed,
    breakdownReady: window.breakdownReady,
    lowerBound: stopCountIsLowerBound(window.breakdown),
    offline: offlineRowModel({
      periods: window.offlinePeriods,
      live: window.live,
      isShift: inputs.isShift,
      reading: loads.historyLoading,
      link: inputs.link,
      openReason: inputs.openReason,
    }),
  };
}

export const machinePage = definePage({
  key: "md",
  useState: useMachinePageState,
  inputs: machineInputs,
  build: buildMachineRegion,
  screens: ["machine"],
  View: MachinePage,
});
