// The workspace's state as plain values, for building the view model without React.
import { NO_WINDOW_STOPS } from "../screens/performance/machineHealthRegion";
import type { PerformanceOverviewState } from "../screens/performance/usePerformanceOverview";
import { NO_LEG_CLOCKS } from "../screens/workers/useWorkerSessionClocks";
import { EMPTY_WORKER_DAY } from "../screens/workers/workerDayLegs";
import { machineKey } from "../fleet/machineIdentity";
import { currentShift } from "../production/shiftCalendar";
import { buildRailModel } from "../workspace/nav/railModel";
import { buildTitleBarModel } from "../workspace/nav/titleBarModel";
import { seededState, type FormEngine } from "../workspace/form/useFormState";
import {
  initialFields,
  type UiFields,
  type WorkspaceUiState,
} from "../workspace/useWorkspaceUiState";
import type { NotificationsPageState } from "../screens/settings/notifications/notificationsRegion";
import type { SettingsPageState } from "../screens/settings/settingsRegion";
import { createTallyMemo, type AlertsPageState } from "../screens/alerts/alertsRegion";
import { buildAlertsFeed } from "../workspace/viewModel/alertsFeed";
import { CURRENT_POPUP_WINDOW } from "../workspace/viewModel/historyPopupWindow";
import type { MaintenancePageState } from "../screens/maintenance/maintenanceRegion";
import { idleLogEditor } from "../screens/maintenance/viewInputsFixture";
import { idleOrdersPageState } from "../screens/orders/ordersFixture";
import type { WorkersPageState } from "../screens/workers/workersRegion";
import { createAttendanceMemo } from "../workers/workerAttendance";
import {
  maintenanceDetailsDemanded,
  orderedMachines,
  pageFlags,
} from "../workspace/viewModel/selection";
import type { WorkspaceInputs } from "../workspace/viewModel/types";
import type { WorkspaceState } from "../workspace/viewModel/useWorkspaceState";
import { createWorkspaceMemo } from "../workspace/viewModel/workspaceMemo";

const noop = () => {};
const capital = (s: string) => s[0].toUpperCase() + s.slice(1);

/** The Settings page in a browser on the factory's zone, every action a no-op. */
export function idleSettingsPageState(over: Partial<SettingsPageState> = {}): SettingsPageState {
  return {
    native: false,
    platform: null,
    deviceZone: "Asia/Kolkata",
    uiScaleLabel: "100%",
    onScale: noop,
    onResetWorkspaceViews: noop,
    copiedKey: null,
    onCopy: noop,
    onJump: noop,
    onPlayChime: noop,
    onOpenLink: noop,
    ...over,
  };
}

/** The states of the app's pages, in list order, with every action a no-op. */
export const PLAIN_PAGE_STATES: readonly unknown[] = [
  { press: noop, endDrag: noop, togglePin: noop, rename: noop, openBestSpeeds: noop },
  undefined,
  undefined,
  // The machine and Reports pages read their state only on their own screens.
  undefined,
  undefined,
  {
    open: false,
    rows: [],
    search: "",
    drafts: {},
    busy: false,
    error: "",
    setSearch: noop,
    setDraft: noop,
    fill: noop,
    save: async () => {},
    cancel: noop,
  },
  undefined,
  {
    maintenance: {
      loading: false,
      alerts: [],
      byMachine: new Map(),
      dueCount: 0,
      accessories: [],
      log: null,
      detailsLoading: false,
      detailsError: null,
      detailsStale: false,
      error: null,
      reload: noop,
    },
    forms: {
      actions: {
        upsertAlert: async () => undefined,
        bulkCreateAlerts: async () => ({ count: 0, errors: [] }),
        upsertAccessory: async () => undefined,
      },
      alerts: [],
      parts: [],
      partTitle: () => "",
      reload: noop,
    },
    logEditor: idleLogEditor(),
    focusKey: null,
    setFocusKey: noop,
    openAddAlert: noop,
    openBulkAlerts: noop,
    openAddPart: noop,
    onAlertActions: noop,
    onPartActions: noop,
  } satisfies MaintenancePageState,
  idleOrdersPageState(),
  {
    attendance: createAttendanceMemo(),
    workerForms: {
      createWorker: async () => {},
      createWorkersBulk: async () => ({}),
      isWorkerIdTaken: () => false,
    },
    day: EMPTY_WORKER_DAY,
    dayClocks: NO_LEG_CLOCKS,
  } satisfies WorkersPageState,
  // The account page keeps no state.
  undefined,
  { tally: createTallyMemo(), openMachine: noop, openMaintenance: noop } satisfies AlertsPageState,
  { native: false, platform: "windows", openTimePrompt: noop } satisfies NotificationsPageState,
  idleSettingsPageState(),
  NO_WINDOW_STOPS,
  { runningWalks: new Map(), toggleFeed: noop },
  undefined,
  { loading: false, overview: null, error: null, reload: noop } satisfies PerformanceOverviewState,
];

