// Which order each machine counts for, as the factory document's `order_assignments` holds it
// (node id -> order). The floor's cards and the Orders screen both read it.
import { isRecord } from "../runtime/records";

export interface OrderAssignment {
  orderId: string;
  /** The order's name; an assignment without one shows no badge. */
  name: string;
}

export const NO_ORDER_ASSIGNMENTS: ReadonlyMap<string, OrderAssignment> = new Map();

const text = (value: unknown) => (typeof value === "string" ? value : "");

export function parseOrderAssignments(raw: unknown): ReadonlyMap<string, OrderAssignment> {
  if (!isRecord(raw)) return NO_ORDER_ASSIGNMENTS;
  const out = new Map<string, OrderAssignment>();
  for (const [nodeId, entry] of Object.entries(raw)) {
    if (!isRecord(entry)) continue;
    const orderId = text(entry.order_id);
    if (orderId === "") continue;
    out.set(nodeId, { orderId, name: text(entry.order_name) });
  }
  return out;
}

/** The badge on machine cards and pages: none for an assignment without a name. */
export function orderBadgeText(assignment: { name: string } | undefined): string | null {
  const name = assignment?.name.trim() ?? "";
  return name === "" ? null : `On order · ${name}`;
}
