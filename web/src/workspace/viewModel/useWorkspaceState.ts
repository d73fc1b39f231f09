// Every hook and subscription of the workspace view model: the UI store, the selection and
// its effects, the pop-up window, the navigation's listeners and each page's own state. It
// runs on every render of the shell; what it answers goes to the pure builder.
import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from "react";
import type { LiveMachine } from "../../fleet/liveMachine";
import { machineDisplayName, machineKey } from "../../fleet/machineIdentity";
import { machineNameText } from "../../alerts/inboxNotices";
import { useInboxNotices } from "../../alerts/useInboxNotices";
import type { DetectedFleetEvent, FleetEvent } from "../../floorWatch/fleetEvents";
import { useFleetEventDetector } from "../../floorWatch/useFleetEventDetector";
import { saveCsvFile } from "../../history/exports/saveExport";
import { APP_VERSION } from "../../runtime/appVersion";
import { isMacPlatform } from "../../runtime/platform";
import { isDesktopShell } from "../../runtime/shell";
import { todayKey } from "../../runtime/time";
import { windowControls } from "../../runtime/windowControls";
import { bringWindowForward } from "../../updates/shellUpdater";
import type { ShiftInstance } from "../../production/shiftCalendar";
import { exportFleetSnapshot, type FleetSnapshotSources } from "../actions/fleetSnapshotExport";
import { isFormKind } from "../form/formKinds";
import { formSeedFor } from "../form/formModal";
import { useFormSeeding, useFormState, type FormEngine } from "../form/useFormState";
import type { NavCommands } from "../nav/navActions";
import type { RailModel } from "../nav/railModel";
import type { TitleBarModel } from "../nav/titleBarModel";
import { useNavigation } from "../nav/useNavigation";
import type { ScreenId } from "../screens";
import { useWorkspaceUiState, type WorkspaceUiState } from "../useWorkspaceUiState";
import type { KpiFilter } from "../workspacePrefs";
import { buildAlertsFeed, type AlertsFeed } from "./alertsFeed";
import {
  formInputsOf,
  inboxOf,
  usePageStates,
  type AnyWorkspacePage,
  type PageFormInputs,
} from "./pages";
import { HISTORY_POPUP_KINDS, POPUP_KINDS } from "./popupKinds";
import { useCurrentShift } from "./useCurrentShift";
import { usePopupWindow, type PopupWindowModel } from "./usePopupWindow";
import type { HistorySubject } from "../dialog/historyDialogBodies";
import { NO_WINDOW, useSelectedMachineHistory } from "./useSelectedMachineHistory";
import { currentWindowOf } from "./useShiftWindowPicker";
import {
  consumeLink,
  deepLinkOf,
  LINK_UNAVAILABLE_TOAST,
  maintenanceDetailsDemanded,
  maintenanceFocusKey,
  orderedMachines,
  pageFlags,
  selectedMachineKey,
} from "./selection";
import type {
  DesktopUpdateInput,
  MaintenanceReminder,
  PageFlags,
  SelectedMachineHistories,
  WorkspaceActions,
  WorkspaceInputs,
} from "./types";
import { createWorkspaceMemo, type PaletteActs, type WorkspaceMemo } from "./workspaceMemo";
import { useOperatorSessions, type OperatorSessions } from "./useOperatorSessions";

export interface WorkspaceState {
  desktop: boolean;
  macLook: boolean;
  ui: WorkspaceUiState;
  rootRef: RefObject<HTMLDivElement>;
  flags: PageFlags;
  /** The floor order: the stored card order first, then every other machine in fleet order. */
  ordered: readonly LiveMachine[];
  selectedKey: string | null;
  maintFocusKey: string | null;
  maintDetailsDemanded: boolean;
  maintFocusMachine: LiveMachine | null;
  /** The one form of the workspace modal. */
  form: FormEngine;
  /** What the modal's forms call and read, from the shell or the pages. */
  forms: Required<PageFormInputs>;
  /** The shift at screen now, looked up once a minute. */
  currentShift: ShiftInstance | undefined;
  actions: WorkspaceActions;
  closeModal: () => void;
  alerts: AlertsFeed;
  /** The factory's maintenance reminders, read by the Maintenance screen's state. */
  reminders: readonly MaintenanceReminder[];
  remindersLoading: boolean;
  remindersError: string | null;
  /** The factory's fleet-event log, newest first. */
  fleetEvents: readonly FleetEvent[];
  titleBar: TitleBarModel;
  rail: RailModel;
  historyPopup: PopupWindowModel;
  /** The machine and histories a history pop-up reads; null while none is open. */
  historySubject: HistorySubject | null;
  /** Each page's state, in the order of the page list. */
  pageStates: readonly unknown[];
  /** The builder's previous answers, so a tick rebuilds only what reads the time. */
  memo: WorkspaceMemo;
  /** What the palette's rows do; the same for the life of the workspace. */
  paletteActs: PaletteActs;
  /** The sign-in feed this hook reads for the screens that show it; null: the input's. */
  operatorSessions: OperatorSessions | null;
}

