// The Reports page's own state and the set-up dialog's actions: the factory's saved set-ups, the
// dialog's file stem, and the shift lookups of its dates. Choices live in the UI store.
import { useEffect, useMemo, useRef, useState } from "react";
import { machineKey } from "../../fleet/machineIdentity";
import type { ShiftWindow } from "../../production/shiftCalendar";
import { cleanReportFileStem } from "../../reports/reportBridge";
import {
  deleteMachineGroup,
  listMachineGroups,
  loadReportSetups,
  makeReportSetupId,
  removeReportSetup,
  saveMachineGroup,
  storeReportSetups,
  upsertReportSetup,
  REPORT_CATALOGUE,
  type ReportCatalogueEntry,
  type ReportSetup,
} from "../../reports/reportCatalogue";
import { reportGatewayFor, type ReportSetupChoices } from "../../reports/reportRequests";
import {
  reportSetupDefaults,
  reportSetupReadiness,
  savedSetupRun,
  setupName,
  setupWindowOf,
  shiftTimetableKey,
  type ReportSetupDates,
} from "../../reports/reportSetup";
import type { ReportSetupActions } from "../../reports/reportSetupActions";
import { loadReportShiftOptions, prefetchReportShiftOptions } from "../../reports/shiftOptions";
import { DEFAULT_TIME_ZONE, todayKey, type DayKey } from "../../runtime/time";
import { failureText } from "../../workspace/dialog/promptRequest";
import type { ModalRequest } from "../../workspace/useWorkspaceUiState";
import type { ShiftsOnDate } from "../../workspace/viewModel/historyPopupWindow";
import type { PageStateContext } from "../../workspace/viewModel/types";
import {
  datePrompt,
  machinesPrompt,
  MAIN_DATE_PROMPT,
  NO_FINISHED_SHIFT_PROMPT,
  setupNamePrompt,
  shiftPrompt,
  SHIFTS_FAILED_TITLE,
  SIDE_DATE_PROMPTS,
  type MachineGroupStore,
} from "./setupPrompts";

export type ReportCfgRequest = Extract<ModalRequest, { kind: "reportCfg" }>;

export const DEFAULT_STEM = "Report";

export interface ReportSetupState {
  setups: readonly ReportSetup[];
  stem: string;
  /** The main date's shift lookup is running. */
  shiftLoading: boolean;
  actions: ReportSetupActions;
}

const isReportCfg = (modal: ModalRequest | null): modal is ReportCfgRequest =>
  modal?.kind === "reportCfg";

export function entryOf(modal: ReportCfgRequest): ReportCatalogueEntry | undefined {
  return REPORT_CATALOGUE.find((entry) => entry.reportType === modal.reportType);
}

export function datesOf(ui: PageStateContext["ui"]): ReportSetupDates {
  return {
    date: ui.mdDate,
    shiftIndex: ui.mdShiftIndex,
    dateA: ui.reportDateA,
    shiftIndexA: ui.reportShiftA,
    dateB: ui.reportDateB,
    shiftIndexB: ui.reportShiftB,
  };
}

/** Until the shell binds the workspace's lookup, the set-up reads the shared cache itself. */
function shiftLookup(ctx: PageStateContext): ShiftsOnDate {
  return (
    ctx.input.shiftsOnDate ??
    (async (gatewayUid: string, date: DayKey) =>
      (await loadReportShiftOptions(gatewayUid, ctx.factoryId || undefined, date)).shifts)
  );
}

function modalOf(entry: ReportCatalogueEntry, extra: Partial<ReportCfgRequest> = {}) {
  const { title, cat, desc, mode, icon, reportType } = entry;
  return { kind: "reportCfg", title, cat, desc, mode, icon, reportType, ...extra } as const;
}

