// Reports attendance for every worker (once a minute), the per-worker facts and the whole Workers
// screen record (every render of the screen) for 200 workers, 800 machines and 4,000 sign-ins of
// 36 days. Reports only.
import { NO_LEG_CLOCKS } from "../src/screens/workers/useWorkerSessionClocks";
import { EMPTY_WORKER_DAY } from "../src/screens/workers/workerDayLegs";
import { indexMachineRefs } from "../src/fleet/machineIdentity";
import type { RosterWorker } from "../src/fleet/roster";
import { emptyRunClock, type RunClock } from "../src/production/runClock";
import { DEFAULT_SHIFTS, type FactoryShiftConfig } from "../src/production/shiftConfig";
import { createAttendanceMemo } from "../src/workers/workerAttendance";
import { workerFacts } from "../src/workers/workerFacts";
import { buildWorkersView } from "../src/screens/workers/workersView";
import type { FleetShiftHistory } from "../src/history/fleetShiftHistory";
import type { WorkerSession } from "../src/workers/workerSession";
import { DAY_MS } from "../src/runtime/time";
import { fakeFleet, NOW, summary } from "./benchFixture";

const WORKERS = 200;
const MACHINES = 800;
const GATEWAYS = 20;
const SIGN_INS = 4000;
const DAYS = 36;
const PASSES = 30;

const config: FactoryShiftConfig = {
  shifts: [...DEFAULT_SHIFTS],
  timezone: "Asia/Kolkata",
  timezoneRequired: false,
  noShiftPeriods: [],
};
const roster: RosterWorker[] = Array.from({ length: WORKERS }, (_, i) => ({
  worker_id: i + 1,
  name: `Worker ${i + 1}`,
  status: "active",
}));
const machines = fakeFleet(MACHINES, GATEWAYS, (i) => ({
  nodeId: `N${i}`,
  rpm: 30,
  count1: 10,
  target1: 1000,
  totalCount: 5000,
  state: 1,
  faults: 0,
  lastUpdate: NOW,
  operatorId: (i % WORKERS) + 1,
}));
const firstMs = NOW - DAYS * DAY_MS;
// spread over the days on the workers' machines; the newest of each machine is still open
const sessions: WorkerSession[] = Array.from({ length: SIGN_INS }, (_, i) => {
  const machine = machines[i % MACHINES];
  const start = firstMs + Math.floor(((i * 7919) % (DAYS * 1440)) * 60_000);
  const open = i >= SIGN_INS - MACHINES;
  return {
    id: `s${i}`,
    slave_uid: machine.nodeId,
    gateway_uid: machine.gatewayUid,
    worker_id: machine.operatorId ?? 0,
    worker_name: "",
    shift_name: "A Shift",
    start_time: open ? NOW - 2 * 3_600_000 : start,
    end_time: open ? null : start + (20 + ((i * 131) % 700)) * 60_000,
    source: "panel_code",
    status: open ? "active" : "completed",
  };
});
const clock: RunClock = { ...emptyRunClock(), runMs: 5e6, stopMs: 1e6, pwrMs: 6e6, anchorMs: NOW };
const byKey = new Map(machines.map((m) => [`${m.gatewayUid}_${m.nodeId}`, clock]));

const shiftClocks: FleetShiftHistory = {
  loading: false,
  byKey,
  rollsByKey: new Map(),
  rpmByKey: new Map(),
  rollsWindowStartMs: null,
  shiftRowsByKey: new Map(),
  shiftRowsWindowStartMs: null,
  error: null,
};
const workerFleet = indexMachineRefs(machines);
const window = { startMs: NOW - 3 * 3_600_000, endMs: NOW + 5 * 3_600_000 };
const noop = () => {};

const attendanceTimes: number[] = [];
const factsTimes: number[] = [];
const viewTimes: number[] = [];
let attendance = new Map();
// One memo for the run, as the workspace keeps it: each pass is the next minute.
const memo = createAttendanceMemo();
for (let pass = 0; pass < PASSES; pass += 1) {
  let started = performance.now();
  attendance = new Map(memo.figures(roster, sessions, NOW + pass * 60_000, config));
  attendanceTimes.push(performance.now() - started);
  started = performance.now();
  workerFacts({
    roster,
    sessions,
    sessionsError: null,
    machines,
    workerFleet,
    shiftClocks,
    window,
    nowMs: NOW,
    attendance,
  });
  factsTimes.push(performance.now() - started);
  started = performance.now();
  buildWorkersView({
    roster,
    feed: { loading: false, sessions, activeByNode: new Map(), error: null, figures: new Map() },
    machines,
    workerFleet,
    shiftClocks,
    shift: {
      index: 0,
      name: "A",
      label: "A Shift (06:00–14:00)",
      start: "06:00",
      end: "14:00",
      color: "",
      startMs: window.startMs,
      endMs: window.endMs,
      window: "06:00–14:00",
      wrapsMidnight: false,
    },
    nowMs: NOW,
    attendance,
    query: "",
    sort: "needs-a-look",
    setQuery: noop,
    setSort: noop,
    modal: null,
    zone: "UTC",
    historySessionId: null,
    day: EMPTY_WORKER_DAY,
    dayClocks: NO_LEG_CLOCKS,
    setHistorySessionId: noop,
    setModal: noop,
    editWorker: noop,
  });
  viewTimes.push(performance.now() - started);
}
const a = summary(attendanceTimes);
const f = summary(factsTimes);
const v = summary(viewTimes);
console.log(
  `worker figures: ${WORKERS} workers, ${MACHINES} machines, ${SIGN_INS} sign-ins — ` +
    `attendance ms mean ${a.mean}, median ${a.median}, p95 ${a.p95} (goal: under 25); ` +
    `facts ms mean ${f.mean}, median ${f.median}, p95 ${f.p95} (goal: median under 5); ` +
    `Workers screen record ms mean ${v.mean}, median ${v.median}, p95 ${v.p95}`,
);
