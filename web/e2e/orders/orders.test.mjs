// Orders as the page sees them: ordersCRUD through the local cloud, then the order's progress
// document read from the document store as the simulated machines count (the simulator runs a
// minute a second here, so no test waits for the wall clock).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { startLocalCloud } from "../harness.mjs";

const FACTORY = "demo-factory";
const DOCS = "v1/projects/zuvo-local/databases/(default)/documents";

// Plain values of the store's typed fields.
function plain(v) {
  if ("mapValue" in v)
    return Object.fromEntries(
      Object.entries(v.mapValue.fields ?? {}).map(([k, x]) => [k, plain(x)]),
    );
  if ("arrayValue" in v) return (v.arrayValue.values ?? []).map(plain);
  if ("integerValue" in v) return Number(v.integerValue);
  if ("doubleValue" in v) return v.doubleValue;
  if ("stringValue" in v) return v.stringValue;
  if ("booleanValue" in v) return v.booleanValue;
  return null;
}

describe("orders", () => {
  let cloud, token;
  const doc = async (path) => {
    const res = await fetch(`${cloud.origin}/${DOCS}/${path}`, {
      headers: { Authorization: `Bearer ${token}` },
    });
    const body = await res.json();
    return res.ok ? plain({ mapValue: { fields: body.fields } }) : null;
  };
  const orders = async (body) => {
    const res = await fetch(`${cloud.origin}/functions/ordersCRUD`, {
      method: "POST",
      headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
      body: JSON.stringify({ factory_id: FACTORY, ...body }),
    });
    return { status: res.status, body: await res.json() };
  };
  async function waitFor(read, accept, what, timeoutMs = 20000) {
    const until = Date.now() + timeoutMs;
    let last;
    while (Date.now() < until) {
      last = await read();
      if (accept(last)) return last;
      await new Promise((r) => setTimeout(r, 250));
    }
    assert.fail(`${what}: still ${JSON.stringify(last)}`);
  }

  before(async () => {
    cloud = await startLocalCloud({ simulate: true, args: ["--time-scale", "60"] });
    const res = await fetch(
      `${cloud.origin}/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=local`,
      {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ ...cloud.account, returnSecureToken: true }),
      },
    );
    token = (await res.json()).idToken;
    assert.ok(token, "signed in");
  });
  after(async () => {
    await cloud?.stop();
  });

  test("the demo's counting order has figures and holds its four machines", async () => {
    const factory = await doc(`factory_configs/${FACTORY}`);
    const held = Object.values(factory.order_assignments ?? {});
    assert.equal(held.length, 4);
    const progress = await doc(
      `factory_configs/${FACTORY}/orders/${held[0].order_id}/progress/current`,
    );
    assert.ok(progress.produced_g > 0, "three days counted");
    assert.equal(progress.pace.basis, "observed");
  });

  test("an order made through ordersCRUD counts as the simulator's clock runs", async () => {
    const created = await orders({
      action: "create",
      name: "E2E jersey",
      fields: [{ label: "Customer Name", value: "Test" }],
      target: { value: 800, unit: "kg" },
      sample: { weight_value: 24.5, unit: "kg", revolutions: 1200 },
      due_date: null,
      notes: "",
    });
    assert.equal(created.status, 200);
    const id = created.body.order_id;
    const machines = [
      { gateway_uid: "GWD4T2", slave_uid: "D01", mode: "now", planned_rpm: 25, sample: null },
      { gateway_uid: "GWD4T2", slave_uid: "D02", mode: "now", planned_rpm: null, sample: null },
    ];
    assert.equal((await orders({ action: "assignMachines", order_id: id, machines })).status, 200);
    const conflict = await orders({
      action: "assignMachines",
      order_id: (
        await orders({
          action: "create",
          name: "Second",
          target: { value: 10, unit: "kg" },
          sample: { weight_value: 24.5, unit: "kg", revolutions: 1200 },
        })
      ).body.order_id,
      machines: machines.slice(0, 1),
    });
    assert.equal(conflict.status, 409);
    assert.deepEqual(conflict.body.conflicts, [
      { slave_uid: "D01", order_id: id, order_name: "E2E jersey" },
    ]);

    const path = `factory_configs/${FACTORY}/orders/${id}/progress/current`;
    const first = await waitFor(
      () => doc(path),
      (p) => p && p.produced_g > 0,
      "first counted weight",
    );
    const later = await waitFor(
      () => doc(path),
      (p) => p.as_of_ms > first.as_of_ms && p.produced_g > first.produced_g,
      "the figures moving on",
    );
    assert.equal(later.target_g, 800000);
    assert.equal(later.machines.D01.phase, "active");
    assert.ok(later.eta.at_planned_ms === null, "D02 has no planned speed");

    assert.equal((await orders({ action: "pause", order_id: id })).status, 200);
    assert.equal((await orders({ action: "pause", order_id: id })).status, 409);
    const unknown = await orders({ action: "pause", order_id: "nothing" });
    assert.equal(unknown.status, 404);
    assert.equal(unknown.body.error, "There is no such order.");
  });
});
