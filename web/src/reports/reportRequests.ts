// The two report starters of the signed-in shell: a catalogue report from the set-up dialog or a
// saved set-up, and an order's summary sheet. Each builds one request for the report workflow.
import { planShiftName, type FactoryShiftConfig } from "../production/shiftConfig";
import { shiftWindowOnDate } from "../production/shiftCalendar";
import type { DayKey } from "../runtime/time";
import type { ReportCatalogueEntry } from "./reportCatalogue";
import { generateReport, shiftJustEnded } from "./reportClient";
import type { ReportSetupDates } from "./reportSetup";
import { loadReportShiftOptions, type ReportShiftOptions } from "./shiftOptions";
import { ReportCancelled, ReportError, type ReportDocument } from "./reportTypes";
import type { ReportRequest } from "./reportWorkflow";

export const NO_SHIFTS_TEXT =
  "Set up your factory shifts in Settings before using a date-and-shift report.";
export const SHIFT_NOT_FINISHED_TEXT = "No finished shift on that date yet. Pick an earlier date.";
export const COMPARED_SHIFT_NOT_FINISHED_TEXT =
  "One of the two shifts has not finished yet. Pick an earlier date for it.";
export const LIVE_SCOPE = "Current capture at generation time";

/** What the report set-up dialog hands over. */
export interface ReportSetupChoices extends ReportSetupDates {
  /** Live keys (gateway id, "_", node id) or "mch:" and a registry machine id; empty for all. */
  machineKeys: readonly string[];
  fileName?: string;
  includeXlsx: boolean;
  includePdf: true;
  windowKind: "shift";
}

export interface ResolvedShiftWindow {
  startMs: number;
  endMs: number;
  finished: boolean;
}

/** The "filters" of a catalogue report, keys in the order the cloud is sent them. */
export interface ReportFilters {
  mode: ReportCatalogueEntry["mode"];
  date: DayKey;
  shift_index: number;
  report_by: "machines" | "gateway";
  slave_uids?: string[];
  gateway_uids: string[];
  date_a?: DayKey;
  shift_index_a?: number;
  date_b?: DayKey;
  shift_index_b?: number;
  shift_start_ms_a?: number;
  shift_end_ms_a?: number;
  shift_start_ms_b?: number;
  shift_end_ms_b?: number;
  format: "both" | "pdf";
  include_xlsx?: true;
  timezone?: string;
  shift_start_ms?: number;
  shift_end_ms?: number;
}

export interface ReportOrder {
  id: string;
  name: string;
  gatewayUid: string;
}

export interface ReportStarterContext {
  factoryId: string;
  gateways: readonly string[];
  shiftConfig: FactoryShiftConfig | null;
  /** The shell's server-corrected clock. */
  serverNow: () => number;
  /** False when the workflow kept the report it holds instead of beginning this one. */
  start: (request: ReportRequest) => boolean;
}

export interface ReportStarterDeps {
  loadShiftOptions: (
    gatewayUid: string,
    factoryId: string | undefined,
    date: DayKey,
    signal?: AbortSignal,
  ) => Promise<ReportShiftOptions>;
  generate: typeof generateReport;
}

const DEFAULT_DEPS: ReportStarterDeps = {
  loadShiftOptions: loadReportShiftOptions,
  generate: generateReport,
};

export interface ReportMachineTargets {
  /** The distinct gateways of the picked live machines, in order. */
  gateways: string[];
  /** Every gateway id + "__" + node id, then every node id, then every registry id, each once. */
  slaveUids: string[];
}

