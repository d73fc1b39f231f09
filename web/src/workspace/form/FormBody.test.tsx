import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { liveMachine as machine } from "../../fleet/fixtures";
import type { LiveMachine } from "../../fleet/liveMachine";
import { buildModalModel } from "../dialog/modalModel";
import { ModalFrame } from "../dialog/ModalFrame";
import type { ModalRequest } from "../useWorkspaceUiState";
import { ROW_TYPE_HINT } from "./formModel";
import { FORM_MODAL_BUILDERS, formSeedFor, type MaintenanceFormSource } from "./formModal";
import type { MaintenanceFormActions, WorkerFormActions } from "./formSubmit";
import { CLOSE_AFTER_SUCCESS_MS, useFormSeeding, useFormState } from "./useFormState";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

interface Props {
  request: ModalRequest;
  focused: LiveMachine | null;
  workers?: WorkerFormActions | null;
  maintenance?: MaintenanceFormSource | null;
  onClose: () => void;
}

/** The workspace's form wiring, without the rest of the workspace. */
function OpenForm({ request, focused, workers = null, maintenance = null, onClose }: Props) {
  const engine = useFormState();
  const kind = request.kind as "addWorker";
  useFormSeeding(engine, request, kind, formSeedFor(request, maintenance, focused));
  const model = buildModalModel(request, {
    builders: FORM_MODAL_BUILDERS,
    data: { form: { engine, factoryId: "f1", focused, workers, maintenance, close: onClose } },
  });
  return <ModalFrame model={model} onClose={onClose} />;
}

const settle = () => act(async () => {});

function maintenanceSource(actions: Partial<MaintenanceFormActions> = {}): MaintenanceFormSource {
  return {
    actions: {
      upsertAlert: vi.fn(async () => {}),
      bulkCreateAlerts: vi.fn(async () => ({ count: 0, errors: [] })),
      upsertAccessory: vi.fn(async () => {}),
      ...actions,
    },
    alerts: [
      {
        id: "a1",
        machineKey: "GW1_N7",
        name: "Oil",
        mode: "absolute",
        threshold: 50_000,
        pushEnabled: true,
      },
      {
        id: "a1",
        machineKey: "GW1_N8",
        name: "Other machine",
        mode: "addon",
        threshold: 1,
        pushEnabled: false,
      },
    ],
    parts: [
      { id: "p1", title: "", columns: [{ id: "col_0", label: "From" }], values: { col_0: "Shop" } },
    ],
    partTitle: () => "Spare needles",
    reload: vi.fn(),
  };
}

const line7 = machine({
  gatewayUid: "GW1",
  nodeId: "N7",
  machineName: "Line 7",
  totalCount: 10_000,
});

