// The Reports page: the catalogue, the saved set-ups and the data of the set-up dialog.
import type { MachineStatus } from "../../fleet/liveMachine";
import type { FactoryShiftConfig } from "../../production/shiftConfig";
import {
  REPORT_CATALOGUE,
  reportCatalogueRows,
  savedReportSetupRows,
  type ReportCatalogueRow,
  type ReportSetup,
  type SavedReportSetupRow,
} from "../../reports/reportCatalogue";
import { reportsHeadline, type ReportSetupDates } from "../../reports/reportSetup";
import { todayKey, type DayKey } from "../../runtime/time";
import { definePage } from "../../workspace/viewModel/pages";
import type { RegionContext } from "../../workspace/viewModel/types";
import type { ReportCfgData } from "../../workspace/dialog/reportSetup/reportCfgBody";
import { ReportsPage } from "./ReportsPage";
import type { ReportSetupActions } from "../../reports/reportSetupActions";
import { datesOf, useReportSetup, type ReportSetupState } from "./useReportSetup";

export interface ReportsRegion {
  /** The catalogue; a row's go opens the set-up dialog for it. */
  rows: ReportCatalogueRow[];
  headline: string;
  setups: SavedReportSetupRow[];
  setupsDisplay: "flex" | "none";
  /** What the set-up dialog's body reads; null while no set-up dialog is open. */
  setup: ReportCfgData | null;
}

declare module "../../workspace/viewModel/types" {
  interface WorkspaceRegions {
    /** Null off the Reports screen while no set-up dialog is open. */
    rp: ReportsRegion | null;
  }
}

/** Flat, so the record holds only values that keep their identity while unchanged. */
interface ReportsInputs extends Partial<ReportSetupDates> {
  active: boolean;
  actions?: ReportSetupActions;
  setups?: readonly ReportSetup[];
  shiftConfig?: FactoryShiftConfig;
  dialogOpen?: boolean;
  machines?: readonly string[];
  includeXlsx?: boolean;
  stem?: string;
  shiftLoading?: boolean;
  today?: DayKey;
  statusByKey?: ReadonlyMap<string, MachineStatus>;
}

const IDLE: ReportsInputs = { active: false };

function reportsInputs(ctx: RegionContext, state: ReportSetupState): ReportsInputs {
  const dialogOpen = ctx.ui.modal?.kind === "reportCfg";
  if (!ctx.flags.isReports && !dialogOpen) return IDLE;
  return {
    active: true,
    actions: state.actions,
    setups: state.setups,
    shiftConfig: ctx.input.shiftConfig,
    dialogOpen,
    ...(dialogOpen
      ? {
          ...datesOf(ctx.ui),
          machines: ctx.ui.reportMachines,
          includeXlsx: ctx.ui.reportIncludeXlsx,
          stem: state.stem,
          shiftLoading: state.shiftLoading,
          today: todayKey(ctx.nowMs),
          statusByKey: ctx.statusByKey,
        }
      : {}),
  };
}

function buildReports(i: ReportsInputs): ReportsRegion | null {
  if (!i.active || !i.actions || !i.shiftConfig) return null;
  const { actions, shiftConfig } = i;
  const setups = savedReportSetupRows(i.setups ?? [], {
    shiftName: (index) => shiftConfig.shifts[index]?.name,
    run: actions.runSetup,
    remove: actions.removeSetup,
  });
  return {
    rows: reportCatalogueRows(actions.openEntry),
    headline: reportsHeadline(REPORT_CATALOGUE.length),
    setups,
    setupsDisplay: setups.length > 0 ? "flex" : "none",
    setup: i.dialogOpen
      ? {
          dates: {
            date: i.date ?? "",
            shiftIndex: i.shiftIndex ?? 0,
            dateA: i.dateA ?? "",
            shiftIndexA: i.shiftIndexA ?? 0,
            dateB: i.dateB ?? "",
            shiftIndexB: i.shiftIndexB ?? 0,
          },
          machineCount: i.machines?.length ?? 0,
          shiftConfig,
          shiftLoading: i.shiftLoading === true,
          stem: i.stem ?? "",
          includeXlsx: i.includeXlsx === true,
          today: i.today ?? "",
          statusByKey: i.statusByKey ?? new Map(),
          actions,
        }
      : null,
  };
}

export const reportsPage = definePage({
  key: "rp",
  useState: useReportSetup,
  inputs: reportsInputs,
  build: buildReports,
  screens: ["reports"],
  View: ReportsPage,
});
