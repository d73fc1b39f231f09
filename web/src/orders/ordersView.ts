// The Orders screen's region of the workspace view model: the hero, the list of the chosen tab,
// the opened order's detail and the wizard. Built on every render from the hook's values.
import type { LiveMachine } from "../fleet/liveMachine";
import { machineDisplayName } from "../fleet/machineIdentity";
import type { OrderAssignment } from "../production/orderAssignments";
import {
  formatGroupedNumber,
  formatTime,
  MONTH_ABBREVIATIONS,
  relativeDayText,
} from "../runtime/format";
import { isValidDay } from "../workspace/pickers/dayText";
import {
  alertsButtonText,
  ORDER_ALERT_PRESETS,
  orderRuleProblem,
  RULE_DELIVERIES,
  RULE_FIELDS,
  RULE_REPEATS,
  RULE_TESTS,
  ruleSentence,
  type OrderRuleDraft,
  type PresetSetting,
} from "./orderAlerts";
import {
  isClosedStatus,
  type OrderProgress,
  type OrderRecord,
  type OrderStatus,
} from "./orderRecords";
import {
  dueText,
  extraText,
  finalFigures,
  machinePhaseText,
  madeText,
  orderActorText,
  orderEta,
  orderEventText,
  orderStatusOf,
  plannedSpeedText,
  rollsLine,
  sampleLine,
  shareText,
  spanText,
  stalenessOf,
  type EtaLine,
  type OrderStateKey,
} from "./orderTexts";
import { formatOrderWeight, rollsNeeded, rollWeight } from "./orderWeights";
import { emptyOrderWizard, type OrderWizardState } from "./orderWizard";
import type { OrdersState } from "./useOrders";
import { buildWizardView, DIMMED, type ChoiceView, type WizardView } from "./wizardView";
import type { WizardSession } from "./wizardSubmit";

export type OrderTab = OrderStatus;
export type OrderAction = "pause" | "resume" | "finish" | "cancel" | "add" | "edit" | "editSample";

/** The alerts editor's draft of one order. */
export interface AlertsDraft {
  orderId: string;
  presets: Record<string, PresetSetting>;
  rule: OrderRuleDraft;
  error: string | null;
  saving: boolean;
}

export interface OrdersActions {
  onOpen: (id: string | null) => void;
  onAction: (action: OrderAction, order: OrderRecord) => void;
  onRemoveMachine: (order: OrderRecord, nodeId: string) => void;
  onEditPlannedRpm: (order: OrderRecord, nodeId: string, current: number | null) => void;
  onToggleAlerts: (order: OrderRecord) => void;
  onAlertSwitch: (key: string, setting: PresetSetting) => void;
  onAlertRule: (change: Partial<OrderRuleDraft>) => void;
  onSaveAlerts: () => void;
  onDownloadSheet: (order: OrderRecord) => void;
  onFilter: (tab: OrderTab) => void;
  openWizard: (wizard: OrderWizardState) => void;
  setWizard: (change: (w: OrderWizardState) => OrderWizardState) => void;
  submitWizard: (move: boolean) => void;
  closeWizard: () => void;
  pickDueDate: () => void;
  onRefresh: () => void;
}

export interface OrdersViewInputs {
  orders: OrdersState;
  machines: readonly LiveMachine[];
  assignments: ReadonlyMap<string, OrderAssignment>;
  filter: string;
  session: WizardSession;
  alertsDraft: AlertsDraft | null;
  /** The order action running, or "". */
  busyAction: string;
  nowMs: number;
  viewerEmail: string;
  bestRpmText: (nodeId: string) => string;
  actions: OrdersActions;
}

const STATUS_STYLES: Record<OrderStateKey, { ink: string; icon: string }> = {
  active: { ink: "var(--run)", icon: "play_circle" },
  counting: { ink: "var(--run)", icon: "play_circle" },
  waiting: { ink: "var(--ind)", icon: "hourglass_top" },
  stalled: { ink: "var(--stop)", icon: "pause_circle" },
  target_reached: { ink: "var(--cy)", icon: "flag" },
  paused: { ink: "var(--ink3)", icon: "pause_circle" },
  completed: { ink: "var(--run)", icon: "done_all" },
  cancelled: { ink: "var(--ink3)", icon: "block" },
  no_machines: { ink: "var(--ink3)", icon: "precision_manufacturing" },
};
const MISSING_STYLE = { ink: "var(--ink3)", icon: "remove" };
const chipBg = (ink: string) => `color-mix(in srgb, ${ink} 12%, transparent)`;

