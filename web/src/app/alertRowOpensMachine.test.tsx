import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { alertLine } from "../alerts/alertFixtures";
import { clearHistoryCaches } from "../history/machineHistoryCache";
import { alertsPage } from "../screens/alerts/alertsRegion";
import { machinePage } from "../screens/floor/machine/machineRegion";
import { machineReads, resetMachineReads } from "../testing/machineReadMocks";
import { A_START, MIN, A_SHIFT_INPUTS } from "../testing/machineScreenReads";
import { TEST_PREFS, workspaceInputs } from "../testing/workspaceInputs";
import { pageList } from "../workspace/viewModel/pages";
import type { WorkspaceInputs } from "../workspace/viewModel/types";
import { useWorkspaceViewModel } from "../workspace/viewModel/useWorkspaceViewModel";

vi.mock("../history/historyClient", async (importOriginal) =>
  (await import("../testing/machineReadMocks")).historyClientMock(await importOriginal()),
);
vi.mock("../history/stopBreakdown", async (importOriginal) =>
  (await import("../testing/machineReadMocks")).stopBreakdownMock(await importOriginal()),
);
vi.mock("../history/faultHistory", async (importOriginal) =>
  (await import("../testing/machineReadMocks")).faultHistoryMock(await importOriginal()),
);
vi.mock("../runtime/documents", async (importOriginal) =>
  (await import("../testing/machineReadMocks")).documentsMock(await importOriginal()),
);
vi.mock("../production/rollReads", async (importOriginal) =>
  (await import("../testing/machineReadMocks")).rollReadsMock(await importOriginal()),
);

afterEach(() => {
  localStorage.clear();
  clearHistoryCaches();
  resetMachineReads();
});

const workspaceAt = (over: Partial<WorkspaceInputs> = {}) =>
  workspaceInputs({ ...A_SHIFT_INPUTS, ...over });

describe("the machine screen opened from an alert row", () => {
  // Stopped at 23:00 in last night's C shift, and again 30 minutes into the running shift.
  const NIGHT_STOP_MS = A_START - 7 * 60 * MIN;
  const MORNING_STOP_MS = A_START + 30 * MIN;
  const target = (atMs: number) => ({ target: { gatewayUid: "GW1", nodeId: "N1", atMs } });
  const inboxSources = [
    alertLine("unexplained-stop:GW1_N1", NIGHT_STOP_MS + 20 * MIN, target(NIGHT_STOP_MS)),
    alertLine("slow-fault:GW1_N1|gate", MORNING_STOP_MS + 5 * MIN, target(MORNING_STOP_MS)),
  ];
  const pages = pageList(machinePage, alertsPage);

  function openFromRow(
    result: { current: ReturnType<typeof useWorkspaceViewModel> },
    groupKey: string,
  ) {
    act(() => result.current.openScreen("alerts"));
    const row = result.current.al?.rows.find((r) => r.title === `${groupKey} title`);
    expect(row?.canOpen).toBe(true);
    act(() => row?.openMachine());
  }

  it("shows the shift the alert began in, and the running shift for an alert of this shift", () => {
    const inbox = { ...TEST_PREFS.notify.inbox, "stopped-too-long": true, "slow-to-clear": true };
    const prefs = { ...TEST_PREFS, notify: { ...TEST_PREFS.notify, inbox } };
    const input = workspaceAt({ inboxSources, prefs });
    const { result } = renderHook(() => useWorkspaceViewModel(input, pages));
    openFromRow(result, "unexplained-stop:GW1_N1");
    expect(result.current.view).toBe("machine");
    expect(result.current.md?.windowLabel).toMatch(/^C Shift \(10:00 PM–6:00 AM\) · 2026-02-04$/);
    expect(machineReads.reads).toContainEqual({
      startMs: A_START - 8 * 60 * MIN,
      endMs: A_START,
    });

    openFromRow(result, "slow-fault:GW1_N1|gate");
    expect(result.current.md?.windowLabel).toMatch(/^A Shift \(6:00 AM–2:00 PM\)$/);
  });
});
