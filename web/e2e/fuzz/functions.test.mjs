// The function families as a hostile or confused client calls them: bodies that are not
// objects, fields of the wrong type, huge values, another factory's ids, and callers
// without the role. Every answer must be a 4xx with a sentence, and the server must still
// answer its health check after each family.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { serverWrite } from "../docstore/client.mjs";
import { passwordToken } from "../fleet/cloud.mjs";
import { repoRoot, startLocalCloud } from "../harness.mjs";

const HUGE = "x".repeat(1024 * 1024);
const MANY = Array.from({ length: 100000 }, (_, i) => `id-${i}`);
const OTHER_FACTORY = "fuzz-other-factory";
const OTHER_GATEWAY = "GWFUZZ9";
const OTHER_ORDER = "fuzz-other-order";
const OTHER_ALERT = "fuzz-other-alert";
const DATABASE = "projects/zuvo-local/databases/(default)";

/** What every function of a family gets, whatever it expects. */
const MALFORMED = [
  ["a body that is not JSON", "{"],
  ["a list for a body", "[]"],
  ["null for a body", "null"],
  ["a number for a body", "5"],
  ["text for a body", '"save"'],
  ["a body nested 100,000 levels", "[".repeat(100000) + "]".repeat(100000)],
];
const WRONG_ACTIONS = [
  ["a number for the action", { action: 5 }],
  ["a list for the action", { action: ["list"] }],
  ["an object for the action", { action: { name: "list" } }],
  ["an action of 1 MiB", { action: HUGE }],
];