export const TABS: readonly { key: OrderTab; label: string; title: string; text: string }[] = [
  {
    key: "active",
    label: "Active",
    title: "No orders yet",
    text: "An order is a job for a customer — so many kilograms of one fabric. Weigh one roll, tell the app how many revolutions it took, and it will count the weight your machines make towards the order for you.",
  },
  {
    key: "paused",
    label: "Paused",
    title: "Nothing paused",
    text: "Pausing an order stops it counting without ending it. Machines are freed for other work and the weight already made is kept.",
  },
  {
    key: "completed",
    label: "Completed",
    title: "No finished orders",
    text: "An order moves here when you mark it complete. The weight it made, its rolls and its timeline are all kept.",
  },
  {
    key: "cancelled",
    label: "Cancelled",
    title: "No cancelled orders",
    text: "A cancelled order stops counting and keeps everything it made, so you can still see what happened.",
  },
];
const ELSEWHERE = {
  title: "Nothing in this list",
  text: "Your orders are all under one of the other tabs — try those.",
};

export const BUSY_LABELS: Record<string, string> = {
  pause: "Pausing…",
  resume: "Starting…",
  finish: "Finishing…",
  cancel: "Cancelling…",
  sheet: "Opening…",
};

export const tabOf = (filter: string): OrderTab =>
  TABS.find((tab) => tab.key === filter)?.key ?? "active";

/** "YYYY-MM-DD" as the factory's date ("3 Feb 2026"); the text itself when unreadable. */
export function dayKeyText(day: string): string {
  if (!isValidDay(day)) return day;
  const [y, m, d] = day.split("-").map(Number);
  return `${d} ${MONTH_ABBREVIATIONS[m - 1]} ${y}`;
}

const capitalised = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

function percentText(pct: number | null): string {
  if (pct === null) return "—";
  return pct >= 10 ? `${Math.round(pct)}%` : `${pct.toFixed(1)}%`;
}
const barWidth = (pct: number | null) =>
  pct !== null && pct > 0 ? `${Math.min(pct, 100).toFixed(1)}%` : "0%";

interface Figures {
  progress: OrderProgress | null;
  loading: boolean;
  failed: boolean;
  /** No figures, and they are loading or failed. */
  missing: boolean;
}

function figuresOf(o: OrdersState, order: OrderRecord): Figures {
  if (o.openId === order.id) {
    const progress = o.detailProgress;
    const loading = progress === null && o.detailProgressLoading;
    const failed = progress === null && !loading && o.detailError !== null;
    return { progress, loading, failed, missing: loading || failed };
  }
  const progress = o.progress[order.id] ?? null;
  const loading = progress === null && o.progressLoading[order.id] === true;
  const failed = progress === null && o.progressFailed[order.id] === true;
  return { progress, loading, failed, missing: loading || failed };
}

interface Headline {
  made: string;
  pct: string;
  w: string;
  fill: string;
  loading: boolean;
}

function headlineOf(order: OrderRecord, figures: Figures, stateKey: OrderStateKey): Headline {
  const closed = isClosedStatus(order.status);
  const final = closed ? finalFigures(order) : null;
  const pct = final ? final.pct : (figures.progress?.pct ?? null);
  return {
    made: final ? final.text : madeText(order, figures.progress),
    pct: percentText(pct),
    w: barWidth(pct),
    fill:
      stateKey === "target_reached" || stateKey === "completed"
        ? "linear-gradient(90deg,var(--run),var(--cy))"
        : "linear-gradient(90deg,var(--cy),var(--ind))",
    loading: !closed && figures.loading,
  };
}

// The hero and the cards both ask each order's state at the same second.
const lastStates = new WeakMap<
  OrderRecord,
  { progress: OrderProgress | null; nowMs: number; state: ReturnType<typeof orderStatusOf> }
>();
function stateOf(order: OrderRecord, progress: OrderProgress | null, nowMs: number) {
  const last = lastStates.get(order);
  if (last && last.progress === progress && last.nowMs === nowMs) return last.state;
  const state = orderStatusOf(order, progress, nowMs);
  lastStates.set(order, { progress, nowMs, state });
  return state;
}

interface StateChip {
  key: OrderStateKey | "missing";
  state: string;
  stateIcon: string;
  stateInk: string;
  stateBg: string;
}

