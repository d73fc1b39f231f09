import { renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { liveMachine } from "../../fleet/fixtures";
import type { LiveMachine } from "../../fleet/liveMachine";
import { TEST_USER, workspaceInputs } from "../../testing/workspaceInputs";
import type { PromptRequest } from "../dialog/promptRequest";
import { useShellActions, type ShellActionInput } from "./useShellActions";

const knit = liveMachine({ nodeId: "N7", machineName: "Knit 7" });
const loop = liveMachine({ nodeId: "N8", machineName: "Loop 8" });

function setup(subject: LiveMachine | undefined, machines: readonly LiveMachine[] = [knit, loop]) {
  const openDialog = vi.fn<(request: PromptRequest) => void>();
  const input: ShellActionInput = {
    user: TEST_USER,
    factoryId: "F1",
    factoryName: "Mill",
    machines,
    gatewaysOnline: 1,
    shiftConfig: workspaceInputs().shiftConfig,
    online: true,
    config: null,
    desiredSpeeds: {},
    serverOffsetMs: 0,
    openDialog,
    reportFailure: vi.fn(),
    pushToast: { current: vi.fn() },
    chartSubject: { current: subject },
    setChartImageBusy: vi.fn(),
    signOut: vi.fn(),
    openAccountDialog: vi.fn(),
    openShiftPlan: vi.fn(),
    openTvMode: vi.fn(),
    lockNow: vi.fn(),
    showWelcomeTour: vi.fn(),
  };
  const { result } = renderHook(() => useShellActions(input));
  return { actions: result.current, openDialog, input };
}

describe("useShellActions' chart subject", () => {
  it("an action without a machine works on the view model's subject", () => {
    const { actions, openDialog } = setup(loop);
    actions.renameMachine();
    expect(openDialog).toHaveBeenCalledTimes(1);
    expect(openDialog.mock.calls[0][0]).toMatchObject({ value: "Loop 8", placeholder: "N8" });
  });

  it("reads the subject when it runs, not when the actions were made", () => {
    const { actions, openDialog, input } = setup(undefined);
    actions.setMachinePeak();
    expect(openDialog).not.toHaveBeenCalled();
    input.chartSubject.current = knit;
    actions.renameMachine();
    expect(openDialog.mock.calls[0][0]).toMatchObject({ value: "Knit 7" });
  });

  it("a subject that has left the fleet is none", () => {
    const { actions, openDialog } = setup(loop, [knit]);
    actions.renameMachine();
    expect(openDialog).not.toHaveBeenCalled();
  });
});
