// The machine page as one record: what the machine does now, how its shift went and its counts.
// Built from fixed inputs on every tick, so it keeps no state.
import { durationText } from "../../../fleet/faultIntervals";
import type { ChartPanelModel } from "../chart/chartPanelModel";
import { isWiringFault, WIRING_FAULT_INPUTS, WIRING_FAULT_MESSAGE } from "../../../fleet/faults";
import type { LinkState } from "../../../fleet/linkState";
import { asOfText, RELAYED_HEADLINE } from "../../../fleet/linkState";
import type { LiveMachine, MachineStatus } from "../../../fleet/liveMachine";
import { maintenanceMachineKey } from "../../../fleet/machineIdentity";
import {
  isConnectedStatus,
  lastHeardMs,
  machineStatusLabel,
  runStateLabel,
} from "../../../fleet/status";
import {
  formatAgeLong,
  formatAgo,
  formatDurationHms,
  formatHoursMinutes,
} from "../../../production/durationTexts";
import { backAfterText, type BackAfterNote } from "../../../production/backAfterNotes";
import { panelRestartedThisShift } from "../../../history/machineHistoryFigures";
import { lostProductionText, rollProgress } from "../../../production/productionFigures";
import { formatRollFinish, rollFinishEstimate } from "../../../production/rollFinish";
import { clockEfficiency, extendRunClockToNow } from "../../../production/rolledClocks";
import type { RunClock } from "../../../production/runClock";
import {
  isGradeable,
  measuredBasisNote,
  NO_DATA_TEXT,
  NOT_GRADEABLE_TEXT,
  runTimeGradeLabel,
  speedMeasuredNote,
} from "../../../production/runGrades";
import type { ShiftInstance } from "../../../production/shiftCalendar";
import {
  formatDate,
  formatTime,
  formatTimeSeconds,
  MISSING,
  relativeTimeText,
} from "../../../runtime/format";
import {
  demoWorkerState,
  gatewayDisplayId,
  machineDisplayId,
  machineDisplayName,
  machineKey,
  machineStatusWord,
  productLabel,
  rpmText,
  workerCode,
} from "../../../workspace/shared/machineWords";
import {
  gradeLook,
  powerStateStyle,
  RUN_STATE_STYLES,
} from "../../../workspace/shared/statusStyles";
import {
  barWidthPercent,
  formatNumberOrDash,
  ringDashArray,
  ringMarkerDash,
  RING_MARK_NONE,
} from "../../../workspace/shared/viewText";
import { isSilentAllShift } from "../../../workspace/shared/machineWords";
import type { MaintenanceReminder } from "../../../workspace/viewModel/types";
import { SENSOR_WARNING_TEXT } from "../machineCardFigures";
import type { MachinePickerRow } from "./machinePicker";
import type { ShiftCounterCard, ShiftCounters } from "./shiftCounterCards";
import {
  REASONS_FAILED_TEXT,
  type OfflineRow,
  type StopReasonRail,
  type StopReasonRow,
} from "./stopReasonRail";

export const NO_MACHINE_NAME = "No machine selected";
export const PICK_A_MACHINE = "PICK A MACHINE TO SEE ITS STOP REASONS";
export const NO_DUE_MAINTENANCE = "No due maintenance for this machine.";
export const NO_SHIFT_RUNNING_LABEL = "NO SHIFT RUNNING";
export const ROLLS_RESTART_HINT = "The panel restarted this shift, so its rolls cannot be counted";
export const ROLLS_HINT = "Rolls that came off this shift";
export const LOADING_SPEED_HISTORY = "Loading speed history…";
export const NO_SPEED_HISTORY = "No speed chart for this window yet.";
export const STOPS_LABEL = "STOPS THIS SHIFT";
export const RECORDED_STOPS_LABEL = "RECORDED STOPS THIS SHIFT";
const STOPS_HINT =
  "Every stop reason's count added together: the same numbers as the list of stop reasons.";
const RECORDED_STOPS_HINT =
  "Every stop reason's recorded count added together. Records still arriving, or missing, can make the full count higher.";
export const ROLL_COMPARISON_NOTE =
  "The completion meter and the available roll details do not match.";
