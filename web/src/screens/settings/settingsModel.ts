// The Settings screen's record: the factory clock and the shift plan (from its glance), the
// factory, the look, this computer, updates, the gateways and the About links. Pure: the page's state and the
// shell hand in every value and action.
import {
  IDLE_LOCK_CHOICES,
  idleLockButtonLabel,
  idleLockChoiceLabel,
} from "../../account/lock/idleLockChoices";
import { chipBackground } from "./notifications/notificationSettingsModel";
import type { LiveMachine } from "../../fleet/liveMachine";
import { isGatewayOnline } from "../../fleet/liveMerge";
import { formatAgeShort } from "../../production/durationTexts";
import { MINUTES_PER_DAY } from "../../production/shiftClock";
import type { FactoryShiftConfig } from "../../production/shiftConfig";
import type { ShiftPlanState } from "../../production/useFactorySettings";
import {
  COMPANY_NAME,
  DATA_REQUESTS_URL,
  PRIVACY_URL,
  SUPPORT_CHAT_URL,
  SUPPORT_EMAIL,
  SUPPORT_MAILTO_URL,
  SUPPORT_PAGE_URL,
  SUPPORT_PHONE_TEXT,
  TERMS_URL,
} from "../../runtime/externalLinks";
import { formatTimeSeconds, formatWeekdayDate, MISSING } from "../../runtime/format";
import type { DesktopPlatform } from "../../runtime/platform";
import { DEFAULT_TIME_ZONE } from "../../runtime/time";
import type { ThemeMode } from "../../theme/look";
import {
  clockParts,
  coverageLine,
  DIAL_CIRCUMFERENCE,
  FIXED,
  MUTED,
  NOW_MARK,
  planNow,
  planView,
  shiftCountText,
  type DialBand,
  type InkedLine,
  type ShiftChip,
} from "./shiftPlanGlance";

export type { DialBand, InkedLine, ShiftChip } from "./shiftPlanGlance";

export const SETTINGS_SECTIONS = [
  { id: "zuvo-stg-shifts", label: "Shifts", icon: "schedule" },
  { id: "zuvo-stg-factory", label: "Factory", icon: "factory" },
  { id: "zuvo-stg-look", label: "Look & sound", icon: "tune" },
  { id: "zuvo-stg-desktop", label: "This computer", icon: "desktop_windows" },
  { id: "zuvo-stg-alerts", label: "Notifications", icon: "notifications_active" },
  { id: "zuvo-stg-connection", label: "Connection", icon: "lan" },
  { id: "zuvo-stg-about", label: "About", icon: "info" },
] as const;

/** The updater's state; `lastCheck` is how the last look for a newer version ended. */
export interface SettingsUpdateInput {
  supported: boolean;
  offered: string | null;
  currentVersion: string;
  manual: boolean;
  lastCheck?: "current" | "offline" | "failed";
  onCheck: () => void;
}

export type ScaleStep = "in" | "out" | "reset";

export interface SettingsInputs {
  shiftConfig: FactoryShiftConfig;
  shiftPlanState: ShiftPlanState;
  factoryName: string;
  factoryId: string;
  gatewayUids: readonly string[];
  gatewayNames: Readonly<Record<string, string>>;
  gatewayLastSeenMs: Readonly<Record<string, number>>;
  machines: readonly LiveMachine[];
  themeMode: ThemeMode;
  onSetThemeMode: (mode: ThemeMode) => void;
  soundOn: boolean;
  onToggleSound: () => void;
  onPlayChime: () => void;
  onRenameFactory: () => void;
  uiScaleLabel: string;
  onScale: (step: ScaleStep) => void;
  onResetWorkspaceViews: () => void;
  native: boolean;
  /** This computer's system inside the shell; none in a browser. */
  platform: DesktopPlatform | null;
  /** The computer's own zone, to tell when it differs from the factory's. */
  deviceZone: string;
  onCopy: (key: string, text: string) => void;
  copiedKey: string | null;
  onJump: (sectionId: string) => void;
  appVersion: string;
  autostartOn: boolean | null;
  onToggleAutostart: () => void;
  idleLockMinutes: number;
  onSetIdleLock: (minutes: number) => void;
  onOpenLink: (address: string) => void;
  onReplayWalkthrough: (() => void) | null;
  update: SettingsUpdateInput;
  onEditPlan: () => void;
  nowMs: number;
}