function chipOf(
  order: OrderRecord,
  figures: Figures,
  nowMs: number,
  missingShown: boolean,
): StateChip {
  if (missingShown && figures.missing)
    return {
      key: "missing",
      state: figures.loading ? "Reading figures…" : "Figures unavailable",
      stateIcon: MISSING_STYLE.icon,
      stateInk: MISSING_STYLE.ink,
      stateBg: chipBg(MISSING_STYLE.ink),
    };
  const status = stateOf(order, figures.progress, nowMs);
  const style = STATUS_STYLES[status.key];
  return {
    key: status.key,
    state: status.label,
    stateIcon: style.icon,
    stateInk: style.ink,
    stateBg: chipBg(style.ink),
  };
}

function onOrder(order: OrderRecord): number {
  let n = 0;
  for (const node in order.machines) {
    const m = order.machines[node];
    if (m.member || m.seg_id !== null) n += 1;
  }
  return n;
}

function countingOn(progress: OrderProgress | null): number {
  let n = 0;
  const machines = progress?.machines ?? {};
  for (const node in machines) if (machines[node].phase === "active") n += 1;
  return n;
}
const machinesWord = (n: number) => `${n} machine${n === 1 ? "" : "s"}`;

function machinesLine(order: OrderRecord, figures: Figures): string {
  if (isClosedStatus(order.status)) {
    const listed = Object.keys(order.machines).length;
    return listed === 0 ? "No machines yet" : machinesWord(listed);
  }
  const on = onOrder(order);
  if (on === 0) return "No machines yet";
  if (figures.missing) return machinesWord(on);
  return `${countingOn(figures.progress)} of ${on} counting`;
}

const dueInkOf = (status: string | undefined) =>
  status === "behind" ? "var(--off)" : status === "at_risk" ? "var(--stop)" : "var(--ink3)";

function dueOf(order: OrderRecord, progress: OrderProgress | null) {
  const closed = isClosedStatus(order.status);
  const facts =
    progress?.due && progress.due.date !== ""
      ? progress.due
      : order.due_date
        ? { date: order.due_date, status: "", days_left: null }
        : null;
  return { text: dueText(facts, dayKeyText, closed), status: facts?.status };
}

export interface OrderCardView extends StateChip, Headline {
  id: string;
  name: string;
  no: string;
  extra: string;
  hasExtra: boolean;
  rolls: string;
  hasRolls: boolean;
  machines: string;
  due: string;
  dueInk: string;
  hasDue: boolean;
  note: string;
  hasNote: boolean;
  pressed: boolean;
  tip: string;
  delay: string;
  go: () => void;
}

function cardOf(order: OrderRecord, index: number, input: OrdersViewInputs): OrderCardView {
  const o = input.orders;
  const figures = figuresOf(o, order);
  const closed = isClosedStatus(order.status);
  const chip = chipOf(order, figures, input.nowMs, order.status === "active");
  const opened = o.openId === order.id;
  const extra = closed ? null : extraText(figures.progress, order.unit);
  const due = dueOf(order, figures.progress);
  const stale = !closed && !figures.missing ? stalenessOf(figures.progress, input.nowMs) : null;
  return {
    id: order.id,
    name: order.name,
    no: `#${order.order_no}`,
    ...chip,
    ...headlineOf(order, figures, chip.key === "missing" ? "active" : chip.key),
    extra: extra ?? "",
    hasExtra: extra !== null,
    rolls: figures.progress ? rollsLine(figures.progress, closed) : "",
    hasRolls: figures.progress !== null,
    machines: machinesLine(order, figures),
    due: due.text ?? "",
    dueInk: dueInkOf(due.status),
    hasDue: due.text !== null,
    note: stale?.text ?? "",
    hasNote: stale !== null,
    pressed: opened,
    tip: opened ? "Click to close this order" : `Open ${order.name}`,
    delay: `${Math.min(index, 8) * 45}ms`,
    go: () => input.actions.onOpen(opened ? null : order.id),
  };
}

export interface MachineRowView {
  nodeId: string;
  name: string;
  phase: string;
  phaseInk: string;
  phaseIcon: string;
  made: string;
  madeLoading: boolean;
  share: string;
  rpm: string;
  rolls: string;
  canEditRpm: boolean;
  canRemove: boolean;
  editRpmTip: string;
  removeTip: string;
  editRpm: () => void;
  remove: () => void;
}

