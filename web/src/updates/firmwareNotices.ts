// The firmware update state a gateway writes into its record, and each machine's part in it.
import { isRecord } from "../runtime/records";

export type UpdatePart = "gateway" | "panel" | "chip";
export type UpdatePhase = "waiting" | "updating" | "checking" | "done" | "stopped";

export interface UpdateEntry {
  part: UpdatePart;
  phase: UpdatePhase;
  uids: string[];
  startedMs: number;
  finishedMs: number;
}

export interface UpdateNotice {
  gatewayUid: string;
  batchId: string;
  updatedMs: number;
  entries: UpdateEntry[];
  signMs: number;
  signStatus: string;
  finished: boolean;
}

export interface WifiUpdate {
  uid: string;
  sinceMs: number;
}

export type MachineUpdateRole = "wifi" | "chip" | "panel" | "gateway" | "busy";

export const RUNNING_NOTICE_MS = 2_700_000;
export const FINISHED_NOTICE_MS = 120_000;
export const GATEWAY_SILENT_MS = 90_000;
export const STALL_MS = 600_000;
export const DOWNLOAD_STALL_MS = 1_800_000;
export const WIFI_SIGN_MS = 720_000;
export const WIFI_START_MS = 2_400_000;

const PARTS: ReadonlySet<string> = new Set(["gateway", "panel", "chip"]);
const PHASES: ReadonlySet<string> = new Set(["waiting", "updating", "checking", "done", "stopped"]);
const ACTIVE: ReadonlySet<string> = new Set(["waiting", "updating", "checking"]);

/** A value counts only when it converts to a finite number above 0. */
function positive(value: unknown): number {
  const number = typeof value === "string" && value.trim() !== "" ? Number(value) : value;
  return typeof number === "number" && Number.isFinite(number) && number > 0 ? number : 0;
}

function readEntries(value: unknown): UpdateEntry[] {
  if (!isRecord(value)) return [];
  const entries: UpdateEntry[] = [];
  for (const key of Object.keys(value).sort()) {
    const raw = value[key];
    if (!isRecord(raw) || typeof raw.part !== "string" || typeof raw.phase !== "string") continue;
    if (!PARTS.has(raw.part) || !PHASES.has(raw.phase)) continue;
    const uids = Array.isArray(raw.uids)
      ? raw.uids
          .filter((uid): uid is string => typeof uid === "string")
          .map((uid) => uid.trim().toUpperCase())
          .filter(Boolean)
      : [];
    entries.push({
      part: raw.part as UpdatePart,
      phase: raw.phase as UpdatePhase,
      uids,
      startedMs: positive(raw.started_ms),
      finishedMs: positive(raw.finished_ms),
    });
  }
  return entries;
}

export function parseUpdateNotice(
  gatewayUid: string,
  record: unknown,
  nowMs: number,
): UpdateNotice | undefined {
  const field = isRecord(record) ? record.update_notice : undefined;
  if (!isRecord(field) || field.v !== 1) return undefined;
  const batchId = typeof field.batch_id === "string" ? field.batch_id.trim() : "";
  const updatedMs = positive(field.updated_ms);
  if (!batchId || !updatedMs) return undefined;
  const entries = readEntries(field.entries);
  if (!entries.some((entry) => entry.phase !== "waiting")) return undefined;
  const signMs = positive(field.sign_ms) || updatedMs;
  const signStatus = typeof field.sign_status === "string" ? field.sign_status.toLowerCase() : "";
  const active = entries.some((entry) => ACTIVE.has(entry.phase));
  if (active && nowMs - Math.max(updatedMs, signMs) > RUNNING_NOTICE_MS) return undefined;
  if (!active && nowMs - updatedMs > FINISHED_NOTICE_MS) return undefined;
  return { gatewayUid, batchId, updatedMs, entries, signMs, signStatus, finished: !active };
}

export function parseWifiUpdates(record: unknown, nowMs: number): WifiUpdate[] {
  const field = isRecord(record) ? record.update_wifi : undefined;
  if (!isRecord(field)) return [];
  const updates: WifiUpdate[] = [];
  for (const key of Object.keys(field).sort()) {
    const uid = key.trim().toUpperCase();
    const raw = field[key];
    if (!uid || !isRecord(raw)) continue;
    const signMs = positive(raw.sign_ms);
    if (!signMs || nowMs - signMs > WIFI_SIGN_MS) continue;
    const sinceMs = positive(raw.since_ms) || signMs;
    if (nowMs - sinceMs > WIFI_START_MS) continue;
    updates.push({ uid, sinceMs });
  }
  return updates;
}

export function isGatewaySilent(lastReportMs: number, nowMs: number): boolean {
  return lastReportMs > 0 && nowMs - lastReportMs > GATEWAY_SILENT_MS;
}

export function isUpdateStalled(
  notice: UpdateNotice | undefined,
  lastReportMs: number,
  nowMs: number,
): boolean {
  if (!notice || notice.finished || !isGatewaySilent(lastReportMs, nowMs)) return false;
  return (
    nowMs - notice.signMs > (notice.signStatus === "downloading" ? DOWNLOAD_STALL_MS : STALL_MS)
  );
}

export function machineUpdateRole(
  notice: UpdateNotice | undefined,
  panelId: string,
  gatewaySilent: boolean,
  wifi: readonly WifiUpdate[],
  stalled: boolean,
): MachineUpdateRole | undefined {
  const uid = panelId.trim().toUpperCase();
  if (wifi.some((update) => update.uid === uid)) return "wifi";
  if (!notice || notice.finished || stalled) return undefined;
  const working = (entry: UpdateEntry) => entry.phase === "updating" || entry.phase === "checking";
  const own = notice.entries.find(
    (entry) => working(entry) && entry.part !== "gateway" && entry.uids.includes(uid),
  );
  if (own) return own.part === "chip" ? "chip" : "panel";
  if (gatewaySilent)
    return notice.entries.some((entry) => working(entry) && entry.part === "gateway")
      ? "gateway"
      : "busy";
  return undefined;
}
