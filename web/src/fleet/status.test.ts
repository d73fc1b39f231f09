// @vitest-environment node
import { describe, expect, it } from "vitest";
import { liveMachine, NOW } from "./fixtures";
import type { SpeedMeasurement } from "./liveMachine";
import {
  gatewayDisplayId,
  indexMachineRefs,
  machineAccessKey,
  machineDisplayId,
  machineDisplayName,
  machineKey,
  machineRef,
  maintenanceMachineKey,
  normalizeUid,
  resolveMachineRef,
  splitMachineAccessKey,
} from "./machineIdentity";
import {
  isKpiReporting,
  isRunningForKpi,
  machineStatus,
  machineStatusLabel,
  matchesStopReason,
  rpmReadout,
  runStateLabel,
  secondsSinceSeen,
} from "./status";

const measured = (
  running: boolean | null,
  overrides: Partial<SpeedMeasurement> = {},
): SpeedMeasurement => ({
  operationalRuleVersion: 2,
  measurementSchemaVersion: 1,
  operationalStateEligible: true,
  sensorObservationEligible: true,
  operationalRunning: running,
  rpmQuality: "measured",
  ...overrides,
});

describe("machineStatus", () => {
  it.each([
    ["heard exactly 180 s ago", { lastUpdate: NOW - 180_000, rpm: 120 }, "running"],
    ["heard 180.001 s ago", { lastUpdate: NOW - 180_001, rpm: 120 }, "offline"],
    ["heard exactly 300 s ago", { lastUpdate: NOW - 300_000 }, "offline"],
    ["heard 300.001 s ago", { lastUpdate: NOW - 300_001 }, "disconnected"],
    ["never heard", { lastUpdate: 0 }, "disconnected"],
    [
      "lastSeenTs preferred over lastUpdate",
      { lastUpdate: NOW - 400_000, lastSeenTs: NOW - 10_000 },
      "stopped",
    ],
    ["a time stored in seconds", { lastUpdate: (NOW - 181_000) / 1000 }, "offline"],
    ["not online", { online: false }, "offline"],
    ["disabled", { disabled: true, rpm: 100 }, "offline"],
    ["CH word 247 running", { faults: 247, rpm: 100 }, "running"],
    ["CH word 247 standing", { faults: 247 }, "stopped"],
    ["DSP-C word 247", { faults: 247, isDspc: true, rpm: 100 }, "fault"],
    ["DSP-C word 503", { faults: 503, isDspc: true }, "fault"],
    ["word 8", { faults: 8 }, "roll_complete"],
    ["word 1024", { faults: 1024, rpm: 50 }, "roll_complete"],
    ["word 9 follows the speed", { faults: 9, rpm: 80 }, "running"],
    ["word 4096", { faults: 4096 }, "stopped"],
    ["inching", { state: 2, rpm: 0 }, "running"],
    ["starting in state 1", { state: 1, starting: true }, "running"],
    ["starting in state 0", { state: 0, starting: true }, "stopped"],
    ["fenced speed record", { speedMeasurementFenced: true, rpm: 150 }, "unknown"],
    [
      "speed record not eligible",
      { speedMeasurement: measured(true, { operationalStateEligible: false }), rpm: 150 },
      "unknown",
    ],
    ["speed record with no running value", { speedMeasurement: measured(null) }, "unknown"],
    [
      "speed record says stopped despite rpm",
      { speedMeasurement: measured(false), rpm: 150 },
      "stopped",
    ],
    ["speed record says running at rpm 0", { speedMeasurement: measured(true), rpm: 0 }, "running"],
  ] as const)("%s", (_name, overrides, expected) => {
    expect(machineStatus(liveMachine(overrides), { nowMs: NOW })).toBe(expected);
  });

  it("gives the same silence for seconds and milliseconds", () => {
    const inMs = liveMachine({ lastUpdate: NOW - 42_000 });
    const inSeconds = liveMachine({ lastUpdate: (NOW - 42_000) / 1000 });
    expect(secondsSinceSeen(inSeconds, NOW)).toBe(secondsSinceSeen(inMs, NOW));
    expect(secondsSinceSeen(inMs, NOW)).toBe(42);
    expect(secondsSinceSeen(liveMachine({ lastUpdate: 0 }), NOW)).toBe(Number.POSITIVE_INFINITY);
    expect(secondsSinceSeen(inMs, Number.NaN)).toBe(Number.POSITIVE_INFINITY);
  });

  it("judges a disabled machine by its data for the figures", () => {
    const machine = liveMachine({ disabled: true, rpm: 90 });
    expect(machineStatus(machine, { forKpi: true, nowMs: NOW })).toBe("running");
    expect(isKpiReporting(machine, NOW)).toBe(true);
    expect(isRunningForKpi(machine, NOW)).toBe(true);
    expect(isRunningForKpi(liveMachine({ rpm: 90, faults: 16 }), NOW)).toBe(false);
    expect(isKpiReporting(liveMachine({ lastUpdate: NOW - 200_000 }), NOW)).toBe(false);
  });
});

