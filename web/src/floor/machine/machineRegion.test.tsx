import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { liveMachine, NOW } from "../../fleet/fixtures";
import type { HistoryPoint } from "../../fleet/historyPoint";
import { EMPTY_FLEET_SHIFT_HISTORY } from "../../history/fleetShiftHistory";
import { clearHistoryCaches } from "../../history/machineHistoryCache";
import { workspaceInputs } from "../../testing/workspaceInputs";
import { pageList } from "../../workspace/viewModel/pages";
import type { WorkspaceInputs } from "../../workspace/viewModel/types";
import { useWorkspaceViewModel } from "../../workspace/viewModel/useWorkspaceViewModel";
import { machinePage } from "./machineRegion";

// The machine's own reads answer only when a test gives them something.
const machineHistory = vi.hoisted(() => ({
  rows: null as HistoryPoint[] | null,
  reads: [] as { startMs: number; endMs: number }[],
  faults: null as Record<string, { timestamp: string; onset: boolean }[]> | null,
}));
vi.mock("../../history/historyClient", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../history/historyClient")>()),
  fetchMachineHistory: (_g: string, _n: string, piece: { startMs: number; endMs: number }) =>
    machineHistory.reads.push(piece) && machineHistory.rows
      ? Promise.resolve(machineHistory.rows)
      : new Promise(() => {}),
}));
vi.mock("../../history/stopBreakdown", async (importOriginal) => {
  const real = await importOriginal<typeof import("../../history/stopBreakdown")>();
  return {
    ...real,
    fetchStopBreakdown: (request: { startMs: number; endMs: number }) =>
      machineHistory.faults
        ? Promise.resolve({
            ...real.emptyStopBreakdown(),
            requestedStartMs: request.startMs,
            requestedEndMs: request.endMs,
          })
        : new Promise(() => {}),
  };
});
vi.mock("../../history/faultHistory", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../history/faultHistory")>()),
  fetchFaultHistory: () =>
    machineHistory.faults
      ? Promise.resolve({ byKey: machineHistory.faults, countByKey: {} })
      : new Promise(() => {}),
}));
vi.mock("../../runtime/documents", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../runtime/documents")>()),
  listenNewestAtOrAfter: () => () => undefined,
}));
vi.mock("../../production/rollReads", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../production/rollReads")>()),
  fetchRollEvents: () => Promise.resolve([]),
}));

afterEach(() => {
  localStorage.clear();
  clearHistoryCaches();
  machineHistory.rows = null;
  machineHistory.faults = null;
  machineHistory.reads = [];
});

const MIN = 60_000;
// 08:30 in Kolkata: shift A began at 06:00, so no earlier shift of the day is read.
const NOW_A = NOW - 360 * MIN;
const A_START = NOW_A - 150 * MIN;
const machines = [
  liveMachine({ machineName: "Knit 1", rpm: 20, state: 1, totalCount: 5600, lastUpdate: NOW_A }),
];
const rows: HistoryPoint[] = [
  { ts: A_START, rpm: 0, total: 5000 },
  { ts: A_START + 60 * MIN, rpm: 24, total: 5300 },
];

function renderWorkspace(over: Partial<WorkspaceInputs> = {}) {
  const shiftClocks = {
    ...EMPTY_FLEET_SHIFT_HISTORY,
    shiftRowsByKey: new Map([["GW1_N1", rows]]),
    shiftRowsWindowStartMs: A_START,
  };
  const pages = pageList(machinePage);
  const input = workspaceInputs({
    machines,
    shiftClocks,
    nowMs: NOW_A,
    floorNowMs: NOW_A,
    fleetSelectionReady: true,
    ...over,
  });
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

  it("draws the picked window from the machine's own history once it arrives", async () => {
    machineHistory.rows = [...rows, { ts: A_START + 90 * MIN, rpm: 31, total: 5400 }];
    const { result } = renderWorkspace();
    act(() => result.current.openMachine("GW1_N1"));
    await waitFor(() => expect(result.current.md?.maxRpm).toBe("31.0"));
    // the running shift is the workspace's live window: read once, not again by the page
    expect(machineHistory.reads).toEqual([{ startMs: A_START, endMs: NOW_A }]);
  });

  it("shows the window's stop reasons on the rail and sets the desired speed from its button", async () => {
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