export interface Look {
  ink: string;
  track: string;
  ring: string;
  knob: string;
  knobInk: string;
  word: "On" | "Off";
}

export interface ChoiceLook {
  chosen: boolean;
  shadow: string;
  ink: string;
  dot: string;
  rim: string;
}

export interface CopyControl {
  icon: string;
  ink: string;
  label: string;
  tip: string;
  copy: () => void;
}

export interface LockChoice extends ChoiceLook {
  minutes: number;
  label: string;
  choose: () => void;
}

export interface ThemeChoice extends ChoiceLook {
  mode: ThemeMode;
  label: string;
  icon: string;
  choose: () => void;
}

export interface GatewayRow {
  uid: string;
  name: string;
  machines: string;
  status: "Reachable" | "Not reachable";
  ink: string;
  chip: string;
  icon: string;
  pulse: string;
  lastUpload: string;
  copy: CopyControl;
}

export interface SettingsLink {
  label: string;
  icon: string;
  hint: string;
  open: () => void;
}

export interface SettingsUpdateCard {
  hasUpdater: boolean;
  updateVersion: string;
  updateStatus: string;
  updateStatusInk: string;
  updateHint: string;
  updateButton: string;
  updateButtonIcon: string;
  updateButtonOpacity: number;
  updateButtonActive: boolean;
  updateIcon: string;
  updateIconInk: string;
  updateIconSpin: string;
  checkUpdates: () => void;
}

export interface SettingsSection {
  id: string;
  label: string;
  icon: string;
  jump: () => void;
}

export interface SettingsModel extends SettingsUpdateCard {
  sections: readonly SettingsSection[];
  native: boolean;
  // clock and zone
  tz: string;
  localTime: string;
  clockDigits: string;
  clockMeridiem: string;
  showTzNote: boolean;
  tzSuggest: string;
  showTzAsk: boolean;
  tzAskTitle: string;
  tzAsk: string;
  tzAskTip: string;
  // shift plan
  planLoading: boolean;
  shiftCount: string;
  shiftNow: string;
  shiftNowInk: string;
  shiftSummary: string;
  editPlan: () => void;
  editPlanTip: string;
  dialCircumference: number;
  bands: readonly DialBand[];
  showNow: boolean;
  nowDash: string;
  nowOffset: string;
  shifts: readonly ShiftChip[];
  coverage: InkedLine;
  // factory
  factory: string;
  factoryEdit: () => void;
  factoryTip: string;
  factoryId: string;
  hasFactoryId: boolean;
  factoryIdCopy: CopyControl;
  // look and sound
  themeModes: readonly ThemeChoice[];
  soundOn: boolean;
  soundLook: Look;
  toggleSound: () => void;
  playChime: () => void;
  // this computer
  workspaceLabel: string;
  platform: string;
  scaleValue: string;
  scaleSmaller: () => void;
  scaleBigger: () => void;
  scaleReset: () => void;
  resetWorkspaceViews: () => void;
  hasAutostart: boolean;
  lockChoices: readonly LockChoice[];
  lockValue: string;
  autostartLabel: string;
  autostartSub: string;
  autostartOn: boolean;
  autostartLook: Look;
  toggleAutostart: () => void;
  // connection
  gateways: readonly GatewayRow[];
  connSummary: InkedLine;
  showNoGateways: boolean;
  // about
  aboutVersion: string;
  aboutPlatform: string;
  aboutLine: string;
  aboutCompany: string;
  helpLinks: readonly SettingsLink[];
  legalLinks: readonly SettingsLink[];
}

const PLAN_TIP =
  "Change the shifts, the No-Shift hours or the timezone — the website and the phone app follow";

const SYSTEM_NAMES: Readonly<Record<DesktopPlatform, string>> = {
  mac: "macOS",
  windows: "Windows",
  linux: "Linux",
};

