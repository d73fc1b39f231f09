// The signed-in workspace for one user and one factory: clocks, data sources, notification
// routing, the tray, lock and TV switches, and the layers over the workspace. It holds no
// page logic: everything it knows goes to the view-model builder, whose result the view draws.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { AccountBootstrapState } from "../../account/accountBootstrap";
import { useIdleLock } from "../../account/lock/useIdleLock";
import { PasskeyOffer } from "../../account/passkeys/PasskeyOffer";
import { AccountSecurityDialog } from "../../account/security/AccountSecurityDialog";
import type { UserProfile } from "../../account/userProfile";
import { useLocalAppSettings } from "../../alerts/useLocalAppSettings";
import { useNotificationSources } from "../../alerts/useNotificationSources";
import { useDesktopNotifier } from "../../alerts/useDesktopNotifier";
import type { LiveMachine } from "../../fleet/liveMachine";
import type { LiveFleetSettings } from "../../fleet/liveMerge";
import { dropRetiredOfflinePanels, waitingPanels } from "../../fleet/registry/registryQueue";
import { parseDesiredSpeeds } from "../../fleet/registry/desiredSpeeds";
import { useMachineRegistry } from "../../fleet/registry/useMachineRegistry";
import { parseOrderAssignments } from "../../production/orderAssignments";
import { useFactorySettings } from "../../production/useFactorySettings";
import { useIngestCatchUpCheck } from "../../fleet/useIngestCatchUpCheck";
import { useLiveFleet } from "../../fleet/useLiveFleet";
import { useOnlineVisibility } from "../../fleet/useOnlineVisibility";
import { useCloudReachable } from "../../fleet/useCloudReachable";
import { useServerClockOffset } from "../../fleet/useServerClockOffset";
import { useFleetAlertChime } from "../../floorWatch/useFleetAlertChime";
import { CoverableFrame } from "../../runtime/CoverableFrame";
import { logError } from "../../runtime/errorLog";
import { INSTALL_REPORT_INTERVAL_MS, reportInstall } from "../../runtime/installReport";
import { isLaunchAtLoginOn, setLaunchAtLogin } from "../../runtime/launchAtLogin";
import { isMacPlatform } from "../../runtime/platform";
import { isDesktopShell } from "../../runtime/shell";
import { factoryTimeZone, todayKey } from "../../runtime/time";
import type { ThemeMode } from "../../theme/look";
import { SkinChooser } from "../../theme/SkinChooser";
import type { ResolvedTheme, SkinId } from "../../theme/skins";
import { DialogHost } from "../dialog/DialogHost";
import { PhoneTabBar } from "../nav/PhoneTabBar";
import { aboutDialog } from "../palette/aboutDialog";
import { isHistoryModal } from "../dialog/modalModel";
import { useDialogRequest } from "../dialog/useDialogRequest";
import { ABSENT_INPUTS } from "../viewModel/absentInputs";
import { useWorkspaceViewModel } from "../viewModel/useWorkspaceViewModel";
import type {
  DesktopAlertsInput,
  DesktopUpdateInput,
  FleetEventNote,
  WorkspaceInputs,
} from "../viewModel/types";
import { useAppUpdater, type UpdaterState } from "../../updates/useAppUpdater";
import type { Toast } from "../toasts";
import { fleetEventItem, nextFleetEventCounter } from "./notificationRouting";
import { relayNoticeToShell, useShellNotices } from "./noticeRelay";
import { OverlayLayers, type OverlayLayer } from "./OverlayLayers";
import { useReportStarters, useShellReportWorkflow } from "./shellReports";
import { lazyScreen } from "../../runtime/lazyScreen";
import { CLOUD_SHELL_SOURCES, type ShellSources } from "./shellSources";
import { coverFlags, failureRequest, newPasswordRequest, reportWindowCovered } from "./shellCover";
import {
  useErrorToast,
  useFloorReady,
  useLastSessionSummary,
  useTraySummary,
} from "./shellSignals";
import { ShiftPlanLayer } from "../shiftPlan/ShiftPlanLayer";
import { LockLayer } from "./LockLayer";
import { textMap, useShellActions } from "./useShellActions";
import { useShellAlerts } from "./useShellAlerts";
import { useNoSetupPrompt } from "./panelSetup";
import { useShellClocks } from "./useShellClocks";
import { useShellRollups, useShiftsOnDate } from "./useShellRollups";
import { useShellShiftHistory } from "./useShellShiftHistory";
import { useShellStopCounts } from "./useShellStopCounts";
import { useCurrentShift } from "../viewModel/useCurrentShift";
import { WorkspaceView } from "./WorkspaceView";
import type { WorkspaceScreens } from "./workspaceScreens";

