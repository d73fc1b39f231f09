import { beforeEach, describe, expect, it, vi } from "vitest";
import { orderReadError, ordersClient, OrdersError } from "./ordersClient";

const fake = vi.hoisted(() => ({
  auth: { currentUser: { uid: "u1", getIdToken: async () => "token-1" } },
}));
vi.mock("../../runtime/cloud", () => ({ cloudHandles: { auth: fake.auth } }));

let replies: Response[];
let fetchMock: ReturnType<typeof vi.fn>;
const answer = (body: unknown, status = 200) =>
  new Response(typeof body === "string" ? body : JSON.stringify(body), { status });
const sentBodies = () =>
  fetchMock.mock.calls.map(([, init]) => JSON.parse(String((init as RequestInit).body)) as object);

beforeEach(() => {
  replies = [];
  fetchMock = vi.fn(async () => replies.shift() ?? answer({ ok: true }));
  vi.stubGlobal("fetch", fetchMock);
});

const SAMPLE = { weight_value: 24.5, unit: "kg" as const, revolutions: 1200 };

describe("ordersCRUD requests", () => {
  it("sends each action with the factory and the order", async () => {
    replies = [answer({ ok: true, order_id: "o1" })];
    const id = await ordersClient.create("f1", {
      name: "Navy",
      fields: [],
      target: { value: 500, unit: "kg" },
      sample: SAMPLE,
      due_date: null,
      notes: "",
    });
    await ordersClient.assignMachines(
      "f1",
      id,
      [{ gateway_uid: "G", slave_uid: "N1", mode: "now", planned_rpm: null, sample: null }],
      false,
    );
    await ordersClient.assignMachines("f1", id, [], true);
    await ordersClient.setSample("f1", id, "", SAMPLE);
    await ordersClient.complete("f1", id, 502_400);
    await ordersClient.removeMachine("f1", id, "N1", "");
    expect(String(fetchMock.mock.calls[0][0])).toMatch(/\/ordersCRUD$/);
    expect(sentBodies()).toEqual([
      expect.objectContaining({ action: "create", factory_id: "f1", name: "Navy" }),
      {
        action: "assignMachines",
        factory_id: "f1",
        order_id: "o1",
        machines: [
          { gateway_uid: "G", slave_uid: "N1", mode: "now", planned_rpm: null, sample: null },
        ],
      },
      { action: "assignMachines", factory_id: "f1", order_id: "o1", machines: [], move: true },
      { action: "setSample", factory_id: "f1", order_id: "o1", slave_uid: "", sample: SAMPLE },
      { action: "complete", factory_id: "f1", order_id: "o1", final_weighed_g: 502_400 },
      { action: "removeMachine", factory_id: "f1", order_id: "o1", slave_uid: "N1", reason: "" },
    ]);
  });

  it("reads the resume answer, skipping entries that are not machines", async () => {
    replies = [
      answer({
        resumed: 2,
        skipped: [{ slave_uid: "N3", order_id: "o2", order_name: "White" }, 7],
      }),
    ];
    expect(await ordersClient.resume("f1", "o1")).toEqual({
      resumed: 2,
      skipped: [{ slave_uid: "N3", order_id: "o2", order_name: "White" }],
    });
  });
});

describe("ordersCRUD refusals", () => {
  const refusal = async (
    reply: Response,
    call: () => Promise<unknown> = () => ordersClient.pause("f1", "o1"),
  ) => {
    replies = [reply];
    return call().then(
      () => null,
      (error: unknown) => error as OrdersError,
    );
  };

  it("raises the cloud's sentence, or the status, with the conflicts", async () => {
    const conflict = await refusal(
      answer(
        {
          ok: false,
          error: "Busy",
          conflicts: [{ slave_uid: "N1", order_id: "o2", order_name: "W" }, "x"],
        },
        409,
      ),
    );
    expect(conflict).toBeInstanceOf(OrdersError);
    expect(conflict).toMatchObject({
      name: "OrdersError",
      message: "Busy",
      status: 409,
      isMachineConflict: true,
    });
    expect(conflict?.conflicts).toEqual([{ slave_uid: "N1", order_id: "o2", order_name: "W" }]);

    const empty = await refusal(answer({ error: "Busy", conflicts: [] }, 409));
    expect(empty?.isMachineConflict).toBe(false);
    expect((await refusal(answer("<html>oops</html>", 502)))?.message).toBe(
      "That did not save (502)",
    );
    expect((await refusal(answer({ ok: false }, 200)))?.message).toBe("That did not save (200)");
  });

  it("fails a create that answers no order id before anything is put on it", async () => {
    const error = await refusal(answer({ ok: true }, 201), () =>
      ordersClient.create("f1", {
        name: "N",
        fields: [],
        target: { value: 1, unit: "kg" },
        sample: SAMPLE,
        due_date: null,
        notes: "",
      }),
    );
    expect(error?.message).toBe("That did not save (201)");
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });
});

describe("orderReadError", () => {
  it.each([
    ["permission-denied", /do not have access to this factory's orders/],
    ["unavailable", /No connection to the cloud right now/],
    ["deadline-exceeded", /No connection to the cloud right now/],
    ["failed-precondition", /could not answer this just now/],
    ["resource-exhausted", /could not answer this just now/],
    ["internal", /could not answer this just now/],
    ["not-found", /^Could not read your orders$/],
    ["toString", /^Could not read your orders$/],
  ])("%s", (code, text) => {
    expect(orderReadError({ code }, "Could not read your orders")).toMatch(text);
  });
});