function switchLook(on: boolean): Look {
  return on
    ? {
        ink: "var(--run)",
        track: "var(--run)",
        ring: "none",
        knob: "16px",
        knobInk: "#fff",
        word: "On",
      }
    : {
        ink: MUTED,
        track: "transparent",
        ring: "inset 0 0 0 2px var(--ink3)",
        knob: "0px",
        knobInk: MUTED,
        word: "Off",
      };
}

function choiceLook(chosen: boolean): ChoiceLook {
  return chosen
    ? {
        chosen,
        shadow: "inset 0 1px 3px rgba(0,0,0,.28)",
        ink: "var(--cy)",
        dot: "var(--cy)",
        rim: "var(--cy)",
      }
    : { chosen, shadow: "none", ink: "var(--ink2)", dot: "transparent", rim: MUTED };
}

function copyControl(key: string, text: string, inputs: SettingsInputs): CopyControl {
  const copy = () => inputs.onCopy(key, text);
  return inputs.copiedKey === key
    ? { icon: "check", ink: "var(--run)", label: "Copied", tip: "On your clipboard", copy }
    : { icon: "content_copy", ink: MUTED, label: "Copy", tip: "Copy to the clipboard", copy };
}

// ---- updates

/** The update card from the updater's state; a manual look that runs is "checking". */
export function settingsUpdateCard(update: SettingsUpdateInput): SettingsUpdateCard {
  const checking = update.manual;
  const offered = !checking && update.offered !== null;
  const outcome = checking || offered ? undefined : update.lastCheck;
  const status = checking
    ? "Checking…"
    : offered
      ? `${update.offered} ready`
      : outcome === "offline"
        ? "No internet"
        : outcome === "failed"
          ? "Could not check"
          : outcome === "current"
            ? "Up to date"
            : "";
  const statusInk =
    checking || offered
      ? "var(--cy)"
      : outcome === "offline" || outcome === "failed"
        ? "var(--stop)"
        : outcome === "current"
          ? "var(--run)"
          : MUTED;
  const hint = checking
    ? "Looking for a newer version"
    : offered
      ? "Click to see what has changed and decide"
      : outcome === "offline"
        ? "Could not reach Zuvo just now — it will look again later"
        : outcome === "failed"
          ? "Something went wrong looking. Click to try again"
          : outcome === "current"
            ? "You are on the newest version"
            : "Zuvo looks on its own; click to look now";
  const button = checking
    ? "Checking…"
    : offered
      ? "See what's new"
      : outcome === "offline" || outcome === "failed"
        ? "Try again"
        : outcome === "current"
          ? "Check again"
          : "Check now";
  return {
    hasUpdater: update.supported,
    updateVersion: `ZCS ${update.currentVersion}`,
    updateStatus: status,
    updateStatusInk: statusInk,
    updateHint: hint,
    updateButton: button,
    updateButtonIcon: offered ? "system_update_alt" : "refresh",
    updateButtonOpacity: checking ? 0.6 : 1,
    updateButtonActive: !checking,
    updateIcon: offered ? "system_update_alt" : checking ? "progress_activity" : "update",
    updateIconInk: offered ? "var(--cy)" : MUTED,
    updateIconSpin: checking ? "zuvoUpSpin 1.1s linear infinite" : "none",
    checkUpdates: checking ? () => {} : update.onCheck,
  };
}

// ---- links

export function settingsLinks(
  openLink: (address: string) => void,
  replay: (() => void) | null,
): { helpLinks: SettingsLink[]; legalLinks: SettingsLink[] } {
  const link = (label: string, icon: string, hint: string, address: string): SettingsLink => ({
    label,
    icon,
    hint,
    open: () => openLink(address),
  });
  const helpLinks = [
    link("Email support", "mail", SUPPORT_EMAIL, SUPPORT_MAILTO_URL),
    link("WhatsApp support", "phone", SUPPORT_PHONE_TEXT, SUPPORT_CHAT_URL),
    link("Support page", "help", "Company details and troubleshooting tips", SUPPORT_PAGE_URL),
  ];
  if (replay)
    helpLinks.unshift({
      label: "Replay the walkthrough",
      icon: "replay",
      hint: "The 1-minute welcome, then a guided look at five screens",
      open: replay,
    });
  return {
    helpLinks,
    legalLinks: [
      link("Privacy policy", "shield", "How your factory and account data is handled", PRIVACY_URL),
      link(
        "Terms and conditions",
        "description",
        "The agreement for Zuvo hardware, apps and cloud service",
        TERMS_URL,
      ),
      link(
        "Your data and requests",
        "person",
        "See, correct or delete your data, and how to ask",
        DATA_REQUESTS_URL,
      ),
    ],
  };
}

