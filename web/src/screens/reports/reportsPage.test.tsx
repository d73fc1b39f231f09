import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { liveMachine } from "../../fleet/fixtures";
import type { ShiftWindow } from "../../production/shiftCalendar";
import { RANGE_SETUP_NOTICE } from "../../reports/reportSetup";
import { loadReportSetups, storeReportSetups } from "../../reports/reportCatalogue";
import { workspaceInputs } from "../../testing/workspaceInputs";
import type { PromptRequest } from "../../workspace/dialog/promptRequest";
import { WorkspaceView } from "../../workspace/shell/WorkspaceView";
import { pageList } from "../../workspace/viewModel/pages";
import type { WorkspaceInputs } from "../../workspace/viewModel/types";
import { useWorkspaceViewModel } from "../../workspace/viewModel/useWorkspaceViewModel";
import { reportsPage } from "./reportsRegion";

const PAGES = pageList(reportsPage);
// 06:05 in Kolkata on 3 March: the C shift of 2 March ended five minutes ago.
const AFTER_NIGHT = Date.parse("2026-03-03T00:35:00Z");
const FACTORY = "F1";
const C_SHIFT: ShiftWindow = {
  index: 2,
  label: "C Shift",
  startMs: Date.parse("2026-03-02T16:30:00Z"),
  endMs: Date.parse("2026-03-03T00:30:00Z"),
};

function Harness({ input }: { input: WorkspaceInputs }) {
  const vm = useWorkspaceViewModel(input, PAGES);
  return <WorkspaceView vm={vm} pages={PAGES} />;
}

function setup(over: Partial<WorkspaceInputs> = {}) {
  const prompts: PromptRequest[] = [];
  const onGenerateReport = vi.fn();
  const shiftsOnDate = vi.fn(async (): Promise<ShiftWindow[]> => [C_SHIFT]);
  const base = workspaceInputs({});
  const input = workspaceInputs({
    nowMs: AFTER_NIGHT,
    floorNowMs: AFTER_NIGHT,
    user: { ...base.user, factoryId: FACTORY, gateways: ["GW1", "GW2"] },
    machines: [liveMachine({ gatewayUid: "GW2", nodeId: "A01" })],
    openDialog: (request) => prompts.push(request),
    reportStarters: { onGenerateReport, onGenerateOrderReport: vi.fn() },
    shiftsOnDate,
    ...over,
  });
  const view = render(<Harness input={input} />);
  const last = () => prompts[prompts.length - 1];
  const answer = async (value?: string | string[]) => {
    await act(async () => {
      await last().onConfirm?.(value);
    });
  };
  const dialog = () => screen.getByRole("dialog");
  const open = (title: string) =>
    fireEvent.click(screen.getByRole("button", { name: new RegExp(`^${title}`) }));
  const rerender = (patch: Partial<WorkspaceInputs>) =>
    view.rerender(<Harness input={{ ...input, ...patch }} />);
  return {
    ...view,
    rerender,
    input,
    prompts,
    last,
    answer,
    dialog,
    open,
    onGenerateReport,
    shiftsOnDate,
  };
}

beforeEach(() => {
  window.location.hash = "#reports";
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  window.location.hash = "";
});

