// Reports the time to build the Machine Health, Insights & OEE and Shift Board pages for 800
// machines (20 gateways of 40) on every clock tick: a shift of history, the floor's stop counts
// and 4,000 sign-ins. Reports only; never fails.
import { machineKey } from "../src/fleet/machineIdentity";
import { statusesByKey } from "../src/fleet/status";
import type { SpeedSample } from "../src/history/fleetShiftHistory";
import { EMPTY_FLEET_SHIFT_HISTORY } from "../src/history/fleetShiftHistory";
import { NO_STOP_REASON_COUNTS } from "../src/history/useStopReasonCounts";
import type { HistoryPoint } from "../src/fleet/historyPoint";
import { emptyRollTally, type RollTally } from "../src/production/rollTally";
import { emptyRunClock, type RunClock } from "../src/production/runClock";
import { currentShift } from "../src/production/shiftCalendar";
import { DEFAULT_SHIFTS, type FactoryShiftConfig } from "../src/production/shiftConfig";
import { HOUR_MS, MINUTE_MS } from "../src/runtime/time";
import { insightsViewModel } from "../src/screens/performance/insightsView";
import type { HealthPageInputs } from "../src/screens/performance/machineHealthInputs";
import { machineHealthViewModel } from "../src/screens/performance/machineHealthView";
import { runningShiftWalks } from "../src/screens/performance/shiftBoardTotals";
import {
  shiftBoardViewModel,
  type ShiftBoardInputs,
} from "../src/screens/performance/shiftBoardView";
import type { WorkerSession } from "../src/workers/workerSession";
import type { MaintenanceReminder } from "../src/workspace/viewModel/types";
import { busyFloorMachine, fakeFleet, NOW, noop, summary, timeTicks } from "./benchFixture";

const GATEWAYS = 20;
const PER_GATEWAY = 40;
const MACHINES = GATEWAYS * PER_GATEWAY;
const TICKS = 600;
const SIGN_INS = 4_000;
const config: FactoryShiftConfig = {
  shifts: [...DEFAULT_SHIFTS],
  timezone: "Europe/London",
  timezoneRequired: false,
  noShiftPeriods: [{ start_time: "13:30", end_time: "14:00" }],
};
const shift = currentShift(config, NOW);
if (!shift) throw new Error("the bench's hour lies outside every shift");
const elapsedMin = Math.floor((NOW - shift.startMs) / MINUTE_MS);

const machines = fakeFleet(MACHINES, GATEWAYS, (i) => ({
  ...busyFloorMachine(i),
  misses: i % 17 === 0 ? 3 : 0,
  rssi: -55 - (i % 40),
  ...(i % 97 === 0 ? { disabled: true } : {}),
}));