const HISTORY_UNAVAILABLE_TEXT = "History unavailable";
const RECORDS_NOT_LOADED_TEXT = "Could not load records for this shift";
const IDENTITY_HINT = "Machine ID · gateway · panel and firmware";
const MAX_UNKNOWN_HINT = "The fastest speed reached this shift, once the machine has reported one";

const RPM_RADIUS = 96;
const ROLL_RADIUS = 72;
const THREE_QUARTERS = 0.75;

export interface StatTile {
  label: string;
  value: string;
  sub: string;
  hint: string;
  ink: string;
  loading: boolean;
  open: (() => void) | null;
}

export interface LedgerSegment {
  key: "run" | "stop" | "offline";
  title: string;
  width: string;
  color: string;
  value: string;
  tip: string;
}

export interface MachineDetailModel {
  screenKey: string;
  name: string;
  status: string;
  status_ink: string;
  status_bg: string;
  state: string;
  state_ink: string;
  state_bg: string;
  hasState: boolean;
  recordedLabel: string;
  recordedIcon: string;
  recordedInk: string;
  lastUpdate: string;
  lastUpdate_ink: string;
  worker: { name: string; id: string };
  ccf: boolean;
  ccfText: string;
  ccfInputs: readonly string[];
  speedSensorWarning: string;
  hasSpeedSensorWarning: boolean;
  rpm: string;
  rpmDash: string;
  rpmCap: "round" | "butt";
  rpmNote: string;
  rollDash: string;
  rollCap: "round" | "butt";
  maxRpm: string;
  maxLabel: string;
  maxHint: string;
  hasPeak: boolean;
  peakDash: string;
  peakInk: string;
  lastKnown: boolean;
  stats: StatTile[];
  rollTitle: string;
  rollLeft: string;
  rollPct: string;
  rollW: string;
  rollHatched: boolean;
  rollNote: string;
  /** When the roll on the machine comes off. */
  doffEta: string;
  effPct: string;
  effW: string;
  effColor: string;
  effGrade: string;
  effRun: string;
  effCoverage: string;
  clocksLoading: boolean;
  rollComparisonNote: string;
  identity: string;
  identityHint: string;
  linkDetail: string;
  hasLinkDetail: boolean;
  darkSince: string;
  lostWhileRunning: boolean;
  /** "Back after …" for five minutes after the machine returned from a silence. */
  backNote: string;
  hasBackNote: boolean;
  speedLossNote: string;
  hasSpeedLoss: boolean;
  windowLabel: string;
  picker: readonly MachinePickerRow[];
  shiftLabel: string;
  ledger: LedgerSegment[];
  shiftCounters: ShiftCounterCard[];
  maintText: string;
  reasonHeader: string;
  reasonRail: readonly StopReasonRow[];
  /** Skeleton rows while the reasons load. */
  reasonSkeletons: number;
  reasonsLoading: boolean;
  reasonsFailed: boolean;
  /** Said in place of the rail when the reasons failed. */
  reasonsError: string;
  offline: OfflineRow | null;
  back: { label: string; tip: string; go: () => void };
  rename: (() => void) | null;
  setPeak: (() => void) | null;
  openMaintenance: (() => void) | null;
  chartText: string;
  /** The "Speed history" panel; null without a machine. */
  chart: ChartPanelModel | null;
  /** The chart's zoom, as the panel's zoom button shows it. */
  zoomLabel: string;
  zoomed: boolean;
}

/** The window's stop reasons as the rail shows them, with the states of their reads. */
export interface MachineReasons {
  rail: StopReasonRail;
  loading: boolean;
  failed: boolean;
  breakdownReady: boolean;
  /** The breakdown's stop count says only "at least". */
  lowerBound: boolean;
  offline: OfflineRow;
}

