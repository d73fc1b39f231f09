// An order's documents as the front end reads them. Every value is checked where it is read: a
// figure that is missing or not a number reads as missing (null), never as nought.
import { isFiniteNumber, type Json } from "../../fleet/liveValues";
import { isRecord } from "../../runtime/records";

export type OrderStatus = "active" | "paused" | "completed" | "cancelled";
export type OrderUnit = "kg" | "ton";
export type Delivery = "notify" | "inbox";

export interface OrderField {
  label: string;
  value: string;
}

export interface OrderMachine {
  gateway_uid: string;
  seg_id: string | null;
  member: boolean;
  planned_rpm: number | null;
}

export interface Calibration {
  sample_g: number;
  sample_rev: number;
}

export interface OrderRecord {
  id: string;
  name: string;
  order_no: string;
  status: OrderStatus;
  fields: OrderField[];
  unit: OrderUnit;
  target_g: number | null;
  sample_g: number | null;
  sample_rev: number | null;
  due_date: string | null;
  notes: string;
  machines: Record<string, OrderMachine>;
  /** As stored; `normalizeOrderAlerts` reads it. */
  alerts: unknown;
  updated_ms: number;
  final_weighed_g: number | null;
  produced_g_at_completion: number | null;
}

export interface ProgressMachine {
  phase: string;
  counter_source: string;
  produced_g: number | null;
  share_pct: number | null;
  rolls_complete: number | null;
  calibration: Calibration | null;
}

export interface OrderProgress {
  as_of_ms: number | null;
  produced_g: number | null;
  target_g: number | null;
  pct: number | null;
  remaining_g: number | null;
  extra_g: number | null;
  rolls_complete: number | null;
  rolls_remaining: number | null;
  rolls_incomplete: number | null;
  rolls_needed: number | null;
  target_reached_ms: number | null;
  last_rev_ms: number | null;
  due: { date: string; status: string; days_left: number | null } | null;
  eta: { at_pace_ms: number | null; at_planned_ms: number | null };
  pace: { basis: string; rev_per_min: number | null };
  calibration: Calibration | null;
  machines: Record<string, ProgressMachine>;
}

export interface OrderRoll {
  id: string;
  ts_ms: number | null;
  slave_uid: string;
  type: string;
  weighed_g: number | null;
  rev: number | null;
  split_rev: number | null;
  cal_source: string;
  est_g: number | null;
}

export interface OrderEvent {
  id: string;
  ts_ms: number | null;
  kind: string;
  slave_uid: string;
  by: string;
  times: number | null;
  reason: string;
  not_brought_back: number | null;
}

/** A machine that stayed on another order when this one started again. */
export interface SkippedMachine {
  slave_uid: string;
  order_id: string;
  order_name: string;
}

export interface ResumeAnswer {
  resumed: number;
  skipped: SkippedMachine[];
}

const STATUSES: readonly OrderStatus[] = ["active", "paused", "completed", "cancelled"];

export const text = (value: unknown): string => (typeof value === "string" ? value : "");
export const numberOrNull = (value: unknown): number | null =>
  isFiniteNumber(value) ? value : null;
const objectOr = (value: unknown): Json => (isRecord(value) ? value : {});

/** A document's figures keyed by node id; entries that are not objects are left out. */
function byNode<T>(value: unknown, read: (entry: Json) => T): Record<string, T> {
  const out: Record<string, T> = {};
  for (const [node, entry] of Object.entries(objectOr(value)))
    if (isRecord(entry)) out[node] = read(entry);
  return out;
}

export function readCalibration(value: unknown): Calibration | null {
  if (!isRecord(value)) return null;
  const sample_g = numberOrNull(value.sample_g);
  const sample_rev = numberOrNull(value.sample_rev);
  return sample_g === null || sample_rev === null ? null : { sample_g, sample_rev };
}

