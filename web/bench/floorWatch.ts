// Reports one pass of each floor watcher over 800 machines (20 gateways x 40) in varied states,
// on 15-second steps as the workspace runs them, with the heap each pass allocates.
import { defaultNotifyPrefs, engineSettingsFromPrefs } from "../src/alerts/notifyPrefs";
import type { LiveMachine } from "../src/fleet/liveMachine";
import { chimeAlarmPass } from "../src/floorWatch/chimeAlarms";
import { EMPTY_ENGINE_STATE, tickFloorAlerts } from "../src/floorWatch/floorAlertEngine";
import { detectFleetEvents, type FleetSnapshots } from "../src/floorWatch/fleetEvents";
import { NOW, fakeFleet, summary } from "./benchFixture";

const GATEWAYS = 20;
const MACHINES = GATEWAYS * 40;
const PASSES = 400;
const STEP_MS = 15_000;

/** The floor at pass p: runners drifting in speed, stops, faults that come and go, lost panels. */
function floorAt(pass: number): LiveMachine[] {
  const nowMs = NOW + pass * STEP_MS;
  return fakeFleet(MACHINES, GATEWAYS, (i) => {
    const phase = (i + pass) % 40;
    const runs = i % 4 !== 0;
    return {
      nodeId: `N${i}`,
      machineName: `M${i}`,
      rpm: runs ? 100 + ((i + Math.floor(pass / 20)) % 3) * 12 : 0,
      count1: i,
      target1: 1000,
      totalCount: 100_000 + i,
      state: runs ? 1 : 0,
      faults: i % 9 === 0 && phase < 30 ? 1 << (i % 8) : i % 31 === 0 ? 503 : 0,
      isDspc: i % 31 === 0 ? true : undefined,
      lastUpdate: i % 37 === 0 && phase > 20 ? nowMs - 400_000 : nowMs,
      operatorId: i % 5,
      completedRolls: 10 + Math.floor((pass + i) / 60),
    };
  });
}

function measure(
  label: string,
  goal: string,
  pass: (machines: LiveMachine[], nowMs: number) => number,
) {
  const floors = Array.from({ length: PASSES }, (_, p) => floorAt(p));
  const gc = (globalThis as { gc?: () => void }).gc;
  const times: number[] = [];
  let allocated = 0;
  let sink = 0;
  for (let p = 0; p < PASSES; p += 1) {
    gc?.();
    const heapBefore = process.memoryUsage().heapUsed;
    const started = performance.now();
    sink += pass(floors[p], NOW + p * STEP_MS);
    times.push(performance.now() - started);
    allocated += process.memoryUsage().heapUsed - heapBefore;
  }
  const { mean, median, p95 } = summary(times);
  const perPass = gc ? `, about ${(allocated / PASSES / 1024).toFixed(0)} KiB per pass` : "";
  console.log(
    `${label}, ${MACHINES} machines: mean ${mean} ms, median ${median} ms, p95 ${p95} ms${perPass} (goal: median < ${goal}; ${sink} raised)`,
  );
}

// Every floor alert on, at the default limits.
const settings = {
  ...engineSettingsFromPrefs(defaultNotifyPrefs()),
  speedChangeOn: true,
  unexplainedStopOn: true,
  slowFaultOn: true,
};
let engine = EMPTY_ENGINE_STATE;
measure("floor alert engine", "2 ms", (machines, nowMs) => {
  const result = tickFloorAlerts(engine, {
    machines,
    nowMs,
    settings,
    nameOf: (machine) => machine.machineName ?? "",
    shiftRunning: true,
  });
  engine = result.state;
  return result.raised.length;
});

let snapshots: FleetSnapshots = new Map();
measure("fleet-event detector", "1 ms", (machines, nowMs) => {
  const result = detectFleetEvents(snapshots, machines, (m) => m.machineName ?? "", nowMs, true);
  snapshots = result.next;
  return result.events.length;
});

let remembered: ReadonlySet<string> | null = null;
measure("chime alarm pass", "0.5 ms", (machines, nowMs) => {
  const result = chimeAlarmPass(remembered, machines, nowMs);
  remembered = result.remembered;
  return result.fresh.length;
});