export interface MachineDetailInput {
  machine: LiveMachine | undefined;
  chart?: ChartPanelModel | null;
  status: MachineStatus;
  link: LinkState;
  /** The machine came back after a silence in the last five minutes. */
  backAfter: BackAfterNote | null;
  nowMs: number;
  current: ShiftInstance | undefined;
  /** The picked window's label. */
  windowLabel: string;
  /** The window is still running, so its clock runs on to now. */
  live: boolean;
  /** The window's run clock. */
  clock: RunClock | null;
  clocksLoading: boolean;
  /** The machine's desired speed for the window. */
  desiredRpm: number | null;
  /** The breakdown's roll evidence says the completion meter and the roll details differ. */
  rollsDiffer: boolean;
  /** The recorder's history of the window is marked incomplete. */
  recordsIncomplete: boolean;
  /** The window's history is in, not empty, and its clock reaches the window start. */
  historyUsable: boolean;
  historyFailed: boolean;
  /** Where the roll on the machine began, from the window's rows and the live counter. */
  rollStart: { startMs: number | null; counter: number } | null;
  /** Rolls that came off in the window, once known. */
  rollsDone: number | null;
  /** The window's rolls are the panel's own records. */
  rollsFromPanelRecords: boolean;
  rollsLoading: boolean;
  reasons: MachineReasons | null;
  peakRpm: number | null;
  /** An open speed-sensor incident names this machine. */
  sensorWarned: boolean;
  counters: ShiftCounters;
  /** "Live" when the Live screen shows cards, else "Machines". */
  backLabel: string;
  goBack: () => void;
  rename: () => void;
  setPeak: () => void;
  openRolls: () => void;
  openMaintenance: () => void;
  /** One row per machine of the floor order, for the machine picker. */
  picker: readonly MachinePickerRow[];
  /** The factory's maintenance reminders; the machine's due ones are listed. */
  reminders: readonly MaintenanceReminder[];
}

function maintTextOf(machine: LiveMachine, reminders: readonly MaintenanceReminder[]): string {
  const key = maintenanceMachineKey(machine.gatewayUid, machine.nodeId);
  const due = reminders
    .filter((reminder) => reminder.machineKey === key && reminder.status === "due")
    .map((reminder) => `${reminder.name} · fires at ${formatNumberOrDash(reminder.targetTotal)}`);
  return due.length > 0 ? due.join(" · ") : NO_DUE_MAINTENANCE;
}

/** `emptyBody` is what an empty ledger's tooltips say under their titles. */
function ledgerOf(clock: RunClock | null, emptyBody = ""): LedgerSegment[] {
  const parts = [
    ["run", "RUN", "Running", clock?.runMs, "rgba(16,185,129,.42)", "The machine was turning."],
    [
      "stop",
      "STOP",
      "Stopped",
      clock?.stopMs,
      "rgba(245,158,11,.34)",
      "Powered on and not turning. Why it stopped is on the right.",
    ],
    [
      "offline",
      "OFFLINE",
      "Offline",
      clock?.offlineMs,
      "repeating-linear-gradient(45deg,rgba(130,145,165,.35) 0 4px,transparent 4px 8px)",
      "The machine or its gateway was offline.",
    ],
  ] as const;
  if (!clock)
    return parts.map(([key, title, heading, , color]) => ({
      key,
      title,
      width: "0%",
      color,
      value: MISSING,
      tip: emptyBody ? `${heading}: ${emptyBody}` : "",
    }));
  const sum = clock.runMs + clock.stopMs + clock.offlineMs;
  const total = sum > 0 ? sum : 1;
  return parts.map(([key, title, heading, ms, color, meaning]) => {
    const share = ((ms ?? 0) / total) * 100;
    const time = formatDurationHms(ms ?? 0);
    return {
      key,
      title,
      width: `${share.toFixed(2)}%`,
      color,
      value: time,
      tip: `${heading}: ${time} — ${share.toFixed(1)}% of the shift so far. ${meaning}`,
    };
  });
}

function backNoteOf(note: BackAfterNote | null) {
  const backNote = note
    ? backAfterText(note, durationText, (count) => formatNumberOrDash(count))
    : "";
  return { backNote, hasBackNote: backNote !== "" };
}

const NO_BANNERS = {
  ccf: false,
  ccfText: "",
  ccfInputs: [],
  speedSensorWarning: "",
  hasSpeedSensorWarning: false,
};