describe("the function families under hostile calls", () => {
  let cloud;
  /** Tokens by caller: the demo owner, a staff member of the factory, an account of no factory. */
  const tokens = {};
  let demo;

  async function call(name, body, who) {
    const res = await fetch(`${cloud.origin}/functions/${name}`, {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: `Bearer ${tokens[who]}` },
      body: typeof body === "string" ? body : JSON.stringify(body),
    });
    const text = await res.text();
    let sentence = "";
    try {
      sentence = JSON.parse(text).error ?? "";
    } catch {
      sentence = "";
    }
    return { status: res.status, sentence, text };
  }

  /** Each probe: [what, function, body, caller]. */
  async function expectRefused(family, probes) {
    for (const [what, name, body, who = "owner"] of probes) {
      const { status, sentence, text } = await call(name, body, who);
      const label = `${family}: ${name} with ${what} as ${who}`;
      assert.ok(
        status >= 400 && status < 500,
        `${label}: answered ${status} ${text.slice(0, 200)}`,
      );
      assert.ok(
        typeof sentence === "string" && /^[A-Z].*[.?!"]$/.test(sentence),
        `${label}: the answer carries a sentence, not ${text.slice(0, 200)}`,
      );
    }
    assert.equal(
      cloud.exitCode,
      null,
      `the local cloud is still running after the ${family} probes`,
    );
    const health = await fetch(cloud.origin + "/_local/health");
    assert.equal(health.status, 200, `the health check answers after the ${family} probes`);
  }

  /**
   * The malformed bodies for every function named, the wrong actions for those that take
   * one, and another factory's id for those that are told the factory.
   */
  const everyShape = (names, { actions = true, factory = true } = {}) =>
    names.flatMap((name) => [
      ...MALFORMED.map(([what, body]) => [what, name, body]),
      ...(actions ? WRONG_ACTIONS.map(([what, body]) => [what, name, body]) : []),
      ...(factory
        ? [["another factory's id", name, { action: "list", factory_id: OTHER_FACTORY }]]
        : []),
    ]);

  /** Fails unless the document is still there (an admin commit that only verifies it). */
  const stillThere = (path) =>
    cloud.admin("/_local/docstore/commit", {
      writes: [{ verify: `${DATABASE}/documents/${path}`, currentDocument: { exists: true } }],
    });

  async function newAccount(email, userFields) {
    const password = "fuzz-password-1";
    const { uid } = await cloud.admin("/_local/auth/create-user", {
      email,
      password,
      display_name: email,
      verified: true,
    });
    if (userFields)
      await serverWrite(cloud, [
        { op: "set", path: `users/${uid}`, data: { uid, email, ...userFields } },
      ]);
    return passwordToken(cloud, { email, password });
  }

  before(async () => {
    const file = JSON.parse(
      await readFile(join(repoRoot, "localcloud", "demo", "factory.json"), "utf8"),
    );
    demo = {
      factory: file.factory.id,
      gateway: file.gateways[0].id,
      node: file.gateways[0].machines[0].node_id,
      gateways: file.gateways.map((g) => g.id),
    };
    cloud = await startLocalCloud();
    tokens.owner = await passwordToken(cloud, cloud.account);
    tokens.staff = await newAccount("fuzz-staff@zuvo.test", {
      role: "staff",
      factory_id: demo.factory,
      gateway_ids: demo.gateways,
      onboarding_complete: true,
    });
    tokens.nobody = await newAccount("fuzz-nobody@zuvo.test");
    // Another factory, with records of its own that the demo's owner must not reach.
    await serverWrite(cloud, [
      {
        op: "set",
        path: `factory_configs/${OTHER_FACTORY}`,
        data: { factory_id: OTHER_FACTORY, name: "Elsewhere" },
      },
      {
        op: "set",
        path: `factory_configs/${OTHER_FACTORY}/gateways/${OTHER_GATEWAY}`,
        data: { machines: [{ node_id: "1", name: "E-1" }] },
      },
      {
        op: "set",
        path: `factory_configs/${OTHER_FACTORY}/orders/${OTHER_ORDER}`,
        data: { id: OTHER_ORDER, name: "Theirs", status: "active" },
      },
      {
        op: "set",
        path: `factory_configs/${OTHER_FACTORY}/maintenance_alerts/${OTHER_ALERT}`,
        data: {
          name: "Theirs",
          gateway_uid: OTHER_GATEWAY,
          node_id: "1",
          mode: "hours",
          threshold: 10,
        },
      },
    ]);
  });
  after(() => cloud?.stop());

  test("reports", async () => {
    const filters = {
      mode: "date_shift",
      date: "2026-12-01",
      shift_index: 0,
      report_by: "gateway",
      gateway_uids: [demo.gateway],
      format: "pdf",
    };
    const names = [
      "generateReportPdf",
      "getReportJobStatus",
      "getReportHistoryFile",
      "reportShiftOptions",
    ];
    await expectRefused("reports", [
      ...everyShape(names, { actions: false }),
      ["no report type", "generateReportPdf", { filters }],
      ["a number for the type", "generateReportPdf", { report_type: 5, filters }],
      ["a type of 1 MiB", "generateReportPdf", { report_type: HUGE, filters }],
      ["text for the filters", "generateReportPdf", { report_type: "overall", filters: "all" }],
      [
        "a number for the gateways",
        "generateReportPdf",
        { report_type: "overall", filters: { ...filters, gateway_uids: 7 } },
      ],
      [
        "a date of 1 MiB",
        "generateReportPdf",
        { report_type: "overall", filters: { ...filters, date: HUGE } },
      ],
      [
        "a shift index of 10^308",
        "generateReportPdf",
        { report_type: "overall", filters: { ...filters, shift_index: 1e308 } },
      ],
      [
        "another factory's gateway",
        "generateReportPdf",
        { report_type: "overall", filters: { ...filters, gateway_uids: [OTHER_GATEWAY] } },
      ],
      ["no factory", "generateReportPdf", { report_type: "overall", filters }, "nobody"],
      ["an object for the job", "getReportJobStatus", { job_id: { id: 1 } }],
      ["a job of 1 MiB", "getReportJobStatus", { job_id: HUGE }],
      ["a job that is a path", "getReportJobStatus", { job_id: "../../settings" }],
      ["a report that is a path", "getReportHistoryFile", { report_id: "../../settings.json" }],
      ["a list for the report", "getReportHistoryFile", { report_id: ["a"] }],
      ["a number for the date", "reportShiftOptions", { date: 20261201 }],
      ["a date that is no day", "reportShiftOptions", { date: "2026-13-45" }],
      ["a date of 1 MiB", "reportShiftOptions", { date: HUGE }],
      [
        "another factory's gateway",
        "reportShiftOptions",
        { date: "2026-12-01", gateway_uid: OTHER_GATEWAY },
      ],
      ["no factory", "reportShiftOptions", { date: "2026-12-01" }, "nobody"],
    ]);
  });

  test("orders", async () => {
    const order = {
      action: "create",
      name: "Fuzz jersey",
      target: { value: 800, unit: "kg" },
      sample: { weight_value: 24.5, unit: "kg", revolutions: 1200 },
    };
    const machine = {
      gateway_uid: demo.gateway,
      slave_uid: demo.node,
      mode: "now",
      planned_rpm: 25,
      sample: null,
    };
    await expectRefused("orders", [
      ...everyShape(["ordersCRUD"]),
      ["no name", "ordersCRUD", { ...order, name: "" }],
      ["a number for the name", "ordersCRUD", { ...order, name: 5 }],
      ["text for the target", "ordersCRUD", { ...order, target: "800 kg" }],
      ["a target of 10^308 kg", "ordersCRUD", { ...order, target: { value: 1e308, unit: "kg" } }],
      ["a negative target", "ordersCRUD", { ...order, target: { value: -5, unit: "kg" } }],
      ["an unknown unit", "ordersCRUD", { ...order, target: { value: 5, unit: HUGE } }],
      ["an object for the order", "ordersCRUD", { action: "pause", order_id: { id: 1 } }],
      ["an order of 1 MiB", "ordersCRUD", { action: "pause", order_id: HUGE }],
      ["an order that is a path", "ordersCRUD", { action: "pause", order_id: "../../users/x" }],
      ["another factory's order", "ordersCRUD", { action: "pause", order_id: OTHER_ORDER }],
      [
        "another factory's order",
        "ordersCRUD",
        { action: "complete", order_id: OTHER_ORDER, final_weighed_g: 5 },
      ],
      [
        "another factory's machine",
        "ordersCRUD",
        {
          action: "assignMachines",
          order_id: OTHER_ORDER,
          machines: [{ ...machine, gateway_uid: OTHER_GATEWAY }],
        },
      ],
      [
        "text for the machines",
        "ordersCRUD",
        { action: "assignMachines", order_id: OTHER_ORDER, machines: "all" },
      ],
      [
        "100,000 machines",
        "ordersCRUD",
        {
          action: "assignMachines",
          order_id: OTHER_ORDER,
          machines: MANY.map((id) => ({ ...machine, slave_uid: id })),
        },
      ],
      ["another factory", "ordersCRUD", { ...order, factory_id: OTHER_FACTORY }],
      ["no factory", "ordersCRUD", order, "nobody"],
    ]);
  });

  test("maintenance", async () => {
    const reminder = {
      action: "upsertAlert",
      name: "Fuzz oiling",
      gateway_uid: demo.gateway,
      node_id: demo.node,
      machine_key: `${demo.gateway}__${demo.node}`,
      mode: "hours",
      threshold: 10,
    };
    await expectRefused("maintenance", [
      ...everyShape(["maintenanceCRUD"]),
      ["no name", "maintenanceCRUD", { ...reminder, name: "" }],
      ["a number for the name", "maintenanceCRUD", { ...reminder, name: 5 }],
      ["text for the threshold", "maintenanceCRUD", { ...reminder, threshold: "ten" }],
      ["a threshold of 10^308", "maintenanceCRUD", { ...reminder, threshold: 1e308 }],
      ["a negative threshold", "maintenanceCRUD", { ...reminder, threshold: -1 }],
      ["an unknown mode", "maintenanceCRUD", { ...reminder, mode: HUGE }],
      [
        "another factory's machine",
        "maintenanceCRUD",
        { ...reminder, gateway_uid: OTHER_GATEWAY, node_id: "1" },
      ],
      ["another factory's reminder", "maintenanceCRUD", { ...reminder, alert_id: OTHER_ALERT }],
      [
        "another factory's reminder",
        "maintenanceCRUD",
        { action: "acknowledgeAlert", alert_id: OTHER_ALERT },
      ],
      [
        "a reminder that is a path",
        "maintenanceCRUD",
        { action: "deleteAlert", alert_id: "../../orders/x" },
      ],
      [
        "an object for the reminder",
        "maintenanceCRUD",
        { action: "deleteAlert", alert_id: { id: 1 } },
      ],
      ["text for the reminders", "maintenanceCRUD", { action: "bulkCreateAlerts", alerts: "all" }],
      ["a machine that is a path", "maintenanceCRUD", { action: "getLog", machine_key: "../../x" }],
      ["a machine of 1 MiB", "maintenanceCRUD", { action: "listAccessories", machine_key: HUGE }],
      ["another factory", "maintenanceCRUD", { ...reminder, factory_id: OTHER_FACTORY }],
      ["no factory", "maintenanceCRUD", reminder, "nobody"],
    ]);
    // Deleting is the same whether the record was there or not; the other factory's stays.
    await call("maintenanceCRUD", { action: "deleteAlert", alert_id: OTHER_ALERT }, "owner");
    await stillThere(`factory_configs/${OTHER_FACTORY}/maintenance_alerts/${OTHER_ALERT}`);
  });

  test("passkeys", async () => {
    await expectRefused("passkeys", [
      ...everyShape(["accountSecurity"], { factory: false }),
      [
        "an unknown challenge",
        "accountSecurity",
        { action: "passkey_add_finish", challenge_id: "nope", response: {} },
      ],
      [
        "a number for the challenge",
        "accountSecurity",
        { action: "passkey_add_finish", challenge_id: 5, response: {} },
      ],
      [
        "an answer of 1 MiB",
        "accountSecurity",
        { action: "passkey_add_finish", challenge_id: "nope", response: { clientDataJSON: HUGE } },
      ],
      [
        "text for the answer",
        "accountSecurity",
        { action: "passkey_add_finish", challenge_id: "nope", response: "yes" },
      ],
      ["a passkey of 1 MiB", "accountSecurity", { action: "passkey_remove", id: HUGE }],
      ["an object for the passkey", "accountSecurity", { action: "passkey_remove", id: { id: 1 } }],
      [
        "a staff member's passkey",
        "accountSecurity",
        { action: "passkey_add_start", via: "device" },
        "staff",
      ],
      ["no factory", "accountSecurity", { action: "passkey_add_start", via: "device" }, "nobody"],
    ]);
  });

  test("staff visits", async () => {
    await expectRefused("staff visits", [
      ...everyShape(["staffVisit", "staffAccounts"], { factory: false }),
      ["a number for the ticket", "staffVisit", { ticket: 5 }],
      ["a ticket of 1 MiB", "staffVisit", { ticket: HUGE }],
      ["an unknown ticket", "staffVisit", { ticket: "no-such-ticket" }],
      ["a token that is no token", "staffVisit", { action: "close", id_token: "junk" }],
      ["a token of 1 MiB", "staffVisit", { action: "close", id_token: HUGE }],
      ["an owner who is no staff", "staffAccounts", { action: "status" }],
      ["a factory member who is no staff", "staffAccounts", { action: "status" }, "staff"],
      ["no factory", "staffAccounts", { action: "status" }, "nobody"],
    ]);
  });

  test("settings", async () => {
    const plan = {
      action: "save",
      timezone: "Asia/Kolkata",
      shifts: [
        { name: "A", start_time: "06:00", end_time: "14:00" },
        { name: "B", start_time: "14:00", end_time: "22:00" },
      ],
    };
    await expectRefused("settings", [
      ...everyShape(["shiftConfig", "operatorCRUD"]),
      ...everyShape(["updateFactoryDisplayName", "ownerUpsertProfile"], {
        actions: false,
        factory: false,
      }),
      ["text for the shifts", "shiftConfig", { ...plan, shifts: "all day" }],
      ["a time zone of 1 MiB", "shiftConfig", { ...plan, timezone: HUGE }],
      ["an unknown time zone", "shiftConfig", { ...plan, timezone: "Mars/Olympus" }],
      [
        "a shift with no times",
        "shiftConfig",
        { ...plan, shifts: [{ name: "A", start_time: "six", end_time: "noon" }] },
      ],
      [
        "100,000 shifts",
        "shiftConfig",
        { ...plan, shifts: MANY.map((name) => ({ name, start_time: "06:00", end_time: "14:00" })) },
      ],
      ["another factory", "shiftConfig", { ...plan, factory_id: OTHER_FACTORY }],
      ["a staff member's plan", "shiftConfig", plan, "staff"],
      ["no factory", "shiftConfig", plan, "nobody"],
      ["a number for the name", "updateFactoryDisplayName", { factory_name: 5 }],
      ["no name", "updateFactoryDisplayName", { factory_name: "" }],
      ["a name of 1 MiB", "updateFactoryDisplayName", { factory_name: HUGE }],
      [
        "a staff member's rename",
        "updateFactoryDisplayName",
        { factory_name: "Mine now" },
        "staff",
      ],
      ["no factory", "updateFactoryDisplayName", { factory_name: "Mine now" }, "nobody"],
      ["a name of 1 MiB", "ownerUpsertProfile", { display_name: HUGE }],
      ["a number for the worker's name", "operatorCRUD", { action: "create", name: 5 }],
      ["a worker's name of 1 MiB", "operatorCRUD", { action: "create", name: HUGE }],
      ["text for the workers", "operatorCRUD", { action: "bulkCreate", operators: "all" }],
      [
        "an object for the worker",
        "operatorCRUD",
        { action: "update", worker_id: { id: 1 }, name: "A" },
      ],
      ["no factory", "operatorCRUD", { action: "list" }, "nobody"],
    ]);
  });

  test("the panel registry", async () => {
    const assign = {
      action: "assign",
      gateway_uid: demo.gateway,
      slave_uid: demo.node,
      name: "Fuzz M-1",
    };
    await expectRefused("the panel registry", [
      ...everyShape(["machineRegistry"]),
      [
        "another factory's panel",
        "machineRegistry",
        { ...assign, gateway_uid: OTHER_GATEWAY, slave_uid: "1" },
      ],
      ["an object for the panel", "machineRegistry", { ...assign, slave_uid: { id: 1 } }],
      ["a panel of 1 MiB", "machineRegistry", { ...assign, slave_uid: HUGE }],
      ["a machine of 1 MiB", "machineRegistry", { action: "unassign", machine_id: HUGE }],
      [
        "an unknown machine",
        "machineRegistry",
        { action: "unassign", machine_id: "no-such-machine" },
      ],
      [
        "a machine that is a path",
        "machineRegistry",
        { action: "unassign", machine_id: "../../users/x" },
      ],
      [
        "text for the swap",
        "machineRegistry",
        { action: "swap", machine_id_a: 1, machine_id_b: [2] },
      ],
      ["another factory", "machineRegistry", { action: "list", factory_id: OTHER_FACTORY }],
      ["a staff member's change", "machineRegistry", assign, "staff"],
      ["no factory", "machineRegistry", { action: "list" }, "nobody"],
    ]);
  });
});
