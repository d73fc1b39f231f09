// Reports the time to build the Orders region for 50 open orders of 40 machines each, one of
// them opened, on every second as the screen does while it shows (goal: under 2 ms). Reports only.
import type { Fields } from "../src/runtime/documents";
import { readOrder, readProgress } from "../src/screens/orders/orderRecords";
import { idleOrders, viewInputs } from "../src/screens/orders/ordersFixture";
import { buildOrdersView } from "../src/screens/orders/ordersView";
import { fakeFleet, NOW, summary, timeTicks } from "./benchFixture";

const ORDERS = 50;
const MACHINES_EACH = 40;
const TICKS = 600;

const machines = fakeFleet(ORDERS * MACHINES_EACH, 20, (i) => ({
  nodeId: `N${i}`,
  machineName: `Knit ${i}`,
  rpm: 22,
  count1: 0,
  target1: 1200,
  totalCount: 1_000_000 + i,
  state: 1,
  faults: 0,
  lastUpdate: NOW,
  operatorId: 0,
}));

const nodesOf = (o: number) =>
  Array.from({ length: MACHINES_EACH }, (_, m) => machines[o * MACHINES_EACH + m]);

const orders = Array.from({ length: ORDERS }, (_, o) => {
  const entries: Record<string, Fields> = {};
  for (const machine of nodesOf(o))
    entries[machine.nodeId] = { gateway_uid: machine.gatewayUid, member: true, seg_id: `s${o}` };
  return readOrder(`o${o}`, {
    name: `Order ${o}`,
    order_no: o + 1,
    status: o % 10 === 9 ? "paused" : "active",
    unit: o % 2 === 0 ? "kg" : "ton",
    target_g: 5_000_000 + o * 1000,
    sample_g: 24_500,
    sample_rev: 1200,
    due_date: "2026-03-01",
    machines: entries,
    updated_ms: NOW - o * 60_000,
  });
});

const progress = Object.fromEntries(
  orders.map((order, o) => {
    const entries: Record<string, Fields> = {};
    for (const machine of nodesOf(o))
      entries[machine.nodeId] = {
        phase: "active",
        produced_g: 20_000,
        share_pct: 2.5,
        rolls_complete: 3,
      };
    return [
      order.id,
      readProgress({
        as_of_ms: NOW - (o % 7) * 60_000,
        produced_g: 800_000 + o,
        target_g: order.target_g,
        pct: 16,
        remaining_g: 4_200_000,
        rolls_complete: 120,
        rolls_remaining: 80,
        last_rev_ms: NOW - 60_000,
        due: { date: "2026-03-01", status: "on_track", days_left: 20 },
        eta: { at_pace_ms: NOW + 86_400_000, at_planned_ms: null },
        pace: { basis: "observed", rev_per_min: 880 },
        calibration: { sample_g: 24_500, sample_rev: 1200 },
        machines: entries,
      }),
    ];
  }),
);

const hook = idleOrders({ orders, progress, openId: "o0", detailProgress: progress.o0 });

const times = timeTicks(
  TICKS,
  (nowMs) => nowMs,
  (nowMs) => buildOrdersView(viewInputs({ orders: hook, machines, nowMs })).cards.length,
);
const { mean, median, p95 } = summary(times);
console.log(
  `orders region: ${ORDERS} open orders × ${MACHINES_EACH} machines per build, mean ${mean} ms, median ${median} ms, p95 ${p95} ms`,
);