/** The menu's and tray's update items: they bring the window forward first. */
function updateCommands(
  update: DesktopUpdateInput,
): Pick<NavCommands, "onUpdate" | "onCheckUpdates"> {
  if (!update.supported) return {};
  return {
    onUpdate: () => {
      bringWindowForward();
      update.onOpen();
    },
    onCheckUpdates: () => {
      bringWindowForward();
      update.onCheck();
    },
  };
}

export function useWorkspaceState(
  shellInput: WorkspaceInputs,
  pages: readonly AnyWorkspacePage[],
): WorkspaceState {
  const { user, nowMs, machines, shiftConfig } = shellInput;
  const factoryId = user.factoryId ?? "";
  const scope = useMemo(
    () => (factoryId ? { uid: user.uid, factoryId } : null),
    [user.uid, factoryId],
  );
  const [desktop] = useState(isDesktopShell);
  const [macLook] = useState(isMacPlatform);
  const [memo] = useState(createWorkspaceMemo);
  const [pendingLink, setPendingLink] = useState(() =>
    desktop ? null : deepLinkOf(window.location.search),
  );
  const resetPopup = useRef(() => {});
  const ui = useWorkspaceUiState({
    scope,
    // The machine page's own window and chart state reset here once they land.
    resetMachine: () => resetPopup.current(),
    onMachineSelection: () => setPendingLink(null),
    resetPopupWindow: () => resetPopup.current(),
    today: todayKey(nowMs),
    desktop,
  });
  const rootRef = useRef<HTMLDivElement>(null);
  const operatorSessions = useOperatorSessions(
    {
      userId: user.uid,
      factoryId,
      view: ui.view,
      modal: ui.modal,
      connection: shellInput.connection,
      nowMs,
      serverNow: shellInput.serverNow,
      zone: shiftConfig.timezone,
      roster: shellInput.operators,
      workerQuery: ui.workerQuery,
      historySessionId: ui.historySessionId,
    },
    shellInput.signInSources,
  );
  const input = withOperatorSessions(shellInput, operatorSessions);

  const flags = useMemo(() => pageFlags(ui.view), [ui.view]);
  const ordered = useMemo(() => orderedMachines(machines, ui.order), [machines, ui.order]);
  const byKey = useMemo(() => new Map(machines.map((m) => [machineKey(m), m])), [machines]);
  const keys = useMemo(() => new Set(byKey.keys()), [byKey]);
  const ready = input.fleetSelectionReady;
  const selectedKey = selectedMachineKey({
    ordered,
    keys,
    storedKey: ui.selectedKey,
    view: ui.view,
    ready,
    pendingLink,
  });
  const maintFocusKey = maintenanceFocusKey(ordered, keys, ui.maintFocusKey, ready);
  const maintDetailsDemanded = maintenanceDetailsDemanded(ui);
  const maintFocusMachine = maintFocusKey === null ? null : (byKey.get(maintFocusKey) ?? null);

  const form = useFormState();

  const { select, setModal, pushToast } = ui;
  useEffect(() => {
    if (pendingLink === null) return;
    if (ui.view !== "machine") {
      setPendingLink(null);
      return;
    }
    if (!ready) return;
    const { key, unavailable } = consumeLink(ordered, pendingLink);
    if (unavailable) pushToast({ ...LINK_UNAVAILABLE_TOAST });
    select(key);
  }, [pendingLink, ui.view, ready, ordered, select, pushToast]);

  // A pop-up about the previous machine must not stay open over the next one.
  const shownKey = useRef(selectedKey);
  const modalRef = useRef(ui.modal);
  modalRef.current = ui.modal;
  useEffect(() => {
    if (shownKey.current === selectedKey) return;
    shownKey.current = selectedKey;
    const open = modalRef.current;
    if (open && POPUP_KINDS.has(open.kind)) setModal(null);
  }, [selectedKey, setModal]);

  const currentShift = useCurrentShift(shiftConfig, nowMs);
  const floorShift = useCurrentShift(shiftConfig, input.floorNowMs);

  const { onFleetEvent } = input;
  const onDetected = useCallback(
    (event: DetectedFleetEvent) => {
      pushToast({
        kind: event.kind === "fault" ? "fault" : "success",
        title: event.title,
        body: event.body,
      });
      onFleetEvent(event);
    },
    [pushToast, onFleetEvent],
  );
  const fleetEvents = useFleetEventDetector(
    machines,
    machineDisplayName,
    onDetected,
    input.floorNowMs,
    shiftConfig.shifts.length > 0 ? floorShift !== undefined : undefined,
    {
      scope: factoryId || undefined,
      catchUp: input.catchUp,
      onLogged: input.onFleetEventsLogged,
    },
  );

  const { setView, setFilter, setMachineOpenAt } = ui;
  const { openDialog, reportFailure } = input;
  const actions = useMemo<WorkspaceActions>(
    () => ({
      openMachine: (key: string) => {
        select(key);
        setView("machine");
      },
      openMachineAt: (key: string, atMs: number) => {
        select(key);
        setMachineOpenAt({ key, atMs });
        setView("machine");
      },
      openScreen: (view: ScreenId) => setView(view),
      openFleet: (filter: KpiFilter = "total") => {
        setFilter(filter);
        setView("fleet");
      },
      setModal,
      pushToast,
      openDialog,
      reportFailure,
    }),
    [select, setView, setFilter, setMachineOpenAt, setModal, pushToast, openDialog, reportFailure],
  );

  const historyPopup = usePopupWindow({
    config: shiftConfig,
    currentShift,
    nowMs,
    gatewayUid: selectedKey === null ? null : (byKey.get(selectedKey)?.gatewayUid ?? null),
    modal: ui.modal,
    shiftsOnDate: input.shiftsOnDate,
    pushToast,
    openDialog,
  });
  resetPopup.current = historyPopup.reset;

  // The selected machine's running shift, while its page or its pop-up shows; the history
  // pop-up's own window while it shows another shift.
  const selectedMachine = selectedKey === null ? undefined : byKey.get(selectedKey);
  const { visible } = input.connection;
  const modalKind = ui.modal?.kind;
  const detail = useSelectedMachineHistory(
    input,
    selectedMachine,
    currentWindowOf(currentShift, nowMs),
    visible && (flags.isMachine || (modalKind !== undefined && POPUP_KINDS.has(modalKind))),
  );
  const popupShift = historyPopup.window.shift;
  const popupDetail = useSelectedMachineHistory(
    input,
    selectedMachine,
    popupShift ? { startMs: popupShift.startMs, endMs: popupShift.endMs, live: false } : NO_WINDOW,
    visible && popupShift !== null && modalKind !== undefined && HISTORY_POPUP_KINDS.has(modalKind),
  );
  const machineHistory: SelectedMachineHistories = { detail, popupDetail };
  const historyOpen = modalKind !== undefined && HISTORY_POPUP_KINDS.has(modalKind);
  const historySubject = useMemo(
    () => (historyOpen ? { machine: selectedMachine, detail, popupDetail } : null),
    [historyOpen, selectedMachine, detail, popupDetail],
  );

  const pageStates = usePageStates(pages, {
    input,
    factoryId,
    view: ui.view,
    flags,
    ui,
    machines,
    ordered,
    maintFocusKey,
    maintDetailsDemanded,
    actions,
    selectedKey,
    currentShift,
    machineHistory,
  });
  const forms = formInputsOf(pages, pageStates, input);
  const reminders = inboxOf(pages, pageStates);
  const machineName = useMemo(
    () =>
      machineNameText(
        machines.map((m) => ({
          gatewayUid: m.gatewayUid,
          nodeId: m.nodeId,
          name: machineDisplayName(m),
        })),
      ),
    [machines],
  );
  const notices = useInboxNotices({
    maintenanceAlerts: reminders.alerts,
    maintenanceLoading: reminders.loading,
    machineName,
  });
  const { onInboxNotices } = input;
  useEffect(() => onInboxNotices?.(notices.sources, !notices.loading), [onInboxNotices, notices]);
  const inboxSources = useMemo(
    () => [...input.inboxSources, ...notices.sources],
    [input.inboxSources, notices.sources],
  );
  const formKind = ui.modal !== null && isFormKind(ui.modal.kind) ? ui.modal.kind : null;
  useFormSeeding(
    form,
    formKind === null ? null : ui.modal,
    formKind,
    formSeedFor(ui.modal, forms.maintenanceForms, maintFocusMachine),
  );

  const alerts = useMemo(
    () =>
      buildAlertsFeed(
        fleetEvents,
        inboxSources,
        input.prefs.notify.inbox,
        input.notifSources,
        input.alertDecisions,
        input.floorNowMs,
        notices.loading,
      ),
    [
      fleetEvents,
      inboxSources,
      input.prefs.notify.inbox,
      input.notifSources,
      input.alertDecisions,
      input.floorNowMs,
      notices.loading,
    ],
  );

  // Title bar, rail, shortcuts and the menu relay.
  const closeModal = useCallback(() => setModal(null), [setModal]);
  const { setPalette, setQuery } = ui;
  const openPalette = useCallback(() => {
    setQuery("");
    setPalette(true);
  }, [setPalette, setQuery]);
  const commands: NavCommands = {
    openScreen: actions.openScreen,
    closeModal,
    togglePalette: () => (ui.palette ? setPalette(false) : openPalette()),
    openPalette,
    closePalette: () => setPalette(false),
    clearSelection: () => select(null),
    toggleFullScreen: windowControls.toggleFullscreen,
    openTvMode: input.openTvMode,
    lockNow: input.lockNow,
    toggleTheme: input.toggleTheme,
    showWelcomeTour: input.showWelcomeTour,
    openAbout: input.openAbout,
    pushToast,
    ...updateCommands(input.update),
  };
  const { titleBar, rail } = useNavigation({
    rootRef,
    titleBar: {
      desktop,
      macLook,
      nowMs,
      clockWrongByMs: input.clockWrongByMs,
      online: input.connection.online,
      cloudReachable: input.connection.cloudReachable,
      gatewaysOnline: input.gatewaysOnline,
      gatewayCount: input.gatewayUids.length,
      theme: input.theme,
      toggleTheme: input.toggleTheme,
      openTvMode: input.openTvMode,
      openPalette,
      openDialog,
    },
    rail: {
      view: ui.view,
      openScreen: actions.openScreen,
      activeAlertCount: alerts.activeCount,
      desktop,
      macLook,
      user: {
        displayName: user.displayName,
        email: user.email,
        role: user.role,
        factoryName: user.factoryName,
      },
      version: APP_VERSION,
      openAbout: input.openAbout,
    },
    shortcuts: {
      locked: input.locked,
      dialogShown: input.dialog !== null,
      modalOpen: ui.modal !== null,
      paletteOpen: ui.palette,
    },
    commands,
  });

  const { openTvMode } = input;
  // The snapshot is of the floor at the press, not at the last time the palette was built.
  const snapshotSources = useRef<FleetSnapshotSources | null>(null);
  snapshotSources.current = {
    ordered,
    nowMs,
    shiftClocks: input.shiftClocks.byKey,
    shiftEndMs: currentShift?.endMs,
    factoryName: user.factoryName ?? "",
    factoryId,
  };
  const paletteActs = useMemo(
    (): PaletteActs => ({
      openMachine: actions.openMachine,
      openScreen: actions.openScreen,
      openTvMode,
      // The walkthrough help is not in the workspace yet.
      help: undefined,
      exportFleetSnapshot: () =>
        void exportFleetSnapshot({
          read: () => snapshotSources.current as FleetSnapshotSources,
          saveCsvFile,
          pushToast: actions.pushToast,
        }),
    }),
    [actions, openTvMode],
  );

  return {
    paletteActs,
    desktop,
    macLook,
    ui,
    rootRef,
    flags,
    ordered,
    selectedKey,
    maintFocusKey,
    maintDetailsDemanded,
    maintFocusMachine,
    form,
    forms,
    currentShift,
    actions,
    closeModal,
    alerts,
    reminders: reminders.alerts,
    remindersLoading: reminders.loading,
    remindersError: reminders.error ?? null,
    fleetEvents,
    titleBar,
    rail,
    historyPopup,
    historySubject,
    pageStates,
    memo,
    operatorSessions,
  };
}

/** The shell's inputs with the sign-in feed the state hook reads, when it reads one. */
export function withOperatorSessions(
  input: WorkspaceInputs,
  operatorSessions: OperatorSessions | null,
): WorkspaceInputs {
  return operatorSessions === null ? input : { ...input, operatorSessions };
}
