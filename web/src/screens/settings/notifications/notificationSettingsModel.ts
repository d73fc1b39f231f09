// Settings › Notifications: per kind of alert, what the Alerts list keeps and what pops up on
// this computer, the floor limits, quiet hours, the master switches and a live preview of what
// would reach the user right now and why.
import {
  ALERT_KINDS,
  ALERT_KIND_WORDING,
  CRITICAL_KINDS,
  MACHINE_ALERT_KINDS,
  type AlertKind,
  type InboxKind,
  type InboxSwitches,
} from "../../../alerts/alertKinds";
import { inQuietHours, notifyDecision } from "../../../alerts/notificationDecisions";
import {
  isSourceOn,
  type NotificationSource,
  type SourceSwitches,
} from "../../../alerts/notificationSources";
import type { FloorLimits, NotifyPrefs, QuietHours } from "../../../alerts/notifyPrefs";
import { MINUTE_MS } from "../../../runtime/time";

export type NotificationPlatform = "mac" | "linux" | "windows";

/** "mac" on the mac look, "linux" on a Linux computer, else "windows". */
export function notificationPlatform(macLook: boolean, userAgent: string): NotificationPlatform {
  if (macLook) return "mac";
  return /Linux|X11/.test(userAgent) && !/Android/.test(userAgent) ? "linux" : "windows";
}

interface PlatformWords {
  os: string;
  path: string;
  masterSub: string;
  shownNote: string;
  footnote: string;
}

const SHOWN_BESIDE_CLOCK = "This is what would appear beside the clock right now.";

const PLATFORM_WORDS: Readonly<Record<NotificationPlatform, PlatformWords>> = {
  mac: {
    os: "macOS",
    path: "System Settings › Notifications",
    masterSub: "Appears at the top right of the screen, even while the app is in the menu bar",
    shownNote: SHOWN_BESIDE_CLOCK,
    footnote:
      "macOS has the last word: Focus modes and the app's entry in System Settings › Notifications sit above these switches.",
  },
  linux: {
    os: "Linux",
    path: "your desktop's notification settings",
    masterSub: "Pops up on the desktop, even while the app is closed to the tray",
    shownNote: "This is what would appear on your desktop right now.",
    footnote:
      "Your desktop has the last word: Do Not Disturb and the app's entry in your desktop's notification settings sit above these switches.",
  },
  windows: {
    os: "Windows",
    path: "Windows Settings › System › Notifications",
    masterSub: "Pops up beside the clock, even while the app is closed to the notification area",
    shownNote: SHOWN_BESIDE_CLOCK,
    footnote:
      "Windows has the last word: Focus Assist, Do Not Disturb and the app's entry in Windows Settings › System › Notifications all sit above these switches.",
  },
};

// ---- switch and chip visuals

export interface SwitchVisual {
  ink: string;
  track: string;
  knob: string;
}

function switchVisual(on: boolean): SwitchVisual {
  return on
    ? { ink: "var(--cy)", track: "rgba(0,212,255,.3)", knob: "16px" }
    : { ink: "var(--ink3)", track: "rgba(130,145,165,.22)", knob: "0px" };
}

const CHIP_BACKGROUNDS: Readonly<Record<string, string>> = {
  "var(--flt)": "rgba(234,179,8,.16)",
  "var(--off)": "rgba(248,113,113,.14)",
  "var(--run)": "rgba(16,185,129,.14)",
  "var(--cy)": "rgba(0,212,255,.14)",
  "var(--stop)": "rgba(245,158,11,.14)",
  "var(--ind)": "rgba(129,140,248,.16)",
  "#a78bfa": "rgba(167,139,250,.16)",
};

export const chipBackground = (ink: string): string =>
  CHIP_BACKGROUNDS[ink] ?? "rgba(130,145,165,.14)";

// ---- cells and rows

export interface SwitchCell extends SwitchVisual {
  type: "switch";
  caption: "INBOX" | "POP-UP";
  on: boolean;
  tip: string;
  label: string;
  toggle: () => void;
  opacity: number;
}

export interface TextCell {
  type: "text";
  caption: "INBOX" | "POP-UP";
  text: string;
  tip: string;
  ink: string;
  locked: boolean;
}

export type NotificationCell = SwitchCell | TextCell;

export interface LimitChoice {
  label: string;
  marked: boolean;
  choose: () => void;
}

export interface LimitChoices {
  lead: string;
  label: string;
  choices: readonly LimitChoice[];
}

