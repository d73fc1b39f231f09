// Reports the time of one full pass of the status rule and the link state over
// 500 machines, as the workspace runs it on every tick. Reports only; never fails.
import type { LiveMachine } from "../src/fleet/liveMachine";
import { linkStatesByKey } from "../src/fleet/linkState";
import { machineKey } from "../src/fleet/machineIdentity";
import { machineStatus } from "../src/fleet/status";

const MACHINES = 500;
const GATEWAYS = 10;
const PASSES = 2_000;
const NOW = Date.UTC(2026, 1, 5, 9, 0);

function fleet(kind: "mixed" | "outage"): LiveMachine[] {
  return Array.from({ length: MACHINES }, (_, i) => {
    const silentMs =
      kind === "outage" ? 240_000 + i * 1_000 : i % 10 === 0 ? 200_000 + i * 100 : (i % 7) * 5_000;
    return {
      gatewayUid: `GW${i % GATEWAYS}`,
      nodeId: `N${i}`,
      machineName: `M${i}`,
      gatewayName: `Hall ${i % GATEWAYS}`,
      rpm: i % 3 === 0 ? 0 : 140 + (i % 20),
      count1: i,
      target1: 1000,
      totalCount: 100_000 + i,
      state: i % 3 === 0 ? 0 : 1,
      faults: i % 11 === 0 ? 16 : i % 29 === 0 ? 8 : 0,
      online: true,
      lastUpdate: NOW - silentMs,
      misses: i % 4,
      starting: false,
      liveOperatorIdKnown: true,
      operatorId: i % 5,
    };
  });
}

function measure(machines: LiveMachine[]): number[] {
  const gatewayLastSeenMs = new Map(
    Array.from({ length: GATEWAYS }, (_, g) => [`GW${g}`, NOW - g * 40_000] as const),
  );
  const gatewayUids = [...gatewayLastSeenMs.keys()];
  const times: number[] = [];
  let sink = 0;
  for (let pass = 0; pass < PASSES; pass += 1) {
    const nowMs = NOW + pass;
    const started = performance.now();
    const states = linkStatesByKey({
      machines,
      statusOf: (machine) => machineStatus(machine, { nowMs }),
      nowMs,
      keyOf: machineKey,
      gatewayLastSeenMs,
      gatewayUids,
      gatewaysOnline: GATEWAYS - 1,
      shiftRunning: true,
    });
    times.push(performance.now() - started);
    sink += states.size;
  }
  if (sink === 0) console.log("no states");
  return times;
}

function report(label: string, times: number[]): void {
  const measured = times.slice(Math.floor(times.length / 5)).sort((a, b) => a - b);
  const at = (q: number) =>
    measured[Math.min(measured.length - 1, Math.floor(q * measured.length))].toFixed(3);
  const mean = (measured.reduce((sum, t) => sum + t, 0) / measured.length).toFixed(3);
  console.log(
    `${label}: ${MACHINES} machines per pass, mean ${mean} ms, median ${at(0.5)} ms, p95 ${at(0.95)} ms`,
  );
}

report("status + link state, mixed floor", measure(fleet("mixed")));
report("status + link state, every machine offline", measure(fleet("outage")));