export function reportMachineTargets(keys: readonly string[]): ReportMachineTargets {
  const live: { gateway: string; node: string }[] = [];
  const registry: string[] = [];
  for (const key of keys) {
    if (key.startsWith("mch:")) {
      const id = key.slice(4);
      if (id !== "") registry.push(id);
      continue;
    }
    const split = key.indexOf("_");
    if (split <= 0 || split === key.length - 1) continue;
    live.push({ gateway: key.slice(0, split), node: key.slice(split + 1) });
  }
  const distinct = (values: string[]) => [...new Set(values)];
  return {
    gateways: distinct(live.map((machine) => machine.gateway)),
    slaveUids: distinct([
      ...live.map((machine) => `${machine.gateway}__${machine.node}`),
      ...live.map((machine) => machine.node),
      ...registry,
    ]),
  };
}

export function reportScope(
  entry: ReportCatalogueEntry,
  choices: ReportSetupChoices,
  config: FactoryShiftConfig | null,
): string {
  if (entry.mode === "live") return LIVE_SCOPE;
  const shift = (index: number) => planShiftName(config, index);
  if (entry.mode === "shift_vs_shift")
    return (
      `${choices.dateA} · ${shift(choices.shiftIndexA)} compared with ` +
      `${choices.dateB} · ${shift(choices.shiftIndexB)}`
    );
  return `${choices.date} · ${shift(choices.shiftIndex)}`;
}

export interface ReportWindows {
  main?: ResolvedShiftWindow;
  a?: ResolvedShiftWindow;
  b?: ResolvedShiftWindow;
}

export function reportFilters(
  entry: ReportCatalogueEntry,
  choices: ReportSetupChoices,
  userGateways: readonly string[],
  timezone: string | undefined,
  windows: ReportWindows,
): ReportFilters {
  const targets = reportMachineTargets(choices.machineKeys);
  const span = (window: ResolvedShiftWindow | undefined, suffix: string) =>
    window
      ? { [`shift_start_ms${suffix}`]: window.startMs, [`shift_end_ms${suffix}`]: window.endMs }
      : {};
  return {
    mode: entry.mode,
    date: choices.date,
    shift_index: choices.shiftIndex,
    ...(targets.slaveUids.length > 0
      ? { report_by: "machines", slave_uids: targets.slaveUids, gateway_uids: targets.gateways }
      : { report_by: "gateway", gateway_uids: [...userGateways] }),
    ...(entry.mode === "shift_vs_shift"
      ? {
          date_a: choices.dateA,
          shift_index_a: choices.shiftIndexA,
          date_b: choices.dateB,
          shift_index_b: choices.shiftIndexB,
          ...span(windows.a, "_a"),
          ...span(windows.b, "_b"),
        }
      : {}),
    format: choices.includeXlsx ? "both" : "pdf",
    ...(choices.includeXlsx ? { include_xlsx: true } : {}),
    ...(timezone ? { timezone } : {}),
    ...(entry.mode === "date_shift" ? span(windows.main, "") : {}),
  };
}

/**
 * The cloud's occurrence of the shift when it lists one; the local timetable when the cloud could
 * not be asked, listed nothing, or the shift ended too recently to be listed yet.
 */
async function resolveShiftWindow(
  deps: ReportStarterDeps,
  context: ReportStarterContext,
  config: FactoryShiftConfig,
  gatewayUid: string,
  date: DayKey,
  shiftIndex: number,
  signal: AbortSignal,
): Promise<ResolvedShiftWindow | undefined> {
  let listed: ReportShiftOptions["shifts"] | undefined;
  try {
    listed = (await deps.loadShiftOptions(gatewayUid, context.factoryId, date, signal)).shifts;
  } catch {
    listed = undefined;
  }
  const occurrence = listed?.find((option) => option.index === shiftIndex);
  if (occurrence) return { startMs: occurrence.startMs, endMs: occurrence.endMs, finished: true };
  const nowMs = context.serverNow();
  if (listed && listed.length > 0 && !shiftJustEnded(config, shiftIndex, date, nowMs))
    return undefined;
  const local = shiftWindowOnDate(config, shiftIndex, date);
  return local ? { ...local, finished: local.endMs <= nowMs } : undefined;
}

