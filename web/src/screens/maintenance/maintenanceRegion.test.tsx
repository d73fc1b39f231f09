import { act, renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { liveMachine } from "../../fleet/fixtures";
import { machineKey } from "../../fleet/machineIdentity";
import type { LiveMachine } from "../../fleet/liveMachine";
import { plainUiState } from "../../testing/workspaceState";
import { workspaceInputs } from "../../testing/workspaceInputs";
import type { PromptRequest } from "../../workspace/dialog/promptRequest";
import { pageFlags } from "../../workspace/viewModel/selection";
import type { PageStateContext, WorkspaceActions } from "../../workspace/viewModel/types";
import { formInputsOf } from "../../workspace/viewModel/pages";
import { fakeMaintenanceClient, reminder } from "./maintenanceFixtures";
import { maintenancePage, useMaintenancePageState } from "./maintenanceRegion";
import { machineHistoryOf } from "../../testing/machineHistory";

// The live feed keeps ids as the gateway sent them; the maintenance records trim them.
const padded = liveMachine({ gatewayUid: "GW1", nodeId: " N1 ", machineName: "Alpha" });
const plain = liveMachine({ gatewayUid: "GW1", nodeId: "N2", machineName: "Beta" });
const fleet: readonly LiveMachine[] = [padded, plain];

function setup(options: { demanded: boolean }) {
  const fake = fakeMaintenanceClient();
  fake.store.alerts = [reminder({ id: "a1", name: "Oil" })];
  fake.store.logs.set("GW1_N1", {
    columns: [{ id: "c1", label: "What" }],
    rows: [],
    updatedAt: "s1",
  });
  const dialogs: PromptRequest[] = [];
  const setMaintFocusKey = vi.fn();
  const setMaintPart = vi.fn();
  const setModal = vi.fn();
  const ui = { ...plainUiState({ view: "maintenance" }), setMaintFocusKey, setMaintPart };
  const actions: WorkspaceActions = {
    openMachine: vi.fn(),
    openMachineAt: vi.fn(),
    openScreen: vi.fn(),
    openFleet: vi.fn(),
    setModal,
    pushToast: vi.fn(),
    openDialog: (request) => dialogs.push(request),
    reportFailure: vi.fn(),
  };
  const context = (demanded: boolean): PageStateContext => ({
    machineHistory: { detail: machineHistoryOf(), popupDetail: machineHistoryOf() },
    input: workspaceInputs({ machines: fleet }),
    factoryId: "f1",
    view: "maintenance",
    flags: pageFlags("maintenance"),
    ui,
    machines: fleet,
    ordered: fleet,
    maintFocusKey: machineKey(padded),
    maintDetailsDemanded: demanded,
    selectedKey: null,
    currentShift: undefined,
    actions,
  });
  const hook = renderHook(
    (props: { demanded: boolean }) => useMaintenancePageState(context(props.demanded), fake.client),
    { initialProps: { demanded: options.demanded } },
  );
  return { fake, dialogs, setMaintFocusKey, setMaintPart, setModal, hook };
}

describe("the Maintenance page's state", () => {
  it("reads the focused machine under its trimmed key and moves the focus by live key", async () => {
    const { fake, hook, setMaintFocusKey, setMaintPart } = setup({ demanded: true });
    expect(hook.result.current.focusKey).toBe("GW1_N1");
    await waitFor(() => expect(hook.result.current.maintenance.log?.updatedAt).toBe("s1"));
    expect(fake.client.getLog).toHaveBeenCalledWith("f1", "GW1_N1");
    act(() => hook.result.current.setFocusKey("GW1_N2"));
    expect(setMaintFocusKey).toHaveBeenCalledWith(machineKey(plain));
    expect(setMaintPart).toHaveBeenCalledWith(0);
  });

  it("asks before leaving unsaved log changes, and keeps reading details while they wait", async () => {
    const { fake, hook, dialogs, setMaintFocusKey } = setup({ demanded: true });
    await waitFor(() => expect(hook.result.current.logEditor.editable).toBe(true));
    act(() => hook.result.current.logEditor.addRow());
    act(() => hook.result.current.logEditor.setCell(0, "c1", "Oiled"));
    expect(hook.result.current.logEditor.dirty).toBe(true);

    act(() => hook.result.current.setFocusKey("GW1_N2"));
    expect(setMaintFocusKey).not.toHaveBeenCalled();
    expect(dialogs.at(-1)).toMatchObject({ title: "Leave without saving?", danger: true });

    // Another screen shows: the unsaved sheet alone still wants its machine's details.
    hook.rerender({ demanded: false });
    const reads = vi.mocked(fake.client.getLog).mock.calls.length;
    act(() => hook.result.current.maintenance.reload());
    await waitFor(() => expect(vi.mocked(fake.client.getLog).mock.calls.length).toBe(reads + 1));

    await act(async () => dialogs.at(-1)!.onConfirm?.(undefined));
    expect(setMaintFocusKey).toHaveBeenCalledWith(machineKey(plain));
  });

  it("opens the form kinds, editing by record id", () => {
    const { hook, setModal } = setup({ demanded: false });
    act(() => hook.result.current.openAddAlert());
    act(() => hook.result.current.openBulkAlerts());
    act(() =>
      hook.result.current.openAddPart({ id: "p1", title: "Belt", columns: [], values: {} }),
    );
    expect(setModal.mock.calls.map((call) => call[0])).toEqual([
      { kind: "addAlert" },
      { kind: "bulkAlerts" },
      { kind: "addPart", accessoryId: "p1" },
    ]);
  });

  it("hands the form modal its cloud calls and records, unless the shell gives its own", async () => {
    const { fake, hook } = setup({ demanded: true });
    await waitFor(() => expect(hook.result.current.forms.alerts.map((a) => a.id)).toEqual(["a1"]));
    const state = hook.result.current;
    expect(state.forms.actions).toBe(fake.client);
    const pages = [maintenancePage];
    expect(formInputsOf(pages, [state], workspaceInputs()).maintenanceForms).toBe(state.forms);
    const shells = { ...state.forms };
    const given = workspaceInputs({ maintenanceForms: shells });
    expect(formInputsOf(pages, [state], given).maintenanceForms).toBe(shells);
  });
});
