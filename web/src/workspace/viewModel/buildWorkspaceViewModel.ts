/* eslint-disable react-hooks/rules-of-hooks -- split into a state hook and a pure builder in progress */
// The one builder of the workspace view model. It is a hook (it owns the UI store and the
// regions' states), called once on every render of the shell and never skipped. Each block
// is memoised on its own inputs, so the one-second tick rebuilds only what reads the time.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { linkStatesByKey } from "../../fleet/linkState";
import type { LiveMachine } from "../../fleet/liveMachine";
import { machineKey } from "../../fleet/machineIdentity";
import { machineStatus } from "../../fleet/status";
import { isDesktopShell } from "../../runtime/shell";
import { todayKey } from "../../runtime/time";
import { skinThemeVars } from "../../theme/tokens";
import { buildModalModel, CLOSED_MODAL } from "../dialog/modalModel";
import type { ScreenId } from "../screens";
import { toastView } from "../toasts";
import { useWorkspaceUiState, type ModalRequest } from "../useWorkspaceUiState";
import type { KpiFilter } from "../workspacePrefs";
import { useNavigation } from "../nav/useNavigation";
import type { NavCommands } from "../nav/navActions";
import { APP_VERSION } from "../../runtime/appVersion";
import { isMacPlatform } from "../../runtime/platform";
import { windowControls } from "../../runtime/windowControls";
import { buildAlertsFeed } from "./alertsFeed";
import { useCurrentShift } from "./useCurrentShift";
import { usePopupWindow } from "./usePopupWindow";
import type { RegionMemos, RegionRegistry } from "./regions";
import {
  consumeLink,
  deepLinkOf,
  LINK_UNAVAILABLE_TOAST,
  maintenanceFocusKey,
  orderedMachines,
  pageFlags,
  selectedMachineKey,
} from "./selection";
import type {
  RegionContext,
  WorkspaceActions,
  WorkspaceInputs,
  WorkspaceRegions,
  WorkspaceViewModel,
} from "./types";
import { workspaceRegions } from "./workspaceRegions";

const POPUP_KINDS = new Set<ModalRequest["kind"]>(["rolls", "reason", "inspector"]);
const HISTORY_POPUP_KINDS = new Set<ModalRequest["kind"]>(["rolls", "reason"]);
const NO_MODAL_BODIES = { builders: {}, data: null };

const statusAt = (nowMs: number) => (machine: LiveMachine) => machineStatus(machine, { nowMs });

/** The floor region tells whether Live shows the map because the factory has too many machines for cards. */
function liveCardsMovedOf(regions: Partial<WorkspaceRegions>): boolean {
  const floor = (regions as { floor?: { liveCardsMoved?: unknown } }).floor;
  return floor?.liveCardsMoved === true;
}

export function buildWorkspaceViewModel(
  input: WorkspaceInputs,
  registry: RegionRegistry<WorkspaceRegions, RegionContext> = workspaceRegions,
): WorkspaceViewModel {
  const { user, nowMs, machines, shiftConfig } = input;
  const factoryId = user.factoryId ?? "";
  const scope = useMemo(
    () => (factoryId ? { uid: user.uid, factoryId } : null),
    [user.uid, factoryId],
  );
  const [desktop] = useState(isDesktopShell);
  const [macLook] = useState(isMacPlatform);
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
  const memos = useRef<RegionMemos>(new Map());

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
  const maintDetailsDemanded = ui.view === "maintenance" || ui.modal?.kind === "addPart";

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

  const shift = useCurrentShift(shiftConfig, nowMs);
  const shiftRunning = shiftConfig.shifts.length === 0 ? undefined : shift !== undefined;

  const { gatewayLastSeenMs, gatewayUids, gatewaysOnline } = input;
  const linkStates = useMemo(
    () =>
      linkStatesByKey({
        machines,
        statusOf: statusAt(nowMs),
        nowMs,
        keyOf: machineKey,
        gatewayLastSeenMs: new Map(Object.entries(gatewayLastSeenMs)),
        gatewayUids,
        gatewaysOnline,
        shiftRunning: shiftRunning === true,
      }),
    [machines, nowMs, gatewayLastSeenMs, gatewayUids, gatewaysOnline, shiftRunning],
  );

  const { setView, setFilter } = ui;
  const { openDialog, reportFailure } = input;
  const actions = useMemo<WorkspaceActions>(
    () => ({
      openMachine: (key: string) => {
        select(key);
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
    [select, setView, setFilter, setModal, pushToast, openDialog, reportFailure],
  );

  const ctx: RegionContext = {
    input,
    nowMs,
    floorNowMs: input.floorNowMs,
    factoryId,
    view: ui.view,
    flags,
    ui,
    machines,
    ordered,
    selectedKey,
    linkStates,
    currentShift: shift,
    shiftRunning,
    actions,
  };
  const historyPopup = usePopupWindow({
    config: shiftConfig,
    currentShift: shift,
    nowMs,
    gatewayUid: selectedKey === null ? null : (byKey.get(selectedKey)?.gatewayUid ?? null),
    modal: ui.modal,
    shiftsOnDate: input.shiftsOnDate,
    pushToast,
    openDialog,
  });
  resetPopup.current = historyPopup.reset;

  const states = registry.useRegionStates(ctx);
  const regions = registry.build(ctx, states, memos.current);

  const { dismissToast } = ui;
  const toasts = useMemo(
    () => ui.toasts.map((t) => toastView(t, dismissToast)),
    [ui.toasts, dismissToast],
  );
  const modal = useMemo(
    () => (ui.modal ? buildModalModel(ui.modal, NO_MODAL_BODIES) : CLOSED_MODAL),
    [ui.modal],
  );
  const closeModal = useCallback(() => setModal(null), [setModal]);
  const themeVars = useMemo(
    () => skinThemeVars(input.skin, input.theme),
    [input.skin, input.theme],
  );
  const alerts = useMemo(
    () => buildAlertsFeed(input.inboxSources, input.prefs.notify.inbox, input.notifSources),
    [input.inboxSources, input.prefs.notify.inbox, input.notifSources],
  );

  // Title bar, rail, shortcuts and the menu relay.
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
  };
  const { titleBar, rail } = useNavigation({
    rootRef,
    titleBar: {
      desktop,
      macLook,
      nowMs,
      clockWrongByMs: input.clockWrongByMs,
      online: input.connection.online,
      gatewaysOnline,
      gatewayCount: gatewayUids.length,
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

  return {
    rootRef,
    titleBar,
    rail,
    themeVars,
    view: ui.view,
    openScreen: actions.openScreen,
    selectedKey,
    openMachine: actions.openMachine,
    openFleet: actions.openFleet,
    maintFocusKey,
    maintDetailsDemanded,
    pushToast,
    toasts,
    modal,
    closeModal,
    isMachineDetailPopupOpen: ui.modal !== null && POPUP_KINDS.has(ui.modal.kind),
    isHistoryPopup: ui.modal !== null && HISTORY_POPUP_KINDS.has(ui.modal.kind),
    liveCardsMoved: liveCardsMovedOf(regions),
    alerts,
    historyPopup,
    signOut: input.signOut,
    ...flags,
    ...regions,
  };
}
