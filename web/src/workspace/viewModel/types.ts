// The workspace view model: what the shell hands in, what every page region may read,
// and the one object the workspace view draws.
import type { RefObject } from "react";
import type { UserProfile } from "../../account/userProfile";
import type { AlertsFeed } from "./alertsFeed";
import type { RailModel } from "../nav/railModel";
import type { TitleBarModel } from "../nav/titleBarModel";
import type { ShiftsOnDate } from "./historyPopupWindow";
import type { ServerClock } from "../../fleet/feedClock";
import type { FleetHour } from "../../production/fleetRollups";
import type { WeeklyNormal } from "../../production/useFleetRollups";
import type { MachineHistory, RegistryScope } from "../../history/useMachineHistory";
import type { PopupWindowModel } from "./usePopupWindow";
import type { AlertActions, AlertDecisions } from "../../alerts/alertGroups";
import type { SensorIncident } from "../../alerts/sensorIncidents";
import type { FleetEvent } from "../../floorWatch/fleetEvents";
import type { AlertSource } from "../../alerts/alertSource";
import type { MaintenanceNoticeRecord } from "../../alerts/inboxNotices";
import type { NotificationSource, SourceSwitches } from "../../alerts/notificationSources";
import type { LocalAppSettings } from "../../alerts/useLocalAppSettings";
import type { GatewayLink, LateDataState, NoteMarks } from "../../fleet/gatewayProjection";
import type { LinkState } from "../../fleet/linkState";
import type { BackAfterNote } from "../../production/backAfterNotes";
import type { LiveMachine, MachineStatus } from "../../fleet/liveMachine";
import type { MachineRefIndex } from "../../fleet/machineIdentity";
import type { RegistryMachine } from "../../fleet/registry/machineRegistry";
import type { DesiredSpeed } from "../../fleet/registry/desiredSpeeds";
import type { RosterWorker } from "../../fleet/roster";
import type { OrderAssignment } from "../../production/orderAssignments";
import type { ShiftPlanState } from "../../production/useFactorySettings";
import type { IngestCatchUpCheck } from "../../fleet/useIngestCatchUpCheck";
import type { FleetShiftHistory } from "../../history/fleetShiftHistory";
import type { StopReasonCountsState } from "../../history/useStopReasonCounts";
import type { ReportStarters } from "../../reports/reportRequests";
import type { ReportState, ReportWorkflow } from "../../reports/reportWorkflow";
import type { RollTally } from "../../production/rollTally";
import type { ShiftInstance } from "../../production/shiftCalendar";
import type { FactoryShiftConfig } from "../../production/shiftConfig";
import type { ThemeMode } from "../../theme/look";
import type { ResolvedTheme, SkinId } from "../../theme/skins";
import type { WorkspaceActionRecord } from "../actions/shellActions";
import type { ModalModel } from "../dialog/modalModel";
import type { MaintenanceFormSource } from "../form/formModal";
import type { WorkerFormActions } from "../form/formSubmit";
import type { PaletteModel } from "../palette/paletteModel";
import type { PromptRequest } from "../dialog/promptRequest";
import type { ScreenId } from "../screens";
import type { Toast, ToastView } from "../toasts";
import type { ModalRequest, WorkspaceUiState } from "../useWorkspaceUiState";
import type { KpiFilter } from "../workspacePrefs";
import type { OperatorSessions, SignInSources } from "./useOperatorSessions";

/**
 * A slot whose subsystem is not in the workspace yet: it holds null until that subsystem
 * lands and gives the slot its own type.
 */
export type NotYetBuilt = null;

/** A fleet event as the detector pushes it: routed by `event`. */
export interface FleetEventNote {
  event: "offline" | "online" | "fault" | "roll";
  title: string;
  body: string;
}

export interface DesktopUpdateInput {
  supported: boolean;
  offered: string | null;
  currentVersion: string;
  /** A look the user asked for is running. */
  manual: boolean;
  /** How the last look the user asked for ended. */
  lastCheck?: "current" | "offline" | "failed";
  onCheck: () => void;
  /** Opens the update dialog. */
  onOpen: () => void;
}

