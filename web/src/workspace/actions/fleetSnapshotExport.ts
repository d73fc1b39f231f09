// The palette's fleet snapshot: every machine of the floor as it stands at the press, as one CSV.
import type { LiveMachine } from "../../fleet/liveMachine";
import { machineDisplayName, machineKey } from "../../fleet/machineIdentity";
import { isConnectedStatus, lastHeardMs, machineStatus } from "../../fleet/status";
import { fleetSnapshotCsv, type FleetSnapshotRow } from "../../history/exports/csv";
import { clockEfficiency, extendRunClockToNow } from "../../production/rolledClocks";
import type { RunClock } from "../../production/runClock";
import type { SaveOutcome } from "../../runtime/saveFile";
import { dayKeyOf } from "../../runtime/time";
import { rpmText, workerLabel } from "../shared/machineWords";
import { STATUS_STYLES } from "../shared/statusStyles";
import type { Toast } from "../toasts";

export interface FleetSnapshotSources {
  /** The floor order. */
  ordered: readonly LiveMachine[];
  /** Screen now at the press. */
  nowMs: number;
  /** The current shift's run clocks by machine key. */
  shiftClocks: ReadonlyMap<string, RunClock>;
  shiftEndMs: number | undefined;
  factoryName: string;
  factoryId: string;
}

const finiteOrNull = (value: number | null | undefined) =>
  typeof value === "number" && Number.isFinite(value) ? value : null;

export function fleetSnapshotRows(sources: FleetSnapshotSources): FleetSnapshotRow[] {
  const { nowMs } = sources;
  return sources.ordered.map((machine) => {
    const status = machineStatus(machine, { nowMs });
    // Another gateway's relay carries the speed, not this machine's totals.
    const relayed = machine.carriedLive === true;
    const clock = extendRunClockToNow(
      machine,
      sources.shiftClocks.get(machineKey(machine)),
      nowMs,
      sources.shiftEndMs,
    );
    return {
      name: machineDisplayName(machine),
      nodeId: machine.nodeId,
      gateway: machine.gatewayName?.trim() || machine.gatewayUid,
      status: STATUS_STYLES[status].label,
      rpm: rpmText(machine, status),
      counter: finiteOrNull(machine.count1),
      set: finiteOrNull(machine.target1) ?? 0,
      totalCount: relayed ? null : finiteOrNull(machine.totalCount),
      completedRolls: relayed ? null : finiteOrNull(machine.completedRolls),
      efficiencyPct: clock ? clockEfficiency(clock) : null,
      worker: workerLabel(machine.operatorId, machine.operatorName),
      lastSeenMs: lastHeardMs(machine),
      online: isConnectedStatus(status),
    };
  });
}

export const fleetSnapshotFileName = (nowMs: number) => `ZUVO-fleet-${dayKeyOf(nowMs)}.csv`;

export interface FleetSnapshotHost {
  read: () => FleetSnapshotSources;
  saveCsvFile: (fileName: string, text: string) => Promise<SaveOutcome>;
  pushToast: (toast: Omit<Toast, "id">) => void;
}

export async function exportFleetSnapshot(host: FleetSnapshotHost): Promise<void> {
  const title = "Fleet snapshot";
  try {
    const sources = host.read();
    const rows = fleetSnapshotRows(sources);
    const text = fleetSnapshotCsv(rows, {
      factoryName: sources.factoryName,
      factoryId: sources.factoryId,
      generatedMs: sources.nowMs,
    });
    const outcome = await host.saveCsvFile(fleetSnapshotFileName(sources.nowMs), text);
    const count = `${rows.length} machine${rows.length === 1 ? "" : "s"} exported`;
    host.pushToast({
      kind: "info",
      title,
      body: outcome === "cancelled" ? "Export cancelled" : count,
    });
  } catch {
    host.pushToast({ kind: "error", title, body: "Could not save the file" });
  }
}
