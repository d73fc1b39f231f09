import { describe, expect, it, vi } from "vitest";
import { liveMachine, NOW } from "../../fleet/fixtures";
import type { ApiReply } from "../../runtime/httpClient";
import type { PromptRequest } from "../dialog/promptRequest";
import {
  createMachineActions,
  desiredRpmBulkToast,
  type ActionCalls,
  type ActionSources,
} from "./machineActions";

const knit7 = liveMachine({ nodeId: "N7", machineName: "Jersey", rpm: 24 });
const knit8 = liveMachine({ nodeId: "N8", rpm: 0 });
const timeOfDay = (ms: number) => `at ${(ms - NOW) / 60_000} min`;

function setup(sources: Partial<ActionSources> = {}, reply: ApiReply = { ok: true }) {
  const dialogs: PromptRequest[] = [];
  const calls: ActionCalls = {
    renameMachine: vi.fn(async () => {}),
    renameGateway: vi.fn(async () => {}),
    renameFactory: vi.fn(async () => {}),
    claimGateway: vi.fn(async () => {}),
    savePeakRpm: vi.fn(async () => reply),
    savePeakRpmBulk: vi.fn(async () => reply),
  };
  const host = {
    read: (): ActionSources => ({
      factoryId: "F1",
      factoryName: "Northfield",
      machines: [knit7, knit8],
      chartSubject: knit7,
      renamedNodes: { N7: "Jersey" },
      renamedGateways: {},
      desiredSpeeds: {},
      serverNowMs: NOW,
      ...sources,
    }),
    calls,
    openDialog: (request: PromptRequest) => dialogs.push(request),
    pushToast: vi.fn(),
    reportFailure: vi.fn(),
    timeOfDay,
  };
  const actions = createMachineActions(host);
  const answer = (text: string) => dialogs.at(-1)!.onConfirm!(text);
  return { actions, host, calls, dialogs, answer };
}

describe("renameMachine", () => {
  it("renames the chart subject without a machine given", async () => {
    const { actions, calls, dialogs, answer } = setup();
    actions.renameMachine();
    expect(dialogs[0]).toMatchObject({ title: "Rename machine", value: "Jersey" });
    await answer(" Rib 2 ");
    expect(calls.renameMachine).toHaveBeenCalledWith("F1", "N7", "Rib 2");
  });

  it.each([
    ["another machine's name in other letters", "JERSEY", "N8"],
    ["another machine's node id", "n8", "N7"],
    ["a renamed node without a machine now", "old loom", "N8"],
  ])("refuses %s inside the prompt", async (_, name, nodeId) => {
    const { actions, calls, answer } = setup({ renamedNodes: { N7: "Jersey", N9: "Old Loom" } });
    actions.renameMachine(nodeId === "N7" ? knit7 : knit8);
    await expect(answer(name)).rejects.toThrow(
      "That name is already used by another machine. Pick a different one.",
    );
    expect(calls.renameMachine).not.toHaveBeenCalled();
  });

  it("refuses an empty name; typing the node id back is a removal, not a duplicate", async () => {
    const { actions, calls, answer } = setup();
    actions.renameMachine(knit8);
    await expect(answer("  ")).rejects.toThrow("Machine name cannot be empty.");
    await answer("N8");
    expect(calls.renameMachine).toHaveBeenCalledWith("F1", "N8", "N8");
  });

  it("refuses a name of more than 48 characters with the limit, and takes 48", async () => {
    const { actions, calls, answer } = setup();
    actions.renameMachine(knit8);
    await expect(answer("x".repeat(500))).rejects.toThrow(
      "A machine name can have at most 48 characters.",
    );
    await expect(answer("é".repeat(49))).rejects.toThrow("at most 48 characters");
    expect(calls.renameMachine).not.toHaveBeenCalled();
    await answer("é".repeat(48));
    expect(calls.renameMachine).toHaveBeenCalledWith("F1", "N8", "é".repeat(48));
  });

  it("does nothing without a factory or a target", () => {
    const noFactory = setup({ factoryId: null });
    noFactory.actions.renameMachine();
    expect(noFactory.dialogs).toHaveLength(0);
    const { actions, dialogs } = setup({ chartSubject: undefined });
    actions.renameMachine(liveMachine({ nodeId: " " }));
    expect(dialogs).toHaveLength(0);
  });

  it("a failing save goes to the failure dialog", async () => {
    const { actions, calls, host, answer } = setup();
    vi.mocked(calls.renameMachine).mockRejectedValueOnce(new Error("offline"));
    actions.renameMachine();
    await answer("Rib 2");
    expect(host.reportFailure).toHaveBeenCalledWith(
      "Could not rename the machine",
      expect.any(Error),
    );
  });
});