export interface DesktopAlertsInput {
  supported: boolean;
  /** False while the desktop notifier has not said whether it can show alerts. */
  supportKnown?: boolean;
  permission: "granted" | "denied" | "default" | "unsupported";
  sendTest: () => void;
}

/** The previous shift's roll tallies by live key. */
export interface PreviousShiftRolls {
  label: string;
  rollsByKey: ReadonlyMap<string, RollTally>;
}

/** Everything the shell knows, as it hands it to the builder on every render. */
export interface WorkspaceInputs {
  // user, clocks, look
  user: UserProfile;
  nowMs: number;
  floorNowMs: number;
  /** The local clock plus the latest server offset, read at the moment of use. */
  serverNow: () => number;
  catchUp: IngestCatchUpCheck;
  connection: { online: boolean; visible: boolean; cloudReachable: boolean };
  clockWrongByMs: number | null;
  theme: ResolvedTheme;
  skin: SkinId;
  setSkin: (skin: SkinId) => void;
  themeMode: ThemeMode;
  setThemeMode: (mode: ThemeMode) => void;
  toggleTheme: () => void;
  prefs: LocalAppSettings;
  /** Keyboard shortcuts are off while this is true. */
  locked: boolean;
  /** Something covers the workspace: no dialog may open by itself. */
  covered: boolean;
  walkthroughHelp: NotYetBuilt;
  // desktop
  update: DesktopUpdateInput;
  desktopAlerts: DesktopAlertsInput;
  autostartOn: boolean | null;
  onToggleAutostart: () => void;
  openTvMode: () => void;
  lockNow: () => void;
  showWelcomeTour: () => void;
  openAbout: () => void;
  // fleet
  machines: readonly LiveMachine[];
  /** The open sensor incidents: their machines show the speed-sensor warning. */
  sensorIncidents: readonly SensorIncident[];
  workerFleet: MachineRefIndex;
  registryMachines: readonly RegistryMachine[];
  /** Whether the registry's machine list has loaded: until it has, history cannot be scoped. */
  registryScope: RegistryScope;
  /** Each machine's saved desired speed, by node id. */
  desiredSpeeds: Readonly<Record<string, DesiredSpeed>>;
  /** The order each machine counts for, by node id (the factory's `order_assignments`). */
  orderAssignments: ReadonlyMap<string, OrderAssignment>;
  fleetSelectionReady: boolean;
  gatewayUids: readonly string[];
  gatewaysOnline: number;
  updatePausedGateways: number;
  gatewayLastSeenMs: Readonly<Record<string, number>>;
  gatewayLinks: Readonly<Record<string, GatewayLink>>;
  gatewayNames: Readonly<Record<string, string>>;
  fleetLoading: boolean;
  fleetError: string | null;
  configError: string | null;
  // shifts
  shiftConfig: FactoryShiftConfig;
  shiftPlanState: ShiftPlanState;
  timeline: NotYetBuilt;
  /** The cloud's finished shifts of a day, for the history pop-up's "previous" tab. */
  shiftsOnDate: ShiftsOnDate | null;
  /** The current window's fleet shift history; `byKey` holds the rolled shift clocks. */
  shiftClocks: FleetShiftHistory;
  /** The previous shift's roll tallies, settled; null without a previous shift or before it was read. */
  prevShift: PreviousShiftRolls | null;
  /** The floor's last 24 hours; null before the first answer. */
  hourly: readonly FleetHour[] | null;
  hourlyError: string | null;
  /** When the hourly list was asked for: hours that had not ended then are half-written. */
  hourlyReadAtMs: number | null;
  /** The running shift's weekly normal. */
  weekdayBaseline: WeeklyNormal | null;
  /** Each gateway's late-data state and the server's processed time: when a read is final. */
  gatewayLateData?: Readonly<Record<string, LateDataState>>;
  serverTimeSeenMs?: number | null;
  /** Each gateway's note marks and the gateway clock its data has reached. */
  gatewayNoteMarks?: Readonly<Record<string, NoteMarks>>;
  gatewayClockMs?: Readonly<Record<string, number>>;
  // selected machine
  detail: NotYetBuilt;
  historyDetail: NotYetBuilt;
  popupDetail: NotYetBuilt;
  chart: NotYetBuilt;
  chartImageBusy: boolean;
  // stops
  /** The floor's stop-reason edges and counts since the current window's start, machines without held cards. */
  fleetStopCounts: StopReasonCountsState;
  // workers
  operators: readonly RosterWorker[];
  /** The live sign-ins and their saved figures; null while nothing reads them. */
  operatorSessions: OperatorSessions | null;
  /** The sign-in queries and the figures call; none: no sign-in is read. */
  signInSources?: SignInSources;
  // alerts
  inboxSources: readonly AlertSource[];
  /** The alert store's decisions with the dismissed incidents among the archived groups. */
  alertDecisions: AlertDecisions;
  /** What the Alerts list's archive and snooze controls call. */
  alertActions: AlertActions;
  alertsLoading: boolean;
  notifSources: SourceSwitches;
  setNotifSource: (source: NotificationSource, on: boolean) => void;
  onFleetEvent: (event: FleetEventNote) => void;
  /** The maintenance notices, each time they change, and whether the reminders have loaded. */
  onInboxNotices?: (notices: readonly AlertSource[], loaded: boolean) => void;
  /** Every fleet event written to the log, in the order logged. */
  onFleetEventsLogged?: (events: readonly FleetEvent[]) => void;
  // maintenance, orders, performance
  maintenance: NotYetBuilt;
  /** The form modal's worker calls, from the Workers screen; null until it gives them. */
  workerForms: WorkerFormActions | null;
  /** The form modal's maintenance calls and records, from the Maintenance screen. */
  maintenanceForms: MaintenanceFormSource | null;
  orders: NotYetBuilt;
  /** The server-clock measurement while the computer is online: the performance month guard's. */
  performance: ServerClock["measurement"];
  // actions and dialogs
  /** The workspace actions that outlive a page; their functions never change. */
  actions: WorkspaceActionRecord;
  dialog: PromptRequest | null;
  openDialog: (request: PromptRequest) => void;
  closeDialog: () => void;
  reportFailure: (title: string, error: unknown) => void;
  // reports: the shell's one workflow for this user and factory, and its latest snapshot
  reportWorkflow: ReportWorkflow;
  reportState: ReportState | null;
  /** Start a catalogue report or an order's summary sheet. */
  reportStarters: ReportStarters;
  signOut: () => void;
}