/** A form engine holding an empty "addWorker" form and ignoring every call. */
export function plainFormEngine(): FormEngine {
  return {
    state: seededState("addWorker", null),
    setField: noop,
    setCell: noop,
    toggleCheck: noop,
    toggleMenu: noop,
    addRow: noop,
    removeRow: noop,
    reset: noop,
    submit: noop,
  };
}

/** A UI store that holds `fields` and ignores every change. */
export function plainUiState(fields: Partial<UiFields> = {}): WorkspaceUiState {
  const values = {
    ...initialFields({
      scope: null,
      resetMachine: noop,
      onMachineSelection: noop,
      resetPopupWindow: noop,
      today: "2026-02-05",
      desktop: true,
    }),
    ...fields,
  };
  const setters = Object.fromEntries(
    Object.keys(values).map((key) => [`set${capital(key)}`, noop]),
  );
  return {
    ...values,
    ...setters,
    select: noop,
    isCurrentModal: () => false,
    pushToast: noop,
    dismissToast: noop,
    flashCopied: noop,
    resetWorkspaceViews: () => false,
  } as unknown as WorkspaceUiState;
}

/**
 * The state the state hook would hold for `input` on its first render, with the UI store at
 * `fields` and each page's state as given; the selection is the stored key alone.
 */
export function plainWorkspaceState(
  input: WorkspaceInputs,
  pageStates: readonly unknown[],
  fields: Partial<UiFields> = {},
): WorkspaceState {
  const ui = plainUiState(fields);
  const selectedKey =
    ui.selectedKey !== null && input.machines.some((m) => machineKey(m) === ui.selectedKey)
      ? ui.selectedKey
      : null;
  const actions = {
    openMachine: noop,
    openMachineAt: noop,
    openScreen: noop,
    openFleet: noop,
    setModal: noop,
    pushToast: noop,
    openDialog: noop,
    reportFailure: noop,
  };
  return {
    desktop: true,
    macLook: false,
    ui,
    rootRef: { current: null },
    flags: pageFlags(ui.view),
    ordered: orderedMachines(input.machines, ui.order),
    selectedKey,
    maintFocusKey: null,
    maintDetailsDemanded: maintenanceDetailsDemanded(ui),
    operatorSessions: null,
    maintFocusMachine: null,
    form: plainFormEngine(),
    forms: { workerForms: input.workerForms, maintenanceForms: input.maintenanceForms },
    currentShift: currentShift(input.shiftConfig, input.nowMs),
    actions,
    paletteActs: { openMachine: noop, openScreen: noop, openTvMode: noop },
    closeModal: noop,
    alerts: buildAlertsFeed(
      [],
      input.inboxSources,
      input.prefs.notify.inbox,
      input.notifSources,
      input.alertDecisions,
      input.floorNowMs,
    ),
    reminders: [],
    remindersLoading: false,
    remindersError: null,
    fleetEvents: [],
    titleBar: buildTitleBarModel({
      desktop: true,
      macLook: false,
      nowMs: input.nowMs,
      clockWrongByMs: input.clockWrongByMs,
      online: input.connection.online,
      cloudReachable: input.connection.cloudReachable,
      gatewaysOnline: input.gatewaysOnline,
      gatewayCount: input.gatewayUids.length,
      theme: input.theme,
      toggleTheme: noop,
      openTvMode: noop,
      openPalette: noop,
      openDialog: noop,
    }),
    rail: buildRailModel({
      view: ui.view,
      openScreen: noop,
      activeAlertCount: 0,
      desktop: true,
      macLook: false,
      collapsed: false,
      toggleCollapsed: noop,
      user: { displayName: null, email: "", role: "owner", factoryName: "" },
      version: "0.0.0",
      openAbout: noop,
    }),
    historyPopup: {
      window: CURRENT_POPUP_WINDOW,
      previousPending: false,
      chooseTab: noop,
      reset: noop,
    },
    historySubject: null,
    pageStates,
    memo: createWorkspaceMemo(),
  };
}
