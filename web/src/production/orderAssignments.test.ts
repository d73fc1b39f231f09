import { describe, expect, it } from "vitest";
import { parseOrderAssignments } from "./orderAssignments";

describe("parseOrderAssignments", () => {
  it("keeps each machine's order and drops entries without an order id", () => {
    const map = parseOrderAssignments({
      N1: { order_id: "o1", order_name: "Navy rib" },
      N2: { order_id: "o2" },
      N3: { order_name: "No id" },
      N4: "o4",
    });
    expect([...map]).toEqual([
      ["N1", { orderId: "o1", name: "Navy rib" }],
      ["N2", { orderId: "o2", name: "" }],
    ]);
    expect(parseOrderAssignments(undefined).size).toBe(0);
  });
});