export interface NotificationSubRow {
  kind: AlertKind;
  label: string;
  detail: string;
  detailInk: string;
  icon: string;
  iconInk: string;
  tip: string;
  cells: readonly NotificationCell[];
  limits: LimitChoices | null;
}

export interface NotificationGroupRow {
  id: string;
  label: string;
  detail: string;
  icon: string;
  ink: string;
  chip: string;
  note: string | null;
  cells: readonly NotificationCell[];
  subRows: readonly NotificationSubRow[];
}

export interface QuietPrompt {
  title: string;
  message: string;
  value: string;
  confirmLabel: string;
  /** Takes an "HH:MM" answer; anything else is not taken. */
  onPick: (answer: string) => void;
}

export interface NotificationSettingsInputs {
  notify: NotifyPrefs;
  native: boolean;
  platform: NotificationPlatform;
  /** None while the desktop notifier has not said yet. */
  supported: boolean | null;
  permission: boolean | null;
  windowHidden: boolean;
  /** Which preview the carousel shows: the screen time in steps of 5,000 ms. */
  carouselStep: number;
  localHHMM: string;
  inbox: SourceSwitches;
  onSetKind: (kind: AlertKind, on: boolean) => void;
  onSetInboxKind: (kind: InboxKind, on: boolean) => void;
  onUpdateNotify: (partial: Partial<NotifyPrefs>) => void;
  onUpdateQuiet: (partial: Partial<QuietHours>) => void;
  onSetFloorLimit: (partial: Partial<FloorLimits>) => void;
  onToggleInbox: (source: NotificationSource, on: boolean) => void;
  openTimePrompt: (prompt: QuietPrompt) => void;
  onSendTest: () => void;
}

export interface NotificationSettingsModel {
  native: boolean;
  columns: string;
  title: string;
  state: string;
  stateInk: string;
  masterLabel: string;
  masterSub: string;
  previewAnim: string;
  previewCount: string;
  previewIcon: string;
  previewInk: string;
  previewChip: string;
  previewTitle: string;
  previewBody: string;
  previewNote: string;
  previewNoteInk: string;
  subOpacity: number;
  desktopInk: string;
  desktopTrack: string;
  desktopKnob: string;
  desktopOn: boolean;
  toggleDesktop: () => void;
  onlyHiddenInk: string;
  onlyHiddenTrack: string;
  onlyHiddenKnob: string;
  onlyHiddenOn: boolean;
  toggleOnlyHidden: () => void;
  rows: readonly NotificationGroupRow[];
  quietOn: boolean;
  quietInk: string;
  quietTrack: string;
  quietKnob: string;
  quietSummary: string;
  quietFromText: string;
  quietToText: string;
  pickQuietFrom: () => void;
  pickQuietTo: () => void;
  toggleQuiet: () => void;
  quietCriticalOn: boolean;
  quietCriticalInk: string;
  quietCriticalTrack: string;
  quietCriticalKnob: string;
  toggleQuietCritical: () => void;
  sendTest: () => void;
  footnote: string;
}

// ---- limits

interface LimitSpec {
  choices: readonly number[];
  unit: "m" | "%";
  read: (limits: FloorLimits) => number;
  write: (value: number) => Partial<FloorLimits>;
}

const LIMITS: Partial<Record<AlertKind, LimitSpec>> = {
  "stopped-too-long": {
    choices: [15, 20, 30, 45, 60],
    unit: "m",
    read: (l) => Math.round(l.unexplainedStopMs / MINUTE_MS),
    write: (m) => ({ unexplainedStopMs: m * MINUTE_MS }),
  },
  "slow-to-clear": {
    choices: [10, 15, 20, 30, 45],
    unit: "m",
    read: (l) => Math.round(l.slowFaultMs / MINUTE_MS),
    write: (m) => ({ slowFaultMs: m * MINUTE_MS }),
  },
  "speed-change": {
    choices: [5, 10, 15, 20],
    unit: "%",
    read: (l) => l.speedChangePct,
    write: (p) => ({ speedChangePct: p }),
  },
};

function limitChoices(
  kind: AlertKind,
  spec: LimitSpec,
  input: NotificationSettingsInputs,
  label: string,
): LimitChoices {
  const current = spec.read(input.notify.floor);
  const values = spec.choices.includes(current)
    ? spec.choices
    : [...spec.choices, current].sort((a, b) => a - b);
  return {
    lead: kind === "speed-change" ? "TELL ME WHEN IT CHANGES BY" : "TELL ME AFTER",
    label: `${label}: when to tell me`,
    choices: values.map((value) => ({
      label: `${value}${spec.unit}`,
      marked: value === current,
      choose: () => input.onSetFloorLimit(spec.write(value)),
    })),
  };
}