const byKey = new Map<string, RunClock>();
const rollsByKey = new Map<string, RollTally>();
const rpmByKey = new Map<string, readonly SpeedSample[]>();
const shiftRowsByKey = new Map<string, readonly HistoryPoint[]>();
const stopsByKey = new Map<string, number>();
machines.forEach((machine, i) => {
  const key = machineKey(machine);
  if (i % 53 === 0) return;
  const stopMin = (i * 13) % 90;
  const runMs = (elapsedMin - stopMin) * MINUTE_MS;
  byKey.set(key, {
    ...emptyRunClock(),
    runMs,
    stopMs: stopMin * MINUTE_MS,
    doffWaitMs: (stopMin / 3) * MINUTE_MS,
    pwrMs: runMs + stopMin * MINUTE_MS,
    speedRunMs: runMs,
    speedRevolutions: (140 * runMs) / MINUTE_MS,
    speedShare: 0.8,
    peakRpmUsed: i % 3 === 0 ? undefined : 150,
    lastRpm: machine.rpm ?? 0,
    hasSamples: true,
  });
  rollsByKey.set(key, {
    ...emptyRollTally(),
    hasSamples: true,
    completed: i % 7,
    incomplete: i % 2,
  });
  const rows = Array.from({ length: elapsedMin }, (_, m) => ({
    ts: shift.startMs + m * MINUTE_MS,
    rpm: 120 + ((i + m) % 30),
    total: 200_000 + i - (elapsedMin - m) * 130,
  }));
  shiftRowsByKey.set(key, rows);
  rpmByKey.set(
    key,
    rows.map((row) => ({ rpm: row.rpm })),
  );
  stopsByKey.set(key, i % 9);
});
const shiftClocks = {
  ...EMPTY_FLEET_SHIFT_HISTORY,
  byKey,
  rollsByKey,
  rpmByKey,
  shiftRowsByKey,
  rollsWindowStartMs: shift.startMs,
  shiftRowsWindowStartMs: shift.startMs,
};
const stopCounts = {
  ...NO_STOP_REASON_COUNTS,
  counts: { break: 120, needle: 80, top_iro: 41, oil: 12, roll_complete: 300 },
  total: 553,
};
const reminders: MaintenanceReminder[] = machines.slice(0, 200).map((machine, i) => ({
  id: `r${i}`,
  name: `Service ${i}`,
  status: "ok",
  dueAt: "",
  acknowledgedAt: "",
  machineKey: `${machine.gatewayUid}_${machine.nodeId}`,
  nodeId: machine.nodeId,
  targetTotal: machine.totalCount + i * 500,
}));
const sessions: WorkerSession[] = Array.from({ length: SIGN_INS }, (_, i) => {
  const start = NOW - (SIGN_INS - i) * 5 * MINUTE_MS;
  const open = i >= SIGN_INS - MACHINES;
  return {
    id: `s${i}`,
    slave_uid: `N${i % MACHINES}`,
    gateway_uid: `GW${i % GATEWAYS}`,
    worker_id: 1 + (i % 300),
    worker_name: i % 4 === 0 ? "" : `Worker ${i % 300}`,
    shift_name: "A",
    start_time: start,
    end_time: open ? null : start + 4 * HOUR_MS,
    source: "panel_code",
    status: open ? "active" : "completed",
  };
});
const runningWalks = runningShiftWalks(shiftRowsByKey, shift, NOW);

function healthInputs(nowMs: number): HealthPageInputs {
  return {
    machines,
    statusByKey: statusesByKey(machines, nowMs),
    nowMs,
    shiftClocks,
    windowStops: { byKey: stopsByKey, loading: false, windowMs: elapsedMin * MINUTE_MS },
    stopCounts,
    reminders,
    remindersLoading: false,
    remindersError: null,
    shiftRunning: true,
    openMachine: noop,
  };
}

function boardInputs(nowMs: number): ShiftBoardInputs {
  return {
    shiftConfig: config,
    activeShift: shift,
    machines,
    statusByKey: statusesByKey(machines, nowMs),
    sessions,
    sessionsLoading: false,
    sessionsError: null,
    stopCounts,
    runningWalks,
    hourly: [],
    nowMs,
    onOpenMachine: noop,
    feedMode: "recent",
    toggleFeed: noop,
  };
}

const report = (name: string, times: number[], goal: number) => {
  const { mean, median, p95 } = summary(times);
  console.log(
    `${name}: ${MACHINES} machines, ${TICKS} ticks — build ms mean ${mean}, median ${median}, ` +
      `p95 ${p95} (goal: median under ${goal})`,
  );
};

report(
  "machine health",
  timeTicks(TICKS, healthInputs, (inputs) => machineHealthViewModel(inputs).worst.length + 1),
  3,
);
report(
  "insights",
  timeTicks(TICKS, healthInputs, (inputs) => insightsViewModel(inputs).pareto.length + 1),
  3,
);
report(
  "shift board",
  timeTicks(TICKS, boardInputs, (inputs) => shiftBoardViewModel(inputs).rfid.length + 1),
  2,
);
const walkStarted = performance.now();
runningShiftWalks(shiftRowsByKey, shift, NOW);
console.log(
  `shift board row walks (once per new rows): ${(performance.now() - walkStarted).toFixed(3)} ms`,
);
