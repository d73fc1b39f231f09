import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { liveMachine, NOW } from "../../fleet/fixtures";
import { emptyRunClock, type RunClock } from "../../production/runClock";
import type { SaveOutcome } from "../../runtime/saveFile";
import { HOUR_MS, setFactoryTimeZone } from "../../runtime/time";
import {
  exportFleetSnapshot,
  fleetSnapshotRows,
  type FleetSnapshotSources,
} from "./fleetSnapshotExport";

const clock: RunClock = {
  ...emptyRunClock(),
  runMs: 3 * HOUR_MS,
  pwrMs: 4 * HOUR_MS,
  stopMs: HOUR_MS,
  sampleEndTs: NOW,
  anchorMs: NOW,
};

const running = liveMachine({
  nodeId: "7",
  machineName: "A-07",
  rpm: 21.44,
  state: 1,
  completedRolls: 3,
  operatorId: 7,
  operatorName: "Rao, K.",
});
const relayed = liveMachine({
  nodeId: "8",
  gatewayUid: "GW2",
  gatewayName: " ",
  carriedLive: true,
  target1: 0,
});
const silent = liveMachine({ nodeId: "9", lastUpdate: NOW - 2 * HOUR_MS, count1: null });

const sources = (overrides: Partial<FleetSnapshotSources> = {}): FleetSnapshotSources => ({
  ordered: [running, relayed, silent],
  nowMs: NOW,
  shiftClocks: new Map([["GW1_7", clock]]),
  shiftEndMs: NOW + HOUR_MS,
  factoryName: "Shree Knits",
  factoryId: "f-1",
  ...overrides,
});

beforeEach(() => setFactoryTimeZone("Asia/Kolkata"));
afterEach(() => setFactoryTimeZone(null));

describe("fleetSnapshotRows", () => {
  const [a, b, c] = fleetSnapshotRows(sources());

  it("keeps the floor order and reads each machine at the press", () => {
    expect(a).toEqual({
      name: "A-07",
      nodeId: "7",
      gateway: "Hall A",
      status: "Running",
      rpm: "21.4",
      counter: 10,
      set: 100,
      totalCount: 5000,
      completedRolls: 3,
      efficiencyPct: 75,
      worker: "W0007 · Rao, K.",
      lastSeenMs: NOW,
      online: true,
    });
  });

  it("leaves a relayed reading's totals unknown and names a gateway by its id without a name", () => {
    expect(b).toMatchObject({
      gateway: "GW2",
      totalCount: null,
      completedRolls: null,
      set: 0,
      efficiencyPct: null,
      worker: "",
    });
  });

  it("marks a machine gone quiet as not online", () => {
    expect(c).toMatchObject({ counter: null, online: false, lastSeenMs: NOW - 2 * HOUR_MS });
    expect(c.status).not.toBe("Running");
  });
});

describe("exportFleetSnapshot", () => {
  const run = async (save: () => Promise<SaveOutcome>, ordered = [running, relayed]) => {
    const saveCsvFile = vi.fn((_name: string, _text: string) => save());
    const pushToast = vi.fn();
    await exportFleetSnapshot({ read: () => sources({ ordered }), saveCsvFile, pushToast });
    return { saveCsvFile, toast: pushToast.mock.calls[0][0] };
  };

  it("saves the CSV under the factory day's name", async () => {
    const { saveCsvFile } = await run(async () => "saved");
    const [name, text] = saveCsvFile.mock.calls[0];
    expect(name).toBe("ZUVO-fleet-2026-02-05.csv");
    expect(text.split("\n")[0]).toBe("# Zuvo Vizedov Arozov - Fleet snapshot");
    expect(text.split("\n")).toHaveLength(6 + 1 + 2);
  });

  it.each<[string, () => Promise<SaveOutcome>, (typeof running)[], object]>([
    [
      "saved",
      async () => "saved",
      [running, relayed],
      { kind: "info", body: "2 machines exported" },
    ],
    [
      "downloaded",
      async () => "downloaded",
      [running],
      { kind: "info", body: "1 machine exported" },
    ],
    ["cancelled", async () => "cancelled", [running], { kind: "info", body: "Export cancelled" }],
    [
      "a failing write",
      () => Promise.reject(new Error("disk full")),
      [running],
      { kind: "error", body: "Could not save the file" },
    ],
  ])("tells the user after %s", async (_name, save, ordered, toast) => {
    expect((await run(save, ordered)).toast).toEqual({ title: "Fleet snapshot", ...toast });
  });
});
