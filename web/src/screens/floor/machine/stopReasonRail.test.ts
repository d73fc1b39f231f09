// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { liveMachine, NOW } from "../../../fleet/fixtures";
import { DEFAULT_LINK_STATE } from "../../../fleet/linkState";
import type { LiveMachine } from "../../../fleet/liveMachine";
import { machineStatus } from "../../../fleet/status";
import type { WorkerAbsence } from "../../../fleet/workerAbsence";
import type { OfflineGap } from "../../../production/runClock";
import { emptyStopBreakdown, type StopBreakdown } from "../../../history/stopBreakdown";
import type { ReasonCounts } from "../../../history/stopReasons";
import { formatTime } from "../../../runtime/format";
import { DOWN, MIN } from "./machineFixtures";
import {
  buildStopReasonRail,
  offlineRowModel,
  PENDING_SIGN_OUT_TIP,
  type StopReasonRailInput,
} from "./stopReasonRail";

// Running with a worker: neither "No Reason" nor "No Worker" stands.
const idle = liveMachine({ operatorId: 7, operatorName: "Ana", rpm: 20, state: 1 });

function railInput(
  machine: LiveMachine,
  counts: ReasonCounts,
  over: Partial<StopReasonRailInput> = {},
): StopReasonRailInput {
  return {
    machine,
    status: machineStatus(machine, { nowMs: NOW }),
    nowMs: NOW,
    live: true,
    shiftStartMs: NOW - 120 * MIN,
    counts,
    eventsByKey: {},
    rawEventsByKey: {},
    breakdown: emptyStopBreakdown(),
    breakdownReady: true,
    reasonsFailed: false,
    observations: [],
    openReason: () => {},
    ...over,
  };
}

const absence = (count: number): WorkerAbsence => ({
  version: 1,
  state: "absent",
  coverage: { status: "complete", reasonCodes: [] },
  countEvidence: { value: count },
  durationEvidence: {},
  windowStartMs: NOW - 120 * MIN,
  windowEndMs: NOW,
  asOfMs: NOW,
  carriedInCount: 0,
  unknownStartCount: 0,
  ranges: [],
});

const lowerBound = (): StopBreakdown => {
  const breakdown = emptyStopBreakdown();
  return {
    ...breakdown,
    evidence: { ...breakdown.evidence, stops: { ...breakdown.evidence.stops, kind: "at_least" } },
  };
};

const shape = (rail: ReturnType<typeof buildStopReasonRail>) =>
  rail.rows.map((row) => [row.label, row.count, row.tag].filter((part) => part !== "").join(" "));

describe("the stop-reason rail", () => {
  it("lists live rows first, then counts high to low (ties in table order), then the uncounted", () => {
    const gateOpen = liveMachine({ ...idle, faults: 1 << 4 });
    const rail = buildStopReasonRail(
      railInput(gateOpen, { break: 2, needle: 5, top_iro: 2, oil: 0, inverter: 1, fuse: null }),
    );
    expect(shape(rail).slice(0, 7)).toEqual([
      "Gate Open 0 NOW",
      "Needle Detector 5",
      "Top IRO 2",
      "Break 2",
      "Inverter Fault 1",
      "Bottom IRO 0",
      "Oil Finish 0",
    ]);
    expect(rail.rows.map((row) => row.fill).slice(0, 6)).toEqual([
      "linear-gradient(90deg,var(--off),var(--flt))",
      "linear-gradient(90deg,var(--stop),var(--flt))",
      "linear-gradient(90deg,var(--stop),var(--flt))",
      "linear-gradient(90deg,var(--stop),var(--flt))",
      "rgba(0,212,255,.4)",
      "rgba(130,145,165,.2)",
    ]);
    expect(rail.rows.map((row) => row.width).slice(0, 5)).toEqual([
      "100%",
      "100.0%",
      "40.0%",
      "40.0%",
      "20.0%",
    ]);
    expect(shape(rail).slice(-3)).toEqual(["Fuse Blown —", "No Reason —", "No Worker —"]);
    expect(rail.shownSum).toBe(10);
  });

  it("paints the first row as the top one when nothing is live", () => {
    const rail = buildStopReasonRail(railInput(idle, { gate: 1 }));
    expect(rail.rows[0]).toMatchObject({ label: "Gate Open", width: "100.0%" });
    expect(rail.rows[0].fill).toBe("linear-gradient(90deg,var(--off),var(--stop))");
  });

  it.each([
    ["CH", false, "Fuse Blown", "Middle IRO"],
    ["DSP-C", true, "Middle IRO", "Fuse Blown"],
  ])("a %s panel lists its own reason for bit 8", (_name, isDspc, shown, hidden) => {
    const machine = liveMachine({ ...idle, ...(isDspc ? { isDspc: true as const } : {}) });
    const labels = buildStopReasonRail(railInput(machine, {})).rows.map((row) => row.label);
    expect(labels).toContain(shown);
    expect(labels).not.toContain(hidden);
  });

  it("a live No Worker row with count 0 fills its bar and comes before every counted row", () => {
    const noWorker = liveMachine({ operatorId: 0 });
    const rail = buildStopReasonRail(
      railInput(
        noWorker,
        { gate: 4 },
        { breakdown: { ...emptyStopBreakdown(), workerAbsence: absence(0) } },
      ),
    );
    // the panel reports no worker before the recorder has the sign-out: pending
    expect(rail.rows[0]).toMatchObject({
      label: "No Worker",
      count: "0",
      width: "100%",
      tag: "PENDING",
      tip: PENDING_SIGN_OUT_TIP,
    });
    expect(rail.rows[1].label).toBe("Gate Open");
  });

  it.each<[string, Partial<StopReasonRailInput>, ReasonCounts, string, string]>([
    ["counted once", {}, { gate: 1 }, "1", "1 time this shift. Click for the timeline."],
    ["counted twice", {}, { gate: 2 }, "2", "2 times this shift. Click for the timeline."],
    ["not happened", {}, { gate: 0 }, "0", "Has not happened in this shift."],
    ["unknown", {}, { gate: null }, "—", "Click for the timeline."],
    [
      "a lower bound of 0",
      { breakdown: lowerBound() },
      { gate: 0 },
      "—",
      "Click for the timeline.",
    ],
    [
      "still reading",
      { breakdownReady: false },
      { gate: 3 },
      "—",
      "Still reading this shift's history.",
    ],
    ["failed", { reasonsFailed: true }, { gate: 3 }, "—", "Could not read this shift."],
  ])("a row %s", (_name, over, counts, count, tip) => {
    const rail = buildStopReasonRail(railInput(idle, counts, over));
    expect(rail.rows.find((row) => row.key === "gate")).toMatchObject({ count, tip });
  });

  it.each([
    [{}, "Occurring on the machine right now. 0 so far this shift. Click for the timeline."],
    [
      { breakdownReady: false },
      "Occurring on the machine right now. Counting this shift… Click for the timeline.",
    ],
    [
      { reasonsFailed: true },
      "Occurring on the machine right now. Could not read this shift. Click for the timeline.",
    ],
  ])("a live row's tip %#", (over, tip) => {
    const gateOpen = liveMachine({ ...idle, faults: 1 << 4 });
    expect(buildStopReasonRail(railInput(gateOpen, {}, over)).rows[0].tip).toBe(tip);
  });

  it("a fault the recorded history already resolved is not live", () => {
    const gateOpen = liveMachine({
      ...idle,
      faults: 1 << 4,
      recorder: true,
      lastUpdate: NOW - 5_000,
    });
    const resolved = { gate: [{ timestamp: new Date(NOW - 2_000).toISOString(), onset: false }] };
    const rail = buildStopReasonRail(railInput(gateOpen, {}, { rawEventsByKey: resolved }));
    expect(rail.rows.find((row) => row.key === "gate")?.live).toBe(false);
  });

  it("a tap opens the stop-reason dialog for the row", () => {
    const openReason = vi.fn();
    buildStopReasonRail(railInput(idle, { gate: 1 }, { openReason })).rows[0].open();
    expect(openReason).toHaveBeenCalledWith("gate", "Gate Open");
  });
});

