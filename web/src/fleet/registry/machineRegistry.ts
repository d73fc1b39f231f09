// The registry of machines and the panels that serve them, as the cloud keeps it.
import { endpointUrl } from "../../runtime/cloudConfig";
import {
  type ApiReply,
  postJson,
  readReplyBody,
  replyFailed,
  requestFailedText,
} from "../../runtime/httpClient";
import { isRecord } from "../../runtime/records";

export interface CurrentPanel {
  slave_uid: string;
  gateway_uid: string;
  since_ms: number;
}

export interface PanelHistoryEntry {
  slave_uid: string;
  gateway_uid: string;
  from_ms: number;
  to_ms: number;
}

export interface RegistryMachine {
  id: string;
  name: string;
  machine_no: number;
  status: string;
  vacated_ms?: number;
  current_panel?: CurrentPanel | null;
  panel_history?: PanelHistoryEntry[];
}

export interface UnassignedPanel {
  slave_uid: string;
  gateway_uid: string;
  since_ms: number;
  replaced_ms?: number;
  retired_ms?: number;
}

export type RegistryAction =
  | "list"
  | "assign"
  | "create_and_assign"
  | "bulk_create_and_assign"
  | "swap"
  | "unassign"
  | "retire_panel";

/** Someone else changed the registry first. */
export class RegistryConflictError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "RegistryConflictError";
  }
}

export type RegistryPost = (url: string, body: unknown) => Promise<Response>;

export async function callMachineRegistry(
  action: RegistryAction,
  factoryId: string,
  extra: Record<string, unknown> = {},
  post: RegistryPost = postJson,
): Promise<ApiReply> {
  const response = await post(endpointUrl("machineRegistry"), {
    action,
    factory_id: factoryId,
    ...extra,
  });
  const body = await readReplyBody(response);
  if (!replyFailed(response, body)) return body;
  const message =
    typeof body.error === "string" && body.error !== ""
      ? body.error
      : requestFailedText(response.status);
  if (response.status === 409) throw new RegistryConflictError(message);
  throw new Error(message);
}

const positive = (value: unknown): number | undefined =>
  typeof value === "number" && Number.isFinite(value) && value > 0 ? value : undefined;

/** The `unassigned` map of the state document or the list answer, in no particular order. */
/** The state document's map (panel uid -> entry) or the list answer's entries carrying `slave_uid`. */
export function readUnassignedPanels(value: unknown): UnassignedPanel[] {
  const entries: [unknown, unknown][] = Array.isArray(value)
    ? value.map((raw) => [isRecord(raw) ? raw.slave_uid : undefined, raw])
    : isRecord(value)
      ? Object.entries(value)
      : [];
  const panels: UnassignedPanel[] = [];
  for (const [uid, raw] of entries) {
    if (typeof uid !== "string" || !uid.trim()) continue;
    const entry = isRecord(raw) ? raw : {};
    const panel: UnassignedPanel = {
      slave_uid: uid,
      gateway_uid: typeof entry.gateway_uid === "string" ? entry.gateway_uid : "",
      since_ms:
        typeof entry.since_ms === "number" && Number.isFinite(entry.since_ms) ? entry.since_ms : 0,
    };
    const replaced = positive(entry.replaced_ms);
    if (replaced !== undefined) panel.replaced_ms = replaced;
    const retired = positive(entry.retired_ms);
    if (retired !== undefined) panel.retired_ms = retired;
    panels.push(panel);
  }
  return panels;
}

export function readRegistryMachines(value: unknown): RegistryMachine[] {
  if (!Array.isArray(value)) return [];
  return value.filter(
    (item): item is RegistryMachine =>
      isRecord(item) && typeof item.id === "string" && item.id !== "",
  );
}
