import { afterEach, describe, expect, it, vi } from "vitest";
import { formatDate, formatTime } from "../runtime/format";
import {
  READ_FAILED_TEXT,
  incidentSource,
  listOpenIncidents,
  parseSensorIncident,
  sensorIncidentClient,
  sensorIncidentIdOf,
  type IncidentCursor,
  type IncidentPage,
  type SensorIncidentClient,
} from "./sensorIncidents";

const DETECTED = Date.UTC(2026, 11, 16, 5, 0);

function incidentRecord(id: string, fields: Record<string, unknown> = {}) {
  return {
    schema_version: 1,
    operational_rule_version: 2,
    measurement_schema_version: 1,
    lifecycle: "open",
    incident_id: id,
    factory_id: "F1",
    current_gateway_uid: "GW1",
    current_slave_uid: "N1",
    machine_key: "GW1_N1",
    current_name: "A-01",
    name_at_detection: "Old name",
    detected_at_ms: DETECTED,
    first_affected_at_ms: DETECTED - 60_000,
    ...fields,
  };
}

/** Pages of the given records, `size` a page, each carrying the cursor of its last record. */
function pagedClient(records: unknown[], size = 100): SensorIncidentClient & { asked: unknown[] } {
  const asked: unknown[] = [];
  return {
    asked,
    listActive(_factoryId: string, cursor: IncidentCursor | null): Promise<IncidentPage> {
      asked.push(cursor);
      const from = cursor === null ? 0 : Number(cursor.incident_id.slice(1)) + 1;
      const page = records.slice(from, from + size);
      const more = from + size < records.length;
      return Promise.resolve({
        incidents: page,
        nextCursor: more
          ? { detected_at_ms: DETECTED, incident_id: `i${from + size - 1}` }
          : undefined,
      });
    },
    decide: () => Promise.resolve(),
  };
}

const answering = (...pages: IncidentPage[]): SensorIncidentClient => {
  let index = 0;
  return {
    listActive: () => Promise.resolve(pages[Math.min(index++, pages.length - 1)]),
    decide: () => Promise.resolve(),
  };
};

describe("parseSensorIncident", () => {
  it("reads a record, preferring the current name and trimming texts", () => {
    expect(parseSensorIncident(incidentRecord(" i1 ", { current_name: " A-01 " }))).toEqual({
      id: "i1",
      factoryId: "F1",
      machineKey: "GW1_N1",
      gatewayUid: "GW1",
      nodeId: "N1",
      name: "A-01",
      firstAffectedAtMs: DETECTED - 60_000,
      detectedAtMs: DETECTED,
      userAction: null,
    });
  });

  it.each([
    ["the name at detection", { current_name: "" }, { name: "Old name" }],
    ["the node id", { current_name: null, name_at_detection: " " }, { name: "N1" }],
    ["the key made of the ids", { machine_key: "" }, { machineKey: "GW1_N1" }],
    ["the detection time", { first_affected_at_ms: "x" }, { firstAffectedAtMs: DETECTED }],
    ["`id` before `incident_id`", { id: "own" }, { id: "own" }],
    ["a dismissal", { user_action: { action: "dismiss", at_ms: 1 } }, { userAction: "dismiss" }],
    ["an unknown action", { user_action: { action: "snooze" } }, { userAction: null }],
  ])("falls back to %s", (_, fields, expected) => {
    expect(parseSensorIncident(incidentRecord("i1", fields))).toMatchObject(expected);
  });

  it.each([
    ["rule version 1", { operational_rule_version: 1 }],
    ["schema version 2", { schema_version: 2 }],
    ["measurement version 2", { measurement_schema_version: 2 }],
    ["closed", { lifecycle: "closed" }],
    ["no id", { incident_id: " " }],
    ["no factory", { factory_id: "" }],
    ["no gateway", { current_gateway_uid: undefined }],
    ["no node", { current_slave_uid: 3 }],
    ["no detection time", { detected_at_ms: 0 }],
  ])("ignores a record with %s", (_, fields) => {
    expect(parseSensorIncident(incidentRecord("i1", fields))).toBeNull();
  });

  it("ignores what is not a record", () => {
    expect(parseSensorIncident("i1")).toBeNull();
    expect(parseSensorIncident(null)).toBeNull();
  });
});