describe("the offline row", () => {
  const gap = (fromMin: number, toMin: number, edges: Partial<OfflineGap> = {}): OfflineGap => ({
    startMs: Date.UTC(2026, 1, 5, 10, fromMin),
    endMs: Date.UTC(2026, 1, 5, 10, toMin),
    fromWindowStart: false,
    toWindowEnd: false,
    ...edges,
  });
  const at = (min: number) => formatTime(Date.UTC(2026, 1, 5, 10, min));
  const base = {
    live: false,
    isShift: true,
    reading: false,
    link: DEFAULT_LINK_STATE,
    openReason: () => {},
  };

  it.each<[string, Parameters<typeof offlineRowModel>[0], string, string, string]>([
    [
      "periods not known yet",
      { ...base, periods: null, reading: true },
      "",
      "—",
      "Still reading this shift's history.",
    ],
    ["unknown", { ...base, periods: null }, "", "—", "Click for when, and for how long."],
    [
      "none in a shift",
      { ...base, periods: [] },
      "No offline time this shift",
      "0",
      "The machine and its gateway stayed online this shift. Click to look at other shifts.",
    ],
    [
      "one in a window, from its start",
      { ...base, isShift: false, periods: [gap(0, 20, { fromWindowStart: true })] },
      `Last: window start to ${at(20)} · 20 min`,
      "1",
      "1 time the machine or its gateway was offline in this window. Click for when, and for how long.",
    ],
    [
      "two, the newest running on to now",
      { ...base, live: true, periods: [gap(0, 5), gap(30, 45, { toWindowEnd: true })] },
      `Last: ${at(30)} to now · 15 min`,
      "2",
      "2 times the machine or its gateway was offline this shift. Click for when, and for how long.",
    ],
    [
      "one to the end of a finished shift",
      { ...base, periods: [gap(30, 45, { toWindowEnd: true })] },
      `Last: ${at(30)} to shift end · 15 min`,
      "1",
      "1 time the machine or its gateway was offline this shift. Click for when, and for how long.",
    ],
    [
      "the link down in a live window",
      {
        ...base,
        live: true,
        periods: [],
        link: { ...DOWN, headline: "Machine offline", detail: "No reading for 4 min." },
      },
      "Machine offline",
      "0",
      "No reading for 4 min. Click for every offline period.",
    ],
  ])("%s", (_name, input, sub, count, tip) => {
    expect(offlineRowModel(input)).toMatchObject({ sub, count, tip });
  });

  it("pulses NOW only while a live window's link is offline, and opens the offline timeline", () => {
    const openReason = vi.fn();
    const down = offlineRowModel({ ...base, live: true, periods: [], link: DOWN, openReason });
    expect(down.live).toBe(true);
    expect(offlineRowModel({ ...base, periods: [], link: DOWN }).live).toBe(false);
    down.open();
    expect(openReason).toHaveBeenCalledWith("offline", "Offline");
  });
});