function bannersOf(machine: LiveMachine, sensorWarned: boolean) {
  const ccf = isWiringFault(machine.faults, machine.isDspc);
  return {
    ccf,
    ccfText: ccf ? WIRING_FAULT_MESSAGE : "",
    ccfInputs: ccf ? WIRING_FAULT_INPUTS : [],
    speedSensorWarning: sensorWarned ? SENSOR_WARNING_TEXT : "",
    hasSpeedSensorWarning: sensorWarned,
  };
}

function emptyModel(input: MachineDetailInput): MachineDetailModel {
  const dash = ringDashArray(0, RPM_RADIUS, THREE_QUARTERS);
  return {
    screenKey: "",
    name: NO_MACHINE_NAME,
    status: MISSING,
    status_ink: "var(--ink3)",
    status_bg: "transparent",
    state: MISSING,
    state_ink: "var(--ink3)",
    state_bg: "transparent",
    hasState: false,
    recordedLabel: MISSING,
    recordedIcon: "schedule",
    recordedInk: "var(--ink3)",
    lastUpdate: MISSING,
    lastUpdate_ink: "var(--ink3)",
    worker: { name: MISSING, id: "" },
    ...NO_BANNERS,
    rpm: MISSING,
    rpmDash: dash.dashArray,
    rpmCap: "butt",
    rpmNote: "",
    rollDash: ringDashArray(0, ROLL_RADIUS, THREE_QUARTERS).dashArray,
    rollCap: "butt",
    maxRpm: MISSING,
    maxLabel: "MAX",
    maxHint: MAX_UNKNOWN_HINT,
    hasPeak: false,
    peakDash: RING_MARK_NONE,
    peakInk: "var(--ink2)",
    lastKnown: false,
    stats: ["COUNTER", "SET VALUE", "ROLLS", STOPS_LABEL].map((label) => ({
      label,
      value: MISSING,
      sub: "",
      hint: "",
      ink: "var(--ink)",
      loading: false,
      open: null,
    })),
    rollTitle: "Roll in progress",
    rollLeft: "",
    rollPct: MISSING,
    rollW: "0%",
    rollHatched: false,
    rollNote: "",
    doffEta: MISSING,
    effPct: MISSING,
    effW: "0%",
    effColor: "var(--ink3)",
    effGrade: NO_DATA_TEXT,
    effRun: MISSING,
    effCoverage: "",
    clocksLoading: false,
    rollComparisonNote: "",
    identity: MISSING,
    identityHint: IDENTITY_HINT,
    linkDetail: "",
    hasLinkDetail: false,
    darkSince: "",
    lostWhileRunning: false,
    backNote: "",
    hasBackNote: false,
    speedLossNote: "",
    hasSpeedLoss: false,
    windowLabel: input.windowLabel,
    picker: input.picker,
    shiftLabel: NO_SHIFT_RUNNING_LABEL,
    ledger: ledgerOf(null).map((segment) => ({ ...segment, value: "00:00:00" })),
    shiftCounters: input.counters.cards,
    maintText: NO_DUE_MAINTENANCE,
    reasonHeader: PICK_A_MACHINE,
    ...NO_REASONS,
    back: backOf(input),
    rename: null,
    setPeak: null,
    openMaintenance: null,
    chartText: NO_SPEED_HISTORY,
    ...chartFieldsOf(null),
  };
}

const NO_REASONS = {
  reasonRail: [],
  reasonSkeletons: 0,
  reasonsLoading: false,
  reasonsFailed: false,
  reasonsError: "",
  offline: null,
};

function reasonsOf(reasons: MachineReasons | null) {
  if (!reasons) return NO_REASONS;
  return {
    reasonRail: reasons.rail.rows,
    reasonSkeletons: reasons.loading ? reasons.rail.rows.length : 0,
    reasonsLoading: reasons.loading,
    reasonsFailed: reasons.failed,
    reasonsError: reasons.failed ? REASONS_FAILED_TEXT : "",
    offline: reasons.offline,
  };
}