export function readOrder(id: string, data: Json): OrderRecord {
  const status = STATUSES.find((s) => s === data.status) ?? "active";
  const fields = Array.isArray(data.fields)
    ? data.fields.flatMap((row: unknown) =>
        isRecord(row) ? [{ label: text(row.label), value: text(row.value) }] : [],
      )
    : [];
  return {
    id,
    name: text(data.name),
    order_no: isFiniteNumber(data.order_no) ? String(data.order_no) : text(data.order_no),
    status,
    fields,
    unit: data.unit === "ton" ? "ton" : "kg",
    target_g: numberOrNull(data.target_g),
    sample_g: numberOrNull(data.sample_g),
    sample_rev: numberOrNull(data.sample_rev),
    due_date: text(data.due_date) || null,
    notes: text(data.notes),
    machines: byNode(data.machines, (m) => ({
      gateway_uid: text(m.gateway_uid),
      seg_id: text(m.seg_id) || null,
      member: m.member === true,
      planned_rpm: numberOrNull(m.planned_rpm),
    })),
    alerts: data.alerts,
    updated_ms: numberOrNull(data.updated_ms) ?? 0,
    final_weighed_g: numberOrNull(data.final_weighed_g),
    produced_g_at_completion: numberOrNull(data.produced_g_at_completion),
  };
}

export function readProgress(data: Json): OrderProgress {
  const due = isRecord(data.due) ? data.due : null;
  const eta = objectOr(data.eta);
  const pace = objectOr(data.pace);
  return {
    as_of_ms: numberOrNull(data.as_of_ms),
    produced_g: numberOrNull(data.produced_g),
    target_g: numberOrNull(data.target_g),
    pct: numberOrNull(data.pct),
    remaining_g: numberOrNull(data.remaining_g),
    extra_g: numberOrNull(data.extra_g),
    rolls_complete: numberOrNull(data.rolls_complete),
    rolls_remaining: numberOrNull(data.rolls_remaining),
    rolls_incomplete: numberOrNull(data.rolls_incomplete),
    rolls_needed: numberOrNull(data.rolls_needed),
    target_reached_ms: numberOrNull(data.target_reached_ms),
    last_rev_ms: numberOrNull(data.last_rev_ms),
    due: due
      ? { date: text(due.date), status: text(due.status), days_left: numberOrNull(due.days_left) }
      : null,
    eta: {
      at_pace_ms: numberOrNull(eta.at_pace_ms),
      at_planned_ms: numberOrNull(eta.at_planned_ms),
    },
    pace: { basis: text(pace.basis), rev_per_min: numberOrNull(pace.rev_per_min) },
    calibration: readCalibration(data.calibration),
    machines: byNode(data.machines, (m) => ({
      phase: text(m.phase),
      counter_source: text(m.counter_source),
      produced_g: numberOrNull(m.produced_g),
      share_pct: numberOrNull(m.share_pct),
      rolls_complete: numberOrNull(m.rolls_complete),
      calibration: readCalibration(m.calibration),
    })),
  };
}

export function readRoll(id: string, data: Json): OrderRoll {
  return {
    id,
    ts_ms: numberOrNull(data.ts_ms),
    slave_uid: text(data.slave_uid),
    type: text(data.type),
    weighed_g: numberOrNull(data.weighed_g),
    rev: numberOrNull(data.rev),
    split_rev: numberOrNull(data.split_rev),
    cal_source: text(data.cal_source),
    est_g: numberOrNull(data.est_g),
  };
}

export function readEvent(id: string, data: Json): OrderEvent {
  return {
    id,
    ts_ms: numberOrNull(data.ts_ms),
    kind: text(data.kind),
    slave_uid: text(data.slave_uid),
    by: text(data.by),
    times: numberOrNull(data.times),
    reason: text(data.reason),
    not_brought_back: numberOrNull(data.not_brought_back),
  };
}

/** The machines that stayed on other orders; entries that are not objects are skipped. */
export function readSkipped(value: unknown): SkippedMachine[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((entry: unknown) =>
    isRecord(entry)
      ? [
          {
            slave_uid: text(entry.slave_uid),
            order_id: text(entry.order_id),
            order_name: text(entry.order_name),
          },
        ]
      : [],
  );
}

export const isClosedStatus = (status: OrderStatus): boolean =>
  status === "completed" || status === "cancelled";
