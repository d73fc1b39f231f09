// Reports the time to build the shift digest for 800 machines (20 gateways of 40) on every clock
// tick of the Live screen: rolled clocks, roll tallies, the floor's hours and a weekly normal.
// Reports only; never fails.
import type { LiveMachine } from "../src/fleet/liveMachine";
import { machineKey } from "../src/fleet/machineIdentity";
import { statusesByKey } from "../src/fleet/status";
import type { FleetHour } from "../src/production/fleetRollups";
import { emptyRollTally } from "../src/production/rollTally";
import { emptyRunClock, type RunClock } from "../src/production/runClock";
import { currentShift } from "../src/production/shiftCalendar";
import { DEFAULT_SHIFTS } from "../src/production/shiftConfig";
import { buildShiftDigest, type ShiftDigestInput } from "../src/production/shiftDigest";
import { IDLE_WEEKLY_NORMAL } from "../src/production/useFleetRollups";
import { HOUR_MS, MINUTE_MS } from "../src/runtime/time";
import { busyFloorMachine, fakeFleet, NOW, noop, summary, timeTicks } from "./benchFixture";

const GATEWAYS = 20;
const PER_GATEWAY = 40;
const MACHINES = GATEWAYS * PER_GATEWAY;
const TICKS = 600;
// three whole hours into the morning shift, so the pace card compares whole hours
const ZONE = "Europe/London";

const shift = currentShift(
  { shifts: [...DEFAULT_SHIFTS], timezone: ZONE, timezoneRequired: false, noShiftPeriods: [] },
  NOW,
);
if (!shift) throw new Error("the bench's hour lies outside every shift");
const elapsedMin = (NOW - shift.startMs) / MINUTE_MS;

// every kind the digest ranks: runners, stopped, faulted, silent, dropping messages, switched off
const machines: LiveMachine[] = fakeFleet(MACHINES, GATEWAYS, (i) => ({
  ...busyFloorMachine(i),
  misses: i % 17 === 0 ? 3 : 0,
  ...(i % 97 === 0 ? { disabled: true } : {}),
}));

const clocksByKey = new Map<string, RunClock>();
const DESIRED_RPM = 150;
machines.forEach((machine, i) => {
  if (i % 53 === 0) return; // no history this shift
  const stopMin = (i * 13) % 90;
  const offlineMin = i % 31 === 0 ? 25 : 0;
  const runMs = (elapsedMin - stopMin - offlineMin) * MINUTE_MS;
  const share = 0.6 + ((i * 7) % 40) / 100;
  clocksByKey.set(machineKey(machine), {
    ...emptyRunClock(),
    runMs,
    stopMs: stopMin * MINUTE_MS,
    offlineMs: offlineMin * MINUTE_MS,
    pwrMs: runMs + stopMin * MINUTE_MS,
    speedRunMs: runMs,
    speedRevolutions: (share * DESIRED_RPM * runMs) / MINUTE_MS,
    speedShare: share,
    // every third has no desired speed set
    peakRpmUsed: i % 3 === 0 ? undefined : DESIRED_RPM,
    lastRpm: machine.rpm ?? 0,
    sampleEndTs: NOW - MINUTE_MS,
    anchorMs: NOW - MINUTE_MS,
    hasSamples: true,
  });
});

const hours: FleetHour[] = Array.from({ length: Math.floor(elapsedMin / 60) }, (_, h) => {
  const startMs = shift.startMs + h * HOUR_MS;
  return {
    key: `h${h}`,
    startMs,
    hourOfDay: new Date(startMs).getUTCHours(),
    production: 9_000 + h * 150,
    faults: h % 3,
    fleetEfficiencyPct: null,
    activeSlaves: null,
  };
});

function input(nowMs: number): ShiftDigestInput {
  const statusByKey = statusesByKey(machines, nowMs);
  return {
    tallies: machines.map((machine, i) => {
      const key = machineKey(machine);
      return {
        key,
        machine,
        status: statusByKey.get(key) ?? "offline",
        // every 29th knits at half pace: the outliers of the pace card
        tally: {
          ...emptyRollTally(),
          knitted: Math.round(elapsedMin * (120 + (i % 30)) * (i % 29 === 0 ? 0.4 : 0.8)),
        },
      };
    }),
    clocksByKey,
    shift,
    nowMs,
    hours,
    hoursError: null,
    hoursReadAtMs: nowMs,
    baseline: {
      ...IDLE_WEEKLY_NORMAL,
      normal: 10_000 * hours.length,
      weeks: [10_000 * hours.length, 9_800 * hours.length],
      fromMs: shift!.startMs,
      toMs: shift!.startMs + hours.length * HOUR_MS,
      pastWeeks: [10_000, 9_800].map((production) =>
        hours.map((hour) => ({ startMs: hour.startMs, production })),
      ),
    },
    clocksLoading: false,
    clocksError: null,
    clocksWindowStartMs: shift!.startMs,
    zone: ZONE,
    onOpen: noop,
  };
}

const times = timeTicks(TICKS, input, (prepared) => {
  const digest = buildShiftDigest(prepared);
  return digest.digest.lines.length + digest.loss.rows.length + 1;
});
const { mean, median, p95 } = summary(times);
console.log(
  `shift digest: ${MACHINES} machines, ${TICKS} ticks — build ms mean ${mean}, median ${median}, ` +
    `p95 ${p95} (goal: median under 2)`,
);
