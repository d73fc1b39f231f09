// Reports the time to build the machine page's model on a one-second tick of a 12-hour shift:
// 720 minute rows walked for the shift counts, 40 stop episodes on the rail, the dial, tiles,
// boxes and ledger. Reports only.
import { machinePage } from "../src/screens/floor/machine/machineRegion";
import { DEFAULT_LINK_STATE } from "../src/fleet/linkState";
import type { HistoryPoint } from "../src/fleet/historyPoint";
import type { LiveMachine } from "../src/fleet/liveMachine";
import { emptyRunClock } from "../src/production/runClock";
import { currentShift } from "../src/production/shiftCalendar";
import type { FactoryShiftConfig } from "../src/production/shiftConfig";
import { machineHistoryOf } from "../src/testing/machineHistory";
import {
  chartBoundsOf,
  fixedChartView,
  IDLE_CHART_ACTIONS,
  IDLE_CHART_WINDOW,
} from "../src/testing/chartView";
import { MINUTE_MS } from "../src/runtime/time";
import { NOW, noop, summary, timeTicks } from "./benchFixture";

const config: FactoryShiftConfig = {
  shifts: [
    { name: "A", label: "Day", start: "06:00", end: "18:00", color: "#00b4d8" },
    { name: "B", label: "Night", start: "18:00", end: "06:00", color: "#f59e0b" },
  ],
  timezone: "UTC",
  timezoneRequired: false,
  noShiftPeriods: [],
};
const endMs = Date.UTC(2026, 1, 5, 17, 59);
const shift = currentShift(config, endMs);
if (!shift) throw new Error("no shift at the bench's time");
const rows: HistoryPoint[] = Array.from({ length: 720 }, (_, i) => ({
  ts: shift.startMs + i * MINUTE_MS,
  rpm: i % 18 === 0 ? 0 : 24 + (i % 5) / 10,
  total: 1_000_000 + i * 22,
  counter: (i * 22) % 1500,
}));
const machine: LiveMachine = {
  gatewayUid: "GW1",
  nodeId: "N1",
  gatewayName: "Hall A",
  rpm: 24.2,
  count1: 700,
  target1: 1500,
  totalCount: 1_000_000 + 720 * 22,
  state: 1,
  faults: 0,
  online: true,
  lastUpdate: endMs,
  misses: 0,
  starting: false,
  liveOperatorIdKnown: true,
};
const clock = {
  ...emptyRunClock(),
  runMs: 600 * MINUTE_MS,
  stopMs: 120 * MINUTE_MS,
  pwrMs: 720 * MINUTE_MS,
};
type Inputs = Parameters<typeof machinePage.build>[0];
const KEYS = ["top_iro", "btm_iro", "needle", "break", "gate"];
const edge = (atMs: number, onset: boolean) => ({ timestamp: new Date(atMs).toISOString(), onset });
const byKey = Object.fromEntries(KEYS.map((key) => [key, [] as ReturnType<typeof edge>[]]));
for (let i = 0; i < 40; i += 1) {
  const atMs = shift.startMs + (i * 18 + 3) * MINUTE_MS;
  byKey[KEYS[i % KEYS.length]].push(edge(atMs, true), edge(atMs + 4 * MINUTE_MS, false));
}
const windowHistory = machineHistoryOf({
  startMs: shift.startMs,
  endMs,
  live: true,
  nowMs: endMs,
  history: rows,
  faults: { byKey, countByKey: {} },
  presetTarget: 1500,
});

const chartBounds = chartBoundsOf(
  rows.map((row) => row.ts),
  shift.startMs,
  endMs,
);
const chartView = fixedChartView(chartBounds);

const times = timeTicks(
  600,
  (nowMs): Inputs => ({
    shown: true,
    machine: { ...machine, lastUpdate: endMs + (nowMs - NOW) },
    status: "running",
    link: DEFAULT_LINK_STATE,
    backAfter: null,
    nowMs: endMs + (nowMs - NOW),
    current: shift,
    windowLabel: "Day (6:00 AM–6:00 PM)",
    live: true,
    desiredRpm: 26,
    rollStart: { startMs: endMs - 30 * MINUTE_MS, counter: 40 },
    rollsDiffer: false,
    recordsIncomplete: false,
    historyUsable: true,
    historyFailed: false,
    clock: { ...clock, sampleEndTs: endMs, anchorMs: endMs },
    clocksLoading: false,
    rollsDone: windowHistory.rolls.length,
    rollsLoading: false,
    rollsFromPanelRecords: windowHistory.rollsFromPanelRecords,
    windowHistory,
    observations: [],
    openReason: noop,
    isShift: true,
    peakRpm: 24.4,
    sensorWarned: false,
    backLabel: "Machines",
    goBack: noop,
    rename: noop,
    setPeak: noop,
    openRolls: noop,
    openMaintenance: noop,
    reminders: [],
    ordered: [machine],
    statusByKey: new Map(),
    selectedKey: "GW1:N1",
    openMachine: noop,
    config,
    dayRows: [],
    dayState: "ready",
    retryDay: noop,
    windowRows: rows,
    windowLoading: false,
    windowFailed: false,
    liveTotalCount: machine.totalCount,
    liveCounter: machine.count1,
    liveCompletedRolls: 3,
    panelShiftCounts: machine,
    carried: false,
    chartBounds,
    chartView,
    chartWindow: IDLE_CHART_WINDOW,
    chartImageBusy: false,
    chartActions: IDLE_CHART_ACTIONS,
  }),
  (inputs) => machinePage.build(inputs)?.shiftCounters.length ?? 0,
);
const { mean, median, p95 } = summary(times);
console.log(
  `machine page model: 12-hour shift, 720 minute rows, one-second ticks — ` +
    `ms mean ${mean}, median ${median}, p95 ${p95} (goal: under 1)`,
);
