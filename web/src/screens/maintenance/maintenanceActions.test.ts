import { describe, expect, it, vi } from "vitest";
import type { PromptRequest } from "../../workspace/dialog/promptRequest";
import { partActionsRequest, reminderActionsRequest } from "./maintenanceActions";
import { fakeMaintenanceClient, reminder } from "./maintenanceFixtures";

function deps() {
  const { client } = fakeMaintenanceClient();
  const dialogs: PromptRequest[] = [];
  return {
    factoryId: "f1",
    client,
    reload: vi.fn(),
    openDialog: (request: PromptRequest) => dialogs.push(request),
    openEditAlert: vi.fn(),
    openEditPart: vi.fn(),
    resetPartIndex: vi.fn(),
    dialogs,
  };
}

describe("reminder actions", () => {
  it("offers Acknowledge only for a due reminder", () => {
    const ids = (status: "due" | "armed") =>
      reminderActionsRequest(reminder({ id: "a", status }), deps()).options?.map((o) => o.id);
    expect(ids("due")).toEqual(["acknowledge", "edit", "delete"]);
    expect(ids("armed")).toEqual(["edit", "delete"]);
  });

  it("acknowledges after its confirm, then reloads", async () => {
    const d = deps();
    const alert = reminder({ id: "a1", name: "Needles", status: "due", targetTotal: 1_250 });
    const choice = reminderActionsRequest(alert, d);
    expect(choice).toMatchObject({ kind: "choose", title: "Needles", confirmLabel: "Continue" });
    expect(choice.message).toBe("Fires when the Total Counter reaches 1,250.");
    await choice.onConfirm?.(["acknowledge"]);
    expect(d.dialogs[0]).toMatchObject({
      title: "Acknowledge this alert?",
      confirmLabel: "Acknowledge",
    });
    await d.dialogs[0].onConfirm?.(undefined);
    expect(d.client.acknowledgeAlert).toHaveBeenCalledWith("f1", "a1");
    expect(d.reload).toHaveBeenCalled();
    expect(d.dialogs[0].successToast).toEqual({
      title: "Alert acknowledged",
      body: "Needles is marked as done.",
    });
  });

  it("deletes after a dangerous confirm; a failure reaches the confirm", async () => {
    const d = deps();
    vi.mocked(d.client.deleteAlert).mockRejectedValueOnce(
      new Error("Maintenance request failed (500)"),
    );
    await reminderActionsRequest(reminder({ id: "a1", name: "Oil" }), d).onConfirm?.(["delete"]);
    expect(d.dialogs[0]).toMatchObject({
      title: 'Delete "Oil"?',
      danger: true,
      confirmLabel: "Delete alert",
    });
    await expect(d.dialogs[0].onConfirm?.(undefined)).rejects.toThrow(
      "Maintenance request failed (500)",
    );
    expect(d.reload).not.toHaveBeenCalled();
  });

  it("Edit opens the reminder form", async () => {
    const d = deps();
    const alert = reminder({ id: "a1" });
    await reminderActionsRequest(alert, d).onConfirm?.(["edit"]);
    expect(d.openEditAlert).toHaveBeenCalledWith(alert);
    expect(d.dialogs).toEqual([]);
  });
});

describe("part actions", () => {
  it("deletes a part, goes back to the first part and reloads", async () => {
    const d = deps();
    const part = { id: "p1", title: "", columns: [], values: { col_0: "Sinker" } };
    const choice = partActionsRequest(part, d);
    expect(choice.title).toBe("Sinker");
    await choice.onConfirm?.(["delete"]);
    expect(d.dialogs[0]).toMatchObject({
      title: 'Delete "Sinker"?',
      confirmLabel: "Delete part",
      danger: true,
    });
    await d.dialogs[0].onConfirm?.(undefined);
    expect(d.client.deleteAccessory).toHaveBeenCalledWith("f1", "p1");
    expect(d.resetPartIndex).toHaveBeenCalled();
    expect(d.dialogs[0].successToast).toEqual({
      title: "Part deleted",
      body: "Sinker is removed from the shelf.",
    });
  });
});