// ---- preview

const SAMPLES: Readonly<Record<AlertKind, { title: string; body: string }>> = {
  "stopped-too-long": {
    title: "KM-04 — stopped 31m, no reason given",
    body: "Powered on, not knitting, and no fault on the panel",
  },
  "slow-to-clear": {
    title: "Top IRO on KM-02 — showing for 41m",
    body: "Usually a broken yarn waiting to be re-threaded",
  },
  "speed-change": {
    title: "KM-01 slowed down from 26 to 21 RPM",
    body: "Down 19%. Held at the new speed for 6m",
  },
  fault: { title: "KM-03", body: "Middle IRO — machine stopped" },
  offline: { title: "KM-06", body: "Machine is no longer reachable" },
  online: { title: "KM-06", body: "Machine is back online" },
  roll: { title: "KM-01", body: "Roll completed — total 148" },
  maintenance: {
    title: "Needle inspection due",
    body: "KM-02 · counter passed the service point",
  },
  // The discovery notice of one waiting panel, KM-07.
  discovery: { title: "Machine waiting to be set up", body: "Open Vizedov Arozov to name it." },
};

interface Header {
  state: string;
  stateInk: string;
  notAvailable: boolean;
  blocked: boolean;
  effectiveOn: boolean;
}

function headerOf(input: NotificationSettingsInputs, words: PlatformWords): Header {
  const notAvailable = input.supported === false;
  const blocked = input.supported === true && input.permission === false;
  const effectiveOn = input.notify.desktopOn && !notAvailable && !blocked;
  if (!input.native)
    return { state: "INBOX", stateInk: "var(--ink3)", notAvailable, blocked, effectiveOn };
  if (notAvailable)
    return { state: "NOT AVAILABLE", stateInk: "var(--off)", notAvailable, blocked, effectiveOn };
  if (blocked)
    return {
      state: `BLOCKED IN ${words.os.toUpperCase()}`,
      stateInk: "var(--off)",
      notAvailable,
      blocked,
      effectiveOn,
    };
  return {
    state: effectiveOn ? "ON" : "OFF",
    stateInk: effectiveOn ? "var(--run)" : "var(--ink3)",
    notAvailable,
    blocked,
    effectiveOn,
  };
}

function previewNoteOf(
  kind: AlertKind | null,
  input: NotificationSettingsInputs,
  header: Header,
  words: PlatformWords,
): { note: string; ink: string } {
  const { os } = words;
  if (header.notAvailable)
    return { note: `This build cannot show ${os} alerts.`, ink: "var(--off)" };
  if (header.blocked)
    return {
      note: `${os} is blocking alerts for Zuvo Vizedov Arozov. Turn them back on in ${words.path}.`,
      ink: "var(--off)",
    };
  if (input.supported === null)
    return { note: `Checking whether ${os} will show alerts…`, ink: "var(--ink3)" };
  const notShown = (note: string) => ({ note, ink: "var(--stop)" });
  if (!input.notify.desktopOn)
    return notShown(`${os} alerts are off. The app still shows these inside its own window.`);
  if (kind === null) return notShown("Switch at least one kind on to be told about anything.");
  const decision = notifyDecision(kind, input.notify, {
    windowHidden: input.windowHidden,
    localHHMM: input.localHHMM,
    canNotify: true,
  });
  if (decision.show) return { note: words.shownNote, ink: "var(--ink3)" };
  switch (decision.reason) {
    case "window-visible":
      return notShown(
        "You are looking at the app, so this would stay inside the window. Switch off “only when the app is out of sight” to get it anyway.",
      );
    case "quiet-hours":
      return notShown(
        input.notify.quiet.allowCritical
          ? "Quiet hours are on right now — only a stopped machine would come through."
          : "Quiet hours are on right now — nothing would come through.",
      );
    case "kind-off":
      return notShown("This kind is switched off.");
    default:
      return notShown(`${os} alerts are off.`);
  }
}

// ---- quiet hours

const EXACT_CLOCK = /^([01]\d|2[0-3]):([0-5]\d)$/;

