import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { clearHistoryCaches } from "../../../history/machineHistoryCache";
import { emptyRollTally } from "../../../production/rollTally";
import {
  A_MACHINES as machines,
  A_SHIFT_INPUTS,
  A_ROWS as rows,
  A_START,
  MIN,
  NOW_A,
} from "../../../testing/machineScreenReads";
import {
  machineReads as machineHistory,
  resetMachineReads,
} from "../../../testing/machineReadMocks";
import { workspaceInputs } from "../../../testing/workspaceInputs";
import { pageList } from "../../../workspace/viewModel/pages";
import type { WorkspaceInputs } from "../../../workspace/viewModel/types";
import { useWorkspaceViewModel } from "../../../workspace/viewModel/useWorkspaceViewModel";
import { machinePage } from "./machineRegion";

vi.mock("../../../history/historyClient", async (importOriginal) =>
  (await import("../../../testing/machineReadMocks")).historyClientMock(await importOriginal()),
);
vi.mock("../../../history/stopBreakdown", async (importOriginal) =>
  (await import("../../../testing/machineReadMocks")).stopBreakdownMock(await importOriginal()),
);
vi.mock("../../../history/faultHistory", async (importOriginal) =>
  (await import("../../../testing/machineReadMocks")).faultHistoryMock(await importOriginal()),
);
vi.mock("../../../runtime/documents", async (importOriginal) =>
  (await import("../../../testing/machineReadMocks")).documentsMock(await importOriginal()),
);
vi.mock("../../../production/rollReads", async (importOriginal) =>
  (await import("../../../testing/machineReadMocks")).rollReadsMock(await importOriginal()),
);

afterEach(() => {
  localStorage.clear();
  clearHistoryCaches();
  resetMachineReads();
});

const workspaceAt = (over: Partial<WorkspaceInputs> = {}) =>
  workspaceInputs({ ...A_SHIFT_INPUTS, ...over });

/** The window's rows, with the gate open twice: 10–12 and 40–41 minutes in. */
function giveTwoGateStops() {
  const at = (min: number) => new Date(A_START + min * MIN).toISOString();
  machineHistory.rows = rows;
  machineHistory.faults = {
    gate: [
      { timestamp: at(10), onset: true },
      { timestamp: at(12), onset: false },
      { timestamp: at(40), onset: true },
      { timestamp: at(41), onset: false },
    ],
  };
}

const pages = pageList(machinePage);

function renderWorkspace(over: Partial<WorkspaceInputs> = {}) {
  const input = workspaceAt(over);
  return renderHook(() => useWorkspaceViewModel(input, pages));
}