export interface LogRowView {
  key: string;
  time: string;
  machine: string;
  kind: string;
  kindInk: string;
  weight: string;
}

export interface EventRowView {
  key: string;
  time: string;
  what: string;
  who: string;
}

export interface PresetRowView {
  key: string;
  label: string;
  detail: string;
  on: boolean;
  track: string;
  knob: string;
  toggle: () => void;
  canChoose: boolean;
  choices: ChoiceView<"notify" | "inbox">[];
  hasFixedNote: boolean;
  fixedNote: string;
}

export interface AlertsEditorView {
  note: string;
  presets: PresetRowView[];
  ruleOn: boolean;
  ruleTrack: string;
  ruleKnob: string;
  toggleRule: () => void;
  fields: ChoiceView<string>[];
  tests: ChoiceView<string>[];
  value: string;
  setValue: (text: string) => void;
  ruleUnit: string;
  deliveries: ChoiceView<string>[];
  repeats: ChoiceView<string>[];
  ruleSentence: string;
  ruleProblem: string;
  error: string;
  saveLabel: string;
  saveIcon: string;
  saveSpin: boolean;
  opacity: number;
  save: () => void;
}

export interface OrderDetailView extends StateChip, Headline {
  show: true;
  id: string;
  name: string;
  no: string;
  close: () => void;
  edit: () => void;
  editSample: () => void;
  canClose: boolean;
  progressLoading: boolean;
  hasError: boolean;
  error: string;
  hasNote: boolean;
  note: string;
  headlineLoading: boolean;
  extra: string;
  hasExtra: boolean;
  target: string;
  remaining: string;
  rollsNeeded: string;
  rollsLine: string;
  etaPace: string;
  etaPaceWhy: string;
  etaPlanned: string;
  etaPlannedWhy: string;
  pace: string;
  hasPace: boolean;
  lastCount: string;
  due: string;
  dueDate: string;
  sample: string;
  sampleNote: string;
  fields: { label: string; value: string }[];
  hasFields: boolean;
  notes: string;
  hasNotes: boolean;
  canAdd: boolean;
  addLabel: string;
  add: () => void;
  machines: MachineRowView[];
  machinesEmpty: string;
  rollsButton: string;
  rollsTip: string;
  rollsOpen: boolean;
  toggleRolls: () => void;
  rollsLoading: boolean;
  rollsError: string;
  loadRolls: () => void;
  showRolls: boolean;
  rolls: LogRowView[];
  rollsEmpty: string;
  eventsButton: string;
  eventsTip: string;
  eventsOpen: boolean;
  toggleEvents: () => void;
  eventsLoading: boolean;
  eventsError: string;
  loadEvents: () => void;
  showEvents: boolean;
  events: EventRowView[];
  eventsEmpty: string;
  canPause: boolean;
  canResume: boolean;
  actionsRow: { key: OrderAction; label: string; icon: string; spin: boolean; run: () => void }[];
  actionOpacity: number;
  canSheet: boolean;
  sheetLabel: string;
  sheetIcon: string;
  sheetSpin: boolean;
  sheet: () => void;
  canAlerts: boolean;
  alertsButton: string;
  toggleAlerts: () => void;
  alertsOpen: boolean;
  alerts: AlertsEditorView | null;
}

export interface GoneDetailView {
  show: false;
  gone: true;
  goneTitle: string;
  goneText: string;
  close: () => void;
}

const clockText = (ms: number | null, nowMs: number) =>
  ms === null ? "—" : `${relativeDayText(ms, nowMs)}, ${formatTime(ms)}`;

function etaTexts(line: EtaLine, missing: boolean, plain: boolean) {
  if (line.line !== null) return { line: line.line, why: "" };
  if (missing || line.reason === null) return { line: "", why: "" };
  return { line: "", why: plain ? capitalised(line.reason) : `Not yet — ${line.reason}` };
}

const nameOfNode = (machines: readonly LiveMachine[], gatewayUid: string, nodeId: string) => {
  const machine =
    machines.find((m) => m.nodeId === nodeId && m.gatewayUid === gatewayUid) ??
    machines.find((m) => m.nodeId === nodeId);
  return machine ? machineDisplayName(machine) : nodeId;
};

