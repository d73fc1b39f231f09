// Speed-sensor incidents: machines whose panel says they run while no speed is measured. The
// cloud keeps each as an open incident; here they are read, paged, checked and worded.
import { endpointUrl } from "../runtime/cloudConfig";
import { formatDate, formatTime } from "../runtime/format";
import { ApiReplyError, postJson, readReplyBody, replyFailed } from "../runtime/httpClient";
import { isRecord } from "../runtime/records";
import type { AlertSource } from "./alertSource";

export type IncidentAction = "acknowledge" | "dismiss";

export interface SensorIncident {
  id: string;
  factoryId: string;
  machineKey: string;
  gatewayUid: string;
  nodeId: string;
  name: string;
  firstAffectedAtMs: number;
  detectedAtMs: number;
  userAction: IncidentAction | null;
}

export interface IncidentCursor {
  detected_at_ms: number;
  incident_id: string;
}

export interface IncidentPage {
  incidents: unknown[];
  nextCursor: unknown;
}

export interface SensorIncidentClient {
  listActive(factoryId: string, cursor: IncidentCursor | null): Promise<IncidentPage>;
  decide(factoryId: string, incidentId: string, action: IncidentAction): Promise<void>;
}

export const INCIDENT_PAGE_SIZE = 100;
export const MAX_INCIDENT_PAGES = 50;
export const READ_FAILED_TEXT = "Could not read sensor incidents";
const INCIDENT_KEY_PREFIX = "sensor-incident:";

const incidentFailedText = (status: number) => `Sensor incident request failed (${status})`;

async function call(fields: object): Promise<Record<string, unknown>> {
  const response = await postJson(endpointUrl("sensorIncidentActions"), fields);
  const body = await readReplyBody(response);
  if (replyFailed(response, body)) {
    const error = typeof body.error === "string" ? body.error.trim() : "";
    throw new ApiReplyError(error || incidentFailedText(response.status), response.status, body);
  }
  return body;
}

export const sensorIncidentClient: SensorIncidentClient = {
  async listActive(factoryId, cursor) {
    const body = await call({
      factory_id: factoryId,
      action: "list_active",
      limit: INCIDENT_PAGE_SIZE,
      ...(cursor ? { cursor } : {}),
    });
    return {
      incidents: Array.isArray(body.incidents) ? body.incidents : [],
      nextCursor: body.next_cursor,
    };
  },
  async decide(factoryId, incidentId, action) {
    await call({ factory_id: factoryId, action, incident_id: incidentId });
  },
};

const trimmed = (value: unknown) => (typeof value === "string" ? value.trim() : "");
const positive = (value: unknown): number | null =>
  typeof value === "number" && Number.isFinite(value) && value > 0 ? value : null;

/** One open incident; null for a record that is malformed, of another version or closed. */
export function parseSensorIncident(record: unknown): SensorIncident | null {
  if (!isRecord(record)) return null;
  if (
    record.schema_version !== 1 ||
    record.operational_rule_version !== 2 ||
    record.measurement_schema_version !== 1 ||
    record.lifecycle !== "open"
  )
    return null;
  const id = trimmed(record.id) || trimmed(record.incident_id);
  const factoryId = trimmed(record.factory_id);
  const gatewayUid = trimmed(record.current_gateway_uid);
  const nodeId = trimmed(record.current_slave_uid);
  const detectedAtMs = positive(record.detected_at_ms);
  if (!id || !factoryId || !gatewayUid || !nodeId || detectedAtMs === null) return null;
  const action = isRecord(record.user_action) ? record.user_action.action : null;
  return {
    id,
    factoryId,
    machineKey: trimmed(record.machine_key) || `${gatewayUid}_${nodeId}`,
    gatewayUid,
    nodeId,
    name: trimmed(record.current_name) || trimmed(record.name_at_detection) || nodeId,
    firstAffectedAtMs: positive(record.first_affected_at_ms) ?? detectedAtMs,
    detectedAtMs,
    userAction: action === "acknowledge" || action === "dismiss" ? action : null,
  };
}

function cursorOf(value: unknown): IncidentCursor | null {
  if (!isRecord(value)) return null;
  const detectedAtMs = positive(value.detected_at_ms);
  const incidentId = trimmed(value.incident_id);
  return detectedAtMs !== null && incidentId !== ""
    ? { detected_at_ms: detectedAtMs, incident_id: incidentId }
    : null;
}

/** Every open incident of the factory. A cursor sent before, or too many pages, fail the read. */
export async function listOpenIncidents(
  client: SensorIncidentClient,
  factoryId: string,
): Promise<SensorIncident[]> {
  const incidents: SensorIncident[] = [];
  const sent = new Set<string>();
  let cursor: IncidentCursor | null = null;
  for (let page = 0; page < MAX_INCIDENT_PAGES; page += 1) {
    const answer = await client.listActive(factoryId, cursor);
    for (const record of answer.incidents) {
      const incident = parseSensorIncident(record);
      if (incident && incident.factoryId === factoryId) incidents.push(incident);
    }
    cursor = cursorOf(answer.nextCursor);
    if (cursor === null) return incidents;
    const key = `${cursor.detected_at_ms}|${cursor.incident_id}`;
    if (sent.has(key)) throw new Error(READ_FAILED_TEXT);
    sent.add(key);
  }
  throw new Error(READ_FAILED_TEXT);
}

export const sensorIncidentKey = (id: string) => `${INCIDENT_KEY_PREFIX}${id}`;

/** The incident id of a sensor-incident group key, else null. */
export function sensorIncidentIdOf(groupKey: string): string | null {
  if (!groupKey.startsWith(INCIDENT_KEY_PREFIX)) return null;
  const id = groupKey.slice(INCIDENT_KEY_PREFIX.length).trim();
  return id === "" ? null : id;
}

export const incidentTitle = (incident: Pick<SensorIncident, "name">) =>
  `Check speed sensor · ${incident.name}`;

export function incidentSource(incident: SensorIncident): AlertSource {
  const key = sensorIncidentKey(incident.id);
  const first = incident.firstAffectedAtMs;
  return {
    id: key,
    groupKey: key,
    category: "FAULT",
    severity: "WARNING",
    title: incidentTitle(incident),
    body: "Running is confirmed, but no speed measurement is available. Check the speed sensor.",
    atMs: incident.detectedAtMs,
    open: true,
    target: { gatewayUid: incident.gatewayUid, nodeId: incident.nodeId, atMs: first },
    evidence: [
      "Operational state is accepted as Running under measurement rule v2.",
      "RPM is unavailable; this alert does not claim the machine stopped.",
      `First affected: ${formatDate(first)} ${formatTime(first)}.`,
    ],
  };
}
