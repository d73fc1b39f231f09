// The Settings screen's record: the factory clock and shift plan at a glance, the factory, the
// look, this computer, updates, the gateways and the About links. Pure: the page's state and the
// shell hand in every value and action.
import { chipBackground } from "../alerts/notificationSettingsModel";
import type { LiveMachine } from "../fleet/liveMachine";
import { isGatewayOnline } from "../fleet/liveMerge";
import { formatAgeShort } from "../production/durationTexts";
import { currentShift, inNoShiftPeriod, zonedMinuteOfDay } from "../production/shiftCalendar";
import {
  formatClockMinutes,
  MINUTES_PER_DAY,
  minuteInWindow,
  parseClockMinutes,
  windowLengthMinutes,
} from "../production/shiftClock";
import {
  runsWhere,
  shiftGapRanges,
  shiftOverlapRanges,
  type MinuteRange,
} from "../production/shiftChecks";
import type { FactoryShiftConfig } from "../production/shiftConfig";
import { NO_SHIFT_INK } from "../production/shiftPlan";
import type { ShiftPlanState } from "../production/useFactorySettings";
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
} from "../runtime/externalLinks";
import { formatTimeSeconds, formatWeekdayDate, MISSING } from "../runtime/format";
import type { DesktopPlatform } from "../runtime/platform";
import { DEFAULT_TIME_ZONE } from "../runtime/time";
import type { ThemeMode } from "../theme/look";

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

export interface DialBand {
  key: string;
  name: string;
  times: string;
  color: string;
  dash: string;
  offset: string;
  width: string;
  hours: string;
  tag: string;
  opacity: number;
}

export interface ShiftChip {
  key: string;
  label: string;
  short: string;
  icon: string | null;
  times: string;
  color: string;
  chip: string;
  tag: string;
  pressed: boolean;
  muted: boolean;
  edit: () => void;
}

