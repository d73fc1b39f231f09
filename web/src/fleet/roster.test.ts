import { describe, expect, it, vi } from "vitest";
import { createRosterClient, rosterFromRecords, validateWorkerForm } from "./roster";

vi.mock("../runtime/cloud", () => ({ cloudHandles: { auth: { currentUser: null } } }));

describe("validateWorkerForm", () => {
  it.each([
    ["", "Asha", "Worker ID is required."],
    ["   ", "Asha", "Worker ID is required."],
    ["12.5", "Asha", "Worker ID must be a whole number from 1 to 999."],
    ["0", "Asha", "Worker ID must be a whole number from 1 to 999."],
    ["1000", "Asha", "Worker ID must be a whole number from 1 to 999."],
    ["-3", "Asha", "Worker ID must be a whole number from 1 to 999."],
    ["1e2", "Asha", "Worker ID must be a whole number from 1 to 999."],
    ["999", "Asha", "999 is the built-in Demo Worker and cannot be reused."],
    ["0999", "Asha", "999 is the built-in Demo Worker and cannot be reused."],
    ["999", "", "999 is the built-in Demo Worker and cannot be reused."],
    ["12", "  ", "Full name is required."],
    ["12", "Asha Devi", null],
    [" 7 ", "Ravi", null],
  ])("id %j, name %j", (workerId, name, message) => {
    expect(validateWorkerForm({ workerId, name })).toBe(message);
  });
});

describe("rosterFromRecords", () => {
  it("drops gone workers, keeps other statuses as active and orders by id", () => {
    const roster = rosterFromRecords([
      { worker_id: 12, name: "Asha", status: "paused", phone: "", created_at: 0, updated_at: 1700 },
      { worker_id: 3, name: "Gone", status: " Resigned " },
      { worker_id: "7", name: "Ravi", status: "inactive", phone: "98450", is_demo: false },
      { worker_id: "x", status: "Inactive" },
      { worker_id: 999, name: "Demo Worker", is_demo: true, status: "TERMINATED" },
      { worker_id: 999, name: "Demo Worker", is_demo: true },
      "not a record",
    ]);
    expect(roster).toEqual([
      { worker_id: 0, name: "", status: "active" },
      { worker_id: 7, name: "Ravi", status: "inactive", phone: "98450" },
      { worker_id: 12, name: "Asha", status: "active", updated_at: 1700 },
      { worker_id: 999, name: "Demo Worker", status: "active", is_demo: true },
    ]);
  });
});

function fakeSend(replies: Response[]) {
  const bodies: Record<string, unknown>[] = [];
  const send = vi.fn(async (body: Record<string, unknown>) => {
    bodies.push(body);
    return replies.shift() ?? new Response("{}", { status: 200 });
  });
  return { send, bodies };
}

const json = (value: unknown, status = 200) => new Response(JSON.stringify(value), { status });

describe("roster client", () => {
  it("sends the request bodies of each action", async () => {
    const fake = fakeSend([
      json({ ok: true, operators: [{ worker_id: 1 }] }),
      json({ ok: true, operators: "none" }),
    ]);
    const client = createRosterClient(fake.send);
    expect(await client.listWorkers("demo-factory")).toEqual([{ worker_id: 1 }]);
    expect(await client.listWorkers("demo-factory")).toEqual([]);
    await client.createWorker("demo-factory", { worker_id: 12, name: "Asha" });
    await client.createWorkersBulk("demo-factory", [{ worker_id: 13, name: "Ravi", phone: "1" }]);
    await client.updateWorker("demo-factory", 12, { name: "  Asha Devi ", phone: " 98450 " });
    expect(fake.bodies).toEqual([
      { action: "list", factory_id: "demo-factory" },
      { action: "list", factory_id: "demo-factory" },
      { action: "create", factory_id: "demo-factory", worker_id: 12, name: "Asha", phone: "" },
      {
        action: "bulkCreate",
        factory_id: "demo-factory",
        operators: [{ worker_id: 13, name: "Ravi", phone: "1" }],
      },
      {
        action: "update",
        factory_id: "demo-factory",
        worker_id: 12,
        name: "Asha Devi",
        phone: "98450",
      },
    ]);
  });

  it("hands back the bulk create's created ids and conflicts", async () => {
    const answer = { created: [13], conflicts: [{ worker_id: 12, error: "Taken" }] };
    const client = createRosterClient(fakeSend([json({ ok: true, ...answer })]).send);
    expect(await client.createWorkersBulk("f", [{ worker_id: 13, name: "Ravi" }])).toEqual(answer);
  });

  it.each([
    [json({ ok: false, error: "Worker 12 already exists" }), "Worker 12 already exists"],
    [json({ error: "" }, 503), "Request failed (503)"],
    [new Response("<html>", { status: 500 }), "Request failed (500)"],
  ])("a failed reply fails with its sentence (%#)", async (reply, message) => {
    const client = createRosterClient(fakeSend([reply]).send);
    await expect(client.createWorker("f", { worker_id: 12, name: "Asha" })).rejects.toThrow(
      message,
    );
  });

  it("refuses the demo worker and an empty name before any request", async () => {
    const fake = fakeSend([]);
    const client = createRosterClient(fake.send);
    await expect(client.updateWorker("f", 999, { name: "Demo" })).rejects.toThrow(
      "The Demo Worker card is built in and cannot be edited.",
    );
    await expect(client.updateWorker("f", 5, { name: "  " })).rejects.toThrow(
      "Full name is required.",
    );
    expect(fake.send).not.toHaveBeenCalled();
  });
});
