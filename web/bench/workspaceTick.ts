// Reports what one second of screen now costs the workspace view model with 500 machines:
// the builder as the shell runs it on a tick (statuses, link states, the floor region on the
// Live map or the Machines cards, the live shift region and the tray text). Reports only;
// never fails.
import { PAGES } from "../src/app/pages";
import { currentShift } from "../src/production/shiftCalendar";
import { DEFAULT_SHIFTS } from "../src/production/shiftConfig";
import { workspaceInputs } from "../src/testing/workspaceInputs";
import { PLAIN_PAGE_STATES, plainWorkspaceState } from "../src/testing/workspaceState";
import { buildWorkspaceViewModel } from "../src/workspace/viewModel/buildWorkspaceViewModel";
import { fakeFleet, gatewaysHeard, NOW, summary, timeTicks } from "./benchFixture";

const MACHINES = 500;
const GATEWAYS = 10;
const TICKS = 600;

const machines = fakeFleet(MACHINES, GATEWAYS, (i) => ({
  nodeId: `N${i}`,
  machineName: `M-${i}`,
  rpm: i % 3 === 0 ? 0 : 24 + (i % 8),
  count1: (i * 37) % 1000,
  target1: 1000,
  totalCount: 100_000 + i,
  state: i % 3 === 0 ? 0 : 1,
  faults: i % 11 === 0 ? 16 : 0,
  lastUpdate: NOW - (i % 10 === 0 ? 200_000 : (i % 7) * 5_000),
  operatorId: i % 5,
}));

const shiftConfig = {
  shifts: [...DEFAULT_SHIFTS],
  timezone: "Asia/Kolkata",
  timezoneRequired: false,
  noShiftPeriods: [],
};
const gatewayLastSeenMs = Object.fromEntries(gatewaysHeard(GATEWAYS, (g) => NOW - g * 1_000));
const gatewayUids = Object.keys(gatewayLastSeenMs);

function measure(view: "live" | "fleet"): number[] {
  const first = workspaceInputs({ machines, shiftConfig, gatewayUids, gatewayLastSeenMs });
  const state = plainWorkspaceState(first, PLAIN_PAGE_STATES, {
    view,
    order: [],
    pinned: [],
    toasts: [],
  });
  return timeTicks(
    TICKS,
    (nowMs) =>
      workspaceInputs({
        machines,
        shiftConfig,
        gatewayUids,
        gatewaysOnline: GATEWAYS,
        gatewayLastSeenMs,
        nowMs,
        floorNowMs: nowMs,
      }),
    (input, nowMs) => {
      // The state hook looks the shift up once a minute; here every tick.
      const vm = buildWorkspaceViewModel(
        { ...state, currentShift: currentShift(shiftConfig, nowMs) },
        input,
        PAGES,
      );
      const floor = vm.floor!;
      return (
        floor.floorMap.length +
        floor.cards.length +
        (vm.shift?.rollQueue.length ?? 0) +
        vm.trayText.length
      );
    },
  );
}

function report(label: string, times: number[]): void {
  const { median, p95 } = summary(times);
  console.log(
    `workspace tick, ${label}: ${MACHINES} machines, median ${median} ms, p95 ${p95} ms (goal: median under 4 ms)`,
  );
}

report("Live screen", measure("live"));
report("Machines screen", measure("fleet"));