/** "10:00 PM" for "22:00"; null when the text is not an exact clock time. */
function twelveHourText(hhmm: string): string | null {
  const match = EXACT_CLOCK.exec(hhmm);
  if (!match) return null;
  const hour = Number(match[1]);
  return `${hour % 12 === 0 ? 12 : hour % 12}:${match[2]} ${hour < 12 ? "AM" : "PM"}`;
}

function quietSummaryOf(quiet: QuietHours, localHHMM: string): string {
  if (!quiet.on) return "Silence alerts overnight, or across a shift you are not on";
  const from = twelveHourText(quiet.from);
  const to = twelveHourText(quiet.to);
  const window = `${from ?? quiet.from} to ${to ?? quiet.to}`;
  if (from === null || to === null)
    return `${window} · not a time this can read, so nothing is being silenced. Pick the two times again.`;
  if (quiet.from === quiet.to)
    return `${window} · a window of no length, so nothing is being silenced`;
  return inQuietHours(localHHMM, quiet) ? `${window} · on right now` : window;
}

const clockButtonText = (hhmm: string) => (hhmm === "" ? "Set" : (twelveHourText(hhmm) ?? hhmm));

// ---- rows

const NOT_POPPED_UP =
  "This computer does not pop these up. They are kept in the Alerts list on the website and the phone app.";

type CellSpec =
  | { local: InboxKind }
  | { source: NotificationSource }
  | { popup: AlertKind }
  | { summary: "inbox" | "kinds" }
  | { reason: string };

interface GroupSpec {
  id: string;
  label: string;
  detail: string;
  icon: string;
  ink: string;
  inbox: CellSpec;
  popup: CellSpec;
  note?: string;
}

const GROUPS: readonly GroupSpec[] = [
  {
    id: "machines",
    label: "Machines",
    detail: "Stops with no reason, faults left standing, speed changes, offline and back",
    icon: "precision_manufacturing",
    ink: "var(--off)",
    inbox: { summary: "inbox" },
    popup: { summary: "kinds" },
  },
  {
    id: "rolls",
    label: "Rolls",
    detail: "A machine finishes a roll",
    icon: "inventory_2",
    ink: "var(--cy)",
    inbox: { local: "roll" },
    popup: { popup: "roll" },
  },
  {
    id: "shifts",
    label: "Shifts",
    detail: "Workers starting and ending shifts",
    icon: "schedule",
    ink: "var(--run)",
    inbox: { reason: "No Alerts list keeps shift changes. The phone app can be told about them." },
    popup: {
      reason: "This computer cannot pop up shift changes. The phone app can be told about them.",
    },
    note: "Only the phone app is told about shifts.",
  },
  {
    id: "system",
    label: "System",
    detail: "Factory name, shift plan and setting changes",
    icon: "settings",
    ink: "var(--ind)",
    inbox: { source: "system" },
    popup: { reason: NOT_POPPED_UP },
  },
  {
    id: "discovery",
    label: "Discovery",
    detail: "New gateways and machines detected",
    icon: "radar",
    ink: "#a78bfa",
    inbox: { source: "discovery" },
    popup: { popup: "discovery" },
  },
  {
    id: "maintenance",
    label: "Maintenance",
    detail: "Reminders falling due",
    icon: "build",
    ink: "var(--stop)",
    inbox: { source: "maintenance" },
    popup: { popup: "maintenance" },
  },
  {
    id: "orders",
    label: "Orders",
    detail: "An order reaching its target, falling behind, or standing still",
    icon: "receipt_long",
    ink: "var(--cy)",
    inbox: { source: "orders" },
    popup: { reason: NOT_POPPED_UP },
  },
];

const offOrOn = (on: boolean) => (on ? "off" : "on");

function switchCell(
  caption: SwitchCell["caption"],
  on: boolean,
  tip: string,
  label: string,
  toggle: () => void,
  opacity = 1,
): SwitchCell {
  return {
    type: "switch",
    caption,
    on,
    tip,
    label: `${label}, ${caption === "INBOX" ? "Inbox" : "Pop-up"}`,
    toggle,
    opacity,
    ...switchVisual(on),
  };
}

