// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { WIRING_FAULT_MESSAGE } from "../../../fleet/faults";
import { liveMachine, NOW } from "../../../fleet/fixtures";
import { DEFAULT_LINK_STATE } from "../../../fleet/linkState";
import { formatTime } from "../../../runtime/format";
import {
  buildMachineDetailModel,
  NO_DUE_MAINTENANCE,
  NO_MACHINE_NAME,
  PICK_A_MACHINE,
  ROLLS_HINT,
  ROLLS_RESTART_HINT,
  type MachineDetailInput,
} from "./machineDetailModel";
import { CLOCK, detailInput, DOWN, MIN, reasonRow, reasonsOf, SHIFT } from "./machineFixtures";

const running = liveMachine({ rpm: 22.5, state: 1, count1: 40, target1: 100, lastUpdate: NOW });
const beforeShift = liveMachine({ rpm: 22.5, state: 1, lastUpdate: SHIFT!.startMs - 10 * MIN });
const heardInShift = liveMachine({ rpm: 22.5, state: 1, count1: 40, lastUpdate: NOW - 20 * MIN });
const tile = (model: ReturnType<typeof buildMachineDetailModel>, label: string) =>
  model.stats.find((stat) => stat.label === label);

describe("the machine detail model", () => {
  it("a running machine: its speed, roll, peak and efficiency", () => {
    const model = buildMachineDetailModel(detailInput(running));
    expect(model).toMatchObject({
      screenKey: "GW1_N1",
      status: "Power On",
      state: "Running",
      rpm: "22.5",
      rpmCap: "round",
      maxRpm: "24.3",
      maxLabel: "MAX",
      hasPeak: true,
      lastKnown: false,
      rollTitle: "Roll in progress",
      rollLeft: "60 remaining",
      rollPct: "40%",
      effPct: "75%",
      effGrade: "Medium run time",
      windowLabel: "A Shift (6:00 AM–2:00 PM)",
      maintText: NO_DUE_MAINTENANCE,
    });
    expect(model.shiftLabel).toBe(`${SHIFT!.label.toUpperCase()} (${SHIFT!.window})`);
    expect(model.peakDash).toMatch(/^0 [\d.]+ 3 [\d.]+$/);
    expect(model.ledger.map((segment) => [segment.key, segment.width, segment.value])).toEqual([
      ["run", "75.00%", "01:30:00"],
      ["stop", "25.00%", "00:30:00"],
      ["offline", "0.00%", "00:00:00"],
    ]);
    expect(tile(model, "COUNTER")?.value).toBe("40");
    expect(tile(model, "SET VALUE")?.value).toBe("100");
  });

  it("an offline machine last heard before the shift shows dashes and no roll note", () => {
    const model = buildMachineDetailModel(detailInput(beforeShift, { link: DOWN }));
    expect(model.rpm).toBe("—");
    expect(tile(model, "COUNTER")?.value).toBe("—");
    expect(tile(model, "SET VALUE")?.value).toBe("—");
    expect(model.effGrade).toBe("No data this shift");
    expect(model.rollNote).toBe("");
    expect(model.maxRpm).toBe("—");
    expect(model.ledger.every((segment) => segment.value === "—")).toBe(true);
  });

  it("an offline machine heard during the shift keeps its last figures as last known", () => {
    const link = { ...DOWN, darkSinceMs: NOW - 19 * MIN };
    const model = buildMachineDetailModel(detailInput(heardInShift, { link }));
    expect(model).toMatchObject({
      rollTitle: "Roll — last known",
      rollHatched: true,
      maxLabel: "MAX · LAST KNOWN",
      lastKnown: true,
      rpmNote: "offline",
      rpmCap: "butt",
    });
    expect(model.rollNote).toMatch(
      /^Was 40 of 100 when the link went, as of .+\. No finish time — the machine is not reporting\.$/,
    );
    expect(tile(model, "COUNTER")?.sub).toMatch(/^as of /);
  });

  it.each([
    { name: "rolls counted", restarted: false, recorder: false, fromPanel: false, value: "3" },
    {
      name: "a restart this shift",
      restarted: true,
      recorder: false,
      fromPanel: false,
      value: "—",
    },
    {
      name: "a restart of a recorder whose rolls are not its records",
      restarted: true,
      recorder: true,
      fromPanel: false,
      value: "—",
    },
    {
      name: "a restart, the rolls from the panel's records",
      restarted: true,
      recorder: false,
      fromPanel: true,
      value: "3",
    },
  ])("the ROLLS tile: $name", ({ restarted, recorder, fromPanel, value }) => {
    const openRolls = vi.fn();
    const machine = recorder ? { ...running, recorder: true as const } : running;
    const model = buildMachineDetailModel(
      detailInput(machine, {
        rollsDone: 3,
        rollsFromPanelRecords: fromPanel,
        openRolls,
        counters: { cards: [], restartedThisShift: restarted },
      }),
    );
    const hint = value === "—" ? ROLLS_RESTART_HINT : ROLLS_HINT;
    expect(tile(model, "ROLLS")).toMatchObject({ value, hint });
    tile(model, "ROLLS")?.open?.();
    expect(openRolls).toHaveBeenCalledOnce();
  });

  const counted = [reasonRow("gate", "Gate Open", "2"), reasonRow("break", "Break", "1")];
  const zeros = [reasonRow("gate", "Gate Open", "0"), reasonRow("break", "Break", "—")];
  it.each([
    ["the rail's counts added", reasonsOf(counted), "STOPS THIS SHIFT", "3", false],
    ["no rail yet", null, "STOPS THIS SHIFT", "—", false],
    [
      "while the breakdown is read",
      reasonsOf(counted, { breakdownReady: false, loading: true }),
      "STOPS THIS SHIFT",
      "—",
      true,
    ],
    [
      "no row with a count",
      reasonsOf([reasonRow("gate", "Gate Open", "—")]),
      "STOPS THIS SHIFT",
      "—",
      false,
    ],
    [
      "an at-least breakdown",
      reasonsOf(counted, { lowerBound: true }),
      "RECORDED STOPS THIS SHIFT",
      "3",
      false,
    ],
    [
      "a lower-bound row",
      reasonsOf(counted, { anyLowerBound: true }),
      "RECORDED STOPS THIS SHIFT",
      "3",
      false,
    ],
    [
      "a lower bound adding to 0",
      reasonsOf(zeros, { lowerBound: true }),
      "RECORDED STOPS THIS SHIFT",
      "—",
      false,
    ],
  ])("the stops tile: %s", (_name, reasons, label, value, loading) => {
    const model = buildMachineDetailModel(detailInput(running, { reasons }));
    expect(model.stats[3]).toMatchObject({ label, value, loading });
    expect(model.stats[3].hint).toMatch(
      label.startsWith("RECORDED") ? /recorded count/ : /same numbers/,
    );
  });

  it("the rail: its rows, skeletons while loading and the failure line", () => {
    const shown = buildMachineDetailModel(detailInput(running, { reasons: reasonsOf(counted) }));
    expect(shown).toMatchObject({ reasonSkeletons: 0, reasonsFailed: false, reasonsError: "" });
    expect(shown.reasonRail.map((row) => row.key)).toEqual(["gate", "break"]);
    const loading = buildMachineDetailModel(
      detailInput(running, { reasons: reasonsOf(counted, { loading: true }) }),
    );
    expect(loading).toMatchObject({ reasonsLoading: true, reasonSkeletons: 2 });
    const failed = buildMachineDetailModel(
      detailInput(running, { reasons: reasonsOf(counted, { failed: true }) }),
    );
    expect(failed).toMatchObject({
      reasonsFailed: true,
      reasonsError: "Could not load records for this shift",
    });
  });

  it("a finished window's clock is not run on to now", () => {
    const later = NOW + 10 * MIN;
    const heard = { ...running, lastUpdate: later };
    const clock = { ...CLOCK, anchorMs: NOW };
    const finished = buildMachineDetailModel(
      detailInput(heard, { live: false, nowMs: later, clock }),
    );
    const live = buildMachineDetailModel(detailInput(heard, { nowMs: later, clock }));
    expect(finished.ledger[0].value).toBe("01:30:00");
    expect(live.ledger[0].value).toBe("01:40:00");
  });

  it("records marked incomplete: no efficiency, no ledger, no speed loss", () => {
    const model = buildMachineDetailModel(
      detailInput(running, { recordsIncomplete: true, desiredRpm: 40 }),
    );
    expect(model).toMatchObject({
      effPct: "—",
      effGrade: "History unavailable",
      effRun: "—",
      effColor: "var(--ink3)",
      hasSpeedLoss: false,
    });
    expect(model.ledger.map((segment) => segment.value)).toEqual(["—", "—", "—"]);
  });

  it.each<[string, typeof running, Partial<MachineDetailInput>, string[], string]>([
    ["complete records", running, {}, ["01:30:00", "00:30:00", "00:00:00"], "Running: 01:30:00"],
    [
      "incomplete records, history usable",
      running,
      { recordsIncomplete: true, historyUsable: true },
      ["01:30:00", "00:30:00", "00:00:00"],
      "Running: 01:30:00",
    ],
    [
      "incomplete records, history failed",
      running,
      { recordsIncomplete: true, historyFailed: true },
      ["—", "—", "—"],
      "Running: Could not load records for this shift",
    ],
    [
      "incomplete records, no history yet",
      running,
      { recordsIncomplete: true },
      ["—", "—", "—"],
      "",
    ],
    [
      "silent all shift, history usable",
      beforeShift,
      { link: DOWN, historyUsable: true },
      ["01:30:00", "00:30:00", "00:00:00"],
      "Running: 01:30:00",
    ],
    [
      "silent all shift, history failed but records complete",
      beforeShift,
      { link: DOWN, historyFailed: true },
      ["—", "—", "—"],
      "",
    ],
  ])("the ledger with %s", (_name, machine, over, values, firstTip) => {
    const model = buildMachineDetailModel(detailInput(machine, { live: false, ...over }));
    expect(model.ledger.map((segment) => segment.value)).toEqual(values);
    expect(model.ledger[0].tip.startsWith(firstTip)).toBe(true);
    if (firstTip === "") expect(model.ledger.every((segment) => segment.tip === "")).toBe(true);
  });

  it.each<
    [string, Partial<MachineDetailInput>, Partial<ReturnType<typeof buildMachineDetailModel>>]
  >([
    [
      "the desired speed prices the slow running",
      { desiredRpm: 40, clock: { ...CLOCK, speedRevolutions: 90 * 20 } },
      { hasSpeedLoss: true },
    ],
    [
      "no desired speed, no loss",
      { clock: { ...CLOCK, speedRevolutions: 90 * 20 } },
      { speedLossNote: "" },
    ],
    [
      "partly measured time names its basis",
      { clock: { ...CLOCK, unknownMs: 30 * MIN, pwrMs: 150 * MIN } },
      {
        effCoverage:
          "Efficiency based on 2h 00m of 2h 30m. Only confirmed running/stopped time is used.",
      },
    ],
    [
      "the roll evidence differs",
      { rollsDiffer: true },
      { rollComparisonNote: "The completion meter and the available roll details do not match." },
    ],
  ])("notes: %s", (_name, over, expected) => {
    expect(buildMachineDetailModel(detailInput(running, over))).toMatchObject(expected);
  });

  it("the speed-loss note counts the revolutions lost against the desired speed", () => {
    const model = buildMachineDetailModel(
      detailInput(running, { desiredRpm: 40, clock: { ...CLOCK, speedRevolutions: 90 * 20 } }),
    );
    expect(model.speedLossNote).toMatch(
      /^Running below the best speed \(40 RPM\) cost ≈ 1,800 revolutions/,
    );
  });

  it.each([
    [
      "a link down",
      {
        ...DOWN,
        darkSinceMs: NOW - 10 * MIN,
        missedUploads: 10,
        lostWhileRunning: true,
        detail: "No reading.",
      },
      /^Offline since .+ · 10 min$/,
      true,
    ],
    [
      "relayed through another gateway",
      { ...DEFAULT_LINK_STATE, headline: "Live via nearby gateway" },
      /^Live via nearby gateway$/,
      false,
    ],
    ["live", DEFAULT_LINK_STATE, /^$/, false],
  ])("the dark-since line: %s", (_name, link, since, lost) => {
    const model = buildMachineDetailModel(detailInput(heardInShift, { link }));
    expect(model.darkSince).toMatch(since);
    expect(model.lostWhileRunning).toBe(lost);
    expect(model.hasLinkDetail).toBe(link.isDown && link.detail !== "");
  });

  it.each<[string, Parameters<typeof liveMachine>[0], Partial<MachineDetailInput>, string]>([
    ["from the speed while the roll is new", {}, {}, `~${formatTime(NOW + (60 / 22.5) * MIN)}`],
    [
      "from the roll's own pace once it has one",
      {},
      { rollStart: { startMs: NOW - 10 * MIN, counter: 0 } },
      formatTime(NOW + 15 * MIN),
    ],
    ["now once the counter reached the set value", { count1: 100 }, {}, "now"],
    ["not for a machine that is not running", { rpm: 0, state: 0 }, {}, "—"],
  ])("Completing in: %s", (_name, machine, over, eta) => {
    const model = buildMachineDetailModel(detailInput({ ...running, ...machine }, over));
    expect(model.doffEta).toBe(eta);
  });

  it.each([
    ["no worker", {}, "No worker signed in", ""],
    ["a named worker", { operatorId: 12, operatorName: " Asha " }, "Asha", "W0012"],
    ["a panel code", { operatorId: 12 }, "Panel code 12", "W0012"],
    [
      "the demo worker, with how long it has been in",
      { operatorId: 999, workerSinceMs: NOW - 90 * MIN },
      "Panel code 999 · for 1 hour",
      "W0999",
    ],
    ["the demo worker since an unknown time", { operatorId: 999 }, "Panel code 999", "W0999"],
  ])("the worker chip: %s", (_name, worker, name, id) => {
    const model = buildMachineDetailModel(detailInput({ ...running, ...worker }));
    expect(model.worker).toEqual({ name, id });
  });

  const reminder = (name: string, status: string, targetTotal: number | null, key = "GW1_N1") => ({
    id: name,
    name,
    status,
    dueAt: "",
    acknowledgedAt: "",
    machineKey: key,
    nodeId: key.split("_")[1],
    targetTotal,
  });
  it.each([
    ["none", [], NO_DUE_MAINTENANCE],
    [
      "only armed ones, or due on another machine",
      [reminder("Oil", "armed", 12_000), reminder("Belt", "due", 9_000, "GW1_N2")],
      NO_DUE_MAINTENANCE,
    ],
    [
      "due ones, each with its target",
      [
        reminder("Oil", "due", 12_000),
        reminder("Belt", "armed", 9_000),
        reminder("Cams", "due", null),
      ],
      "Oil · fires at 12,000 · Cams · fires at —",
    ],
  ])("the maintenance line with reminders: %s", (_name, reminders, text) => {
    expect(buildMachineDetailModel(detailInput(running, { reminders })).maintText).toBe(text);
  });

  it("with no machine selected it is the empty record", () => {
    const model = buildMachineDetailModel(detailInput(undefined));
    expect(model).toMatchObject({
      name: NO_MACHINE_NAME,
      rpm: "—",
      reasonHeader: PICK_A_MACHINE,
      maintText: NO_DUE_MAINTENANCE,
      rename: null,
    });
    expect(model.stats.every((stat) => stat.value === "—")).toBe(true);
    expect(model.ledger.map((segment) => segment.value)).toEqual([
      "00:00:00",
      "00:00:00",
      "00:00:00",
    ]);
  });

  it.each([
    { name: "a DSP-C panel with the wiring pattern", isDspc: true, faults: 247, warned: false },
    { name: "the same word on a CH panel", isDspc: false, faults: 247, warned: false },
    { name: "an open speed-sensor incident", isDspc: false, faults: 0, warned: true },
  ])("banners: $name", ({ isDspc, faults, warned }) => {
    const machine = liveMachine({ faults, ...(isDspc ? { isDspc: true as const } : {}) });
    const model = buildMachineDetailModel(detailInput(machine, { sensorWarned: warned }));
    const ccf = isDspc && faults === 247;
    expect(model).toMatchObject({ ccf, hasSpeedSensorWarning: warned });
    expect(model.ccfInputs).toEqual(ccf ? ["X10", "X11", "X12", "X13"] : []);
    expect(model.ccfText).toBe(ccf ? WIRING_FAULT_MESSAGE : "");
    expect(model.speedSensorWarning).toBe(
      warned ? "RPM readings were unavailable while running. Check the speed sensor." : "",
    );
  });

  it("the back button names the screen it returns to", () => {
    const goBack = vi.fn();
    const { back } = buildMachineDetailModel(
      detailInput(running, { backLabel: "Machines", goBack }),
    );
    expect(back.tip).toBe("Back to Machines");
    back.go();
    expect(goBack).toHaveBeenCalledOnce();
  });
});