function machineRows(
  order: OrderRecord,
  figures: Figures,
  input: OrdersViewInputs,
): MachineRowView[] {
  const closed = isClosedStatus(order.status);
  return Object.entries(order.machines).map(([nodeId, m]) => {
    const name = nameOfNode(input.machines, m.gateway_uid, nodeId);
    const entry = figures.progress?.machines[nodeId];
    const canAct = !closed && (m.member || m.seg_id !== null);
    const missing = canAct && order.status === "active" && figures.missing;
    const style = missing
      ? MISSING_STYLE
      : entry?.phase === "active"
        ? STATUS_STYLES.active
        : m.seg_id !== null
          ? STATUS_STYLES.waiting
          : { ink: "var(--ink3)", icon: "pause_circle" };
    return {
      nodeId,
      name,
      phase: missing
        ? figures.loading
          ? "—"
          : "Figures unavailable"
        : machinePhaseText(order, figures.progress, nodeId),
      phaseInk: style.ink,
      phaseIcon: style.icon,
      made: formatOrderWeight(entry?.produced_g, order.unit),
      madeLoading: figures.loading,
      share: entry?.share_pct != null ? shareText(entry.share_pct) : "",
      rpm: plannedSpeedText(m.planned_rpm),
      rolls: entry?.rolls_complete != null ? `${entry.rolls_complete} done` : "—",
      canEditRpm: canAct,
      canRemove: canAct,
      editRpmTip: `Set ${name}'s planned speed`,
      removeTip: `Take ${name} off this order`,
      editRpm: () => input.actions.onEditPlannedRpm(order, nodeId, m.planned_rpm),
      remove: () => input.actions.onRemoveMachine(order, nodeId),
    };
  });
}

const track = (on: boolean) => (on ? "var(--cy)" : "var(--line)");
const knob = (on: boolean) => (on ? "18px" : "0px");

function alertsEditor(draft: AlertsDraft, input: OrdersViewInputs): AlertsEditorView {
  const { actions } = input;
  const rule = draft.rule;
  const choice = <K extends string>(
    list: readonly { key: K; label: string }[],
    current: string,
    pick: (key: K) => void,
  ): ChoiceView<K>[] =>
    list.map((entry) => ({
      key: entry.key,
      label: entry.label,
      icon: "",
      pressed: entry.key === current,
      choose: () => pick(entry.key),
    }));
  const problem = orderRuleProblem(rule);
  return {
    note: "This is about this order alone — other orders keep their own settings, and your usual notification settings still apply on top. Each one is said once, and not again for a day. Saving fixes these switches to this order, so it will no longer follow the usual starting settings.",
    presets: ORDER_ALERT_PRESETS.map((preset) => {
      const setting = draft.presets[preset.key] ?? preset.byDefault;
      return {
        key: preset.key,
        label: preset.label,
        detail: preset.detail,
        on: setting.on,
        track: track(setting.on),
        knob: knob(setting.on),
        toggle: () => actions.onAlertSwitch(preset.key, { ...setting, on: !setting.on }),
        canChoose: setting.on && preset.canNotify,
        choices: choice(RULE_DELIVERIES, setting.delivery, (delivery) =>
          actions.onAlertSwitch(preset.key, { ...setting, delivery }),
        ),
        hasFixedNote: setting.on && !preset.canNotify,
        fixedNote: "Just put it in the inbox, always.",
      };
    }),
    ruleOn: rule.on,
    ruleTrack: track(rule.on),
    ruleKnob: knob(rule.on),
    toggleRule: () => actions.onAlertRule({ on: !rule.on }),
    fields: choice(RULE_FIELDS, rule.field, (field) => actions.onAlertRule({ field })),
    tests: choice(RULE_TESTS, rule.test, (test) => actions.onAlertRule({ test })),
    value: String(rule.value),
    setValue: (value) => actions.onAlertRule({ value }),
    ruleUnit: RULE_FIELDS.find((f) => f.key === rule.field)?.unit ?? "",
    deliveries: choice(RULE_DELIVERIES, rule.delivery, (delivery) =>
      actions.onAlertRule({ delivery }),
    ),
    repeats: choice(RULE_REPEATS, rule.repeat, (repeat) => actions.onAlertRule({ repeat })),
    ruleSentence: ruleSentence(rule) ?? "",
    ruleProblem: problem ?? "",
    error: draft.error ?? "",
    saveLabel: draft.saving ? "Saving…" : "Save these alerts",
    saveIcon: draft.saving ? "progress_activity" : "save",
    saveSpin: draft.saving,
    opacity: draft.saving ? DIMMED : 1,
    save: actions.onSaveAlerts,
  };
}

