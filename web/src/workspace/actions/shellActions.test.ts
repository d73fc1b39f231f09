import { describe, expect, it, vi } from "vitest";
import { NOW } from "../../fleet/fixtures";
import type { RosterWorker } from "../../fleet/roster";
import type { SaveOutcome } from "../../runtime/saveFile";
import type { PromptRequest } from "../dialog/promptRequest";
import { createShellActions, type ShellActionHost } from "./shellActions";

const amina: RosterWorker = {
  worker_id: 12,
  name: "Amina Yusuf",
  phone: "0700 111",
  status: "active",
};

function setup(change: Partial<ShellActionHost> = {}) {
  const dialogs: PromptRequest[] = [];
  const host: ShellActionHost = {
    factoryId: () => "F1",
    signOutOfApp: vi.fn(async () => {}),
    openAccountDialog: vi.fn(),
    openShiftPlan: vi.fn(),
    updateWorker: vi.fn(async () => {}),
    diagnostics: () => ({
      appVersion: "1.0.6",
      gatewayIds: [],
      gatewaysOnline: 0,
      machines: [],
      online: true,
      nowMs: NOW,
    }),
    saveTextFile: vi.fn(async (): Promise<SaveOutcome> => "cancelled"),
    openTvMode: vi.fn(),
    lockNow: vi.fn(),
    showWelcomeTour: vi.fn(),
    openDialog: (request) => dialogs.push(request),
    pushToast: vi.fn(),
    reportFailure: vi.fn(),
    ...change,
  };
  const answer = (text: string) => dialogs.at(-1)!.onConfirm!(text);
  return { actions: createShellActions(host), host, dialogs, answer };
}

describe("editWorker", () => {
  it("asks the name, then the phone, and saves both; an emptied phone is saved empty", async () => {
    const { actions, host, dialogs, answer } = setup();
    actions.editWorker(amina);
    expect(dialogs[0]).toMatchObject({
      title: "Edit Amina Yusuf",
      message:
        "Panel code 12 cannot be changed — it is what the machines and every past shift record refer to.",
      label: "FULL NAME",
      value: "Amina Yusuf",
      confirmLabel: "Next",
    });
    await answer(" Amina Y. ");
    expect(dialogs[1]).toMatchObject({
      title: "Edit Amina Y.",
      label: "PHONE (OPTIONAL)",
      value: "0700 111",
      allowEmpty: true,
      confirmLabel: "Save worker",
    });
    expect(host.updateWorker).not.toHaveBeenCalled();
    await answer("  ");
    expect(host.updateWorker).toHaveBeenCalledWith("F1", 12, { name: "Amina Y.", phone: "" });
    expect(host.pushToast).toHaveBeenCalledWith({
      kind: "info",
      title: "Worker saved",
      body: "Amina Y.'s details are saved. Panel code 12 stays the same.",
    });
  });

  it("keeps the first prompt open on an empty name; a failing save goes to the failure dialog", async () => {
    const failure = new Error("offline");
    const { actions, host, dialogs, answer } = setup({
      updateWorker: vi.fn(async () => Promise.reject(failure)),
    });
    actions.editWorker({ ...amina, name: "" });
    expect(dialogs[0].title).toBe("Edit Worker 12");
    expect(() => answer(" ")).toThrow("Full name is required.");
    expect(dialogs).toHaveLength(1);
    await answer("Amina");
    await answer("0700 222");
    expect(host.reportFailure).toHaveBeenCalledWith("Could not save the worker", failure);
    expect(host.pushToast).not.toHaveBeenCalled();
  });

  it("does nothing without a factory", () => {
    const { actions, dialogs } = setup({ factoryId: () => null });
    actions.editWorker(amina);
    expect(dialogs).toHaveLength(0);
  });
});

describe("the shell's actions", () => {
  it("a failing sign-out opens the failure dialog", async () => {
    const failure = new Error("no network");
    const { actions, host } = setup({ signOutOfApp: () => Promise.reject(failure) });
    await actions.signOut();
    expect(host.reportFailure).toHaveBeenCalledWith("Could not sign out", failure);
  });

  it("the support report goes through the text-file save and says it was cancelled", async () => {
    const { actions, host } = setup();
    await actions.exportDiagnostics();
    expect(host.saveTextFile).toHaveBeenCalledWith(
      "ZUVO-diagnostics-2026-02-05.txt",
      expect.stringContaining("DIAGNOSTIC REPORT"),
    );
    expect(host.pushToast).toHaveBeenCalledWith({
      kind: "info",
      title: "Support report",
      body: "Export cancelled — nothing was saved.",
    });
  });
});
