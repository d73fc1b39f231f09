// Reports the cost of one gateway update of the live fleet: 20 gateways x 40 machines,
// each gateway publishing feed, board and record every 5 s as the simulator does.
// Per update: the feed and board parsers, the source switch, the merge and the fleet build.
// Reports only; never fails.
import { createLiveFleetAssembler, type LiveFleet } from "../src/fleet/liveFleet";
import { LiveFleetStore } from "../src/fleet/liveFleetStore";
import { board, fakeSources, feed, GTS, type NodeReading, record } from "../src/fleet/liveFixtures";
import { decorationContext } from "../src/fleet/liveMerge";

const GATEWAYS = 20;
const MACHINES = 40;
const CYCLES = 60;
const gatewayIds = Array.from(
  { length: GATEWAYS },
  (_, g) => `ZUVO-GTWY-${String(g).padStart(4, "0")}`,
);

function readings(cycle: number, g: number): Record<string, NodeReading> {
  const nodes: Record<string, NodeReading> = {};
  for (let m = 0; m < MACHINES; m += 1) {
    const stopped = (m + g + cycle) % 9 === 0;
    nodes[`N${String(m + 1).padStart(3, "0")}`] = {
      rpm: stopped ? 0 : 20 + ((m * 7 + cycle) % 120) / 10,
      count1: 100 + cycle * 2 + m,
      state: stopped ? 0 : 1,
      faults: stopped && m % 2 === 0 ? 16 : 0,
      worker: (m % 12) + 1,
    };
  }
  return nodes;
}

const gc = (globalThis as { gc?: () => void }).gc;
const sources = fakeSources();
let nowMs = GTS;
const store = new LiveFleetStore(
  gatewayIds,
  sources,
  () => nowMs + 3000,
  () => undefined,
);
const assemble = createLiveFleetAssembler();
const settings = {
  renamed_nodes: { N001: "Jersey 1" },
  renamed_gateways: { [gatewayIds[0]]: "Hall A" },
};
const context = decorationContext(settings, [{ worker_id: 1, name: "Asha" }]);
const fleetOf = (): LiveFleet =>
  assemble({
    enabledGateways: gatewayIds,
    userGateways: gatewayIds,
    gateways: store.gateways,
    errors: store.errors,
    serverTimeSeenMs: store.serverTimeSeenMs,
    context,
    nowMs,
    updateNowMs: nowMs,
  });

function publish(g: number, cycle: number): void {
  const revision = cycle + 1;
  const gts = GTS + cycle * 5000;
  const nodes = readings(cycle, g);
  const doc = record(revision, nodes, gts);
  sources.current(gatewayIds[g], "feed")?.deliver(feed(revision, nodes, gts), false);
  sources.current(gatewayIds[g], "board")?.deliver(board(doc), false);
  sources.current(gatewayIds[g], "record")?.deliver(doc, false);
}

// Documents are built outside the timed part: in the app they arrive already decoded.
const prepared = (g: number, cycle: number) => {
  const revision = cycle + 1;
  const gts = GTS + cycle * 5000;
  const nodes = readings(cycle, g);
  const doc = record(revision, nodes, gts);
  return { feed: feed(revision, nodes, gts), board: board(doc), record: doc };
};

for (let g = 0; g < GATEWAYS; g += 1) publish(g, 0);
for (let g = 0; g < GATEWAYS; g += 1) publish(g, 1);
fleetOf();
const boardMode = gatewayIds.filter((id) => store.modeOf(id) === "board").length;

const times: number[] = [];
let allocated = 0;
let kept = 0;
let rebuiltOthers = 0;
for (let cycle = 2; cycle < 2 + CYCLES; cycle += 1) {
  const docs = gatewayIds.map((_, g) => prepared(g, cycle));
  gc?.();
  const heapBefore = process.memoryUsage().heapUsed;
  for (let g = 0; g < GATEWAYS; g += 1) {
    nowMs = GTS + cycle * 5000 + g * 250;
    const before = fleetOf();
    const started = performance.now();
    sources.current(gatewayIds[g], "feed")?.deliver(docs[g].feed, false);
    sources.current(gatewayIds[g], "board")?.deliver(docs[g].board, false);
    sources.current(gatewayIds[g], "record")?.deliver(docs[g].record, false);
    const after = fleetOf();
    times.push(performance.now() - started);
    const previous = new Set(before.machines);
    for (const machine of after.machines) {
      if (machine.gatewayUid === gatewayIds[g]) continue;
      if (previous.has(machine)) kept += 1;
      else rebuiltOthers += 1;
    }
  }
  allocated += process.memoryUsage().heapUsed - heapBefore;
}

const measured = times.slice(GATEWAYS * 5).sort((a, b) => a - b);
const at = (q: number) =>
  measured[Math.min(measured.length - 1, Math.floor(q * measured.length))].toFixed(3);
const mean = (measured.reduce((sum, t) => sum + t, 0) / measured.length).toFixed(3);
console.log(
  `live fleet, ${GATEWAYS} gateways x ${MACHINES} machines (${boardMode} in board mode): per gateway update ` +
    `mean ${mean} ms, median ${at(0.5)} ms, p95 ${at(0.95)} ms (goal < 2 ms)`,
);
const perUpdateKb = allocated / (CYCLES * GATEWAYS) / 1024;
console.log(
  gc
    ? `live fleet allocations: about ${perUpdateKb.toFixed(0)} KiB per gateway update (heap growth between collections)`
    : "live fleet allocations: run node with --expose-gc to measure",
);
console.log(`other gateways' machine records kept: ${kept}, rebuilt: ${rebuiltOthers}`);
