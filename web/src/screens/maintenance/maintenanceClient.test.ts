import { beforeEach, describe, expect, it, vi } from "vitest";
import { ApiReplyError } from "../../runtime/httpClient";
import { maintenanceClient } from "./maintenanceClient";

const fake = vi.hoisted(() => ({
  auth: { currentUser: { uid: "u1", getIdToken: async () => "token-1" } },
}));
vi.mock("../../runtime/cloud", () => ({ cloudHandles: { auth: fake.auth } }));

const machine = { gatewayUid: "GW1", nodeId: "N7", machineKey: "GW1_N7" };
let reply: Response;
let fetchMock: ReturnType<typeof vi.fn>;

const sentBodies = () =>
  fetchMock.mock.calls.map(([, init]) => JSON.parse(String((init as RequestInit).body)) as object);

beforeEach(() => {
  reply = new Response("{}", { status: 200 });
  fetchMock = vi.fn(async () => reply);
  vi.stubGlobal("fetch", fetchMock);
});

describe("maintenanceCRUD requests", () => {
  it("sends every action with its fields and the factory", async () => {
    await maintenanceClient.upsertAlert("f1", machine, {
      name: "Needles",
      mode: "addon",
      threshold: 300,
      pushEnabled: true,
      currentTotal: 1_200,
    });
    await maintenanceClient.upsertAlert("f1", machine, {
      name: "Oil",
      mode: "absolute",
      threshold: 9,
      pushEnabled: false,
      currentTotal: null,
      alertId: "a1",
    });
    await maintenanceClient.saveLog(
      "f1",
      machine,
      { columns: [{ id: "c", label: "Job" }], rows: [] },
      "",
    );
    expect(String(fetchMock.mock.calls[0][0])).toMatch(/\/maintenanceCRUD$/);
    expect(sentBodies()).toEqual([
      {
        action: "upsertAlert",
        factory_id: "f1",
        gateway_uid: "GW1",
        node_id: "N7",
        machine_key: "GW1_N7",
        name: "Needles",
        mode: "addon",
        threshold: 300,
        push_enabled: true,
        current_total: 1_200,
      },
      {
        action: "upsertAlert",
        factory_id: "f1",
        gateway_uid: "GW1",
        node_id: "N7",
        machine_key: "GW1_N7",
        name: "Oil",
        mode: "absolute",
        threshold: 9,
        push_enabled: false,
        current_total: null,
        alert_id: "a1",
      },
      {
        action: "saveLog",
        factory_id: "f1",
        gateway_uid: "GW1",
        node_id: "N7",
        machine_key: "GW1_N7",
        columns: [{ id: "c", label: "Job" }],
        rows: [],
        expected_updated_at: "",
      },
    ]);
  });

  it("reads answers that are not lists or not JSON as empty", async () => {
    reply = new Response(JSON.stringify({ alerts: { id: "x" } }), { status: 200 });
    expect(await maintenanceClient.listAlerts("f1")).toEqual([]);
    reply = new Response("not json", { status: 200 });
    expect(await maintenanceClient.getLog("f1", "GW1_N7")).toBeNull();
    reply = new Response(
      JSON.stringify({ count: 2, errors: [{ error: "Give the alert a name." }, {}] }),
    );
    expect(await maintenanceClient.bulkCreateAlerts("f1", [])).toEqual({
      count: 2,
      errors: ["Give the alert a name."],
    });
  });

  it("fails with the cloud's sentence, else with the status", async () => {
    reply = new Response(JSON.stringify({ code: "LOG_CHANGED", error: "Changed meanwhile." }), {
      status: 409,
    });
    const refused = await maintenanceClient
      .deleteAlert("f1", "a1")
      .catch((error: unknown) => error);
    expect(refused).toBeInstanceOf(ApiReplyError);
    expect(refused).toMatchObject({
      message: "Changed meanwhile.",
      status: 409,
      body: { code: "LOG_CHANGED" },
    });
    reply = new Response("<html>", { status: 502 });
    await expect(maintenanceClient.listAccessories("f1", "k")).rejects.toThrow(
      "Maintenance request failed (502)",
    );
  });
});
