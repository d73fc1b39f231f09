import type { UserProfile } from "../account/userProfile";
import type { LocalAppSettings } from "../alerts/useLocalAppSettings";
import { defaultNotifyPrefs } from "../alerts/notifyPrefs";
import { NO_ALERT_DECISIONS } from "../alerts/alertGroups";
import { NOW } from "../fleet/fixtures";
import { EMPTY_FLEET_SHIFT_HISTORY } from "../history/fleetShiftHistory";
import { NO_STOP_REASON_COUNTS } from "../history/useStopReasonCounts";
import { DEFAULT_SHIFTS } from "../production/shiftConfig";
import { ReportWorkflow } from "../reports/reportWorkflow";
import { ABSENT_INPUTS } from "../workspace/viewModel/absentInputs";
import type { WorkspaceInputs } from "../workspace/viewModel/types";

const noop = () => {};

export const TEST_USER: UserProfile = {
  uid: "u1",
  email: "owner@example.test",
  displayName: "Owner",
  role: "owner",
  factoryId: "f1",
  factoryName: "Test Mill",
  gateways: ["GW1"],
  onboardingComplete: true,
  provisioningPending: false,
  walkthrough: { due: false, screensSeen: [] },
};

export const TEST_PREFS: LocalAppSettings = {
  soundOn: false,
  toggleSound: noop,
  idleLockMinutes: 0,
  setIdleLockMinutes: noop,
  notify: defaultNotifyPrefs(),
  setNotifyKind: noop,
  setInboxKind: noop,
  updateNotify: noop,
  updateQuietHours: noop,
  updateFloorLimits: noop,
};

/** A signed-in owner of one gateway with an empty, loaded fleet at NOW; values are stable across calls. */
export function workspaceInputs(overrides: Partial<WorkspaceInputs> = {}): WorkspaceInputs {
  return { ...BASE, ...overrides };
}

const BASE: WorkspaceInputs = {
  ...ABSENT_INPUTS,
  actions: {
    renameMachine: noop,
    setMachinePeak: noop,
    setMachinePeakBulk: async () => {},
    renameFactory: noop,
    renameGateway: noop,
    claimGateway: noop,
    signOut: async () => {},
    changePassword: noop,
    editShiftPlan: noop,
    editWorker: noop,
    exportDiagnostics: async () => {},
    showWelcomeTour: noop,
    openTvMode: noop,
    lockNow: noop,
    exportChart: async () => {},
    exportChartImage: async () => {},
    copyChartSummary: async () => {},
  },
  chartImageBusy: false,
  user: TEST_USER,
  nowMs: NOW,
  floorNowMs: NOW,
  serverNow: () => Date.now(),
  catchUp: { answers: new Map(), check: noop },
  connection: { online: true, visible: true, cloudReachable: true },
  clockWrongByMs: null,
  operatorSessions: null,
  fleetStopCounts: NO_STOP_REASON_COUNTS,
  shiftsOnDate: null,
  hourly: null,
  hourlyError: null,
  hourlyReadAtMs: null,
  weekdayBaseline: null,
  theme: "dark",
  skin: "minimalism",
  setSkin: noop,
  themeMode: "dark",
  setThemeMode: noop,
  toggleTheme: noop,
  prefs: TEST_PREFS,
  locked: false,
  covered: false,
  update: {
    supported: false,
    offered: null,
    currentVersion: "0.0.0",
    manual: false,
    onCheck: noop,
    onOpen: noop,
  },
  desktopAlerts: { supported: false, permission: "unsupported", sendTest: noop },
  autostartOn: null,
  onToggleAutostart: noop,
  openTvMode: noop,
  lockNow: noop,
  showWelcomeTour: noop,
  openAbout: noop,
  machines: [],
  workerFleet: { byKey: new Map(), gatewaysByNode: new Map() },
  registryMachines: [],
  registryScope: "ready",
  desiredSpeeds: {},
  orderAssignments: new Map(),
  fleetSelectionReady: true,
  gatewayUids: ["GW1"],
  gatewaysOnline: 1,
  updatePausedGateways: 0,
  gatewayLastSeenMs: {},
  gatewayLinks: {},
  gatewayNames: {},
  fleetLoading: false,
  fleetError: null,
  configError: null,
  shiftConfig: {
    shifts: [...DEFAULT_SHIFTS],
    timezone: "Asia/Kolkata",
    timezoneRequired: false,
    noShiftPeriods: [],
  },
  shiftPlanState: "ready",
  shiftClocks: EMPTY_FLEET_SHIFT_HISTORY,
  prevShift: null,
  operators: [],
  alertDecisions: NO_ALERT_DECISIONS,
  sensorIncidents: [],
  alertActions: { setArchived: noop, snooze: noop, archiveAll: noop },
  notifSources: {},
  setNotifSource: noop,
  onFleetEvent: noop,
  dialog: null,
  openDialog: noop,
  closeDialog: noop,
  reportFailure: noop,
  reportWorkflow: new ReportWorkflow(),
  reportState: null,
  reportStarters: { onGenerateReport: noop, onGenerateOrderReport: async () => {} },
  signOut: noop,
};