function stopsTile(reasons: MachineReasons | null): StatTile {
  const lowerBound = !!reasons && (reasons.lowerBound || reasons.rail.anyLowerBound);
  const sum = reasons?.breakdownReady ? reasons.rail.shownSum : null;
  return {
    label: lowerBound ? RECORDED_STOPS_LABEL : STOPS_LABEL,
    value: sum === null || (lowerBound && sum === 0) ? MISSING : String(sum),
    sub: "",
    hint: lowerBound ? RECORDED_STOPS_HINT : STOPS_HINT,
    ink: "var(--ink)",
    loading: reasons?.loading ?? false,
    open: null,
  };
}

function doffEtaOf(
  machine: LiveMachine,
  start: MachineDetailInput["rollStart"],
  nowMs: number,
): string {
  const estimate = rollFinishEstimate({
    counter: machine.count1,
    set: machine.target1,
    rollStartMs: start?.startMs ?? null,
    rollStartCounter: start?.counter ?? null,
    nowMs,
    rpm: machine.rpm,
  });
  return formatRollFinish(estimate, (minutes) => formatTime(nowMs + minutes * 60_000));
}

function backOf(input: MachineDetailInput) {
  return { label: input.backLabel, tip: `Back to ${input.backLabel}`, go: input.goBack };
}

function lastUpdateOf(machine: LiveMachine, reachable: boolean, nowMs: number) {
  const heard = lastHeardMs(machine);
  if (heard === 0) return { text: MISSING, ink: "var(--ink3)" };
  if (!reachable) return { text: formatAgo(heard, nowMs) || MISSING, ink: "var(--off)" };
  return { text: formatAgeLong(heard, nowMs), ink: "var(--run)" };
}

function workerNameOf(machine: LiveMachine, nowMs: number): string {
  if (typeof machine.operatorId !== "number") return "No worker signed in";
  const name = machine.operatorName?.trim() || `Panel code ${machine.operatorId}`;
  const demo = demoWorkerState(
    machine.operatorId,
    machine.workerStampId,
    machine.workerSinceMs,
    machine.lastRealWorkerMs,
    nowMs,
  );
  return demo.forLabel ? `${name} · ${demo.forLabel}` : name;
}

function chartFieldsOf(chart: ChartPanelModel | null) {
  return { chart, zoomLabel: chart?.zoomLabel ?? "1x", zoomed: chart?.zoomed ?? false };
}