export function useReportSetup(ctx: PageStateContext): ReportSetupState {
  const { factoryId, ui } = ctx;
  const [stored, setStored] = useState(() => ({ factoryId, setups: loadReportSetups(factoryId) }));
  const setups = stored.factoryId === factoryId ? stored.setups : loadReportSetups(factoryId);
  if (stored.factoryId !== factoryId) setStored({ factoryId, setups });

  // The stem starts from the title when a set-up opens; a replaced request (a shift chosen for a
  // range set-up) keeps what the user typed.
  const shownModal = isReportCfg(ui.modal) ? ui.modal : null;
  const [stem, setStem] = useState(DEFAULT_STEM);
  const [stemFor, setStemFor] = useState<ReportCfgRequest | null>(null);
  if (stemFor !== shownModal) {
    setStemFor(shownModal);
    if (opens(stemFor, shownModal)) setStem(cleanReportFileStem(shownModal.title));
  }

  const [shiftLoading, setShiftLoading] = useState(false);
  const lookupId = useRef(0);
  const lookupBusy = useRef(false);
  const live = useRef({ ctx, setups, stem });
  live.current = { ctx, setups, stem };

  const { actions, applyDefaults } = useMemo(() => {
    const now = () => live.current.ctx;
    const store = (next: ReportSetup[]) => {
      const id = now().factoryId;
      storeReportSetups(id, next);
      setStored({ factoryId: id, setups: next });
    };
    const today = () => todayKey(now().input.nowMs);
    const zone = () => now().input.shiftConfig.timezone || DEFAULT_TIME_ZONE;
    const gateway = () => {
      const c = now();
      return reportGatewayFor(c.ui.reportMachines, c.input.user.gateways);
    };
    const openModal = (modal: ReportCfgRequest) => {
      now().ui.setReportIncludeXlsx(false);
      now().actions.setModal(modal);
    };
    const stillOpen = (modal: ReportCfgRequest) => now().ui.isCurrentModal(modal);
    const lookupDone = (busy: boolean) => {
      lookupBusy.current = busy;
      setShiftLoading(busy);
    };
    const cancelLookup = () => {
      lookupId.current += 1;
      lookupDone(false);
    };
    const lookupFailed = (error: unknown) =>
      now().actions.pushToast({
        kind: "error",
        title: SHIFTS_FAILED_TITLE,
        body: failureText(error),
      });
    const shiftsOf = (date: DayKey): Promise<ShiftWindow[]> => {
      const uid = gateway();
      return uid === "" ? Promise.resolve([]) : shiftLookup(now())(uid, date);
    };
    const groups: MachineGroupStore = {
      list: () => listMachineGroups(now().factoryId),
      save: (name, ids) => saveMachineGroup(now().factoryId, name, ids),
      remove: (name) => deleteMachineGroup(now().factoryId, name),
    };

    const applyDefaults = (modal: ReportCfgRequest) => {
      const c = now();
      const dates = reportSetupDefaults(c.input.shiftConfig, c.input.nowMs, today());
      c.ui.setMdDate(dates.date);
      c.ui.setReportDateA(dates.dateA);
      c.ui.setReportDateB(dates.dateB);
      if (dates.shiftIndex !== undefined) c.ui.setMdShiftIndex(dates.shiftIndex);
      if (dates.shiftIndexA !== undefined) c.ui.setReportShiftA(dates.shiftIndexA);
      if (dates.shiftIndexB !== undefined) c.ui.setReportShiftB(dates.shiftIndexB);
      const uid = gateway();
      if (uid === "" || modal.mode === "live") return;
      prefetchReportShiftOptions(uid, c.factoryId || undefined, dates.date);
      if (modal.mode === "shift_vs_shift")
        prefetchReportShiftOptions(uid, c.factoryId || undefined, dates.dateA);
    };

    const generateFor = (
      entry: ReportCatalogueEntry,
      dates: ReportSetupDates,
      machineKeys: readonly string[],
      fileName: string | undefined,
      includeXlsx: boolean,
    ) => {
      const choices: ReportSetupChoices = {
        ...dates,
        machineKeys: [...machineKeys],
        fileName,
        includeXlsx,
        includePdf: true,
        windowKind: "shift",
      };
      now().input.reportStarters.onGenerateReport(entry, choices);
    };

    const pickSide = (side: "a" | "b") => () => {
      const c = now();
      const modal = c.ui.modal;
      if (!isReportCfg(modal)) return;
      const value = side === "a" ? c.ui.reportDateA : c.ui.reportDateB;
      c.actions.openDialog(
        datePrompt(SIDE_DATE_PROMPTS[side], value, today(), async (date) => {
          let shifts: ShiftWindow[];
          try {
            shifts = await shiftsOf(date);
          } catch (error) {
            if (stillOpen(modal)) lookupFailed(error);
            return;
          }
          if (!stillOpen(modal)) return;
          if (shifts.length === 0) return now().actions.openDialog({ ...NO_FINISHED_SHIFT_PROMPT });
          const ui = now().ui;
          const current = side === "a" ? ui.reportShiftA : ui.reportShiftB;
          now().actions.openDialog(
            shiftPrompt(date, shifts, current, zone(), (index) => {
              if (!stillOpen(modal)) return;
              const target = now().ui;
              if (side === "a") {
                target.setReportDateA(date);
                target.setReportShiftA(index);
              } else {
                target.setReportDateB(date);
                target.setReportShiftB(index);
              }
              if (modal.requiresShiftSelection)
                now().actions.setModal({ ...modal, requiresShiftSelection: false });
            }),
          );
        }),
      );
    };

    const actions: ReportSetupActions = {
      openEntry: (entry) => openModal(modalOf(entry)),
      removeSetup: (id) => store(removeReportSetup(live.current.setups, id)),
      runSetup: (setup) => {
        const c = now();
        const run = savedSetupRun(setup, c.input.shiftConfig.shifts.length > 0, today());
        if (run.kind === "remove") return store(removeReportSetup(live.current.setups, setup.id));
        c.ui.setReportMachines([...setup.machineKeys]);
        if (run.kind === "open") {
          const extra = run.requiresShiftSelection ? { requiresShiftSelection: true } : {};
          return openModal(modalOf(run.entry, { ...extra, setupName: setup.name }));
        }
        generateFor(run.entry, run.dates, setup.machineKeys, undefined, false);
      },
      selectAllMachines: () => {
        const c = now();
        const every = c.machines.map(machineKey);
        c.ui.setReportMachines(c.ui.reportMachines.length > 0 ? [] : every);
      },
      pickMachines: (statusByKey) => {
        const c = now();
        const choices = {
          machines: c.machines,
          registryMachines: c.input.registryMachines,
          gatewayNames: c.input.gatewayNames,
          statusByKey,
        };
        c.actions.openDialog(
          machinesPrompt(choices, c.ui.reportMachines, groups, (keys) =>
            now().ui.setReportMachines(keys),
          ),
        );
      },
      pickDate: () => {
        const c = now();
        const modal = c.ui.modal;
        if (!isReportCfg(modal)) return;
        c.actions.openDialog(
          datePrompt(MAIN_DATE_PROMPT, c.ui.mdDate, today(), (date) => {
            if (!stillOpen(modal)) return;
            cancelLookup();
            now().ui.setMdDate(date);
          }),
        );
      },
      pickShift: () => {
        const c = now();
        const modal = c.ui.modal;
        if (!isReportCfg(modal) || lookupBusy.current) return;
        const id = ++lookupId.current;
        const date = c.ui.mdDate;
        lookupDone(true);
        shiftsOf(date).then(
          (shifts) => {
            if (id !== lookupId.current) return;
            lookupDone(false);
            const ui = now().ui;
            if (!stillOpen(modal) || ui.mdDate !== date) return;
            now().actions.openDialog(
              shiftPrompt(date, shifts, ui.mdShiftIndex, zone(), (index) => {
                if (!stillOpen(modal)) return;
                now().ui.setMdShiftIndex(index);
                if (modal.requiresShiftSelection)
                  now().actions.setModal({ ...modal, requiresShiftSelection: false });
              }),
            );
          },
          (error: unknown) => {
            if (id !== lookupId.current) return;
            lookupDone(false);
            lookupFailed(error);
          },
        );
      },
      pickShiftA: pickSide("a"),
      pickShiftB: pickSide("b"),
      usePreviousShift: () => {
        const modal = now().ui.modal;
        if (!isReportCfg(modal)) return;
        const dates = reportSetupDefaults(now().input.shiftConfig, now().input.nowMs, today());
        if (dates.shiftIndex === undefined) return;
        cancelLookup();
        if (modal.requiresShiftSelection) {
          const next = { ...modal, requiresShiftSelection: false };
          now().actions.setModal(next);
          applyDefaults(next);
        } else applyDefaults(modal);
      },
      generate: () => {
        const c = now();
        const modal = c.ui.modal;
        if (!isReportCfg(modal)) return;
        const entry = entryOf(modal);
        const hasShifts = c.input.shiftConfig.shifts.length > 0;
        if (!entry) return;
        if (
          !reportSetupReadiness(entry.mode, modal.requiresShiftSelection === true, hasShifts).ready
        )
          return;
        c.actions.setModal(null);
        generateFor(
          entry,
          datesOf(c.ui),
          c.ui.reportMachines,
          live.current.stem,
          c.ui.reportIncludeXlsx,
        );
      },
      saveSetup: () => {
        const c = now();
        const modal = c.ui.modal;
        if (!isReportCfg(modal)) return;
        const entry = entryOf(modal);
        if (!entry) return;
        c.actions.openDialog(
          setupNamePrompt(modal.setupName ?? entry.title, (answer) => {
            const name = setupName(answer);
            if (name === "") return;
            const ui = now().ui;
            const setup: ReportSetup = {
              id: makeReportSetupId(Date.now(), name),
              name,
              reportType: entry.reportType,
              machineKeys: [...ui.reportMachines],
              window: setupWindowOf(entry.mode, datesOf(ui), today()),
            };
            store(upsertReportSetup(live.current.setups, setup));
            if (stillOpen(modal)) now().actions.setModal(null);
          }),
        );
      },
      toggleXlsx: () => now().ui.setReportIncludeXlsx(!now().ui.reportIncludeXlsx),
      setStem,
    };
    return { actions, applyDefaults };
  }, []);

  // Defaults on opening.
  const lastShown = useRef<ReportCfgRequest | null>(null);
  useEffect(() => {
    const before = lastShown.current;
    lastShown.current = shownModal;
    if (opens(before, shownModal)) applyDefaults(shownModal);
  }, [shownModal, applyDefaults]);

  // And again when the factory's shifts change while the dialog is open.
  const timetable = shiftTimetableKey(ctx.input.shiftConfig);
  const timetableSeen = useRef(timetable);
  useEffect(() => {
    if (timetableSeen.current === timetable) return;
    timetableSeen.current = timetable;
    const open = live.current.ctx.ui.modal;
    if (isReportCfg(open)) applyDefaults(open);
  }, [timetable, applyDefaults]);

  return { setups, stem, shiftLoading, actions };
}

/** A set-up opens; clearing the shift-choice flag replaces the request but is no opening. */
function opens(
  before: ReportCfgRequest | null,
  shown: ReportCfgRequest | null,
): shown is ReportCfgRequest {
  if (!shown) return false;
  return !before || before.reportType !== shown.reportType || before.setupName !== shown.setupName;
}
