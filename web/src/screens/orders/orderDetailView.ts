// The opened order's part of the Orders region: its figures, estimates, machines, rolls,
// activity, buttons and alerts editor.
import type { LiveMachine } from "../../fleet/liveMachine";
import { machineDisplayName } from "../../fleet/machineIdentity";
import { formatGroupedNumber } from "../../runtime/format";
import {
  ORDER_ALERT_PRESETS,
  RULE_DELIVERIES,
  RULE_FIELDS,
  RULE_REPEATS,
  RULE_TESTS,
  alertsButtonText,
  orderRuleProblem,
  ruleSentence,
} from "./orderAlerts";
import {
  MISSING_STYLE,
  STATUS_STYLES,
  capitalised,
  chipOf,
  clockText,
  dayKeyText,
  dueOf,
  figuresOf,
  headlineOf,
  type Figures,
  type Headline,
  type StateChip,
} from "./orderFigures";
import { isClosedStatus, type OrderRecord } from "./orderRecords";
import {
  extraText,
  machinePhaseText,
  orderActorText,
  orderEta,
  orderEventText,
  plannedSpeedText,
  rollsLine,
  sampleLine,
  shareText,
  spanText,
  stalenessOf,
  type EtaLine,
} from "./orderTexts";
import type { AlertsDraft, OrderAction, OrdersViewInputs } from "./orderViewTypes";
import { formatOrderWeight, rollWeight, rollsNeeded } from "./orderWeights";
import { DIMMED, type ChoiceView } from "./wizardView";

const BUSY_LABELS: Record<string, string> = {
  pause: "Pausing…",
  resume: "Starting…",
  finish: "Finishing…",
  cancel: "Cancelling…",
  sheet: "Opening…",
};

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

export function detailOf(order: OrderRecord, input: OrdersViewInputs): OrderDetailView {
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
  const rpm = !plain && progress?.pace.basis === "observed" ? progress.pace.rev_per_min : null;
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