function cellOf(
  spec: CellSpec,
  caption: SwitchCell["caption"],
  label: string,
  input: NotificationSettingsInputs,
  popStrength: number,
): NotificationCell {
  const { notify } = input;
  if ("local" in spec) {
    const on = notify.inbox[spec.local];
    return switchCell(
      caption,
      on,
      `${on ? "Kept" : "Not kept"} in this computer's Alerts list. Click to switch ${offOrOn(on)}.`,
      label,
      () => input.onSetInboxKind(spec.local, !on),
    );
  }
  if ("source" in spec) {
    const on = isSourceOn(input.inbox, spec.source);
    const where =
      spec.source === "maintenance"
        ? "the Alerts list here, on the website and on the phone app"
        : "the Alerts list on the website and the phone app";
    return switchCell(
      caption,
      on,
      `${on ? "Kept" : "Not kept"} in ${where}. Saved to your account, so it changes there too. Click to switch ${offOrOn(on)}.`,
      label,
      () => input.onToggleInbox(spec.source, !on),
    );
  }
  if ("popup" in spec) {
    const on = notify.kinds[spec.popup];
    return switchCell(
      caption,
      on,
      `${on ? "Pops up" : "Does not pop up"} on this computer. Click to switch ${offOrOn(on)}.`,
      label,
      () => input.onSetKind(spec.popup, !on),
      popStrength,
    );
  }
  if ("summary" in spec) {
    const switches: Readonly<Record<string, boolean>> =
      spec.summary === "inbox" ? notify.inbox : notify.kinds;
    const n = MACHINE_ALERT_KINDS.filter((kind) => switches[kind]).length;
    return {
      type: "text",
      caption,
      text: `${n} of ${MACHINE_ALERT_KINDS.length} on`,
      tip: "Six machine alerts, each with its own switch below.",
      ink: n > 0 ? "var(--ink)" : "var(--ink3)",
      locked: false,
    };
  }
  return {
    type: "text",
    caption,
    text: "Not available",
    tip: spec.reason,
    ink: "var(--ink3)",
    locked: true,
  };
}

const FAULT_POPUP_WARNING =
  "A pop-up every time any fault occurs — top, middle and bottom IRO are yarn breaks and happen all day, so expect a great many.";

function subRowOf(
  kind: AlertKind,
  input: NotificationSettingsInputs,
  popStrength: number,
): NotificationSubRow {
  const wording = ALERT_KIND_WORDING[kind];
  const inboxOn = input.notify.inbox[kind as InboxKind];
  const popupOn = input.notify.kinds[kind];
  const cells = [cellOf({ local: kind as InboxKind }, "INBOX", wording.label, input, popStrength)];
  if (input.native)
    cells.push(cellOf({ popup: kind }, "POP-UP", wording.label, input, popStrength));
  const faultWarning = kind === "fault" && popupOn;
  const spec = LIMITS[kind];
  return {
    kind,
    label: wording.label,
    detail: faultWarning ? FAULT_POPUP_WARNING : wording.detail,
    detailInk: faultWarning ? "var(--stop)" : "var(--ink3)",
    icon: wording.icon,
    iconInk: inboxOn || popupOn ? wording.ink : "var(--ink3)",
    tip: CRITICAL_KINDS.includes(kind)
      ? `${wording.label} — counts as a stopped machine, so it can come through quiet hours`
      : wording.detail,
    cells,
    limits: spec && (inboxOn || popupOn) ? limitChoices(kind, spec, input, wording.label) : null,
  };
}

function rowsOf(input: NotificationSettingsInputs, popStrength: number): NotificationGroupRow[] {
  return GROUPS.map((group) => {
    const cells = [cellOf(group.inbox, "INBOX", group.label, input, popStrength)];
    if (input.native) cells.push(cellOf(group.popup, "POP-UP", group.label, input, popStrength));
    return {
      id: group.id,
      label: group.label,
      detail: group.detail,
      icon: group.icon,
      ink: group.ink,
      chip: chipBackground(group.ink),
      note: group.note ?? null,
      cells,
      subRows:
        group.id === "machines"
          ? MACHINE_ALERT_KINDS.map((kind) => subRowOf(kind, input, popStrength))
          : [],
    };
  });
}

// ---- the model

const QUIET_FROM = "22:00";
const QUIET_TO = "06:00";