describe("status words", () => {
  it.each([
    [{ faults: 9, rpm: 80 }, "Fault", "Stopped"],
    [{ rpm: 80 }, "Power On", "Running"],
    [{ state: 2 }, "Power On", "Inching"],
    [{ faults: 8 }, "Roll Complete", "Stopped"],
    [{ online: false }, "Offline", "Unknown"],
    [{ lastUpdate: 0 }, "Disconnected", "Unknown"],
    [{ speedMeasurementFenced: true }, "Status unavailable", "Unknown"],
    [{ faults: 503, isDspc: true }, "Fault", "Stopped"],
  ] as const)("%j reads %s / %s", (overrides, label, runState) => {
    const machine = liveMachine(overrides);
    expect(machineStatusLabel(machine, { nowMs: NOW })).toBe(label);
    expect(runStateLabel(machine, machineStatus(machine, { nowMs: NOW }))).toBe(runState);
  });

  it.each([
    [{ online: false, rpm: 100 }, { kind: "dash" }],
    [{ speedMeasurementFenced: true }, { kind: "unknown" }],
    [{ faults: 16, rpm: 100 }, { kind: "zero" }],
    [{ faults: 8, rpm: 100 }, { kind: "zero" }],
    [{ state: 0, rpm: 0 }, { kind: "zero" }],
    [
      { state: 0, rpm: 12 },
      { kind: "num", value: 12 },
    ],
    [{ state: 1, rpm: null }, { kind: "unknown" }],
    [{ state: 2, rpm: 0 }, { kind: "unknown" }],
    [
      { state: 1, rpm: 140, speedMeasurement: measured(true, { rpmQuality: "signal_only" }) },
      { kind: "unknown" },
    ],
    [
      { state: 1, rpm: 140 },
      { kind: "num", value: 140 },
    ],
  ] as const)("rpmReadout of %j", (overrides, expected) => {
    const machine = liveMachine(overrides);
    expect(rpmReadout(machine, machineStatus(machine, { nowMs: NOW }))).toEqual(expected);
  });
});