function detailOf(order: OrderRecord, input: OrdersViewInputs): OrderDetailView {
  const o = input.orders;
  const { actions, nowMs, busyAction } = input;
  const figures = figuresOf(o, order);
  const { progress } = figures;
  const closed = isClosedStatus(order.status);
  const paused = order.status === "paused";
  const chip = chipOf(order, figures, nowMs, !closed && !paused);
  const headline = headlineOf(order, figures, chip.key === "missing" ? "active" : chip.key);
  const extra = closed ? null : extraText(progress, order.unit);
  const stale = !closed && !figures.missing ? stalenessOf(progress, nowMs) : null;
  const eta = orderEta(progress, nowMs, (ms) => clockText(ms, nowMs), order.status);
  const plain = closed || paused;
  const pace = etaTexts(eta.atPace, figures.missing, plain);
  const planned = etaTexts(eta.atPlanned, figures.missing, plain);
  const rpm = progress?.pace.basis === "observed" ? progress.pace.rev_per_min : null;
  const lastRev = progress?.last_rev_ms ?? null;
  const due = dueOf(order, progress);
  const calibration =
    order.sample_g !== null && order.sample_rev !== null
      ? { sample_g: order.sample_g, sample_rev: order.sample_rev }
      : null;
  const needed = progress?.rolls_needed ?? rollsNeeded(order.target_g, order.sample_g);
  const busy = busyAction !== "";
  const labelOf = (key: string, idle: string) => (busyAction === key ? BUSY_LABELS[key] : idle);
  const act = (key: OrderAction) => () => actions.onAction(key, order);
  const row = (key: OrderAction, label: string, icon: string) => ({
    key,
    label: labelOf(key, label),
    icon: busyAction === key ? "progress_activity" : icon,
    spin: busyAction === key,
    run: act(key),
  });
  const actionsRow = [
    ...(order.status === "active" ? [row("pause", "Pause", "pause")] : []),
    ...(paused ? [row("resume", "Start again", "play_arrow")] : []),
    ...(!closed
      ? [row("finish", "Mark finished", "task_alt"), row("cancel", "Cancel order", "block")]
      : []),
  ];
  const draft = input.alertsDraft?.orderId === order.id && !closed ? input.alertsDraft : null;
  const rollsShown = o.rollsOpen;
  const eventsShown = o.eventsOpen;
  return {
    show: true,
    id: order.id,
    name: order.name,
    no: `Order #${order.order_no}`,
    ...chip,
    ...headline,
    close: () => actions.onOpen(null),
    edit: act("edit"),
    editSample: act("editSample"),
    canClose: !closed,
    progressLoading: figures.loading,
    hasError: o.detailError !== null,
    error: o.detailError ?? "",
    hasNote: stale !== null,
    note: stale?.text ?? "",
    headlineLoading: headline.loading,
    extra: extra ?? "",
    hasExtra: extra !== null,
    target: formatOrderWeight(order.target_g, order.unit),
    remaining: formatOrderWeight(progress?.remaining_g, order.unit),
    rollsNeeded: needed > 0 ? formatGroupedNumber(needed) : "—",
    rollsLine: progress
      ? rollsLine(progress, closed)
      : closed || figures.missing
        ? ""
        : "Nothing counted yet",
    etaPace: pace.line,
    etaPaceWhy: pace.why,
    etaPlanned: planned.line,
    etaPlannedWhy: planned.why,
    pace: rpm !== null ? `${rpm.toFixed(1)} revolutions a minute, measured` : "",
    hasPace: rpm !== null,
    lastCount: plain
      ? ""
      : lastRev !== null
        ? `last counted ${spanText(nowMs - lastRev)} ago`
        : progress?.eta.at_planned_ms != null
          ? "nothing counted yet"
          : "",
    due: due.text ?? "No due date",
    dueDate: order.due_date ? dayKeyText(order.due_date) : "—",
    sample: calibration
      ? `${formatOrderWeight(calibration.sample_g, "kg")} in ${formatGroupedNumber(calibration.sample_rev)} revolutions`
      : "—",
    sampleNote: sampleLine(calibration, order.target_g) ?? "",
    fields: order.fields.map((f) => ({ label: f.label, value: f.value || "—" })),
    hasFields: order.fields.length > 0,
    notes: order.notes,
    hasNotes: order.notes.trim() !== "",
    canAdd: order.status === "active",
    addLabel: "Add machines",
    add: act("add"),
    machines: machineRows(order, figures, input),
    machinesEmpty: "No machine is on this order yet. Add one and it starts counting.",
    rollsButton: rollsShown ? "Rolls" : "Show the rolls",
    rollsTip: rollsShown ? "Hide the rolls" : "Show the rolls",
    rollsOpen: rollsShown,
    toggleRolls: rollsShown ? o.closeRolls : o.loadRolls,
    rollsLoading: o.rollsLoading,
    rollsError: o.rollsError ?? "",
    loadRolls: o.loadRolls,
    showRolls: o.rollsLoaded,
    rolls: o.rolls.map((roll) => {
      const grams = rollWeight(progress, roll.slave_uid, roll);
      const full = roll.type === "completed";
      return {
        key: roll.id,
        time: clockText(roll.ts_ms, nowMs),
        machine: nameOfNode(
          input.machines,
          order.machines[roll.slave_uid]?.gateway_uid ?? "",
          roll.slave_uid,
        ),
        kind: full ? "Full roll" : "Cut short",
        kindInk: full ? "var(--run)" : "var(--stop)",
        weight: formatOrderWeight(grams, order.unit),
      };
    }),
    rollsEmpty: "No roll has finished on this order yet.",
    eventsButton: eventsShown ? "What happened" : "Show what happened",
    eventsTip: eventsShown ? "Hide what happened" : "Show what happened",
    eventsOpen: eventsShown,
    toggleEvents: eventsShown ? o.closeEvents : o.loadEvents,
    eventsLoading: o.eventsLoading,
    eventsError: o.eventsError ?? "",
    loadEvents: o.loadEvents,
    showEvents: o.eventsLoaded,
    events: o.events.map((event) => ({
      key: event.id,
      time: clockText(event.ts_ms, nowMs),
      what: orderEventText(
        event,
        event.slave_uid
          ? nameOfNode(
              input.machines,
              order.machines[event.slave_uid]?.gateway_uid ?? "",
              event.slave_uid,
            )
          : null,
      ),
      who: orderActorText(event.by, input.viewerEmail),
    })),
    eventsEmpty: "Nothing has happened on this order yet.",
    canPause: order.status === "active",
    canResume: paused,
    actionsRow,
    actionOpacity: busy ? DIMMED : 1,
    canSheet: true,
    sheetLabel: labelOf("sheet", "Download this order's sheet"),
    sheetIcon: busyAction === "sheet" ? "progress_activity" : "description",
    sheetSpin: busyAction === "sheet",
    sheet: () => actions.onDownloadSheet(order),
    canAlerts: !closed,
    alertsButton: alertsButtonText(order.alerts),
    toggleAlerts: () => actions.onToggleAlerts(order),
    alertsOpen: draft !== null,
    alerts: draft ? alertsEditor(draft, input) : null,
  };
}