describe("Reports page", () => {
  it("lists the catalogue under its headline and keeps the saved set-ups out of sight until one exists", () => {
    setup();
    expect(screen.getByRole("heading", { name: "10 reports, one sheet" })).toBeTruthy();
    expect(screen.getByText("YOUR SAVED SETUPS").closest("section")?.style.display).toBe("none");
    expect(screen.getByRole("button", { name: /Overall Report/ }).textContent).toContain(
      "Date + shift",
    );
  });

  it("opens a report with the last finished shift and generates it for the picked machines", async () => {
    const t = setup();
    t.open("Overall Report");
    const dialog = within(t.dialog());
    expect(dialog.getByText("FACTORY REPORT")).toBeTruthy();
    expect(dialog.getByRole("button", { name: /2026-03-02/ })).toBeTruthy();
    expect(dialog.getByRole("button", { name: /C Shift \(10:00 PM–6:00 AM\)/ })).toBeTruthy();
    expect(dialog.getByRole("button", { name: /All machines/ })).toBeTruthy();

    fireEvent.click(dialog.getByRole("button", { name: /All machines/ }));
    const machines = t.last();
    expect(machines.options?.map((o) => o.id)).toEqual(["GW2_A01"]);
    await t.answer(["GW2_A01"]);
    expect(dialog.getByRole("button", { name: /1 machine selected/ })).toBeTruthy();

    fireEvent.click(dialog.getByRole("button", { name: /Generate preview/ }));
    expect(screen.queryByRole("dialog")).toBeNull();
    const [entry, choices] = t.onGenerateReport.mock.calls[0];
    expect(entry.reportType).toBe("overall");
    expect(choices).toMatchObject({
      date: "2026-03-02",
      shiftIndex: 2,
      machineKeys: ["GW2_A01"],
      fileName: "Overall Report",
      includeXlsx: false,
      includePdf: true,
      windowKind: "shift",
    });
  });

  it("takes a double click on Generate preview once: its second click opens nothing under it", () => {
    const t = setup();
    t.open("Overall Report");
    fireEvent.click(within(t.dialog()).getByRole("button", { name: /Generate preview/ }), {
      detail: 1,
    });
    expect(screen.queryByRole("dialog")).toBeNull();
    // The second click of the pair lands on whatever row the closed dialog uncovered.
    fireEvent.click(screen.getByRole("button", { name: /^Overall Report/ }), { detail: 2 });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(t.onGenerateReport).toHaveBeenCalledOnce();
    fireEvent.click(screen.getByRole("button", { name: /^Overall Report/ }), { detail: 1 });
    expect(screen.getByRole("dialog")).toBeTruthy();
  });

  it("reads the shifts of the date for the gateway the request will ask", async () => {
    const t = setup();
    t.open("Overall Report");
    fireEvent.click(within(t.dialog()).getByRole("button", { name: /All machines/ }));
    await t.answer(["GW2_A01"]);
    await act(async () => {
      fireEvent.click(within(t.dialog()).getByRole("button", { name: /C Shift/ }));
    });
    expect(t.shiftsOnDate).toHaveBeenCalledWith("GW2", "2026-03-02");
    const shift = t.last();
    expect(shift.title).toBe("Shift");
    expect(shift.selected).toEqual(["2"]);
    expect(shift.options?.[0].sub).toBe("10:00 PM → 6:00 AM");
  });

  it("drops a shift lookup answered after the date changed, and toasts a failed one", async () => {
    let release: (shifts: ShiftWindow[]) => void = () => {};
    const shiftsOnDate = vi
      .fn()
      .mockImplementationOnce(() => new Promise((resolve) => (release = resolve)))
      .mockRejectedValueOnce(new Error("The gateway is asleep."));
    const t = setup({ shiftsOnDate });
    t.open("Overall Report");
    const dialog = within(t.dialog());
    fireEvent.click(dialog.getByRole("button", { name: /C Shift/ }));
    expect(dialog.getByRole("button", { name: /Loading shifts…/ })).toBeTruthy();
    fireEvent.click(dialog.getByRole("button", { name: /2026-03-02/ }));
    await t.answer("2026-03-01");
    await act(async () => release([C_SHIFT]));
    expect(t.last().title).toBe("Report date");
    expect(dialog.getByRole("button", { name: /C Shift \(/ })).toBeTruthy();

    await act(async () => {
      fireEvent.click(dialog.getByRole("button", { name: /C Shift/ }));
    });
    expect(await screen.findByText("Could not load shifts")).toBeTruthy();
    expect(screen.getByText("The gateway is asleep.")).toBeTruthy();
    expect(dialog.getByRole("button", { name: /2026-03-01/ })).toBeTruthy();
  });

  it("keeps the picked date when the settings bring the same shifts again, and resets it when they change", async () => {
    const t = setup();
    t.open("Overall Report");
    const dialog = within(t.dialog());
    fireEvent.click(dialog.getByRole("button", { name: /2026-03-02/ }));
    await t.answer("2026-02-27");
    const { shiftConfig } = t.input;
    // Saving an order rebuilds the settings document: a new object with the same timetable.
    t.rerender({
      shiftConfig: {
        ...shiftConfig,
        shifts: shiftConfig.shifts.map((s) => ({ ...s })),
        updatedAt: 9,
      },
    });
    expect(dialog.getByRole("button", { name: /2026-02-27/ })).toBeTruthy();

    // In UTC the C shift is still running at 00:35, so the last finished one is B.
    t.rerender({ shiftConfig: { ...shiftConfig, timezone: "UTC" } });
    expect(dialog.getByRole("button", { name: /2026-03-02/ })).toBeTruthy();
    expect(dialog.getByRole("button", { name: /B Shift/ })).toBeTruthy();
  });

  it("drops a comparison side's failed lookup once the dialog has closed", async () => {
    let fail: (error: Error) => void = () => {};
    const shiftsOnDate = vi.fn(() => new Promise<ShiftWindow[]>((_, reject) => (fail = reject)));
    const t = setup({ shiftsOnDate });
    t.open("Shift Comparison");
    fireEvent.click(within(t.dialog()).getByRole("button", { name: /2026-03-02 · C Shift/ }));
    const answered = t.last().onConfirm?.("2026-03-01");
    fireEvent.click(within(t.dialog()).getByRole("button", { name: "Close" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    await act(async () => {
      fail(new Error("The gateway is asleep."));
      await answered;
    });
    expect(screen.queryByText("Could not load shifts")).toBeNull();
  });

  it("compares the shift that just ended with the same shift a day earlier", async () => {
    const t = setup({ shiftsOnDate: vi.fn(async () => []) });
    t.open("Shift Comparison");
    const dialog = within(t.dialog());
    expect(dialog.getByRole("button", { name: /2026-03-01 · C Shift/ })).toBeTruthy();
    fireEvent.click(dialog.getByRole("button", { name: /2026-03-02 · C Shift/ }));
    expect(t.last().title).toBe("Second shift to compare");
    await t.answer("2026-03-03");
    expect(t.last().title).toBe("No finished shift on that day yet");
    expect(dialog.getByRole("button", { name: /2026-03-02 · C Shift/ })).toBeTruthy();
  });

  it("opens a set-up saved over a time range with its notice, and generates only after a shift is chosen", () => {
    storeReportSetups(FACTORY, [
      {
        id: "r1",
        name: "Last hours",
        reportType: "overall",
        machineKeys: ["GW2_A01"],
        window: { kind: "range", spanMinutes: 240 },
      },
    ]);
    const t = setup();
    fireEvent.click(screen.getByRole("button", { name: /Last hours/ }));
    const dialog = within(t.dialog());
    expect(dialog.getByRole("status").textContent).toContain(RANGE_SETUP_NOTICE);
    const generate = dialog.getByRole("button", { name: /Generate preview/ });
    expect(generate.getAttribute("aria-disabled")).toBe("true");
    expect(dialog.getByText("Save this setup").closest("button")?.style.display).toBe("none");
    fireEvent.click(generate);
    expect(t.onGenerateReport).not.toHaveBeenCalled();

    // A typed file name survives the shift choice, which replaces the dialog's request.
    fireEvent.change(dialog.getByLabelText("File name"), { target: { value: "Night check" } });
    fireEvent.click(dialog.getByRole("button", { name: "Previous shift" }));
    expect(generate.getAttribute("aria-disabled")).toBe("false");
    expect(dialog.getByLabelText("File name")).toHaveProperty("value", "Night check");
    fireEvent.click(generate);
    expect(t.onGenerateReport.mock.calls[0][1]).toMatchObject({
      machineKeys: ["GW2_A01"],
      fileName: "Night check",
    });
  });

  it("saves a set-up over one of the same name in another case, first in the list", async () => {
    storeReportSetups(FACTORY, [
      {
        id: "old",
        name: "morning check",
        reportType: "rpm_changes",
        machineKeys: [],
        window: { kind: "shift", shiftIndex: 0, daysBack: 1 },
      },
      {
        id: "other",
        name: "Night",
        reportType: "overall",
        machineKeys: [],
        window: { kind: "shift", shiftIndex: 2, daysBack: 1 },
      },
    ]);
    const t = setup();
    t.open("Overall Report");
    fireEvent.click(within(t.dialog()).getByRole("button", { name: /Save this setup/ }));
    expect(t.last().value).toBe("Overall Report");
    await t.answer("  Morning Check  ");
    expect(screen.queryByRole("dialog")).toBeNull();
    const stored = loadReportSetups(FACTORY);
    expect(stored.map((s) => [s.name, s.reportType])).toEqual([
      ["Morning Check", "overall"],
      ["Night", "overall"],
    ]);
    expect(stored[0].window).toEqual({ kind: "shift", shiftIndex: 2, daysBack: 1 });
    expect(screen.getByRole("button", { name: /Morning Check/ }).textContent).toContain(
      "Overall Report · all machines · C · yesterday",
    );
  });

  it("runs a saved set-up with one click", () => {
    storeReportSetups(FACTORY, [
      {
        id: "n",
        name: "Night",
        reportType: "overall",
        machineKeys: [],
        window: { kind: "shift", shiftIndex: 2, daysBack: 1 },
      },
    ]);
    const t = setup();
    fireEvent.click(screen.getByRole("button", { name: /Night/ }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(t.onGenerateReport.mock.calls[0][1]).toMatchObject({
      date: "2026-03-02",
      shiftIndex: 2,
      machineKeys: [],
      fileName: undefined,
    });
  });
});
