// The report set-up dialog's body for the workspace modal: its steps, labels, notice and buttons.
import type { MachineStatus } from "../../../fleet/liveMachine";
import type { FactoryShiftConfig } from "../../../production/shiftConfig";
import type { ReportMode } from "../../../reports/reportCatalogue";
import {
  comparisonSideLabel,
  mainShiftLabel,
  reportMachinesLabel,
  reportSetupReadiness,
  saveSetupOffered,
  type ReportSetupDates,
} from "../../../reports/reportSetup";
import type { DayKey } from "../../../runtime/time";
import type { ModalBuilder, ModalModel } from "../modalModel";
import type { ReportSetupActions } from "../../../reports/reportSetupActions";

export const LIVE_STEP_NOTE =
  "Live snapshot of the machines you picked. Numbers are captured the moment you generate — no date or shift needed.";

/** What the dialog's body reads, apart from its request. */
export interface ReportCfgData {
  dates: ReportSetupDates;
  machineCount: number;
  shiftConfig: FactoryShiftConfig;
  shiftLoading: boolean;
  stem: string;
  includeXlsx: boolean;
  today: DayKey;
  statusByKey: ReadonlyMap<string, MachineStatus>;
  actions: ReportSetupActions;
}

export type ReportStepKind = "machines" | "live" | "shift" | "vs" | "generate";

export interface ReportStep {
  n: string;
  label: string;
  kind: ReportStepKind;
  note: string;
  isMachines: boolean;
  isLive: boolean;
  isShift: boolean;
  isVs: boolean;
  isGen: boolean;
}

function step(n: number, label: string, kind: ReportStepKind, note = ""): ReportStep {
  return {
    n: String(n),
    label,
    kind,
    note,
    isMachines: kind === "machines",
    isLive: kind === "live",
    isShift: kind === "shift",
    isVs: kind === "vs",
    isGen: kind === "generate",
  };
}

export function reportSteps(mode: ReportMode): ReportStep[] {
  const second =
    mode === "live"
      ? step(2, "LIVE SNAPSHOT", "live", LIVE_STEP_NOTE)
      : mode === "shift_vs_shift"
        ? step(2, "SHIFT VS SHIFT", "vs")
        : step(2, "DATE & SHIFT", "shift");
  return [step(1, "MACHINES", "machines"), second, step(3, "FILE AND DESTINATION", "generate")];
}

const MODES: readonly ReportMode[] = ["live", "date_shift", "shift_vs_shift"];
const modeOf = (mode: string): ReportMode =>
  MODES.includes(mode as ReportMode) ? (mode as ReportMode) : "date_shift";

export const reportCfgBody: ModalBuilder<ReportCfgData | null> = (request, data) => {
  if (request.kind !== "reportCfg" || !data) return {};
  const mode = modeOf(request.mode);
  const { dates, shiftConfig, actions } = data;
  const hasShifts = shiftConfig.shifts.length > 0;
  const readiness = reportSetupReadiness(mode, request.requiresShiftSelection === true, hasShifts);
  const offered = saveSetupOffered(mode, readiness, dates, data.today);
  const body: Partial<ModalModel> = {
    kind: "reportCfg",
    isReportCfg: true,
    historyClass: "zuvo-report-setup-modal",
    width: "80%",
    height: "auto",
    maxWidth: "1500px",
    maxHeight: "min(80%, 940px)",
    display: "flex",
    icon: request.icon,
    sub: "FACTORY REPORT",
    title: request.title,
    note: request.desc,
    primary: "Generate preview",
    steps: reportSteps(mode),
    rpDate: dates.date,
    rpShift: mainShiftLabel(shiftConfig, dates.shiftIndex, data.shiftLoading),
    vsA: comparisonSideLabel(shiftConfig, dates.dateA, dates.shiftIndexA),
    vsB: comparisonSideLabel(shiftConfig, dates.dateB, dates.shiftIndexB),
    machinesLabel: reportMachinesLabel(data.machineCount),
    selectAllMachines: actions.selectAllMachines,
    pickMachines: () => actions.pickMachines(data.statusByKey),
    pickDate: actions.pickDate,
    pickShift: actions.pickShift,
    pickShiftA: actions.pickShiftA,
    pickShiftB: actions.pickShiftB,
    usePreviousShift: actions.usePreviousShift,
    windowMessage: readiness.windowMessage,
    hasWindowMessage: readiness.windowMessage !== "",
    windowNoticeBg: readiness.ready
      ? "transparent"
      : "color-mix(in srgb,var(--stop) 11%,transparent)",
    windowNoticePad: readiness.ready ? "0" : "12px 14px",
    windowNoticeIconDisplay: readiness.ready ? "none" : "block",
    generateDisabled: !readiness.ready,
    generateOpacity: readiness.ready ? 1 : 0.5,
    reportFileOptions: {
      stem: data.stem,
      onChange: actions.setStem,
      includeXlsx: data.includeXlsx,
    },
    generate: actions.generate,
    saveSetup: actions.saveSetup,
    saveSetupDisplay: offered ? "flex" : "none",
    saveSetupLabel: "Save this setup",
    toggleXlsx: actions.toggleXlsx,
    xlsxOn: data.includeXlsx,
    xlsxFill: data.includeXlsx ? "color-mix(in srgb,var(--cy) 15%,var(--bg))" : "transparent",
    xlsxTickDisplay: data.includeXlsx ? "block" : "none",
    xlsxLabel: "Include Excel copy",
  };
  return body;
};