describe("the machine screen's region", () => {
  it("is not built off the machine screen", () => {
    expect(renderWorkspace().result.current.md).toBeNull();
  });

  it("draws the opened machine with its shift counts and the window's peak speed", () => {
    const { result } = renderWorkspace();
    act(() => result.current.openMachine("GW1_N1"));
    const md = result.current.md;
    expect(md).toMatchObject({ screenKey: "GW1_N1", name: "Knit 1", maxRpm: "24.0" });
    expect(md?.windowLabel).toMatch(/^.+ \(6:00 AM–2:00 PM\)$/);
    expect(md?.shiftCounters.map((card) => [card.key, card.value])).toEqual([
      ["0", "600"],
      ["1", "—"],
      ["2", "—"],
      ["total", "5,600"],
    ]);
  });

  it("without a shift timetable shows a card for each shift the panel counts itself", () => {
    const { result } = renderWorkspace({
      shiftConfig: { ...workspaceAt().shiftConfig, shifts: [] },
      machines: [{ ...machines[0], shiftA: 1500, shiftB: 600, shiftC: 0 }],
    });
    act(() => result.current.openMachine("GW1_N1"));
    expect(result.current.md?.shiftCounters.map((card) => [card.key, card.label])).toEqual([
      ["0", "A Shift"],
      ["1", "B Shift"],
      ["total", "Total"],
    ]);
  });

  it("draws the picked window from the machine's own history once it arrives", async () => {
    machineHistory.rows = [...rows, { ts: A_START + 90 * MIN, rpm: 31, total: 5400 }];
    const { result } = renderWorkspace();
    act(() => result.current.openMachine("GW1_N1"));
    await waitFor(() => expect(result.current.md?.maxRpm).toBe("31.0"));
    // the running shift is the workspace's live window: read once, not again by the page
    expect(machineHistory.reads).toEqual([{ startMs: A_START, endMs: NOW_A }]);
  });

  it.each([
    ["unavailable", { reasonsFailed: true, reasonsLoading: false }, "error"],
    ["loading", { reasonsFailed: false, reasonsLoading: true }, "loading"],
  ] as const)(
    "reads no history while the registry's machine list is %s",
    (registryScope, reasons, chartMode) => {
      giveTwoGateStops();
      const { result } = renderWorkspace({ registryScope });
      act(() => result.current.openMachine("GW1_N1"));
      expect(machineHistory.reads).toEqual([]);
      expect(result.current.md).toMatchObject(reasons);
      expect(result.current.md?.chart?.mode).toBe(chartMode);
    },
  );

  it("counts the ROLLS tile from the window's own rolls, never from the fleet's tally", async () => {
    const fleetTally = { ...emptyRollTally(), completed: 4 };
    const shiftClocks = {
      ...A_SHIFT_INPUTS.shiftClocks!,
      rollsByKey: new Map([["GW1_N1", fleetTally]]),
      rollsWindowStartMs: A_START,
    };
    const rollsTile = (md: ReturnType<typeof renderWorkspace>["result"]["current"]["md"]) =>
      md?.stats.find((tile) => tile.label === "ROLLS");
    const waiting = renderWorkspace({ shiftClocks });
    act(() => waiting.result.current.openMachine("GW1_N1"));
    expect(rollsTile(waiting.result.current.md)).toMatchObject({ value: "—", loading: true });
    waiting.unmount();
    clearHistoryCaches();

    giveTwoGateStops();
    const { result } = renderWorkspace({ shiftClocks });
    act(() => result.current.openMachine("GW1_N1"));
    await waitFor(() => expect(rollsTile(result.current.md)?.loading).toBe(false));
    expect(rollsTile(result.current.md)?.value).toBe("0");
  });

  it.each([
    ["is seen as a stop without a reason", true, 1],
    ["is not taken for one while its presence is unknown", false, 0],
  ] as const)("a stopped machine whose worker %s", (_name, liveOperatorIdKnown, seen) => {
    const stopped = {
      ...machines[0],
      rpm: 0,
      state: 0,
      operatorId: 7,
      liveOperatorIdKnown,
      lastSeenTs: NOW_A - 5_000,
    };
    const { result } = renderWorkspace({ machines: [stopped] });
    act(() => result.current.openMachine("GW1_N1"));
    expect(result.current.md?.historyDialog.observations).toHaveLength(seen);
  });

  it("shows the window's stop reasons on the rail and sets the desired speed from its button", async () => {
    giveTwoGateStops();
    const setMachinePeak = vi.fn();
    const { result } = renderWorkspace({
      actions: { ...workspaceInputs().actions, setMachinePeak },
    });
    act(() => result.current.openMachine("GW1_N1"));
    expect(result.current.md?.reasonsLoading).toBe(true);
    await waitFor(() => expect(result.current.md?.reasonsLoading).toBe(false));
    const md = result.current.md;
    expect(md?.reasonRail[0]).toMatchObject({ key: "gate", count: "2" });
    expect(md?.stats[3]).toMatchObject({ label: "STOPS THIS SHIFT", value: "2" });
    expect(md?.offline?.count).not.toBe("—");
    md?.setPeak?.();
    expect(setMachinePeak).toHaveBeenCalledWith(machines[0]);
  });

  it("lists the machine's due reminders that the workspace holds", () => {
    const due = (id: string, machineKey: string) => ({
      id,
      name: `Service ${id}`,
      status: "due",
      dueAt: "",
      acknowledgedAt: "",
      machineKey,
      nodeId: "N1",
      targetTotal: 6_000,
    });
    const reminders = pageList(machinePage, {
      key: "reminders",
      useState: () => undefined,
      inputs: () => ({}),
      build: () => null,
      screens: [],
      View: null,
      inbox: () => ({ alerts: [due("1", "GW1_N1"), due("2", "GW2_N1")], loading: false }),
    });
    const input = workspaceAt();
    const { result } = renderHook(() => useWorkspaceViewModel(input, reminders));
    act(() => result.current.openMachine("GW1_N1"));
    expect(result.current.md?.maintText).toBe("Service 1 · fires at 6,000");
  });

  it("notes a machine back after a silence for five minutes, wherever the user was meanwhile", () => {
    const away = [{ ...machines[0], lastUpdate: NOW_A - 30 * MIN, totalCount: 5000 }];
    const { result, rerender } = renderHook(({ input }) => useWorkspaceViewModel(input, pages), {
      initialProps: { input: workspaceAt({ machines: away }) },
    });
    // Dark while the Live screen showed; opened once it is back.
    rerender({ input: workspaceAt({ machines }) });
    act(() => result.current.openMachine("GW1_N1"));
    expect(result.current.md?.backNote).toBe(
      "Back after 30 min · counter went up 600 while it was away",
    );
    const later = NOW_A + 5 * MIN;
    rerender({ input: workspaceAt({ machines, nowMs: later, floorNowMs: later }) });
    expect(result.current.md?.hasBackNote).toBe(false);
  });

  it("opens the history dialogs of its rail row and its rolls tile over the running shift", async () => {
    giveTwoGateStops();
    const { result } = renderWorkspace();
    act(() => result.current.openMachine("GW1_N1"));
    await waitFor(() => expect(result.current.md?.reasonsLoading).toBe(false));
    expect(result.current.modal.display).toBe("none");

    act(() => result.current.md?.reasonRail[0].open());
    const reason = result.current.modal;
    expect(reason).toMatchObject({
      display: "flex",
      kind: "reason",
      isReason: true,
      title: `Knit 1 / ${result.current.md?.reasonRail[0].label}`,
      recordScope: `GW1_N1:${A_START}:current:gate`,
      selectedTab: "current",
      recordsPending: false,
      recordsFailed: false,
    });
    expect(reason.rangeLine).toMatch(/^.+ \(6:00 AM–2:00 PM\) · /);
    expect(reason.tabs.map((tab) => tab.label)).toEqual([
      "Current shift",
      "Previous shift",
      "Date + shift",
    ]);
    const records = reason.rows as { n: string; resolveWord: string }[];
    expect(records.map((row) => [row.n, row.resolveWord])).toEqual([
      ["2", "RESOLVED"],
      ["1", "RESOLVED"],
    ]);

    act(() => result.current.closeModal());
    act(() => result.current.md?.stats.find((tile) => tile.label === "ROLLS")?.open?.());
    expect(result.current.modal).toMatchObject({
      kind: "rolls",
      isRolls: true,
      title: "Knit 1 / Rolls",
      recordScope: `GW1_N1:${A_START}:current:rolls`,
    });
  });
});

describe("the machine screen's speed chart", () => {
  it("draws the window's history, and its zoom lasts while the running shift ticks on", async () => {
    machineHistory.rows = Array.from({ length: 150 }, (_, i) => ({
      ts: A_START + i * MIN,
      rpm: 20,
      total: 5000 + i,
    }));
    const pages = pageList(machinePage);
    const inputAt = (nowMs: number) =>
      workspaceInputs({ machines, nowMs, floorNowMs: nowMs, fleetSelectionReady: true });
    const { result, rerender } = renderHook(({ input }) => useWorkspaceViewModel(input, pages), {
      initialProps: { input: inputAt(NOW_A) },
    });
    act(() => result.current.openMachine("GW1_N1"));
    await waitFor(() => expect(result.current.md?.chart?.isChart).toBe(true));
    expect(result.current.md?.chart?.line).toMatch(/^M0\.0,/);
    act(() => result.current.md?.chart?.zoomIn());
    expect(result.current.md?.zoomLabel).toBe("2.0x");
    rerender({ input: inputAt(NOW_A + 1_000) });
    expect(result.current.md?.zoomed).toBe(true);
  });
});