describe("listOpenIncidents", () => {
  it("reads 250 incidents in three pages, following each cursor", async () => {
    const records = Array.from({ length: 250 }, (_, i) => incidentRecord(`i${i}`));
    const client = pagedClient(records);
    const incidents = await listOpenIncidents(client, "F1");
    expect(incidents).toHaveLength(250);
    expect(client.asked).toEqual([
      null,
      { detected_at_ms: DETECTED, incident_id: "i99" },
      { detected_at_ms: DETECTED, incident_id: "i199" },
    ]);
  });

  it("drops malformed records and those of another factory silently", async () => {
    const client = answering({
      incidents: [incidentRecord("a"), incidentRecord("b", { factory_id: "F2" }), 7],
      nextCursor: null,
    });
    expect((await listOpenIncidents(client, "F1")).map((i) => i.id)).toEqual(["a"]);
  });

  it.each([
    ["lacks an incident id", { detected_at_ms: DETECTED }],
    ["has an empty id", { detected_at_ms: DETECTED, incident_id: " " }],
    ["has no detection time", { detected_at_ms: 0, incident_id: "a" }],
    ["is not an object", "a"],
  ])("ends the listing when the cursor %s", async (_, nextCursor) => {
    const client = answering(
      { incidents: [incidentRecord("a")], nextCursor },
      { incidents: [incidentRecord("b")], nextCursor: null },
    );
    expect((await listOpenIncidents(client, "F1")).map((i) => i.id)).toEqual(["a"]);
  });

  it("fails on a cursor already sent, rather than asking for ever", async () => {
    const repeat = { detected_at_ms: DETECTED, incident_id: "a" };
    const listActive = vi.fn(() =>
      Promise.resolve({ incidents: [incidentRecord("a")], nextCursor: repeat }),
    );
    await expect(
      listOpenIncidents({ listActive, decide: () => Promise.resolve() }, "F1"),
    ).rejects.toThrow(READ_FAILED_TEXT);
    expect(listActive).toHaveBeenCalledTimes(2);
  });

  it("fails rather than cut the list at the 51st page", async () => {
    const records = Array.from({ length: 51 }, (_, i) => incidentRecord(`i${i}`));
    await expect(listOpenIncidents(pagedClient(records, 1), "F1")).rejects.toThrow(
      READ_FAILED_TEXT,
    );
    const fifty = records.slice(0, 50);
    expect(await listOpenIncidents(pagedClient(fifty, 1), "F1")).toHaveLength(50);
  });
});

describe("the cloud client", () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    [
      { ok: false, error: "  That sensor incident is no longer open. " },
      404,
      "That sensor incident is no longer open.",
    ],
    [{ ok: false, error: " " }, 500, "Sensor incident request failed (500)"],
    [{}, 403, "Sensor incident request failed (403)"],
  ])("fails a decision with the answer's error %#", async (body, status, message) => {
    vi.stubGlobal(
      "fetch",
      vi.fn(() => Promise.resolve(new Response(JSON.stringify(body), { status }))),
    );
    const { cloudHandles } = await import("../runtime/cloud");
    const auth = cloudHandles.auth as { currentUser: unknown };
    const before = auth.currentUser;
    auth.currentUser = { getIdToken: () => Promise.resolve("token") };
    try {
      await expect(sensorIncidentClient.decide("F1", "i1", "dismiss")).rejects.toThrow(message);
    } finally {
      auth.currentUser = before;
    }
  });
});

describe("the alert line", () => {
  it("words the incident and keys it by id", () => {
    const incident = parseSensorIncident(incidentRecord("i1"));
    if (!incident) throw new Error("fixture");
    const first = DETECTED - 60_000;
    expect(incidentSource(incident)).toEqual({
      id: "sensor-incident:i1",
      groupKey: "sensor-incident:i1",
      category: "FAULT",
      severity: "WARNING",
      title: "Check speed sensor · A-01",
      body: "Running is confirmed, but no speed measurement is available. Check the speed sensor.",
      atMs: DETECTED,
      open: true,
      target: { gatewayUid: "GW1", nodeId: "N1", atMs: first },
      evidence: [
        "Operational state is accepted as Running under measurement rule v2.",
        "RPM is unavailable; this alert does not claim the machine stopped.",
        `First affected: ${formatDate(first)} ${formatTime(first)}.`,
      ],
    });
  });

  it.each([
    ["sensor-incident: i1 ", "i1"],
    ["sensor-incident:", null],
    ["unexplained-stop:GW1_N1", null],
  ])("reads the incident id of %j", (key, id) => {
    expect(sensorIncidentIdOf(key)).toBe(id);
  });
});