// ---- connection

function gatewayRows(inputs: SettingsInputs): GatewayRow[] {
  const { nowMs } = inputs;
  return inputs.gatewayUids.map((uid) => {
    const own = inputs.machines.filter((machine) => machine.gatewayUid === uid);
    const lastSeen = inputs.gatewayLastSeenMs[uid] ?? 0;
    const reachable = isGatewayOnline(lastSeen, own, nowMs);
    const ink = reachable ? "var(--run)" : "var(--off)";
    return {
      uid,
      name: inputs.gatewayNames[uid] || uid,
      machines: `${own.length} machine${own.length === 1 ? "" : "s"}`,
      status: reachable ? "Reachable" : "Not reachable",
      ink,
      chip: chipBackground(ink),
      icon: reachable ? "router" : "wifi_off",
      pulse: reachable ? "zuvoPulse 2.4s ease-in-out infinite" : "none",
      lastUpload:
        lastSeen > 0 ? `last upload ${formatAgeShort(lastSeen, nowMs)} ago` : "no upload seen yet",
      copy: copyControl(`gateway:${uid}`, uid, inputs),
    };
  });
}

function connectionSummary(rows: readonly GatewayRow[]): InkedLine {
  const total = rows.length;
  const online = rows.filter((row) => row.status === "Reachable").length;
  if (total === 0) return { text: "No gateway claimed yet", icon: "router", ink: MUTED };
  if (online === total)
    return {
      text: total === 1 ? "Gateway reachable" : "All gateways reachable",
      icon: "cloud_done",
      ink: "var(--run)",
    };
  if (online === 0) return { text: "No gateway reachable", icon: "cloud_off", ink: "var(--off)" };
  return { text: `${online} of ${total} reachable`, icon: "cloud_off", ink: "var(--stop)" };
}

// ---- the record