/** Each boolean says which screen is current. */
export interface PageFlags {
  isLive: boolean;
  isFleet: boolean;
  isLiveOrFleet: boolean;
  isMachine: boolean;
  isWorkers: boolean;
  isAlerts: boolean;
  isReports: boolean;
  isPerf: boolean;
  isMaint: boolean;
  isOrders: boolean;
  isLoop: boolean;
  isSettings: boolean;
  isAccount: boolean;
  isIntel: boolean;
  isInsights: boolean;
  isShifts: boolean;
  isOther: boolean;
}

/** Stable for the life of the workspace: regions may keep them in their inputs. */
export interface WorkspaceActions {
  /** Selects the machine and shows the machine screen. */
  openMachine: (key: string) => void;
  /** Opens the machine on the window that shows what it did at that instant. */
  openMachineAt: (key: string, atMs: number) => void;
  openScreen: (view: ScreenId) => void;
  /** The Machines screen with a KPI filter (default "total"). */
  openFleet: (filter?: KpiFilter) => void;
  setModal: (modal: ModalRequest | null) => void;
  pushToast: (toast: Omit<Toast, "id">) => void;
  openDialog: (request: PromptRequest) => void;
  reportFailure: (title: string, error: unknown) => void;
}

/** What a page region may read. Values change identity only when their content changes. */
export interface RegionContext {
  input: WorkspaceInputs;
  /** Screen now: what is drawn runs on it. */
  nowMs: number;
  /** Floor now: alerts and the tray run on it. */
  floorNowMs: number;
  factoryId: string;
  view: ScreenId;
  flags: PageFlags;
  /** The UI store; it is a new object every render, so read its fields, not the store itself. */
  ui: WorkspaceUiState;
  /** Every machine of the live fleet, in fleet order. */
  machines: readonly LiveMachine[];
  /** The floor order: the stored card order first, then every other machine in fleet order. */
  ordered: readonly LiveMachine[];
  selectedKey: string | null;
  /** The live key of the machine the Maintenance screen shows. */
  maintFocusKey: string | null;
  /** Something open needs the focused machine's parts and service log. */
  maintDetailsDemanded: boolean;
  /** Each machine's status by live key, judged once at screen now. */
  statusByKey: ReadonlyMap<string, MachineStatus>;
  /** By live key, at screen now. */
  linkStates: ReadonlyMap<string, LinkState>;
  /** Machines back after a silence in the last five minutes, by live key. */
  backAfterNotes: Readonly<Record<string, BackAfterNote>>;
  /** The shift at screen now, recomputed once a minute. */
  currentShift: ShiftInstance | undefined;
  /** Undefined when the factory has no shifts configured. */
  shiftRunning: boolean | undefined;
  actions: WorkspaceActions;
  /** The Alerts list's grouped feed, the same the rail's badge counts. */
  alerts: AlertsFeed;
  /** The factory's maintenance reminders, as the Maintenance screen's state reads them. */
  reminders: readonly MaintenanceReminder[];
  /** The reminder list has not answered yet. */
  remindersLoading: boolean;
  /** Why the reminder list could not be read; null when it could. */
  remindersError: string | null;
}

