// Reports the time to build the Maintenance region for 800 machines with 2,400 reminders on every
// second, as the screen does while it is open. Reports only; never fails.
import type { MaintenanceAlert } from "../src/screens/maintenance/maintenanceRecords";
import { buildMaintenanceView } from "../src/screens/maintenance/maintenanceView";
import { groupByMachine } from "../src/screens/maintenance/useMaintenance";
import { idleLogEditor, viewInputs } from "../src/screens/maintenance/viewInputsFixture";
import { fakeFleet, NOW, summary, timeTicks } from "./benchFixture";

const GATEWAYS = 20;
const MACHINES = 800;
const REMINDERS_EACH = 3;
const TICKS = 600;

const machines = fakeFleet(MACHINES, GATEWAYS, (i) => ({
  nodeId: `N${i}`,
  machineName: `Knit ${i}`,
  rpm: i % 4 === 0 ? 0 : 20 + (i % 30),
  count1: 0,
  target1: 1200,
  totalCount: 1_000_000 + i * 97,
  state: 1,
  faults: 0,
  lastUpdate: NOW,
  operatorId: 0,
}));

const alerts: MaintenanceAlert[] = machines.flatMap((machine, i) =>
  Array.from({ length: REMINDERS_EACH }, (_, n) => ({
    id: `a${i}_${n}`,
    name: `Service ${n}`,
    mode: n === 0 ? ("absolute" as const) : ("addon" as const),
    threshold: 50_000,
    targetTotal: machine.totalCount + (n - 1) * 20_000 + i,
    status:
      (i * 3 + n) % 97 === 0
        ? ("due" as const)
        : n === 2 && i % 5 === 0
          ? ("expired" as const)
          : ("armed" as const),
    dueAt: "",
    acknowledgedAt: "",
    pushEnabled: n === 1,
    machineKey: `${machine.gatewayUid}_${machine.nodeId}`,
    nodeId: machine.nodeId,
    gatewayUid: machine.gatewayUid,
  })),
);
const byMachine = groupByMachine(alerts);
const dueCount = alerts.filter((alert) => alert.status === "due").length;
const logEditor = idleLogEditor({
  columns: [
    { id: "c1", label: "Job" },
    { id: "c2", label: "Who" },
  ],
  rows: Array.from({ length: 40 }, (_, n) => ({
    id: `r${n}`,
    values: { c1: `Job ${n}`, c2: "Ravi" },
  })),
});
const statusByKey = new Map(
  machines.map((machine) => [`${machine.gatewayUid}_${machine.nodeId}`, "running" as const]),
);

const times = timeTicks(
  TICKS,
  (nowMs) => nowMs,
  (nowMs) =>
    buildMaintenanceView(
      viewInputs({
        machines,
        statusByKey,
        byMachine,
        dueCount,
        logEditor,
        focusKey: "GW3_N3",
        nowMs,
      }),
    ).picker.length,
);
const { mean, median, p95 } = summary(times);
console.log(
  `maintenance region: ${MACHINES} machines, ${alerts.length} reminders per build, mean ${mean} ms, median ${median} ms, p95 ${p95} ms`,
);
