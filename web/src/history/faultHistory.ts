// Fault onsets and resolves of one machine: the grouped read and the kept read.
import type { FaultEdge } from "../fleet/faultEdgeOrder";
import { endpointUrl } from "../runtime/cloudConfig";
import { collectPages, retryingGet } from "../runtime/httpClient";
import { isRecord } from "../runtime/records";

export interface FaultHistoryQuery {
  gatewayUid: string;
  slaveUid: string;
  startMs: number;
  endMs: number;
  limit?: number;
  fault?: string;
  machineId?: string;
}

export interface FaultHistory {
  byKey: Record<string, FaultEdge[]>;
  countByKey: Record<string, number>;
}

const SKIPPED_GROUPS = new Set(["device_restart", "stop"]);
const KEPT_SPAN_MS = 31 * 24 * 60 * 60 * 1000;

function pageUrl(query: [string, string][], cursor?: string): string {
  const params = new URLSearchParams(query);
  if (cursor !== undefined) params.set("cursor", cursor);
  return `${endpointUrl("getFaultHistory")}?${params.toString()}`;
}

/** A document-store timestamp ({seconds, nanos} or a Date-like), an ISO text or `ts` as ISO text. */
function eventIsoTime(event: Record<string, unknown>): string | null {
  const stamp = event.timestamp;
  if (typeof stamp === "string" && stamp !== "") return stamp;
  if (isRecord(stamp)) {
    const seconds = stamp.seconds ?? stamp._seconds;
    const nanos = stamp.nanoseconds ?? stamp.nanos ?? stamp._nanoseconds ?? 0;
    if (typeof seconds === "number" && typeof nanos === "number")
      return new Date(seconds * 1000 + Math.floor(nanos / 1e6)).toISOString();
    if (typeof stamp.toDate === "function") return (stamp.toDate as () => Date)().toISOString();
  }
  if (typeof event.ts === "number" && Number.isFinite(event.ts)) {
    return new Date(event.ts < 1e12 ? event.ts * 1000 : event.ts).toISOString();
  }
  return null;
}

export function toFaultEdge(raw: unknown, key: string): FaultEdge | null {
  if (!isRecord(raw)) return null;
  const timestamp = eventIsoTime(raw);
  if (timestamp === null) return null;
  const edge: FaultEdge = { timestamp, onset: raw.onset !== false, fault: key };
  if (typeof raw.blip === "boolean") edge.blip = raw.blip;
  return withRecorderFields(edge, raw);
}

/** The panel recorder's marks of a raw event, kept on its edge. */
export function withRecorderFields(edge: FaultEdge, raw: Record<string, unknown>): FaultEdge {
  if (raw.recorded_by === "panel") edge.recordedBy = "panel";
  if (typeof raw.recorder_binding === "string") edge.recorder_binding = raw.recorder_binding;
  if (typeof raw.ring_gen === "string") edge.ring_gen = raw.ring_gen;
  for (const field of ["panel_seq", "clock_segment", "recorder_session"] as const) {
    const value = raw[field];
    if (typeof value === "number" && Number.isFinite(value)) edge[field] = value;
  }
  return edge;
}

export async function fetchFaultHistory(query: FaultHistoryQuery): Promise<FaultHistory> {
  const params: [string, string][] = [
    ["gateway_uid", query.gatewayUid],
    ["slave_uid", query.slaveUid],
    ["start_ms", String(Math.floor(query.startMs))],
    ["end_ms", String(Math.floor(query.endMs))],
    ["limit", String(query.limit ?? 2000)],
  ];
  if (query.fault) params.push(["fault", query.fault]);
  if (query.machineId) params.push(["machine_id", query.machineId]);
  const pages = await collectPages((cursor) => retryingGet(pageUrl(params, cursor)));
  const history: FaultHistory = { byKey: {}, countByKey: {} };
  for (const [rawKey, group] of Object.entries(pages.grouped)) {
    const key = rawKey.toLowerCase();
    if (SKIPPED_GROUPS.has(key)) continue;
    const edges = group.events
      .map((event) => toFaultEdge(event, key))
      .filter((edge): edge is FaultEdge => edge !== null);
    history.byKey[key] = [...(history.byKey[key] ?? []), ...edges];
    const counted =
      group.count > 0 ? group.count : edges.filter((edge) => edge.onset !== false).length;
    history.countByKey[key] = (history.countByKey[key] ?? 0) + counted;
  }
  return history;
}

export interface KeptFaultEvent extends Record<string, unknown> {
  id: string;
}

function keptEventsOf(page: unknown): KeptFaultEvent[] {
  const events = isRecord(page) && Array.isArray(page.events) ? page.events : [];
  return events.filter(
    (event): event is KeptFaultEvent =>
      isRecord(event) && typeof event.id === "string" && event.id !== "",
  );
}

/** Raw kept events with an id, in answer order; stops early once `enough` are in. */
export async function fetchKeptFaultEvents(
  gatewayUid: string,
  slaveUid: string,
  startMs: number,
  enough?: number,
): Promise<KeptFaultEvent[]> {
  const start = Math.floor(startMs);
  const params: [string, string][] = [
    ["gateway_uid", gatewayUid],
    ["slave_uid", slaveUid],
    ["start_ms", String(start)],
    ["end_ms", String(start + KEPT_SPAN_MS)],
    ["limit", "500"],
    ["if_kept_short", "1"],
  ];
  let seen = 0;
  const pages = await collectPages(async (cursor) => {
    if (enough !== undefined && seen >= enough) return { complete: true, events: [] };
    const page = await retryingGet(pageUrl(params, cursor));
    seen += keptEventsOf(page).length;
    return page;
  });
  return keptEventsOf(pages);
}