describe("form body in the modal frame", () => {
  it("adds a worker: typing, saving, the success line and the close 1,200 ms later", async () => {
    const onClose = vi.fn();
    const workers: WorkerFormActions = {
      createWorker: vi.fn(async () => {}),
      createWorkersBulk: vi.fn(async () => ({})),
      isWorkerIdTaken: () => false,
    };
    render(
      <OpenForm
        request={{ kind: "addWorker" }}
        focused={null}
        workers={workers}
        onClose={onClose}
      />,
    );
    expect(screen.getByRole("dialog", { name: "Add worker" })).toBeTruthy();
    expect(
      screen.getByText(
        "Numeric code entered on the machine panel (1–999; 999 is the built-in demo code)",
      ),
    ).toBeTruthy();
    expect(screen.queryByText("Add row")).toBeNull();
    fireEvent.change(screen.getByPlaceholderText("e.g. 42"), { target: { value: "42" } });
    fireEvent.change(screen.getByPlaceholderText("Worker full name"), {
      target: { value: "Asha" },
    });
    fireEvent.click(screen.getByRole("button", { name: "Save worker" }));
    expect(screen.getByRole("button", { name: /Saving…/ })).toBeTruthy();
    await settle();
    expect(screen.getByRole("status").textContent).toContain("Worker saved.");
    fireEvent.click(screen.getByRole("button", { name: /Saved/ }));
    await settle();
    expect(workers.createWorker).toHaveBeenCalledTimes(1);
    act(() => vi.advanceTimersByTime(CLOSE_AFTER_SUCCESS_MS));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("edits the focused machine's alert: the seed, the counter tile, the type menu and a failure", async () => {
    const source = maintenanceSource({
      upsertAlert: vi.fn(async () => {
        throw new Error("Maintenance request failed (500)");
      }),
    });
    render(
      <OpenForm
        request={{ kind: "addAlert", alertId: "a1" }}
        focused={line7}
        maintenance={source}
        onClose={() => {}}
      />,
    );
    expect(screen.getByRole("dialog", { name: "Edit maintenance alert" })).toBeTruthy();
    expect(screen.getByText("LIVE TOTAL COUNTER RIGHT NOW")).toBeTruthy();
    expect((screen.getByPlaceholderText("e.g. Needle Change") as HTMLInputElement).value).toBe(
      "Oil",
    );
    const check = screen.getByRole("checkbox", {
      name: "Also send a phone notification when this becomes due",
    });
    expect(check.getAttribute("aria-checked")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: "TYPE" }));
    fireEvent.click(screen.getByRole("option", { name: /Add-on/ }));
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(screen.getByRole("button", { name: "TYPE" }).textContent).toContain("Add-on");
    fireEvent.click(screen.getByRole("button", { name: "Update alert" }));
    await settle();
    const alert = screen.getByRole("alert");
    expect(alert.textContent).toContain("Maintenance request failed (500)");
    expect(alert.style.animation).toContain("zuvoNudgeA");
    fireEvent.click(screen.getByRole("button", { name: "Update alert" }));
    await settle();
    expect(screen.getByRole("alert").style.animation).toContain("zuvoNudgeB");
    expect(source.actions.upsertAlert).toHaveBeenCalledWith(
      "f1",
      { gatewayUid: "GW1", nodeId: "N7", machineKey: "GW1_N7" },
      expect.objectContaining({
        mode: "addon",
        threshold: 50_000,
        currentTotal: 10_000,
        alertId: "a1",
      }),
    );
    expect(source.reload).not.toHaveBeenCalled();
  });

  it("edits a part from its record, adds and removes rows", () => {
    render(
      <OpenForm
        request={{ kind: "addPart", accessoryId: "p1" }}
        focused={line7}
        maintenance={maintenanceSource()}
        onClose={() => {}}
      />,
    );
    expect(screen.getByRole("dialog", { name: "Edit part" })).toBeTruthy();
    expect((screen.getByPlaceholderText("e.g. Spare needles") as HTMLInputElement).value).toBe(
      "Spare needles",
    );
    expect(screen.getByDisplayValue("Shop")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Remove row" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: /Add row/ }));
    expect(screen.getAllByRole("button", { name: "Remove row" })).toHaveLength(2);
    fireEvent.click(screen.getAllByRole("button", { name: "Remove row" })[0]);
    expect(screen.queryByDisplayValue("Shop")).toBeNull();
  });

  it("marks a named bulk row without a type once, under its row", async () => {
    render(
      <OpenForm
        request={{ kind: "bulkAlerts" }}
        focused={line7}
        maintenance={maintenanceSource()}
        onClose={() => {}}
      />,
    );
    fireEvent.change(screen.getAllByPlaceholderText("e.g. Needle Change")[1], {
      target: { value: "Oil" },
    });
    fireEvent.click(screen.getByRole("button", { name: "Create alerts" }));
    await settle();
    expect(screen.getByRole("alert").textContent).toContain('Choose Absolute or Add-on for "Oil".');
    expect(screen.getAllByText(ROW_TYPE_HINT)).toHaveLength(1);
    expect(screen.getAllByRole("button", { name: "Type" })[1].style.boxShadow).toBe(
      "0 0 0 1.5px var(--off)",
    );
    expect(screen.getAllByRole("button", { name: "Type" })[0].style.boxShadow).toBe("");
  });

  it("closes on Cancel", () => {
    const onClose = vi.fn();
    render(<OpenForm request={{ kind: "bulkAlerts" }} focused={line7} onClose={onClose} />);
    expect(screen.getByText("LIVE TOTAL COUNTER · Line 7")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe("edit seeds", () => {
  it("look only among the focused machine's records", () => {
    const source = maintenanceSource();
    const other = machine({ gatewayUid: "GW1", nodeId: "N8" });
    expect(formSeedFor({ kind: "addAlert", alertId: "a1" }, source, other)?.fields[0]).toBe(
      "Other machine",
    );
    expect(formSeedFor({ kind: "addAlert", alertId: "a1" }, source, null)).toBeNull();
    expect(formSeedFor({ kind: "addAlert", alertId: "a2" }, source, line7)).toBeNull();
    expect(formSeedFor({ kind: "addAlert" }, source, line7)).toBeNull();
    expect(formSeedFor({ kind: "addPart", accessoryId: "p1" }, null, line7)).toBeNull();
    expect(formSeedFor({ kind: "addPart", accessoryId: "p1" }, source, line7)).toEqual({
      fields: ["Spare needles"],
      grid: [["From", "Shop"]],
      checked: false,
    });
  });
});
