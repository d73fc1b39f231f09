import { render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { liveMachine, NOW } from "../fleet/fixtures";
import type { RosterWorker } from "../fleet/roster";
import { HistoryWorkspace } from "../history/workspace/HistoryWorkspace";
import { SilentResizeObserver } from "../testing/fakeObservers";
import { signIn } from "../testing/workerSessions";
import { PLAIN_PAGE_STATES, plainWorkspaceState } from "../testing/workspaceState";
import { workspaceInputs } from "../testing/workspaceInputs";
import { buildWorkspaceViewModel } from "../workspace/viewModel/buildWorkspaceViewModel";
import { pageViewOf } from "../workspace/viewModel/pages";
import type { UiFields } from "../workspace/useWorkspaceUiState";
import type { WorkspaceInputs } from "../workspace/viewModel/types";
import type { OperatorSessions } from "../workspace/viewModel/useOperatorSessions";
import { PAGES } from "./pages";

const machines = [
  liveMachine({ nodeId: "N1", machineName: "Alpha", operatorId: 12, rpm: 30, state: 1 }),
];
const operators: RosterWorker[] = [
  { worker_id: 12, name: "Asha Rao", status: "active" },
  { worker_id: 999, name: "Demo Worker", status: "active", is_demo: true },
];
const feed = (over: Partial<OperatorSessions>): OperatorSessions => ({
  loading: false,
  sessions: [signIn({ worker_id: 12, slave_uid: "N1", start_time: NOW - 3_600_000 })],
  activeByNode: new Map(),
  error: null,
  figures: new Map(),
  ...over,
});

function drawWorkers(over: Partial<WorkspaceInputs>, ui: Partial<UiFields> = {}) {
  const input = workspaceInputs({ machines, operators, ...over });
  const state = plainWorkspaceState(input, PLAIN_PAGE_STATES, {
    view: "workers",
    toasts: [],
    ...ui,
  });
  const vm = buildWorkspaceViewModel(state, input, PAGES);
  (vm.rootRef as { current: HTMLElement | null }).current = document.body;
  const View = pageViewOf(PAGES, "workers");
  expect(View).not.toBeNull();
  return { vm, ...render(View ? <View vm={vm} /> : null) };
}

afterEach(() => vi.unstubAllGlobals());

describe("the Workers screen", () => {
  it("draws a card per active worker, the summary strip and the tools", () => {
    const { container, unmount } = drawWorkers({ operatorSessions: feed({}) });
    const cards = container.querySelectorAll(".zuvo-page .zuvo-worker-grid .zuvo-worker-card");
    expect([...cards].map((c) => c.querySelector("strong")?.textContent)).toEqual([
      "Asha Rao",
      "Demo Worker",
    ]);
    const asha = within(cards[0] as HTMLElement);
    expect(asha.getByText("ON SHIFT")).toBeTruthy();
    expect(asha.getByText("Alpha")).toBeTruthy();
    expect(asha.getByRole("button", { name: "Edit" })).toBeTruthy();
    expect(asha.getByRole("button", { name: "History" })).toBeTruthy();
    expect(within(cards[1] as HTMLElement).queryByRole("button", { name: "Edit" })).toBeNull();
    const summary = container.querySelector('[data-tour="workers-summary"]');
    expect(summary?.textContent).toContain("TOTAL2");
    const page = within(container);
    expect(page.getByPlaceholderText("Search workers…")).toBeTruthy();
    expect(page.getByRole("button", { name: /^Sort: Needs a look/ })).toBeTruthy();
    expect(page.queryByRole("status")).toBeNull();
    unmount();
  });

  it("says it is loading, and on a sign-in error reads every card UNKNOWN", () => {
    const loading = drawWorkers({ operatorSessions: feed({ loading: true }) });
    expect(within(loading.container).getByRole("status").textContent).toBe(
      "Loading worker sign-ins",
    );
    loading.unmount();
    const failed = within(drawWorkers({ operatorSessions: feed({ error: "Denied." }) }).container);
    expect(failed.getAllByText("UNKNOWN")).toHaveLength(2);
    expect(failed.queryByRole("button", { name: "History" })).toBeNull();
    expect(failed.getByText(/Worker history could not be fully checked.*Denied\.$/)).toBeTruthy();
  });

  it("hands the open worker history to the history workspace, which draws it", () => {
    vi.stubGlobal("ResizeObserver", SilentResizeObserver);
    const { vm, unmount } = drawWorkers(
      { operatorSessions: feed({}) },
      { modal: { kind: "workerHistory", workerId: "12" } },
    );
    // The page draws no dialog of its own for it.
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(vm.modal).toMatchObject({ kind: "workerHistory", isWkHistory: true });
    render(
      <HistoryWorkspace modal={vm.modal} onClose={vm.closeModal} backgroundRef={vm.rootRef} />,
    );
    const dialog = within(screen.getByRole("dialog", { name: "Asha Rao · w0012" }));
    expect(dialog.getByText("Panel code 12 entered on the machine keypad")).toBeTruthy();
    expect(dialog.getByRole("region", { name: "Recorded days" })).toBeTruthy();
    const row = dialog.getByRole("button", { pressed: true });
    expect(row.textContent).toContain("Alpha · on the machine now");
    unmount();
  });

  it("draws one day of a worker over the workspace", () => {
    const { unmount } = drawWorkers(
      { operatorSessions: feed({}) },
      { modal: { kind: "workerDay", ymd: "2026-02-05", workerId: "12" } },
    );
    const dialog = within(screen.getByRole("dialog"));
    expect(dialog.getByText("ONE DAY")).toBeTruthy();
    expect(dialog.getByText(/^Asha Rao · /)).toBeTruthy();
    expect(dialog.getByText("No sign-in recorded on this day.")).toBeTruthy();
    unmount();
  });
});