/** What the app root hands the signed-in workspace; the workspace is keyed by user and factory. */
export interface WorkspaceShellProps {
  user: UserProfile;
  onSignOut: () => void;
  /** Called once the factory settings and the live fleet have both loaded. */
  onFloorReady?: () => void;
  theme?: ResolvedTheme;
  themeMode?: ThemeMode;
  setThemeMode?: (mode: ThemeMode) => void;
  toggleTheme?: () => void;
  skin?: SkinId;
  setSkin?: (skin: SkinId) => void;
  auth?: AccountBootstrapState;
  /** The first-run welcome film is open. */
  tourOpen?: boolean;
  /** The connecting screen still covers the window. */
  connectingOverlay?: boolean;
  onOpenWelcome?: () => void;
  sources?: ShellSources;
  /** Every page and layer screen; the record never changes while the shell runs (it holds hooks). */
  screens: WorkspaceScreens;
}

const noop = () => {};
const NEW_PASSWORD_DELAY_MS = 500;

/** What Settings and the menu read of the updater. */
function updateInput(
  updater: Pick<
    UpdaterState,
    "supported" | "offered" | "currentVersion" | "manual" | "checkNow" | "openDialog"
  >,
): DesktopUpdateInput {
  const { manual } = updater;
  return {
    supported: updater.supported,
    offered: updater.offered?.version ?? null,
    currentVersion: updater.currentVersion,
    manual: manual === "checking",
    lastCheck:
      manual === "current" || manual === "offline" || manual === "failed" ? manual : undefined,
    onCheck: updater.checkNow,
    onOpen: updater.openDialog,
  };
}
// The report window, and with it the PDF preview, loads with the first report.
const ReportWorkspace = lazyScreen(() =>
  import("../../reports/ReportWorkspace").then((module) => module.ReportWorkspace),
);

// The history dialog's module loads when the first one opens, and then stays for its leave motion.
const HistoryWorkspace = lazyScreen(() =>
  import("../../history/workspace/HistoryWorkspace").then((module) => module.HistoryWorkspace),
);

function desktopAlertsInput(
  supported: boolean | null,
  permission: boolean | null,
  sendTest: () => Promise<boolean>,
): DesktopAlertsInput {
  const granted = permission === true ? "granted" : permission === false ? "denied" : "default";
  return {
    supported: supported === true,
    supportKnown: supported !== null,
    permission: supported === true ? granted : "unsupported",
    sendTest: () => void sendTest(),
  };
}

/** The orders page's region, read without knowing the screen that builds it. */
function ordersShown(vm: object): { showNothing: boolean } | undefined {
  const orders = (vm as { orders?: { showNothing?: unknown } | null }).orders;
  return typeof orders?.showNothing === "boolean" ? { showNothing: orders.showNothing } : undefined;
}

const SETTINGS_ERROR_LEAD =
  "Shift times, machine names and worker names may be missing until this clears. ";
const FLEET_ERROR_LEAD =
  "Your machines are knitting normally; this computer was not allowed to read them, so the floor may look empty. ";