/** A maintenance reminder as the screens outside Maintenance read it. */
export interface MaintenanceReminder extends MaintenanceNoticeRecord {
  /** The total counter at which it fires; none when the stored value is not a number. */
  targetTotal: number | null;
}

/** What a page's state hook may read: the context without the values judged at screen now. */
export type PageStateContext = Pick<
  RegionContext,
  | "input"
  | "factoryId"
  | "view"
  | "flags"
  | "ui"
  | "machines"
  | "ordered"
  | "actions"
  | "selectedKey"
  | "currentShift"
  | "maintFocusKey"
  | "maintDetailsDemanded"
> & {
  /** The selected machine's history: the running shift, and the history pop-up's window. */
  machineHistory: SelectedMachineHistories;
};

export interface SelectedMachineHistories {
  detail: MachineHistory;
  popupDetail: MachineHistory;
}

/**
 * Page regions by key. Each page module adds its own key and type:
 *   declare module "../workspace/viewModel/types" { interface WorkspaceRegions { floor: FloorRegion } }
 */
// eslint-disable-next-line @typescript-eslint/no-empty-object-type -- filled by declaration merging
export interface WorkspaceRegions {}

export interface WorkspaceFrame {
  rootRef: RefObject<HTMLDivElement>;
  titleBar: TitleBarModel;
  rail: RailModel;
  themeVars: Readonly<Record<string, string>>;
  view: ScreenId;
  openScreen: (view: ScreenId) => void;
  selectedKey: string | null;
  /** The selected machine, else the first of the floor order: what the chart's actions work on. */
  chartSubject: LiveMachine | undefined;
  openMachine: (key: string) => void;
  openFleet: (filter?: KpiFilter) => void;
  maintFocusKey: string | null;
  maintDetailsDemanded: boolean;
  pushToast: (toast: Omit<Toast, "id">) => void;
  toasts: readonly ToastView[];
  modal: ModalModel;
  closeModal: () => void;
  isMachineDetailPopupOpen: boolean;
  isHistoryPopup: boolean;
  /** The Live screen shows the floor map because the factory has more than the card limit. */
  liveCardsMoved: boolean;
  /** The fleet counts in one line, at floor now, for the tray. */
  trayText: string;
  /** The machines in fault now, in the tray's counts. */
  faultedNow: number;
  alerts: AlertsFeed;
  /** The history pop-up's own window and its tab choice. */
  historyPopup: PopupWindowModel;
  signOut: () => void;
  palette: PaletteModel;
  openPalette: () => void;
  closePalette: () => void;
  onQuery: (value: string) => void;
  onQueryKey: (event: { key: string; preventDefault: () => void }) => void;
  stop: (event: { stopPropagation: () => void }) => void;
  /** A ZUVO staff member works as the owner: the owner's own actions are withheld. */
  staffVisit: boolean;
}

/** A region absent from the object is not built: its page draws its empty slot. */
export type WorkspaceViewModel = WorkspaceFrame & PageFlags & Partial<WorkspaceRegions>;

/** What a page component of the workspace receives. */
export interface PageProps {
  vm: WorkspaceViewModel;
}