describe("setMachinePeak", () => {
  it.each<[string, string, number | null]>([
    ["28.04 is saved as 28", "28.04", 28],
    ["28.46 is saved as 28.5", " 28.46 ", 28.5],
  ])("%s", async (_, typed, sent) => {
    const { actions, calls, host, answer } = setup();
    actions.setMachinePeak();
    await answer(typed);
    expect(calls.savePeakRpm).toHaveBeenCalledWith("F1", "N7", sent);
    expect(host.pushToast).toHaveBeenCalledWith({
      kind: "info",
      title: "Desired RPM saved",
      body: `Jersey is now scored against a desired RPM of ${sent}.`,
    });
  });

  it.each(["120", "0.5", "fast"])("refuses %s with the range sentence", async (typed) => {
    const { actions, calls, answer } = setup();
    actions.setMachinePeak();
    await expect(answer(typed)).rejects.toThrow(
      "Use a number from 1 to 99.9. Leave the box empty to turn this off.",
    );
    expect(calls.savePeakRpm).not.toHaveBeenCalled();
  });

  it("a saved value counting from the next shift says when", async () => {
    const { actions, host, answer } = setup({}, { ok: true, effective_from_ms: NOW + 30 * 60_000 });
    actions.setMachinePeak(knit8);
    await answer("30");
    expect(host.pushToast).toHaveBeenCalledWith(
      expect.objectContaining({
        body: "Counts from at 30 min — the shift already running finishes on the old measure.",
      }),
    );
  });

  it("an emptied box clears a saved value, and makes no call without one", async () => {
    const saved = setup({ desiredSpeeds: { N7: { rpm: 28, effectiveFromMs: 0 } } });
    saved.actions.setMachinePeak();
    expect(saved.dialogs[0].value).toBe("28");
    await saved.answer(" ");
    expect(saved.calls.savePeakRpm).toHaveBeenCalledWith("F1", "N7", null);
    expect(saved.host.pushToast).toHaveBeenCalledWith({
      kind: "info",
      title: "Desired RPM removed",
      body: "Jersey is scored exactly as it was before.",
    });
    const unsaved = setup();
    unsaved.actions.setMachinePeak();
    await unsaved.answer("");
    expect(unsaved.calls.savePeakRpm).not.toHaveBeenCalled();
    expect(unsaved.host.pushToast).not.toHaveBeenCalled();
  });
});

describe("the every-machine save", () => {
  it.each<[string, ApiReply, string]>([
    ["both counts", { applied: 2, cleared: 1, effective_from_ms: NOW - 1 }, "2 saved · 1 removed."],
    ["only clears", { applied: 0, cleared: 3, effective_from_ms: NOW + 60_000 }, "3 removed."],
    ["nothing", { applied: 0, cleared: 0 }, "No changes."],
    [
      "applied from the next shift",
      { applied: 1, cleared: 0, effective_from_ms: NOW + 60_000 },
      "1 saved — counts from at 1 min; the shift already running finishes on the old measure.",
    ],
  ])("toast: %s", (_, reply, body) => {
    expect(desiredRpmBulkToast({ ok: true, ...reply }, NOW, timeOfDay)).toEqual({
      kind: "info",
      title: "Desired RPM saved",
      body,
    });
  });

  it("sends the peaks in one call, and refuses without a factory", async () => {
    const { actions, calls, host } = setup({}, { ok: true, applied: 1, cleared: 1 });
    await actions.setMachinePeakBulk({ N7: 28.5, N8: null });
    expect(calls.savePeakRpmBulk).toHaveBeenCalledWith("F1", { N7: 28.5, N8: null });
    expect(host.pushToast).toHaveBeenCalledTimes(1);
    await expect(setup({ factoryId: null }).actions.setMachinePeakBulk({ N7: 28 })).rejects.toThrow(
      "No factory selected.",
    );
  });
});

describe("factory and gateways", () => {
  it("renames the factory, refusing an empty name", async () => {
    const { actions, calls, host, dialogs, answer } = setup({ factoryName: " " });
    actions.renameFactory();
    expect(dialogs[0]).toMatchObject({ title: "Rename factory", value: "F1", placeholder: "F1" });
    await expect(answer(" ")).rejects.toThrow("Factory name cannot be empty.");
    await answer(" Southfield ");
    expect(calls.renameFactory).toHaveBeenCalledWith("Southfield");
    expect(host.pushToast).toHaveBeenCalledWith(
      expect.objectContaining({ title: "Factory renamed" }),
    );
  });

  it("renames a gateway from its current name, refusing an empty one", async () => {
    const { actions, calls, dialogs, answer } = setup({ renamedGateways: { GW1: "Hall A" } });
    actions.renameGateway("GW1");
    expect(dialogs[0]).toMatchObject({ title: "Rename gateway", value: "Hall A" });
    await expect(answer("")).rejects.toThrow("Gateway name cannot be empty.");
    await answer("GW1");
    expect(calls.renameGateway).toHaveBeenCalledWith("F1", "GW1", "GW1");
  });

  it("a refused claim goes to the failure dialog", async () => {
    const { actions, calls, host, answer } = setup();
    vi.mocked(calls.claimGateway).mockRejectedValueOnce(
      new Error("That gateway is already claimed by a factory."),
    );
    actions.claimGateway();
    await answer(" zuvo-gtwy-aa1 ");
    expect(calls.claimGateway).toHaveBeenCalledWith("zuvo-gtwy-aa1");
    expect(host.reportFailure).toHaveBeenCalledWith(
      "Could not claim the gateway",
      expect.any(Error),
    );
  });
});
