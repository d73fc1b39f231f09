// An order's own alert switches and the one rule of the user's own, as stored and as edited.
import { isRecord } from "../../runtime/records";
import type { Delivery } from "./orderRecords";
import { readNumberText } from "./orderWeights";

export type RuleField = "produced" | "percent" | "rolls_done" | "rolls_left" | "days_left";
export type RuleTest = "above" | "below" | "reaches";
export type RuleRepeat = "once" | "every";

export interface OrderRule {
  on: boolean;
  field: RuleField;
  test: RuleTest;
  value: number;
  delivery: Delivery;
  repeat: RuleRepeat;
}

/** A rule being edited: its value as typed. */
export type OrderRuleDraft = Omit<OrderRule, "value"> & { value: number | string };

export interface PresetSetting {
  on: boolean;
  delivery: Delivery;
}

export interface OrderAlerts {
  presets: Record<string, PresetSetting>;
  custom: OrderRule | null;
}

export interface OrderAlertPreset {
  key: string;
  label: string;
  detail: string;
  canNotify: boolean;
  byDefault: PresetSetting;
}

const notify = (on: boolean): PresetSetting => ({ on, delivery: "notify" });

export const ORDER_ALERT_PRESETS: readonly OrderAlertPreset[] = [
  {
    key: "target_reached",
    label: "Target reached",
    detail: "It has made everything it was for. Time to weigh it and close the order.",
    canNotify: true,
    byDefault: notify(true),
  },
  {
    key: "due_at_risk",
    label: "Going to be late",
    detail: "It has stopped looking like it will be finished by its due date.",
    canNotify: true,
    byDefault: notify(true),
  },
  {
    key: "idle_in_shift",
    label: "Standing still",
    detail: "A shift is running and nothing has been made on this order for half an hour.",
    canNotify: true,
    byDefault: notify(true),
  },
  {
    key: "halfway",
    label: "Halfway",
    detail: "It has passed half its target. Nothing to do — just so you know.",
    canNotify: true,
    byDefault: notify(false),
  },
  {
    key: "set_value_mismatch",
    label: "A panel set differently",
    detail:
      "A machine finished a roll at a set value this order was not measured on, so its weights will be out.",
    canNotify: true,
    byDefault: notify(false),
  },
  {
    key: "slow_machine",
    label: "A machine running slow",
    detail: "One machine has spent an hour under the speed you planned for it.",
    canNotify: true,
    byDefault: notify(false),
  },
  {
    key: "status_changed",
    label: "Started, paused or finished",
    detail:
      "A note in your inbox whenever this order's state changes — including when somebody changes it on another screen. Never a phone alert.",
    canNotify: false,
    byDefault: { on: true, delivery: "inbox" },
  },
];

export const RULE_FIELDS: readonly { key: RuleField; label: string; unit: string }[] = [
  { key: "produced", label: "The weight made", unit: "kg" },
  { key: "percent", label: "The progress", unit: "%" },
  { key: "rolls_done", label: "Rolls done", unit: "rolls" },
  { key: "rolls_left", label: "Rolls left", unit: "rolls" },
  { key: "days_left", label: "Days left", unit: "days" },
];
export const RULE_TESTS: readonly { key: RuleTest; label: string }[] = [
  { key: "above", label: "goes above" },
  { key: "below", label: "goes below" },
  { key: "reaches", label: "reaches" },
];
export const RULE_DELIVERIES: readonly { key: Delivery; label: string }[] = [
  { key: "notify", label: "Tell me on my phone" },
  { key: "inbox", label: "Just put it in the inbox" },
];
export const RULE_REPEATS: readonly { key: RuleRepeat; label: string }[] = [
  { key: "once", label: "Once, and never again" },
  { key: "every", label: "Every time it happens" },
];

export const MAX_RULE_VALUE = 1_000_000;

export const DEFAULT_ORDER_RULE: OrderRule = {
  on: false,
  field: "percent",
  test: "reaches",
  value: 75,
  delivery: "notify",
  repeat: "once",
};

const fieldOf = (key: unknown) => RULE_FIELDS.find((f) => f.key === key);
const testOf = (key: unknown) => RULE_TESTS.find((t) => t.key === key);

function ruleValue(value: unknown): number | null {
  if (typeof value === "number") return Number.isFinite(value) ? value : null;
  if (typeof value !== "string") return null;
  const trimmed = value.trim();
  if (trimmed === "") return null;
  const negative = trimmed.startsWith("-");
  const read = readNumberText(negative ? trimmed.slice(1) : trimmed, true);
  return read === null ? null : negative ? -read : read;
}

function readRule(raw: unknown): OrderRule | null {
  if (!isRecord(raw)) return null;
  return {
    on: raw.on === true,
    field: fieldOf(raw.field)?.key ?? DEFAULT_ORDER_RULE.field,
    test: testOf(raw.test)?.key ?? DEFAULT_ORDER_RULE.test,
    value: ruleValue(raw.value) ?? DEFAULT_ORDER_RULE.value,
    delivery: raw.delivery === "inbox" ? "inbox" : "notify",
    repeat: raw.repeat === "every" ? "every" : "once",
  };
}

export function normalizeOrderAlerts(stored: unknown): OrderAlerts {
  const presets: Record<string, PresetSetting> = {};
  const kept = isRecord(stored) && isRecord(stored.presets) ? stored.presets : null;
  for (const preset of ORDER_ALERT_PRESETS) {
    const entry = kept?.[preset.key];
    presets[preset.key] = !kept
      ? { ...preset.byDefault }
      : isRecord(entry)
        ? { on: entry.on === true, delivery: entry.delivery === "inbox" ? "inbox" : "notify" }
        : notify(false);
  }
  presets.status_changed = { ...presets.status_changed, delivery: "inbox" };
  return { presets, custom: readRule(isRecord(stored) ? stored.custom : null) };
}

/** A rule as it is saved (none stays none). */
export function normalizeOrderRule(rule: unknown): OrderRule | null {
  return readRule(rule);
}

export function orderRuleProblem(rule: {
  on: boolean;
  field: string;
  test: string;
  value: unknown;
}): string | null {
  if (!rule.on) return null;
  if (!fieldOf(rule.field)) return "Pick what the rule should watch.";
  if (!testOf(rule.test)) return "Pick what the rule should look for.";
  const value = ruleValue(rule.value);
  if (value === null) return "Type a number for the rule to watch for.";
  if (value < 0) return "The number cannot be below zero.";
  if (value > MAX_RULE_VALUE) return "That number is too big — a million is the most.";
  return null;
}

export function ruleSentence(rule: OrderRuleDraft): string | null {
  const field = fieldOf(rule.field);
  const test = testOf(rule.test);
  if (!rule.on || !field || !test || orderRuleProblem(rule) !== null) return null;
  const delivery = rule.delivery === "inbox" ? "put it in the inbox" : "tell me on my phone";
  const repeat = rule.repeat === "every" ? "every time" : "once";
  return `When ${field.label.toLowerCase()} ${test.label} ${ruleValue(rule.value)} ${field.unit}, ${delivery}, ${repeat}.`;
}

export function alertsButtonText(stored: unknown): string {
  if (stored === undefined || stored === null) return "Alerts · using the usual settings";
  const alerts = normalizeOrderAlerts(stored);
  const on = Object.values(alerts.presets).filter((p) => p.on).length + (alerts.custom?.on ? 1 : 0);
  return on === 0 ? "Alerts · none switched on" : `Alerts · ${on} switched on`;
}
