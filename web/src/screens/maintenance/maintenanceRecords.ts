// Service reminders, parts and service logs as the maintenance function answers them. Records are
// read defensively: one that cannot be used is skipped, a value that cannot be read is left empty.
import { isFiniteNumber } from "../../fleet/liveValues";
import { isAbsoluteMode } from "../../production/productionFigures";
import { isRecord } from "../../runtime/records";
import type { ReminderMode } from "../../workspace/form/formKinds";

export const MAINTENANCE_REFRESH_MS = 10 * 60_000;

export type ReminderStatus = "armed" | "due" | "expired";

export interface MaintenanceAlert {
  id: string;
  name: string;
  mode: ReminderMode;
  /** None when the stored threshold is not a number; shown as "—". */
  threshold: number | null;
  targetTotal: number | null;
  status: ReminderStatus;
  dueAt: string;
  acknowledgedAt: string;
  pushEnabled: boolean;
  machineKey: string;
  nodeId: string;
  gatewayUid: string;
}

export interface SheetColumn {
  id: string;
  label: string;
}

export interface SheetRow {
  id: string;
  values: Record<string, string>;
}

export interface MachinePart {
  id: string;
  title: string;
  columns: SheetColumn[];
  values: Record<string, string>;
}

export interface ServiceLog {
  columns: SheetColumn[];
  rows: SheetRow[];
  updatedAt: string;
}

const text = (value: unknown): string =>
  typeof value === "string" ? value : isFiniteNumber(value) ? String(value) : "";

const numberOrNone = (value: unknown): number | null => (isFiniteNumber(value) ? value : null);

const asList = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

function readStatus(value: unknown): ReminderStatus {
  return value === "due" || value === "expired" ? value : "armed";
}

export function readAlert(raw: unknown): MaintenanceAlert | null {
  if (!isRecord(raw)) return null;
  const id = text(raw.id);
  if (id === "") return null;
  return {
    id,
    name: text(raw.name),
    mode: isAbsoluteMode(raw.mode) ? "absolute" : "addon",
    threshold: numberOrNone(raw.threshold),
    targetTotal: numberOrNone(raw.target_total),
    status: readStatus(raw.status),
    dueAt: text(raw.due_at),
    acknowledgedAt: text(raw.acknowledged_at),
    pushEnabled: raw.push_enabled === true,
    machineKey: text(raw.machine_key),
    nodeId: text(raw.node_id),
    gatewayUid: text(raw.gateway_uid),
  };
}

export function readAlerts(value: unknown): MaintenanceAlert[] {
  return asList(value).flatMap((raw) => readAlert(raw) ?? []);
}

function readValues(value: unknown): Record<string, string> {
  if (!isRecord(value)) return {};
  const values: Record<string, string> = {};
  for (const [key, cell] of Object.entries(value)) values[key] = text(cell);
  return values;
}

export function readColumns(value: unknown): SheetColumn[] {
  return asList(value).flatMap((raw) => {
    if (!isRecord(raw)) return [];
    const id = text(raw.id);
    return id === "" ? [] : [{ id, label: text(raw.label) }];
  });
}

function readRows(value: unknown): SheetRow[] {
  return asList(value).flatMap((raw) => {
    if (!isRecord(raw)) return [];
    const id = text(raw.id);
    return id === "" ? [] : [{ id, values: readValues(raw.values) }];
  });
}

export function readPart(raw: unknown): MachinePart | null {
  if (!isRecord(raw)) return null;
  const id = text(raw.id);
  if (id === "") return null;
  return {
    id,
    title: text(raw.title),
    columns: readColumns(raw.columns),
    values: readValues(raw.values),
  };
}

export function readParts(value: unknown): MachinePart[] {
  return asList(value).flatMap((raw) => readPart(raw) ?? []);
}

export function readServiceLog(value: unknown): ServiceLog | null {
  if (!isRecord(value)) return null;
  return {
    columns: readColumns(value.columns),
    rows: readRows(value.rows),
    updatedAt: text(value.updated_at),
  };
}

export function partTitle(part: Pick<MachinePart, "title" | "values">): string {
  const candidates = [part.title, part.values.col_0, part.values.name];
  const found = candidates.find(
    (candidate) => typeof candidate === "string" && candidate.trim() !== "",
  );
  return found?.trim() ?? "Part";
}

export function timeAgoShort(iso: string, nowMs: number): string {
  if (iso === "") return "";
  const elapsed = nowMs - Date.parse(iso);
  if (!(elapsed > 0)) return "just now";
  const minutes = Math.floor(elapsed / 60_000);
  if (minutes < 60) return `${Math.max(1, minutes)}m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 48) return `${hours}h ago`;
  return `${Math.floor(hours / 24)}d ago`;
}

const COLUMN_PLACEHOLDERS = ["e.g. Name", "e.g. Date", "e.g. Who", "e.g. Cost", "e.g. Notes"];

export function columnPlaceholder(index: number): string {
  return COLUMN_PLACEHOLDERS[index] ?? "e.g. Column title";
}

/** A new sheet's three untitled columns. */
export function defaultLogColumns(): SheetColumn[] {
  return ["col_0", "col_1", "col_2"].map((id) => ({ id, label: "" }));
}