export function WorkspaceShell(props: WorkspaceShellProps) {
  const { user, screens, sources = CLOUD_SHELL_SOURCES } = props;
  const { pages, overlays } = screens;
  const theme = props.theme ?? "dark";
  const skin = props.skin ?? "minimalism";
  const factoryId = user.factoryId ?? "";
  const [desktop] = useState(isDesktopShell);

  // Times and connection.
  const onlineVisibility = useOnlineVisibility();
  const cloudReachable = useCloudReachable(sources.cloudLink);
  const connection = useMemo(
    () => ({ ...onlineVisibility, cloudReachable }),
    [onlineVisibility, cloudReachable],
  );
  const serverClock = useServerClockOffset(sources.serverOffset);
  const clocks = useShellClocks(connection.visible, serverClock);
  const { nowMs, floorNowMs } = clocks;

  // Always-on sources.
  const settings = useFactorySettings(factoryId, 0, sources.settings);
  const fleet = useLiveFleet({
    gatewayIds: user.gateways,
    settings: settings.config as LiveFleetSettings | null,
    roster: settings.operators,
    nowMs,
    updateNowMs: floorNowMs,
    serverClock: { offsetMs: clocks.offsetMs, known: serverClock.known },
    sources: sources.liveFleet,
  });
  const registry = useMachineRegistry(factoryId, sources.registry);
  const catchUp = useIngestCatchUpCheck(clocks.offsetMs, sources.ingestRevisions);
  const prefs = useLocalAppSettings();
  const notif = useNotificationSources(factoryId, user.uid, 0, sources.notifications);
  const { request: dialog, openDialog, closeDialog } = useDialogRequest();

  // Shell state.
  const [locked, setLocked] = useState(false);
  const [lockedAtMs, setLockedAtMs] = useState(0);
  const [tvMode, setTvMode] = useState(false);
  const [accountDialogOpen, setAccountDialogOpen] = useState(false);
  const [shiftPlanOpen, setShiftPlanOpen] = useState(false);
  const [passkeyOfferOpen, setPasskeyOfferOpen] = useState(false);
  const [registryPanelOpen, setRegistryPanelOpen] = useState(false);
  const [autostartOn, setAutostartOn] = useState<boolean | null>(null);
  const reports = useShellReportWorkflow(`${user.uid}:${factoryId}`, locked, tvMode);
  const reportStarters = useReportStarters(
    reports.workflow,
    factoryId,
    user.gateways,
    settings.shiftConfig,
    clocks.serverNow,
  );

  const machines = useMemo(
    () => dropRetiredOfflinePanels(fleet.machines, registry.queue),
    [fleet.machines, registry.queue],
  );
  const { shiftClocks, prevShift, windowStartMs } = useShellShiftHistory(
    {
      machines,
      shiftConfig: settings.shiftConfig,
      factoryConfig: settings.config,
      nowMs,
      active: connection.visible && !fleet.loading,
      lateDataByGateway: fleet.gatewayLateData,
      serverTimeSeenMs: fleet.serverTimeSeenMs,
    },
    sources.shiftHistory,
  );
  const fleetStopCounts = useShellStopCounts(
    machines,
    windowStartMs,
    connection.visible,
    fleet.gatewayNoteMarks,
    sources.stopCounts,
  );
  const currentShift = useCurrentShift(settings.shiftConfig, nowMs);
  const rollups = useShellRollups(
    {
      gatewayUids: user.gateways,
      current: currentShift,
      nowMs,
      visible: connection.visible,
      zone: settings.shiftConfig.timezone,
    },
    sources.rollups,
  );
  const shiftsOnDate = useShiftsOnDate(factoryId);
  const fleetSelectionReady =
    !fleet.loading &&
    !settings.loading &&
    !fleet.error &&
    !settings.error &&
    registry.machineListState !== "loading";

  const { serverNow } = clocks;
  const lockNow = useCallback(() => {
    setLockedAtMs(serverNow());
    setLocked(true);
  }, [serverNow]);
  // A staff visit would be asked the owner's password, and its banner would be covered.
  const idleLockOff = locked || tvMode || user.staffSession !== undefined;
  useIdleLock(idleLockOff ? 0 : prefs.idleLockMinutes, lockNow);

  const reportFailure = useCallback(
    (title: string, error: unknown) => {
      logError(title, error);
      openDialog(failureRequest(title, error));
    },
    [openDialog],
  );

  const fleetEventCounter = useRef(0);
  const notifier = useDesktopNotifier(
    prefs.notify,
    !connection.visible,
    floorNowMs,
    factoryId,
    desktop,
  );
  useFleetAlertChime(machines, prefs.soundOn, prefs.notify, floorNowMs, { catchUp });
  const floorShift = useCurrentShift(settings.shiftConfig, floorNowMs);
  const alerts = useShellAlerts({
    factoryId,
    machines,
    floorNowMs,
    notify: prefs.notify,
    floorShift,
    hasShifts: settings.shiftConfig.shifts.length > 0,
    notifier,
    registry,
    incidentsEnabled: factoryId !== "" && connection.online && (connection.visible || desktop),
    incidentClient: sources.sensorIncidents,
    reportFailure,
  });
  const { sendTest } = notifier;
  const desktopAlerts = useMemo(
    () => desktopAlertsInput(notifier.supported, notifier.permission, sendTest),
    [notifier.supported, notifier.permission, sendTest],
  );
  const onFleetEvent = useCallback(
    (event: FleetEventNote) => {
      fleetEventCounter.current = nextFleetEventCounter(fleetEventCounter.current, serverNow());
      notifier.announce([fleetEventItem(event, fleetEventCounter.current)]);
    },
    [notifier, serverNow],
  );

  const onToggleAutostart = useCallback(() => {
    if (autostartOn === null) return;
    const before = autostartOn;
    setAutostartOn(!before);
    void setLaunchAtLogin(!before).then((after) => setAutostartOn(after ?? before));
  }, [autostartOn]);

  const desiredSpeeds = useMemo(
    () => parseDesiredSpeeds(settings.config?.machine_peak_rpm),
    [settings.config],
  );
  const orderAssignments = useMemo(
    () => parseOrderAssignments(settings.config?.order_assignments),
    [settings.config],
  );
  const gatewayNames = useMemo(() => {
    const names: Record<string, string> = {};
    for (const machine of machines)
      if (machine.gatewayName) names[machine.gatewayUid] = machine.gatewayName;
    return names;
  }, [machines]);

  // The updater runs once for the signed-in shell; the floor's faults hold its offers back.
  const toastSink = useRef<(toast: Omit<Toast, "id">) => void>(noop);
  const [faultedNow, setFaultedNow] = useState(0);
  const onUpdaterToast = useCallback((toast: Omit<Toast, "id">) => toastSink.current(toast), []);
  const updater = useAppUpdater({
    enabled: desktop,
    floor: { faultedNow },
    windowHidden: !connection.visible,
    onToast: onUpdaterToast,
  });
  const { supported: updaterSupported, offered, currentVersion, manual, checkNow } = updater;
  const openUpdate = updater.openDialog;
  const update = useMemo(
    () =>
      updateInput({
        supported: updaterSupported,
        offered,
        currentVersion,
        manual,
        checkNow,
        openDialog: openUpdate,
      }),
    [updaterSupported, offered, currentVersion, manual, checkNow, openUpdate],
  );
  const updateShown = !locked && !tvMode && updater.dialogOpen;

  const reportWindowUp = !locked && !tvMode && reports.state !== null;
  const coverInput = {
    locked,
    tourOpen: props.tourOpen === true,
    tvMode,
    tourCovers: false,
    connectingOverlay: props.connectingOverlay === true,
    reportPanelShown: reportWindowUp && reports.state?.visible === true,
    historyWorkspaceShown: false,
    workspaceFormOpen: false,
    dialogShown: dialog !== null,
    accountDialogOpen,
    updateDialogOpen: updateShown,
    updateDialogLocked: updateShown && !updater.canDismiss,
    registryPanelOpen,
    shiftPlanOpen,
    passkeyOfferOpen,
  };
  // The shell's own covers; the view model's modal and history workspace count once it is built.
  const shellCover = coverFlags(coverInput);

  // Machine set-up: the prompt waits for a free moment, the badge tells of panels put off.
  const setup = overlays["registry-panel"];
  const useSetupPrompt = setup?.useSetupPrompt ?? useNoSetupPrompt;
  const panelsWaiting = useMemo(
    () => waitingPanels(registry.queue, machines),
    [registry.queue, machines],
  );
  const openRegistryPanel = useCallback(() => setRegistryPanelOpen(true), []);
  const renamedNodes = useMemo(() => textMap(settings.config?.renamed_nodes), [settings.config]);

  const zone = settings.shiftConfig.timezone;
  const openAbout = useCallback(
    () => openDialog(aboutDialog(factoryId, zone, isMacPlatform())),
    [openDialog, factoryId, zone],
  );
  const chartSubject = useRef<LiveMachine | undefined>(undefined);
  const [chartImageBusy, setChartImageBusy] = useState(false);
  const openTvMode = useCallback(() => setTvMode(true), []);
  const showWelcomeTour = props.onOpenWelcome ?? noop;
  const actions = useShellActions({
    user,
    factoryId,
    factoryName: user.factoryName ?? "",
    machines,
    gatewaysOnline: fleet.gatewaysOnline,
    shiftConfig: settings.shiftConfig,
    online: connection.online,
    signOut: props.onSignOut,
    openAccountDialog: () => setAccountDialogOpen(true),
    openShiftPlan: () => setShiftPlanOpen(true),
    openTvMode,
    lockNow,
    showWelcomeTour,
    config: settings.config,
    desiredSpeeds,
    serverOffsetMs: clocks.offsetMs,
    openDialog,
    reportFailure,
    pushToast: toastSink,
    chartSubject,
    setChartImageBusy,
  });

  const input: WorkspaceInputs = {
    ...ABSENT_INPUTS,
    chartImageBusy,
    actions,
    user,
    nowMs,
    floorNowMs,
    serverNow,
    catchUp,
    connection,
    clockWrongByMs: serverClock.wrongByMs,
    theme,
    skin,
    setSkin: props.setSkin ?? noop,
    themeMode: props.themeMode ?? theme,
    setThemeMode: props.setThemeMode ?? noop,
    toggleTheme: props.toggleTheme ?? noop,
    prefs,
    locked: shellCover.shortcutsLocked,
    covered: shellCover.covered,
    update,
    desktopAlerts,
    autostartOn,
    onToggleAutostart,
    openTvMode,
    lockNow,
    showWelcomeTour,
    openAbout,
    machines,
    sensorIncidents: alerts.incidents.incidents,
    operatorSessions: null,
    signInSources: sources.signIns,
    workerFleet: fleet.workerFleet,
    registryMachines: registry.machines,
    registryScope: registry.machineListState,
    desiredSpeeds,
    orderAssignments,
    fleetSelectionReady,
    gatewayUids: user.gateways,
    gatewaysOnline: fleet.gatewaysOnline,
    updatePausedGateways: fleet.updatePausedGateways,
    gatewayLastSeenMs: fleet.gatewayLastSeenMs,
    gatewayLinks: fleet.gatewayLinks,
    gatewayNames,
    fleetLoading: fleet.loading,
    fleetError: fleet.error,
    configError: settings.error,
    shiftConfig: settings.shiftConfig,
    shiftPlanState: settings.shiftPlan,
    performance: connection.online ? serverClock.measurement : null,
    shiftClocks,
    prevShift,
    fleetStopCounts,
    shiftsOnDate,
    hourly:
      rollups.hourly.loading && rollups.hourly.hours.length === 0 ? null : rollups.hourly.hours,
    hourlyError: rollups.hourly.error,
    hourlyReadAtMs: rollups.hourly.readAtMs,
    weekdayBaseline: rollups.weekdayBaseline,
    gatewayLateData: fleet.gatewayLateData,
    serverTimeSeenMs: fleet.serverTimeSeenMs,
    gatewayNoteMarks: fleet.gatewayNoteMarks,
    gatewayClockMs: fleet.gatewayClockMs,
    operators: settings.operators,
    notifSources: notif.enabled,
    setNotifSource: notif.setEnabled,
    onFleetEvent,
    onFleetEventsLogged: alerts.onFleetEventsLogged,
    onInboxNotices: alerts.onInboxNotices,
    inboxSources: alerts.sources,
    alertDecisions: alerts.decisions,
    alertActions: alerts.actions,
    dialog,
    openDialog,
    closeDialog,
    reportFailure,
    reportWorkflow: reports.workflow,
    reportState: reports.state,
    reportStarters,
    signOut: actions.signOut,
  };
  const vm = useWorkspaceViewModel(input, pages);
  const { pushToast } = vm;
  const vmFaultedNow = vm.faultedNow;
  useEffect(() => setFaultedNow(vmFaultedNow), [vmFaultedNow]);
  const reportToasts = reports.toastSink;
  useEffect(() => {
    reportToasts.current = pushToast;
    toastSink.current = pushToast;
  }, [reportToasts, pushToast]);
  const subject = vm.chartSubject;
  useEffect(() => {
    chartSubject.current = subject;
  }, [subject]);

  const historyShown =
    !locked && !tvMode && vm.modal.display === "flex" && isHistoryModal(vm.modal);
  const fullCoverInput = {
    ...coverInput,
    historyWorkspaceShown: historyShown,
    workspaceFormOpen: vm.modal.display === "flex",
  };
  const cover = coverFlags(fullCoverInput);
  // The offer is itself a cover; what it waits for is everything else.
  const offerKeptDown =
    coverInput.connectingOverlay ||
    coverFlags({ ...fullCoverInput, passkeyOfferOpen: false }).covered;
  const setupPrompt = useSetupPrompt({
    factoryId,
    queue: panelsWaiting,
    registryReady: registry.ready,
    promptDisabled: registry.promptDisabled,
    signedIn: true,
    authLoading: props.auth?.loading === true,
    appVisible: connection.visible,
    displayMode: tvMode,
    busy: cover.busyForSetup,
    promptOpen: registryPanelOpen,
    onOpen: openRegistryPanel,
    serverNow,
  });
  const { onClosed: onSetupClosed } = setupPrompt;
  const closeRegistryPanel = useCallback(() => {
    setRegistryPanelOpen(false);
    onSetupClosed();
  }, [onSetupClosed]);

  // Outward signals.
  useFloorReady(settings.loading, fleet.loading, props.onFloorReady);
  useTraySummary(vm.trayText, desktop);
  useLastSessionSummary(
    {
      factoryName: user.factoryName ?? "",
      machineCount: machines.length,
      gatewaysOnline: fleet.gatewaysOnline,
      gatewaysTotal: user.gateways.length,
    },
    nowMs,
  );
  useErrorToast(fleet.error, "Could not read your machines", FLEET_ERROR_LEAD, pushToast);
  useErrorToast(
    settings.error,
    "Could not read your factory settings",
    SETTINGS_ERROR_LEAD,
    pushToast,
  );
  useErrorToast(notif.error, "Notification setting not saved", "", pushToast);
  useShellNotices(user.uid, (notice) =>
    pushToast({ kind: "info", title: notice.title, body: notice.body }),
  );

  // Mount-time desktop questions and the install report.
  useEffect(() => {
    if (desktop) void isLaunchAtLoginOn().then(setAutostartOn, () => setAutostartOn(null));
  }, [desktop]);
  useEffect(() => {
    const send = () =>
      void reportInstall(user.uid).catch((error: unknown) => logError("Install report", error));
    send();
    const timer = setInterval(send, INSTALL_REPORT_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [user.uid]);

  // Self-opening dialogs wait while anything covers the workspace (the floor region opens the cards-moved notice).
  const newPasswordShown = useRef(false);
  const askNewPassword =
    props.auth?.user?.newPasswordAsked === true && !props.auth.user.staffSession;
  useEffect(() => {
    if (!askNewPassword || newPasswordShown.current || cover.busyForTour || props.tourOpen)
      return undefined;
    const timer = setTimeout(() => {
      newPasswordShown.current = true;
      openDialog(newPasswordRequest(() => setAccountDialogOpen(true)));
    }, NEW_PASSWORD_DELAY_MS);
    return () => clearTimeout(timer);
  }, [askNewPassword, cover.busyForTour, props.tourOpen, openDialog]);

  const workspaceOverlays = !locked && !tvMode;
  const SetupBadge = setup?.Badge;
  const SetupPanel = setup?.Panel;
  const {
    "tv-wall": TvWall,
    "day-stories": DayStories,
    loop: Loop,
    walkthrough: Walkthrough,
    update: UpdateLayer,
  } = overlays;
  const [historyUsed, setHistoryUsed] = useState(false);
  // In a browser only the lock takes the workspace out of reach; other covers draw their own backdrops.
  const webShell = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    webShell.current?.toggleAttribute("inert", locked);
  }, [locked]);
  if (historyShown && !historyUsed) setHistoryUsed(true);
  const layers: OverlayLayer[] = [
    {
      id: "phone-tabs",
      shown: !desktop && workspaceOverlays,
      content: <PhoneTabBar {...vm.rail} view={vm.view} orders={ordersShown(vm)} />,
    },
    {
      id: "report-workspace",
      shown: reportWindowUp,
      content: reports.state && (
        <ReportWorkspace
          workflow={reports.workflow}
          state={reports.state}
          backgroundRef={vm.rootRef}
          covered={reportWindowCovered({ ...coverInput, historyWorkspaceShown: historyShown })}
          themeVars={vm.themeVars}
          skin={skin}
          theme={theme}
          onClose={() => {
            if (vm.modal.kind === "reportCfg") vm.closeModal();
          }}
        />
      ),
    },
    {
      id: "history-workspace",
      shown: historyUsed && workspaceOverlays,
      content: (
        <HistoryWorkspace
          modal={historyShown ? vm.modal : null}
          onClose={vm.closeModal}
          backgroundRef={vm.rootRef}
          coveredByDialog={dialog !== null || accountDialogOpen}
        />
      ),
    },
    {
      id: "account-dialog",
      shown: accountDialogOpen && workspaceOverlays,
      content: (
        <AccountSecurityDialog
          user={user}
          onClose={() => setAccountDialogOpen(false)}
          onNotice={(notice) => relayNoticeToShell(user.uid, notice)}
        />
      ),
    },
    {
      id: "passkey-offer",
      shown: true,
      content: (
        <PasskeyOffer user={user} covered={offerKeptDown} onOpenChange={setPasskeyOfferOpen} />
      ),
    },
    {
      id: "dialog-host",
      shown: workspaceOverlays,
      content: (
        <DialogHost
          request={dialog}
          onClose={closeDialog}
          onToast={(toast) => pushToast({ kind: "info", title: toast.title, body: toast.body })}
          todayIso={todayKey(nowMs)}
        />
      ),
    },
    {
      id: "update",
      shown: workspaceOverlays,
      content: UpdateLayer && <UpdateLayer vm={vm} updater={updater} />,
    },
    {
      id: "new-panels-badge",
      shown: workspaceOverlays && registry.ready && panelsWaiting.length > 0,
      content: SetupBadge && <SetupBadge count={panelsWaiting.length} open={openRegistryPanel} />,
    },
    {
      id: "registry-panel",
      shown: workspaceOverlays && registryPanelOpen,
      content: SetupPanel && (
        <SetupPanel
          registry={registry}
          machines={machines}
          renamedNodes={renamedNodes}
          gatewayName={(uid) => gatewayNames[uid] || uid}
          nowMs={nowMs}
          onClose={closeRegistryPanel}
          onToast={pushToast}
        />
      ),
    },
    {
      id: "shift-plan",
      shown: shiftPlanOpen && workspaceOverlays,
      content: (
        <ShiftPlanLayer
          factoryId={factoryId}
          user={user}
          plan={settings.shiftPlan}
          config={settings.shiftConfig}
          root={vm.rootRef.current}
          onClose={() => setShiftPlanOpen(false)}
          onSaved={(message) => {
            setShiftPlanOpen(false);
            pushToast({ kind: "info", title: "Shift plan saved", body: message });
          }}
        />
      ),
    },
    {
      id: "skin-chooser",
      shown: true,
      content: <SkinChooser skin={skin} setSkin={props.setSkin ?? noop} theme={theme} />,
    },
    { id: "machine-picker", shown: true, content: null },
    { id: "loop", shown: true, content: Loop && <Loop vm={vm} /> },
    {
      id: "day-stories",
      shown: true,
      content: DayStories && (
        <DayStories
          factoryId={factoryId}
          timezone={zone || factoryTimeZone()}
          nowMs={nowMs}
          active={connection.visible && vm.view === "live"}
          openScreen={vm.openScreen}
        />
      ),
    },
    { id: "walkthrough", shown: true, content: Walkthrough && <Walkthrough vm={vm} /> },
    {
      id: "tv-wall",
      shown: tvMode,
      content: TvWall && (
        <TvWall
          theme={theme}
          skin={skin}
          factoryName={user.factoryName ?? ""}
          machines={machines}
          shiftClocks={shiftClocks}
          currentShift={currentShift}
          gatewaysOnline={fleet.gatewaysOnline}
          gatewayUids={user.gateways}
          gatewayLastSeenMs={fleet.gatewayLastSeenMs}
          shiftRunning={
            settings.shiftConfig.shifts.length === 0 ? undefined : currentShift !== undefined
          }
          nowMs={nowMs}
          stopCounts={fleetStopCounts}
          orderAssignments={orderAssignments}
          onClose={() => setTvMode(false)}
        />
      ),
    },
    { id: "firmware-bar", shown: true, content: null },
    {
      id: "lock-screen",
      shown: locked,
      content: (
        <LockLayer
          theme={theme}
          skin={skin}
          email={user.email ?? ""}
          factoryName={user.factoryName ?? ""}
          machines={machines}
          glanceOf={screens.floorGlance}
          shift={currentShift}
          gatewaysOnline={fleet.gatewaysOnline}
          gatewaysTotal={user.gateways.length}
          online={connection.online}
          fleetLoading={fleet.loading}
          fleetError={fleet.error}
          lockedAtMs={lockedAtMs}
          nowMs={nowMs}
          onUnlocked={() => setLocked(false)}
          onSignOut={() => {
            setLocked(false);
            void actions.signOut();
          }}
        />
      ),
    },
  ];

  const view = <WorkspaceView vm={vm} pages={pages} />;
  return (
    <>
      {desktop ? (
        <CoverableFrame covered={cover.covered}>
          <div className="zuvo-shell-contents" data-testid="workspace-shell">
            {view}
          </div>
        </CoverableFrame>
      ) : (
        <div ref={webShell} className="zuvo-web-shell" data-testid="workspace-shell">
          {view}
        </div>
      )}
      <OverlayLayers layers={layers} />
    </>
  );
}