export function buildSettingsViewModel(inputs: SettingsInputs): SettingsModel {
  const config = inputs.shiftConfig;
  const state = inputs.shiftPlanState;
  const ready = state === "ready";
  const zone = config.timezone || DEFAULT_TIME_ZONE;
  const localTime =
    state === "unavailable"
      ? MISSING
      : `${formatWeekdayDate(inputs.nowMs)}, ${formatTimeSeconds(inputs.nowMs)}`;
  const clock = clockParts(state === "unavailable" ? MISSING : formatTimeSeconds(inputs.nowMs));
  const now = planNow(config, ready, inputs.nowMs);
  const plan = ready ? planView(config, now, inputs.onEditPlan) : { bands: [], shifts: [] };
  const shiftCount = shiftCountText(config, state);
  const shiftSummary =
    state === "loading"
      ? ""
      : state === "unavailable"
        ? "The shift plan could not be read just now"
        : [shiftCount, now.text].filter(Boolean).join(" · ");
  const showNow = ready && now.minute !== null && plan.bands.length > 0;
  const nowOffset = showNow
    ? FIXED((-now.minute! / MINUTES_PER_DAY) * DIAL_CIRCUMFERENCE + NOW_MARK / 2)
    : "0";
  const system = inputs.platform ? SYSTEM_NAMES[inputs.platform] : null;
  const native = inputs.native;
  const gateways = gatewayRows(inputs);
  const hasFactoryId = inputs.factoryId !== "";
  const autostartOn = inputs.autostartOn === true;
  return {
    sections: SETTINGS_SECTIONS.map((section) => ({
      ...section,
      label: section.id === "zuvo-stg-desktop" && !native ? "This browser" : section.label,
      jump: () => inputs.onJump(section.id),
    })),
    native,
    tz: ready ? zone : MISSING,
    localTime,
    clockDigits: clock.digits,
    clockMeridiem: clock.meridiem,
    showTzNote: ready && inputs.deviceZone !== zone,
    tzSuggest: `Every time here is the factory's own clock (${zone}). This computer is on ${inputs.deviceZone}.`,
    showTzAsk: ready && config.timezoneRequired,
    tzAskTitle: "This factory has never had a timezone set",
    tzAsk: `Until one is chosen, every clock, shift boundary and report is being cut on ${DEFAULT_TIME_ZONE.replaceAll("_", " ")} time. Open the shift plan and choose the one where the machines are.`,
    tzAskTip: "Open the shift plan and choose your factory's timezone",
    planLoading: state === "loading",
    shiftCount,
    shiftNow: now.text,
    shiftNowInk: now.ink,
    shiftSummary,
    editPlan: inputs.onEditPlan,
    editPlanTip: PLAN_TIP,
    dialCircumference: DIAL_CIRCUMFERENCE,
    bands: plan.bands,
    showNow,
    nowDash: `${NOW_MARK} ${FIXED(DIAL_CIRCUMFERENCE)}`,
    nowOffset,
    shifts: plan.shifts,
    coverage: coverageLine(config, state),
    factory: inputs.factoryName.trim() || MISSING,
    factoryEdit: inputs.onRenameFactory,
    factoryTip: "Click to rename your factory",
    factoryId: hasFactoryId ? inputs.factoryId : MISSING,
    hasFactoryId,
    factoryIdCopy: copyControl("factory", inputs.factoryId, inputs),
    themeModes: (
      [
        ["auto", "Match system", "desktop_windows"],
        ["light", "Light", "light_mode"],
        ["dark", "Dark", "dark_mode"],
      ] as const
    ).map(([mode, label, icon]) => ({
      mode,
      label,
      icon,
      ...choiceLook(inputs.themeMode === mode),
      choose: () => inputs.onSetThemeMode(mode),
    })),
    soundOn: inputs.soundOn,
    soundLook: switchLook(inputs.soundOn),
    toggleSound: () => {
      if (!inputs.soundOn) inputs.onPlayChime();
      inputs.onToggleSound();
    },
    playChime: inputs.onPlayChime,
    workspaceLabel: native ? "This computer" : "This browser",
    platform: native && system ? system : "Browser",
    scaleValue: inputs.uiScaleLabel,
    scaleSmaller: () => inputs.onScale("out"),
    scaleBigger: () => inputs.onScale("in"),
    scaleReset: () => inputs.onScale("reset"),
    resetWorkspaceViews: inputs.onResetWorkspaceViews,
    lockChoices: IDLE_LOCK_CHOICES.map((minutes) => ({
      minutes,
      label: idleLockButtonLabel(minutes),
      ...choiceLook(inputs.idleLockMinutes === minutes),
      choose: () => inputs.onSetIdleLock(minutes),
    })),
    lockValue: idleLockChoiceLabel(inputs.idleLockMinutes),
    hasAutostart: native && system !== null && inputs.autostartOn !== null,
    autostartLabel: `Start with ${system ?? "this computer"}`,
    autostartSub:
      inputs.platform === "mac"
        ? "Opens quietly to the menu bar when you log in"
        : "Opens quietly to the notification area when the computer starts",
    autostartOn,
    autostartLook: switchLook(autostartOn),
    toggleAutostart: inputs.onToggleAutostart,
    gateways,
    connSummary: connectionSummary(gateways),
    showNoGateways: gateways.length === 0,
    aboutVersion: `Version ${inputs.appVersion}`,
    aboutPlatform: native && system ? `${system} desktop app` : "Browser app",
    aboutLine: "Zuvo Vizedov Arozov · one screen for every machine on the floor",
    aboutCompany: `Published by ${COMPANY_NAME}`,
    ...settingsLinks(inputs.onOpenLink, inputs.onReplayWalkthrough),
    ...settingsUpdateCard(inputs.update),
  };
}