export interface OrdersView {
  refresh: () => void;
  refreshTip: string;
  refreshSpin: string;
  refreshInk: string;
  openCount: string;
  openWord: string;
  countLine: string;
  openCapNote: string;
  hasOpenCapNote: boolean;
  newLabel: string;
  newOrder: () => void;
  filters: (ChoiceView<OrderTab> & { shadow: string; ink: string })[];
  showLoading: boolean;
  showError: boolean;
  errorText: string;
  showStale: boolean;
  staleNote: string;
  showFigures: boolean;
  figuresNote: string;
  cards: OrderCardView[];
  showCards: boolean;
  showEmpty: boolean;
  emptyTitle: string;
  emptyText: string;
  showHistory: boolean;
  historyLoading: boolean;
  historyError: string;
  hasHistoryError: boolean;
  historyEmpty: string;
  historyNote: string;
  hasHistoryNote: boolean;
  loadHistory: () => void;
  detail: OrderDetailView | GoneDetailView | null;
  wiz: WizardView | null;
  showNothing: boolean;
  nothingTitle: string;
  nothingText: string;
}

function countLineOf(o: OrdersState, nowMs: number): string {
  if (o.loading && o.orders.length === 0 && o.error === null) return "Reading orders";
  if (o.error !== null && o.orders.length === 0) return "Orders unavailable";
  const active = o.orders.filter((order) => order.status === "active");
  const figures = active.map((order) => ({ order, figures: figuresOf(o, order) }));
  const paused = o.orders.filter((order) => order.status === "paused").length;
  const counting = figures.some((f) => f.figures.failed)
    ? "Counting unavailable"
    : figures.some((f) => f.figures.loading)
      ? "Reading figures"
      : `${figures.filter((f) => stateOf(f.order, f.figures.progress, nowMs).key === "counting").length} counting`;
  return `${counting} · ${paused} paused`;
}