export function buildNotificationSettingsModel(
  input: NotificationSettingsInputs,
): NotificationSettingsModel {
  const { notify } = input;
  const words = PLATFORM_WORDS[input.platform];
  const header = headerOf(input, words);
  const popStrength = header.effectiveOn ? 1 : 0.5;
  const popping = ALERT_KINDS.filter((kind) => notify.kinds[kind]);
  const index =
    popping.length === 0 ? 0 : Math.abs(Math.floor(input.carouselStep)) % popping.length;
  const kind = popping.length === 0 ? null : popping[index];
  const wording = kind === null ? null : ALERT_KIND_WORDING[kind];
  const sample = kind === null ? null : SAMPLES[kind];
  const note = previewNoteOf(kind, input, header, words);
  const desktop = switchVisual(notify.desktopOn);
  const onlyHidden = switchVisual(notify.onlyWhenHidden);
  const quiet = switchVisual(notify.quiet.on);
  const critical = switchVisual(notify.quiet.allowCritical);
  const pick = (end: "from" | "to") => () =>
    input.openTimePrompt({
      title: end === "from" ? "Quiet from" : "Quiet until",
      message:
        end === "from"
          ? "Alerts go quiet from this time, on this computer's clock."
          : "Alerts start again at this time, on this computer's clock.",
      value: notify.quiet[end] || (end === "from" ? QUIET_FROM : QUIET_TO),
      confirmLabel: "Use this time",
      onPick: (answer) => {
        if (EXACT_CLOCK.test(answer)) input.onUpdateQuiet({ [end]: answer });
      },
    });
  return {
    native: input.native,
    columns: input.native ? "minmax(0,1fr) 150px 150px" : "minmax(0,1fr) 150px",
    title: "Notifications",
    state: header.state,
    stateInk: header.stateInk,
    masterLabel: `Show pop-ups in ${words.os}`,
    masterSub: words.masterSub,
    previewAnim: `${index % 2 === 0 ? "zuvoAlertIn" : "zuvoAlertInB"} 5000ms cubic-bezier(.2,.8,.2,1) both`,
    previewCount: kind === null ? "nothing switched on" : `${index + 1} of ${popping.length}`,
    previewIcon: wording?.icon ?? "notifications_off",
    previewInk: wording?.ink ?? "var(--ink3)",
    previewChip: chipBackground(wording?.ink ?? ""),
    previewTitle: sample?.title ?? "Nothing would reach you",
    previewBody: sample?.body ?? "Every kind of alert below is switched off.",
    previewNote: note.note,
    previewNoteInk: note.ink,
    subOpacity: popStrength,
    desktopInk: desktop.ink,
    desktopTrack: desktop.track,
    desktopKnob: desktop.knob,
    desktopOn: notify.desktopOn,
    toggleDesktop: () => input.onUpdateNotify({ desktopOn: !notify.desktopOn }),
    onlyHiddenInk: onlyHidden.ink,
    onlyHiddenTrack: onlyHidden.track,
    onlyHiddenKnob: onlyHidden.knob,
    onlyHiddenOn: notify.onlyWhenHidden,
    toggleOnlyHidden: () => input.onUpdateNotify({ onlyWhenHidden: !notify.onlyWhenHidden }),
    rows: rowsOf(input, popStrength),
    quietOn: notify.quiet.on,
    quietInk: quiet.ink,
    quietTrack: quiet.track,
    quietKnob: quiet.knob,
    quietSummary: quietSummaryOf(notify.quiet, input.localHHMM),
    quietFromText: clockButtonText(notify.quiet.from),
    quietToText: clockButtonText(notify.quiet.to),
    pickQuietFrom: pick("from"),
    pickQuietTo: pick("to"),
    toggleQuiet: () => input.onUpdateQuiet({ on: !notify.quiet.on }),
    quietCriticalOn: notify.quiet.allowCritical,
    quietCriticalInk: critical.ink,
    quietCriticalTrack: critical.track,
    quietCriticalKnob: critical.knob,
    toggleQuietCritical: () => input.onUpdateQuiet({ allowCritical: !notify.quiet.allowCritical }),
    sendTest: input.onSendTest,
    footnote: header.notAvailable
      ? `${words.os} alerts need the installed desktop app — they cannot work in a browser.`
      : words.footnote,
  };
}

/** The live floor's alerts panel when it has no notices. */
export function alertsEmptyText(inbox: InboxSwitches): string {
  const off = MACHINE_ALERT_KINDS.filter((kind) => !inbox[kind as InboxKind]).length;
  const rolls = inbox.roll ? " Finished rolls appear here as they happen." : "";
  if (off === 0)
    return inbox.roll
      ? "Nothing to report. Faults, machines dropping off the network and finished rolls appear here as they happen."
      : "Nothing to report. Faults and machines dropping off the network appear here as they happen.";
  const which =
    off === MACHINE_ALERT_KINDS.length ? "Machine alerts are" : "Some machine alerts are";
  return `Nothing to report. ${which} switched off in Settings › Notifications.${rolls}`;
}
