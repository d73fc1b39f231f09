// @vitest-environment node
import { describe, expect, it } from "vitest";
import { liveMachine, NOW } from "../../fleet/fixtures";
import { DEFAULT_LINK_STATE, type LinkState } from "../../fleet/linkState";
import { machineStatus } from "../../fleet/status";
import { MINUTE_MS } from "../../runtime/time";
import {
  demoWorkerState,
  faultKeyLabel,
  isDemoWorkerRecord,
  isSilentAllShift,
  machineDisplayId,
  machineStatusWord,
  productLabel,
  rpmText,
  speedSensorWarningKeys,
  workerCode,
  workerLabel,
} from "./machineWords";

describe("identity and worker words", () => {
  it.each<[string, string, string]>([
    ["prefixed id kept as written", machineDisplayId(" zuvo-slv-0042 "), "zuvo-slv-0042"],
    ["prefix added", machineDisplayId("0042"), "ZUVO-SLV-0042"],
    ["worker code", workerCode(7), "W0007"],
    ["worker code truncates", workerCode(12.9), "W0012"],
    ["worker id 0", workerCode(0), ""],
    ["negative worker id", workerCode(-3), ""],
    ["label with a name", workerLabel(7, "  Asha "), "W0007 · Asha"],
    ["label without a name", workerLabel(7, " "), "W0007"],
    ["known product", productLabel({ productKey: "ch_node" }), "CH Node"],
    ["unknown product on DSP-C", productLabel({ productKey: "x", isDspc: true }), "DSP-C Display"],
  ])("%s", (_, text, expected) => {
    expect(text).toBe(expected);
  });

  it("recognises the demo worker record by flag or id", () => {
    expect(
      [{ worker_id: 999 }, { worker_id: 5, is_demo: true }, { worker_id: 5 }].map(
        isDemoWorkerRecord,
      ),
    ).toEqual([true, true, false]);
  });
});

describe("faultKeyLabel", () => {
  it.each<[string, boolean, string]>([
    ["fuse", true, "Middle IRO"],
    ["fuse", false, "Fuse Blown"],
    ["inverter", false, "Inverter Fault"],
    ["no_worker", false, "No Worker"],
    ["counter", false, "Counter Complete"],
    ["device_restart", true, "Device Restart"],
    ["no_shift_entered", false, "No Shift Entered"],
    ["belt_slip  alarm", false, "Belt Slip Alarm"],
  ])("%s (DSP-C %s)", (key, dspc, label) => {
    expect(faultKeyLabel(key, dspc)).toBe(label);
  });
});

describe("machine facts", () => {
  it("matches sensor incidents to live keys without regard to case", () => {
    const machines = [
      liveMachine({ gatewayUid: "GW1", nodeId: "N1" }),
      liveMachine({ gatewayUid: "GW1", nodeId: "N2" }),
    ];
    expect([...speedSensorWarningKeys(machines, [{ gatewayUid: "gw1", nodeId: "n2" }])]).toEqual([
      "GW1_N2",
    ]);
  });

  it.each<[string, number, number | undefined, boolean]>([
    ["online", NOW, NOW + 1, false],
    ["offline, heard after the start", NOW - 10 * MINUTE_MS, NOW - 20 * MINUTE_MS, false],
    ["offline, last heard before the start", NOW - 10 * MINUTE_MS, NOW - 5 * MINUTE_MS, true],
    ["offline, never heard", 0, undefined, true],
    ["offline, no shift start", NOW - 10 * MINUTE_MS, undefined, false],
  ])("silent all shift: %s", (_, lastUpdate, start, silent) => {
    const machine = liveMachine({ lastUpdate });
    expect(isSilentAllShift(machine, machineStatus(machine, { nowMs: NOW }), start)).toBe(silent);
  });

  it.each<[string, Parameters<typeof demoWorkerState>, string, string]>([
    ["not the demo worker", [7, 7, NOW - MINUTE_MS, 0, NOW], "", ""],
    [
      "90 minutes ago",
      [999, undefined, NOW - 90 * MINUTE_MS, 0, NOW],
      "Demo Worker for 1 hour",
      "",
    ],
    ["30 s ago", [999, 999, NOW - 30_000, 0, NOW], "Demo Worker for less than a minute", ""],
    ["2 days", [999, 999, NOW - 49 * 60 * MINUTE_MS, 0, NOW], "Demo Worker for 2 days", ""],
    ["a stamp of another worker", [999, 7, NOW - 5 * MINUTE_MS, 0, NOW], "Demo Worker", ""],
    ["a since-time in the future", [999, 999, NOW + MINUTE_MS, 0, NOW], "Demo Worker", ""],
    [
      "after a real worker",
      [999, 999, NOW - 5 * MINUTE_MS, NOW - 6 * MINUTE_MS, NOW],
      "Demo Worker for 5 minutes",
      "A real worker used",
    ],
  ])("demo worker: %s", (_, args, label, note) => {
    const state = demoWorkerState(...args);
    expect(state.label).toBe(label);
    if (label) expect(state.note.startsWith(note)).toBe(true);
    if (label)
      expect(
        state.note.endsWith(
          "Nobody's hours are being recorded while Demo Worker 999 is in the panel.",
        ),
      ).toBe(true);
  });

  it.each<[string, Partial<Parameters<typeof liveMachine>[0]>, string]>([
    ["running", { rpm: 142.25, state: 1 }, "142.3"],
    ["standing", { rpm: 0, state: 0 }, "0"],
    ["running with no speed", { rpm: null, state: 1 }, "—"],
    ["offline", { rpm: 142, state: 1, lastUpdate: NOW - 10 * MINUTE_MS }, "—"],
  ])("rpm text while %s", (_, o, text) => {
    const machine = liveMachine(o);
    expect(rpmText(machine, machineStatus(machine, { nowMs: NOW }))).toBe(text);
  });
});

describe("machineStatusWord", () => {
  const down: LinkState = {
    ...DEFAULT_LINK_STATE,
    isDown: true,
    headline: "Gateway offline",
    state: "offline",
  };
  it.each<[string, Partial<Parameters<typeof liveMachine>[0]>, LinkState, string, string, number]>([
    ["plain stop", {}, DEFAULT_LINK_STATE, "Stopped", "var(--stop)", 0],
    ["fault while reachable", { faults: 3 }, DEFAULT_LINK_STATE, "Fault", "var(--off)", 2],
    [
      "fault while offline",
      { faults: 3, lastUpdate: NOW - 4 * MINUTE_MS },
      down,
      "Gateway offline",
      "var(--flt)",
      0,
    ],
    [
      "offline without a headline",
      { lastUpdate: NOW - 4 * MINUTE_MS },
      { ...down, headline: "" },
      "Offline",
      "var(--flt)",
      0,
    ],
  ])("%s", (_, o, link, word, ink, faultCount) => {
    const machine = liveMachine(o);
    const result = machineStatusWord(machine, machineStatus(machine, { nowMs: NOW }), link);
    expect([result.word, result.meta.v, result.faultTexts.length]).toEqual([word, ink, faultCount]);
  });
});