export function buildMachineDetailModel(input: MachineDetailInput): MachineDetailModel {
  const { machine, status, link, nowMs, current } = input;
  if (!machine) return emptyModel(input);
  const reachable = isConnectedStatus(status);
  const silent = isSilentAllShift(machine, status, current?.startMs ?? null);
  const lastKnown = !reachable && !silent;
  const asOf = link.isDown
    ? asOfText(link, nowMs)
    : `as of ${formatTimeSeconds(lastHeardMs(machine))}`;

  const linkDown = link.isDown && link.headline !== "";
  const power = linkDown ? link.headline : machineStatusLabel(machine, { nowMs });
  const powerStyle = linkDown
    ? machineStatusWord(machine, status, link).meta
    : powerStateStyle(power);
  const runState = runStateLabel(machine, status);
  const runStyle = RUN_STATE_STYLES[runState];

  const rpmValue = typeof machine.rpm === "number" ? machine.rpm : 0;
  const speedShown = reachable && !silent ? rpmValue : 0;
  const speedRing = ringDashArray(speedShown, RPM_RADIUS, THREE_QUARTERS, 15);
  const progress = rollProgress(machine.count1, machine.target1);
  const rollRing = ringDashArray(
    reachable && !silent ? (progress.pct ?? 0) : 0,
    ROLL_RADIUS,
    THREE_QUARTERS,
    9,
  );

  const peak = silent ? null : input.peakRpm;
  const peakText = peak === null ? MISSING : peak.toFixed(1);
  const maxHint =
    peak === null
      ? MAX_UNKNOWN_HINT
      : !reachable
        ? `Fastest speed reached this shift before the link went, ${asOf}: ${peakText} RPM.`
        : `Fastest speed reached this shift: ${peakText} RPM. The grey mark on the dial shows where that sits.`;

  const hidden = silent;
  const counterTile: StatTile = {
    label: "COUNTER",
    value: hidden ? MISSING : formatNumberOrDash(machine.count1),
    sub: lastKnown ? asOf : "",
    hint: lastKnown ? asOf : "",
    ink: "var(--ink)",
    loading: false,
    open: null,
  };
  const restarted = panelRestartedThisShift(input.counters.restartedThisShift, input);
  const rollsKnown = input.rollsDone !== null && !restarted;
  const rollsTile: StatTile = {
    label: "ROLLS",
    value: rollsKnown ? formatNumberOrDash(input.rollsDone) : MISSING,
    sub: "",
    hint: restarted ? ROLLS_RESTART_HINT : ROLLS_HINT,
    ink: "var(--ink)",
    loading: input.rollsLoading,
    open: input.openRolls,
  };
  const stats: StatTile[] = [
    counterTile,
    {
      label: "SET VALUE",
      value: !silent && machine.target1 > 0 ? formatNumberOrDash(machine.target1) : MISSING,
      sub: "",
      hint: "",
      ink: "var(--cy)",
      loading: false,
      open: null,
    },
    rollsTile,
    stopsTile(input.reasons),
  ];

  const counterText = formatNumberOrDash(machine.count1);
  const setText = formatNumberOrDash(machine.target1);
  const rollNote = lastKnown
    ? `${
        machine.target1 > 0
          ? `Was ${counterText} of ${setText} when the link went, ${asOf}.`
          : `No set value had been sent when the link went, ${asOf}.`
      } No finish time — the machine is not reporting.`
    : "";
  const rollLeft =
    silent || !reachable
      ? ""
      : !(machine.target1 > 0)
        ? "Set value not sent by the panel yet"
        : progress.remaining !== null
          ? `${formatNumberOrDash(progress.remaining)} remaining`
          : "";

  const clock =
    input.live && current
      ? extendRunClockToNow(machine, input.clock, nowMs, current.endMs)
      : input.clock;
  const incomplete = input.recordsIncomplete;
  const eff = clock && !silent && !incomplete ? clockEfficiency(clock) : null;
  const gradeable = clock ? isGradeable(clock) : false;
  const look = gradeLook(eff, gradeable);
  const effGrade = incomplete
    ? HISTORY_UNAVAILABLE_TEXT
    : silent || eff === null
      ? NO_DATA_TEXT
      : gradeable
        ? runTimeGradeLabel(eff)
        : NOT_GRADEABLE_TEXT;
  const basisNote = clock && !silent && !incomplete ? measuredBasisNote(clock) : "";
  const effCoverage = [
    basisNote ? `Efficiency ${basisNote}. Only confirmed running/stopped time is used.` : "",
    clock && !silent && !incomplete ? speedMeasuredNote(clock, input.desiredRpm) : "",
  ]
    .filter((part) => part !== "")
    .join(" · ");
  const speedLossNote =
    clock && !silent && !incomplete
      ? lostProductionText({ ...clock, peakRpm: input.desiredRpm, rollTarget: machine.target1 })
      : "";
  const relayed = !link.isDown && link.headline === RELAYED_HEADLINE;
  const darkSince = relayed
    ? RELAYED_HEADLINE
    : link.isDown && link.darkSinceMs > 0
      ? `Offline since ${relativeTimeText(link.darkSinceMs, nowMs)}${
          link.missedUploads !== null ? ` · ${link.missedUploads} min` : ""
        }`
      : "";

  const seen = lastUpdateOf(machine, reachable, nowMs);
  const serialShown =
    typeof machine.panelSerial === "number" &&
    machine.panelSerial >= 1 &&
    machine.panelSerial <= 99999;
  const identity = [
    machineDisplayId(machine.nodeId),
    gatewayDisplayId(machine.gatewayUid),
    `${productLabel(machine)} ${machine.firmwareVersion ?? MISSING}`,
    ...(serialShown ? [`Serial No. ${machine.panelSerial}`] : []),
  ].join(" · ");

  return {
    screenKey: machineKey(machine),
    name: machineDisplayName(machine),
    status: power,
    status_ink: powerStyle.v,
    status_bg: powerStyle.bg,
    state: runStyle.label,
    state_ink: runStyle.v,
    state_bg: runStyle.bg,
    hasState: runState !== "Unknown",
    recordedLabel:
      machine.recorder === true
        ? "Detailed machine records"
        : "≈ estimated from the minute readings",
    recordedIcon: machine.recorder === true ? "verified" : "schedule",
    recordedInk: machine.recorder === true ? "var(--run)" : "var(--ink3)",
    lastUpdate: seen.text,
    lastUpdate_ink: seen.ink,
    worker: { name: workerNameOf(machine, nowMs), id: workerCode(machine.operatorId) },
    ...bannersOf(machine, input.sensorWarned),
    rpm: silent ? MISSING : rpmText(machine, status),
    rpmDash: speedRing.dashArray,
    rpmCap: reachable && !silent && speedShown > 0 ? "round" : "butt",
    rpmNote: reachable ? "" : "offline",
    rollDash: rollRing.dashArray,
    rollCap: rollRing.lineCap,
    maxRpm: peakText,
    maxLabel: !reachable && peak !== null ? "MAX · LAST KNOWN" : "MAX",
    maxHint,
    hasPeak: peak !== null,
    peakDash: peak === null ? RING_MARK_NONE : ringMarkerDash(peak, RPM_RADIUS, THREE_QUARTERS),
    peakInk: reachable ? "var(--ink2)" : "var(--ink3)",
    lastKnown,
    stats,
    rollTitle: lastKnown ? "Roll — last known" : "Roll in progress",
    rollLeft,
    rollPct: silent || progress.pct === null ? MISSING : `${Math.round(progress.pct)}%`,
    rollW: silent ? "0%" : barWidthPercent(progress.pct, (progress.counter ?? 0) > 0),
    rollHatched: lastKnown,
    rollNote,
    doffEta:
      status === "running" && !rollNote ? doffEtaOf(machine, input.rollStart, nowMs) : MISSING,
    effPct: eff === null ? MISSING : `${Math.round(eff)}%`,
    effW: barWidthPercent(eff),
    effColor: silent || incomplete ? "var(--ink3)" : look.color,
    effGrade,
    effRun: incomplete
      ? MISSING
      : clock && !silent
        ? `Running ${formatHoursMinutes(clock.runMs)} · Powered on ${formatHoursMinutes(clock.pwrMs)}`
        : silent
          ? ""
          : MISSING,
    effCoverage,
    clocksLoading: input.clocksLoading,
    rollComparisonNote: input.rollsDiffer ? ROLL_COMPARISON_NOTE : "",
    identity,
    identityHint: serialShown ? `${IDENTITY_HINT} · panel serial number` : IDENTITY_HINT,
    linkDetail: link.isDown ? link.detail : "",
    hasLinkDetail: link.isDown && link.detail !== "",
    darkSince,
    lostWhileRunning: link.lostWhileRunning,
    ...backNoteOf(input.backAfter),
    speedLossNote,
    hasSpeedLoss: speedLossNote !== "",
    windowLabel: input.windowLabel,
    picker: input.picker,
    shiftLabel: current
      ? `${current.label.toUpperCase()} (${current.window})`
      : NO_SHIFT_RUNNING_LABEL,
    ledger: ledgerOf(
      input.historyUsable || (!silent && !incomplete) ? clock : null,
      incomplete && !input.historyUsable && input.historyFailed ? RECORDS_NOT_LOADED_TEXT : "",
    ),
    shiftCounters: input.counters.cards,
    maintText: maintTextOf(machine, input.reminders),
    reasonHeader: current
      ? `${current.label.toUpperCase()} (${current.window}) · SINCE ${formatDate(current.startMs)}, ${formatTime(current.startMs)}`
      : "NO SHIFT RUNNING — COUNTS ARE FOR THE LAST 24 HOURS",
    ...reasonsOf(input.reasons),
    back: backOf(input),
    rename: input.rename,
    setPeak: input.setPeak,
    openMaintenance: input.openMaintenance,
    chartText: input.clocksLoading ? LOADING_SPEED_HISTORY : NO_SPEED_HISTORY,
    ...chartFieldsOf(input.chart ?? null),
  };
}
