import { renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { RosterClient, RosterWorker } from "../../fleet/roster";
import { machineHistoryOf } from "../../testing/machineHistory";
import { plainUiState } from "../../testing/workspaceState";
import { workspaceInputs } from "../../testing/workspaceInputs";
import { formInputsOf } from "../../workspace/viewModel/pages";
import { pageFlags } from "../../workspace/viewModel/selection";
import type { PageStateContext, WorkspaceActions } from "../../workspace/viewModel/types";
import { useWorkersPageState, workersPage } from "./workersRegion";

const asha: RosterWorker = { worker_id: 12, name: "Asha", status: "active" };
const ravi: RosterWorker = { worker_id: 13, name: "Ravi", status: "active" };

function context(operators: RosterWorker[]): PageStateContext {
  return {
    machineHistory: { detail: machineHistoryOf(), popupDetail: machineHistoryOf() },
    input: workspaceInputs({ operators }),
    factoryId: "f1",
    view: "workers",
    flags: pageFlags("workers"),
    ui: plainUiState({ view: "workers" }),
    machines: [],
    ordered: [],
    maintFocusKey: null,
    maintDetailsDemanded: false,
    selectedKey: null,
    currentShift: undefined,
    actions: {} as WorkspaceActions,
  };
}

describe("the Workers page's form calls", () => {
  it("fill the worker forms, check ids against the latest roster and pass the cloud's answer", async () => {
    const answer = { created: [14], conflicts: [{ worker_id: 12, error: "Taken" }] };
    const client = {
      createWorker: vi.fn(async () => {}),
      createWorkersBulk: vi.fn(async () => answer),
    } as unknown as RosterClient;
    const hook = renderHook(({ roster }) => useWorkersPageState(context(roster), client), {
      initialProps: { roster: [asha] },
    });
    const first = hook.result.current;
    const forms = formInputsOf([workersPage], [first], workspaceInputs()).workerForms!;
    expect([forms.isWorkerIdTaken(12), forms.isWorkerIdTaken(13)]).toEqual([true, false]);
    hook.rerender({ roster: [asha, ravi] });
    // The same calls, reading the roster as it is now.
    expect(hook.result.current.workerForms).toBe(first.workerForms);
    expect(forms.isWorkerIdTaken(13)).toBe(true);
    const rows = [{ worker_id: 14, name: "Meena", phone: "" }];
    expect(await forms.createWorkersBulk("f1", rows)).toBe(answer);
    expect(client.createWorkersBulk).toHaveBeenCalledWith("f1", rows);
    await forms.createWorker("f1", rows[0]);
    expect(client.createWorker).toHaveBeenCalledWith("f1", rows[0]);
  });
});