export interface InkedLine {
  text: string;
  icon: string;
  ink: string;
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

/** The dial's radius in the SVG's units. */
const DIAL_RADIUS = 52;
const DIAL_CIRCUMFERENCE = 2 * Math.PI * DIAL_RADIUS;
const NOW_MARK = 2.6;
const PLAN_TIP =
  "Change the shifts, the No-Shift hours or the timezone — the website and the phone app follow";
const MUTED = "var(--ink3)";
const FIXED = (value: number) => value.toFixed(2);

const SYSTEM_NAMES: Readonly<Record<DesktopPlatform, string>> = {
  mac: "macOS",
  windows: "Windows",
  linux: "Linux",
};

export function switchLook(on: boolean): Look {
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

export function choiceLook(chosen: boolean): ChoiceLook {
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

// ---- clock, zone and shift plan

const rangesText = (ranges: readonly MinuteRange[]) =>
  ranges.map(([from, to]) => `${formatClockMinutes(from)} to ${formatClockMinutes(to)}`).join(", ");

interface PlanWindow {
  key: string;
  start: number;
  end: number;
  length: number;
}

function windowOf(key: string, startText: string, endText: string): PlanWindow | null {
  const start = parseClockMinutes(startText);
  const end = parseClockMinutes(endText);
  if (start === undefined || end === undefined) return null;
  return { key, start, end, length: windowLengthMinutes(start, end) };
}

const timesOf = (w: PlanWindow) => `${formatClockMinutes(w.start)} → ${formatClockMinutes(w.end)}`;

const inside = (w: PlanWindow, minute: number) => minuteInWindow(minute, w.start, w.end);

function coverageLine(config: FactoryShiftConfig, state: ShiftPlanState): InkedLine {
  if (state === "loading") return { text: "Loading the shift plan…", icon: "schedule", ink: MUTED };
  if (state === "unavailable")
    return {
      text: "The shift plan could not be read just now, so nothing is shown here rather than a guess. It appears as soon as it can be read. Nothing has been changed.",
      icon: "cloud_off",
      ink: MUTED,
    };
  const warn = (text: string): InkedLine => ({ text, icon: "warning", ink: "var(--stop)" });
  if (config.shifts.length === 0)
    return warn(
      "No shifts configured yet — set them up on the web dashboard so reports and shift cards can be cut correctly.",
    );
  const overlaps = shiftOverlapRanges({ ...config, noShiftPeriods: [] });
  if (overlaps.length > 0)
    return warn(
      `Two of your shifts claim the same hours — ${rangesText(overlaps)}. Those hours are counted in both shifts' figures and reports. Open Edit shift plan and give each shift its own hours.`,
    );
  const shiftWindows = config.shifts
    .map((shift, i) => windowOf(String(i), shift.start, shift.end))
    .filter((w): w is PlanWindow => w !== null);
  const closedInShift = runsWhere(
    (minute) => shiftWindows.some((w) => inside(w, minute)) && inNoShiftPeriod(config, minute),
  );
  if (closedInShift.length > 0)
    return warn(
      `Some No-Shift hours are also inside a shift — ${rangesText(closedInShift)}. Open Edit shift plan and take those hours out of one of them.`,
    );
  const gaps = shiftGapRanges(config);
  if (gaps.length > 0)
    return warn(
      `Your shifts do not cover all 24 hours yet — ${rangesText(gaps)} is uncovered. If the factory does not run then, add a No-Shift block for those hours in Edit shift plan; it keeps reports and shift cards correct and never shows up as a shift anywhere.`,
    );
  const full = (text: string): InkedLine => ({ text, icon: "check_circle", ink: "var(--run)" });
  return config.noShiftPeriods.length > 0
    ? full(
        "Your shifts and No-Shift hours cover all 24 hours. Hours marked No-Shift never show up as a shift anywhere — not in a report, not on a card.",
      )
    : full(
        "Your shifts cover all 24 hours. If the factory does not run at night, add a No-Shift block for those hours in Edit shift plan — it keeps reports and shift cards correct, and never shows up as a shift anywhere.",
      );
}

function shiftCountText(config: FactoryShiftConfig, state: ShiftPlanState): string {
  if (state === "loading") return "Shifts";
  if (state === "unavailable") return MISSING;
  const n = config.shifts.length;
  const m = config.noShiftPeriods.length;
  return `${n} ${n === 1 ? "Shift" : "Shifts"}${m > 0 ? ` · ${m} No-Shift` : ""}`;
}

interface PlanNow {
  runningIndex: number | null;
  minute: number | null;
  text: string;
  ink: string;
}

function planNow(config: FactoryShiftConfig, ready: boolean, nowMs: number): PlanNow {
  if (!ready) return { runningIndex: null, minute: null, text: "", ink: MUTED };
  const zone = config.timezone || DEFAULT_TIME_ZONE;
  const minute = Number.isFinite(nowMs) ? zonedMinuteOfDay(nowMs, zone) : NaN;
  const known = Number.isFinite(minute) ? minute : null;
  const running = currentShift(config, nowMs);
  if (running)
    return {
      runningIndex: running.index,
      minute: known,
      text: `${running.label} is on now`,
      ink: "var(--run)",
    };
  if (known !== null && inNoShiftPeriod(config, known))
    return {
      runningIndex: null,
      minute: known,
      text: "No-Shift period — the factory is closed right now",
      ink: MUTED,
    };
  const text = config.shifts.length > 0 ? "No shift running right now" : "";
  return { runningIndex: null, minute: known, text, ink: MUTED };
}

function dialBand(
  w: PlanWindow,
  name: string,
  color: string,
  tag: string,
  opacity: number,
): DialBand {
  const arc = (w.length / MINUTES_PER_DAY) * DIAL_CIRCUMFERENCE;
  return {
    key: w.key,
    name,
    times: timesOf(w),
    color,
    dash: `${FIXED(arc)} ${FIXED(DIAL_CIRCUMFERENCE)}`,
    offset: FIXED((-w.start / MINUTES_PER_DAY) * DIAL_CIRCUMFERENCE),
    width: `${FIXED((w.length / MINUTES_PER_DAY) * 100)}%`,
    hours: `${Math.round(w.length / 60)}h`,
    tag,
    opacity,
  };
}

interface PlanView {
  bands: DialBand[];
  shifts: ShiftChip[];
}

function planView(config: FactoryShiftConfig, now: PlanNow, onEdit: () => void): PlanView {
  const bands: DialBand[] = [];
  const shifts: ShiftChip[] = [];
  const somethingRuns = now.runningIndex !== null;
  config.shifts.forEach((shift, i) => {
    const w = windowOf(`shift-${i}`, shift.start, shift.end);
    if (!w) return;
    const running = now.runningIndex === i;
    const tag = running ? "ON NOW" : "";
    bands.push(dialBand(w, shift.label, shift.color, tag, somethingRuns && !running ? 0.82 : 1));
    shifts.push({
      key: w.key,
      label: shift.label,
      short: (shift.name || shift.label).slice(0, 2),
      icon: null,
      times: timesOf(w),
      color: shift.color,
      chip: `color-mix(in srgb, ${shift.color} 16%, transparent)`,
      tag,
      pressed: running,
      muted: false,
      edit: onEdit,
    });
  });
  config.noShiftPeriods.forEach((period, i) => {
    const w = windowOf(`closed-${i}`, period.start_time, period.end_time);
    if (!w) return;
    const closed = now.minute !== null && inside(w, now.minute);
    const tag = closed ? "CLOSED NOW" : "";
    bands.push(dialBand(w, "No shift", NO_SHIFT_INK, tag, 1));
    shifts.push({
      key: w.key,
      label: "No shift",
      short: "",
      icon: "bedtime",
      times: timesOf(w),
      color: NO_SHIFT_INK,
      chip: chipBackground(MUTED),
      tag,
      pressed: false,
      muted: true,
      edit: onEdit,
    });
  });
  return { bands, shifts };
}

function clockParts(time: string): { digits: string; meridiem: string } {
  const cut = time.lastIndexOf(" ");
  return cut < 0
    ? { digits: time, meridiem: "" }
    : { digits: time.slice(0, cut), meridiem: time.slice(cut + 1) };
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