const finished = (window: ResolvedShiftWindow | undefined) => window?.finished === true;

/**
 * The one gateway a catalogue report asks, and the set-up dialog reads and warms shift lists
 * for: the first picked machine's, else the user's first.
 */
export function reportGatewayFor(
  machineKeys: readonly string[],
  userGateways: readonly string[],
): string {
  return reportMachineTargets(machineKeys).gateways[0] ?? userGateways[0] ?? "";
}

/** The workspace's two ways to start a report. */
export interface ReportStarters {
  onGenerateReport: (entry: ReportCatalogueEntry, choices: ReportSetupChoices) => void;
  /** Settles once the sheet is fetched or has failed, or at once when the workflow kept another. */
  onGenerateOrderReport: (order: ReportOrder) => Promise<void>;
}

export function reportStarters(
  context: ReportStarterContext,
  deps: Partial<ReportStarterDeps> = {},
): ReportStarters {
  const use: ReportStarterDeps = { ...DEFAULT_DEPS, ...deps };

  const onGenerateReport = (entry: ReportCatalogueEntry, choices: ReportSetupChoices): void => {
    const gatewayUid = reportGatewayFor(choices.machineKeys, context.gateways);
    if (gatewayUid === "") return;
    const config = context.shiftConfig;
    const prepare = async (
      signal: AbortSignal,
      onStage: Parameters<ReportRequest["prepare"]>[1],
    ): Promise<ReportDocument> => {
      const windows: ReportWindows = {};
      if (entry.mode !== "live") {
        if (!config || config.shifts.length === 0) throw new ReportError(NO_SHIFTS_TEXT, "SHIFTS");
        const resolve = (date: DayKey, shiftIndex: number) =>
          resolveShiftWindow(use, context, config, gatewayUid, date, shiftIndex, signal);
        if (entry.mode === "shift_vs_shift") {
          [windows.a, windows.b] = await Promise.all([
            resolve(choices.dateA, choices.shiftIndexA),
            resolve(choices.dateB, choices.shiftIndexB),
          ]);
        } else {
          windows.main = await resolve(choices.date, choices.shiftIndex);
        }
      }
      if (signal.aborted) throw new ReportCancelled();
      if (entry.mode === "date_shift" && !finished(windows.main))
        throw new ReportError(SHIFT_NOT_FINISHED_TEXT, "SHIFT");
      if (entry.mode === "shift_vs_shift" && !(finished(windows.a) && finished(windows.b)))
        throw new ReportError(COMPARED_SHIFT_NOT_FINISHED_TEXT, "SHIFT");
      onStage({ kind: "requested" });
      const filters = reportFilters(
        entry,
        choices,
        context.gateways,
        config?.timezone || undefined,
        windows,
      );
      return use.generate(
        gatewayUid,
        entry.reportType,
        context.factoryId,
        filters,
        signal,
        onStage,
      );
    };
    context.start({
      name: entry.title,
      scope: reportScope(entry, choices, config),
      stem: choices.fileName,
      includeXlsx: choices.includeXlsx,
      gatewayUid,
      factoryId: context.factoryId,
      prepare,
    });
  };

  const onGenerateOrderReport = (order: ReportOrder): Promise<void> =>
    new Promise((settled) => {
      const began = context.start({
        name: "Order Summary",
        scope: order.name,
        includeXlsx: false,
        gatewayUid: order.gatewayUid,
        factoryId: context.factoryId,
        prepare: (signal, onStage) => {
          onStage({ kind: "requested" });
          const fetching = use.generate(
            order.gatewayUid,
            "order_summary",
            context.factoryId,
            { order_id: order.id, format: "pdf" },
            signal,
            onStage,
          );
          fetching.then(
            () => settled(),
            () => settled(),
          );
          return fetching;
        },
      });
      if (!began) settled();
    });

  return { onGenerateReport, onGenerateOrderReport };
}