describe("matchesStopReason", () => {
  it.each([
    ["gate with the gate bit set", "gate", "Gate Open", { faults: 16 }, undefined, true],
    ["gate while offline", "gate", "Gate Open", { faults: 16, online: false }, undefined, false],
    [
      "DSP-C gate in the wiring pattern",
      "gate",
      "Gate Open",
      { faults: 247, isDspc: true },
      undefined,
      false,
    ],
    ["middle_iro by bit 12 on CH", "middle_iro", "Middle IRO", { faults: 4096 }, undefined, true],
    ["no_worker without an operator", "no_worker", "No Worker", { operatorId: 0 }, undefined, true],
    [
      "no_worker with an absent worker",
      "no_worker",
      "No Worker",
      { operatorId: 5, rpm: 100 },
      "absent",
      true,
    ],
    [
      "no_worker while running",
      "no_worker",
      "No Worker",
      { operatorId: 0, rpm: 100 },
      undefined,
      false,
    ],
    ["no_reason with an operator", "no_reason", "No Reason", { operatorId: 7 }, undefined, true],
    [
      "no_reason with a worker not present",
      "no_reason",
      "No Reason",
      { operatorId: 7 },
      "absent",
      false,
    ],
    [
      "no_reason with a fault standing",
      "no_reason",
      "No Reason",
      { operatorId: 7, faults: 1 },
      undefined,
      false,
    ],
    [
      "no_reason with an unknown speed state",
      "no_reason",
      "No Reason",
      { operatorId: 7, speedMeasurementFenced: true },
      undefined,
      false,
    ],
    [
      "no_reason after a finished roll",
      "no_reason",
      "No Reason",
      { operatorId: 7, faults: 8 },
      undefined,
      false,
    ],
  ] as const)("%s", (_name, key, label, overrides, presence, expected) => {
    expect(matchesStopReason(key, label, liveMachine(overrides), NOW, undefined, presence)).toBe(
      expected,
    );
  });

  it("uses the recorded edges when given", () => {
    const machine = liveMachine({ faults: 16 });
    const resolved = { gate: [{ timestamp: NOW - 60_000, onset: false }] };
    expect(matchesStopReason("gate", "Gate Open", machine, NOW, resolved)).toBe(false);
    expect(matchesStopReason("gate", "Gate Open", machine, NOW, {})).toBe(true);
  });
});

describe("machine identity", () => {
  it("builds the key forms", () => {
    const machine = liveMachine({ gatewayUid: " gw1", nodeId: "n 7" });
    expect(machineKey(machine)).toBe(" gw1_n 7");
    expect(machineAccessKey("GW1", "N7")).toBe("GW1__N7");
    expect(splitMachineAccessKey("GW1__N__7")).toEqual({ gatewayUid: "GW1", nodeId: "N__7" });
    expect(splitMachineAccessKey("N7")).toEqual({ gatewayUid: "", nodeId: "N7" });
    expect(maintenanceMachineKey(" gw1 ", " n7 ")).toBe("gw1_n7");
    expect(machineRef(" gw1 ", 12)?.key).toBe('["GW1","12"]');
    expect(machineRef("gw1", null)).toBeNull();
    expect(normalizeUid(Number.NaN)).toBe("");
  });

  it("indexes and resolves pairs", () => {
    const index = indexMachineRefs([
      { gatewayUid: "g1", nodeId: "n1" },
      { gatewayUid: "G1", nodeId: "N1" },
      { gatewayUid: "g2", nodeId: "n1" },
      { gatewayUid: "g2", nodeId: "n2" },
      { gatewayUid: "", nodeId: "n3" },
    ]);
    expect(index.byKey.size).toBe(3);
    expect(index.gatewaysByNode.get("N1")).toEqual(["G1", "G2"]);
    expect(resolveMachineRef("", "n2", index, { activeOnly: true })?.gatewayUid).toBe("G2");
    expect(resolveMachineRef("", "n1", index, { activeOnly: true })).toBeNull();
    expect(resolveMachineRef("", "n2", index)).toBeNull();
    expect(resolveMachineRef("g9", "n2", index, { activeOnly: true })).toBeNull();
    expect(resolveMachineRef("g9", "n2", index)?.key).toBe('["G9","N2"]');
    expect(resolveMachineRef("g9", "n2", indexMachineRefs([]), { activeOnly: true })?.key).toBe(
      '["G9","N2"]',
    );
  });

  it("writes the shown ids", () => {
    expect(machineDisplayName({ machineName: "  ", nodeId: "N4" })).toBe("N4");
    expect(machineDisplayName({ machineName: " Jacquard 2 ", nodeId: "N4" })).toBe("Jacquard 2");
    expect(machineDisplayId(" 00A1 ")).toBe("ZUVO-SLV-00A1");
    expect(machineDisplayId("zuvo-slv-00A1")).toBe("zuvo-slv-00A1");
    expect(gatewayDisplayId("G7")).toBe("ZUVO-GTWY-G7");
    expect(gatewayDisplayId("ZUVO-GTWY-G7")).toBe("ZUVO-GTWY-G7");
  });
});
