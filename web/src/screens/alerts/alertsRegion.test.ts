import { describe, expect, it } from "vitest";
import { liveMachine, NOW } from "../../fleet/fixtures";
import type { MachineStatus } from "../../fleet/liveMachine";
import { machineKey } from "../../fleet/machineIdentity";
import { createTallyMemo } from "./alertsRegion";

describe("the coverage tally of the Alerts screen", () => {
  it("is worked out once per minute of screen now, and again when the machines change", () => {
    const machines = [liveMachine({ nodeId: "N1" }), liveMachine({ nodeId: "N2" })];
    const statuses = (second: MachineStatus) =>
      new Map<string, MachineStatus>([
        [machineKey(machines[0]), "running"],
        [machineKey(machines[1]), second],
      ]);
    const tally = createTallyMemo();
    const minute = Math.floor(NOW / 60_000) * 60_000;
    const first = tally(machines, statuses("running"), minute);
    expect(first).toMatchObject({ watched: 2, complete: true });
    // A machine lost within the minute shows at the next minute.
    expect(tally(machines, statuses("offline"), minute + 59_000)).toBe(first);
    expect(tally(machines, statuses("offline"), minute + 60_000)).toMatchObject({
      watched: 1,
      unwatched: 1,
    });
    const fewer = machines.slice(0, 1);
    expect(tally(fewer, statuses("offline"), minute + 61_000)).toMatchObject({ total: 1 });
  });
});