export function buildOrdersView(input: OrdersViewInputs): OrdersView {
  const o = input.orders;
  const { actions } = input;
  const tab = tabOf(input.filter);
  const openTab = tab === "active" || tab === "paused";
  const listed = openTab
    ? o.orders.filter((order) => order.status === tab)
    : o.history.filter((order) => order.status === tab);
  const cards = listed.map((order, i) => cardOf(order, i, input));
  const none = o.orders.length === 0;
  const tabText = TABS.find((t) => t.key === tab) ?? TABS[0];
  const othersHold = o.orders.length > 0 || o.history.length > 0;
  const empty = othersHold ? ELSEWHERE : tabText;

  const opened =
    o.openId === null
      ? null
      : (o.orders.find((order) => order.id === o.openId) ??
        o.history.find((order) => order.id === o.openId) ??
        null);
  const detail: OrdersView["detail"] =
    o.openId === null
      ? null
      : opened
        ? detailOf(opened, input)
        : {
            show: false,
            gone: true,
            goneTitle: "This order was closed somewhere else",
            goneText:
              "Somebody finished or cancelled it while this was open — on the phone, or on another screen. Open the Completed or Cancelled tab to see how it ended.",
            close: () => actions.onOpen(null),
          };
  const wiz = buildWizardView({
    session: input.session,
    machines: input.machines,
    assignments: input.assignments,
    bestRpmText: input.bestRpmText,
    dayText: dayKeyText,
    setWizard: actions.setWizard,
    submitWizard: actions.submitWizard,
    closeWizard: actions.closeWizard,
    pickDueDate: actions.pickDueDate,
  });
  return {
    refresh: actions.onRefresh,
    refreshTip: o.loading ? "Reading your orders from the cloud" : "Re-read your orders",
    refreshSpin: o.loading ? "zuvoUpSpin 1.1s linear infinite" : "none",
    refreshInk: o.loading ? "var(--cy)" : "var(--ink3)",
    openCount: none && (o.loading || o.error !== null) ? "—" : String(o.orders.length),
    openWord: o.orders.length === 1 ? "OPEN ORDER" : "OPEN ORDERS",
    countLine: countLineOf(o, input.nowMs),
    openCapNote:
      "Only the first 50 open orders are shown here. Complete or cancel one to bring another into view.",
    hasOpenCapNote: o.openCapped && openTab,
    newLabel: "New order",
    newOrder: () => actions.openWizard(emptyOrderWizard()),
    filters: TABS.map((t) => ({
      key: t.key,
      label: t.label,
      icon: "",
      pressed: t.key === tab,
      shadow: t.key === tab ? "0 1px 3px rgba(0,0,0,.25)" : "none",
      ink: t.key === tab ? "var(--ink)" : "var(--ink3)",
      choose: () => actions.onFilter(t.key),
    })),
    showLoading: o.loading && none && o.error === null,
    showError: o.error !== null && !o.loading && none,
    errorText: o.error ?? "",
    showStale: o.error !== null && !o.loading && !none,
    staleNote: "Could not refresh — showing the last list read from the cloud.",
    showFigures: o.progressError !== null,
    figuresNote: o.progressError
      ? `${o.progressError} — the figures below are the last ones read.`
      : "",
    cards,
    showCards: cards.length > 0,
    showEmpty: openTab && cards.length === 0 && !o.loading && !(o.error !== null && none),
    emptyTitle: empty.title,
    emptyText: empty.text,
    showHistory: !openTab,
    historyLoading: o.historyLoading,
    historyError: o.historyError ?? "",
    hasHistoryError: o.historyError !== null,
    historyEmpty:
      !openTab && o.historyLoaded && cards.length === 0 && !o.historyCapped ? empty.text : "",
    historyNote:
      "Only the 50 most recently changed orders were checked. Anything finished before those is not listed here.",
    hasHistoryNote: !openTab && o.historyCapped,
    loadHistory: o.loadHistory,
    detail,
    wiz,
    showNothing: o.openId === null && wiz === null,
    nothingTitle: "Pick an order",
    nothingText:
      "Open an order on the left to see what it has made, which machines are on it, and when it will finish.",
  };
}
