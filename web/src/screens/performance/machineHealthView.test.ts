import { describe, expect, it, vi } from "vitest";
import { liveMachine } from "../../fleet/fixtures";
import { NO_STOP_REASON_COUNTS } from "../../history/useStopReasonCounts";
import { buildPageRegions, pageList } from "../../workspace/viewModel/pages";
import type { MaintenanceReminder, RegionContext } from "../../workspace/viewModel/types";
import { machineHealthPage, NO_WINDOW_STOPS } from "./machineHealthRegion";
import { machineHealthViewModel, partEta } from "./machineHealthView";
import { clock, healthInputs, HOUR, NOW, runner } from "./performanceFixtures";

const reminder = (id: string, nodeId: string, targetTotal: number | null): MaintenanceReminder => ({
  id,
  name: `Oil ${id}`,
  status: "ok",
  dueAt: "",
  acknowledgedAt: "",
  machineKey: `GW1_${nodeId}`,
  nodeId,
  targetTotal,
});

describe("machineHealthViewModel", () => {
  it("ranks the scored machines worst first under the fleet's mean, and a row opens its machine", () => {
    const openMachine = vi.fn();
    const floor = [runner("N1", 30, 30), runner("N2", 15, 30, 0.5), runner("N3", 27, 30)];
    const vm = machineHealthViewModel(healthInputs(floor, { openMachine }));
    expect(vm.worst.map((row) => [row.name, row.score, row.grade])).toEqual([
      ["M-N2", 72, "Good"],
      ["M-N3", 94, "Excellent"],
      ["M-N1", 97, "Excellent"],
    ]);
    expect(vm.fleetHealth).toBe("88");
    expect(vm.fleetGrade).toBe("Excellent");
    expect(vm.fleetDash).toBe("254.3 289");
    expect(vm.worst[0].parts).toEqual([
      { label: "AVAIL", text: "50%", width: "50%" },
      { label: "SPEED", text: "50%", width: "50%" },
      { label: "STEADY", text: "100%", width: "100%" },
      { label: "FAULTS", text: "100%", width: "100%" },
      { label: "LINK", text: "100%", width: "100%" },
    ]);
    expect(vm.worst[0].fill).toBe("linear-gradient(90deg,var(--run),var(--cy))");
    vm.worst[0].open();
    expect(openMachine).toHaveBeenCalledWith("GW1_N2");
    expect(vm.headlines.map((tile) => [tile.label, tile.value])).toEqual([
      ["IDLE BETWEEN ROLLS · THIS SHIFT", "0 min"],
      ["SLOW RUNNERS", "1"],
      ["STOP TIME · FLEET", "2h 48m"],
      ["PARTS TO ORDER", "0"],
    ]);
    expect(vm.headlines[2].sub).toBe("summed across 3 machines this shift");
    expect(vm.playbook.map((item) => item.title)).toEqual(["Restore lost speed"]);
    expect(vm.playbook[0].body).toMatch(/^1 machine runs below/);
    expect(vm.partsEmpty).toBe("No maintenance alerts are set up yet.");
  });

  it("shows its pending state, then the failed texts, and never a NaN", () => {
    const offClock = [{ ...runner("N1", 30, 30), clock: undefined }];
    const pendingHistory = { ...healthInputs(offClock).shiftClocks, loading: true };
    const pending = machineHealthViewModel(
      healthInputs(offClock, {
        shiftClocks: pendingHistory,
        windowStops: NO_WINDOW_STOPS,
        stopCounts: { ...NO_STOP_REASON_COUNTS, loading: true },
        remindersLoading: true,
      }),
    );
    expect(pending).toMatchObject({
      fleetLoading: true,
      worstLoading: true,
      empty: "",
      stopsNote: "Reading this shift's stop history…",
      partsLoading: true,
      playbookLoading: true,
    });
    expect(pending.headlines.map((tile) => tile.loading)).toEqual([true, true, true, true]);

    const failed = machineHealthViewModel(
      healthInputs(offClock, {
        shiftClocks: { ...pendingHistory, error: "denied" },
        windowStops: NO_WINDOW_STOPS,
        stopCounts: { ...NO_STOP_REASON_COUNTS, error: "denied" },
        remindersError: "denied",
      }),
    );
    expect(failed).toMatchObject({
      fleetHealth: "—",
      fleetGrade: "No data",
      empty: "Health inputs are unavailable. This shift's history could not be read.",
      stopsNote: "Stop history could not be refreshed.",
      partsEmpty: "Maintenance alerts are unavailable.",
      playbookEmpty:
        "Suggestions are unavailable until shift history and maintenance alerts can be checked.",
    });
    expect(failed.headlines.map((tile) => [tile.value, tile.sub])).toEqual([
      ["—", "shift history is unavailable"],
      ["—", "below 88% of their own max RPM"],
      ["—", "shift history is unavailable"],
      ["—", "counter velocity forecast"],
    ]);
    expect(JSON.stringify(failed)).not.toMatch(/NaN/);
  });

  it("says there is nothing to rank and nothing to act on once the floor is quiet", () => {
    const idle = {
      machine: liveMachine({ nodeId: "N1" }),
      status: "stopped" as const,
      clock: clock({ stopMs: HOUR, peakRpmUsed: 30 }),
    };
    const vm = machineHealthViewModel(healthInputs([idle]));
    expect(vm.worst).toHaveLength(1);
    const none = machineHealthViewModel(
      healthInputs([{ ...idle, clock: clock({ hasSamples: true }) }]),
    );
    expect(none.playbook.map((item) => item.title)).toEqual(["Nothing to act on right now"]);
  });

  it("forecasts the counter reminders by hours at the live speed, urgent within 48 hours", () => {
    const floor = [runner("N1", 20, 30), runner("N2", 0, 30)];
    floor[1].status = "stopped";
    const reminders = [
      reminder("far", "N1", 5_000 + 20 * 60 * 30),
      reminder("soon", "N1", 5_000 + 20 * 60 * 5),
      reminder("due", "N1", 4_000),
      reminder("idle", "N2", 9_000),
      reminder("time", "N1", null),
      reminder("gone", "N9", 9_000),
    ];
    const vm = machineHealthViewModel(healthInputs(floor, { reminders }));
    expect(vm.parts.map((part) => [part.name, part.eta, part.urgent, part.countsLeft])).toEqual([
      ["Oil due", "Due now", true, "0"],
      ["Oil soon", "in 5 h", true, "6,000"],
      ["Oil far", "in 1.3 days", true, "36,000"],
      ["Oil idle", "Machine is not counting", false, "4,000"],
    ]);
    expect(vm.headlines[3].value).toBe("3");
    expect(vm.playbook.map((item) => item.title)).toContain("Pre-order parts");
    expect(vm.playbook.at(-1)?.body).toMatch(/^3 counter-based alerts fire within 48 hours/);
  });

  it.each([
    [false, 0, "Due now"],
    [false, null, "Machine is not counting"],
    [false, 23.4, "in 23 h"],
    [false, 30, "in 1.3 days"],
    [false, 24, "in 1.0 days"],
  ])("an ETA of %s due and %s hours reads %s", (due, hours, text) => {
    expect(partEta(due || hours === 0, hours)).toBe(text);
  });
});

describe("the Machine Health region", () => {
  it("is built once off its screen however the floor moves", () => {
    const build = vi.spyOn(machineHealthPage, "build");
    const pages = pageList(machineHealthPage);
    const actions = { openMachine: () => {} };
    const ctx = (nowMs: number, isIntel: boolean) =>
      ({
        ...healthInputs([runner("N1", 30, 30)]),
        nowMs,
        input: {
          shiftClocks: healthInputs([]).shiftClocks,
          fleetStopCounts: NO_STOP_REASON_COUNTS,
        },
        flags: { isIntel },
        currentShift: undefined,
        remindersLoading: false,
        remindersError: null,
        actions,
      }) as unknown as RegionContext;
    const memos = new Map();
    const first = buildPageRegions(pages, ctx(NOW, false), [NO_WINDOW_STOPS], memos);
    const again = buildPageRegions(pages, ctx(NOW + 1_000, false), [NO_WINDOW_STOPS], memos);
    expect(again.intel).toBe(first.intel);
    const shown = buildPageRegions(pages, ctx(NOW + 2_000, true), [NO_WINDOW_STOPS], memos);
    expect(shown.intel).not.toBe(first.intel);
    expect(build).toHaveBeenCalledTimes(2);
    build.mockRestore();
  });
});
