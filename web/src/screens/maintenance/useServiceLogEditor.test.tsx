import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { PromptRequest } from "../../workspace/dialog/promptRequest";
import { fakeMaintenanceClient } from "./maintenanceFixtures";
import type { ServiceLog } from "./maintenanceRecords";
import {
  LOG_CHANGED_TEXT,
  SAVE_FAILED_TEXT,
  useServiceLogEditor,
  type LogKeyEvent,
  type LogMachine,
} from "./useServiceLogEditor";

afterEach(cleanup);

const KNITTER: LogMachine = { key: "GW1_N1", name: "Knitter 1", gatewayUid: "GW1", nodeId: "N1" };
const STORED: ServiceLog = {
  columns: [
    { id: "c1", label: "Job" },
    { id: "c2", label: "Who" },
  ],
  rows: [
    { id: "r1", values: { c1: "Oiled", c2: "Ravi" } },
    { id: "r2", values: { c1: "Needles", c2: "" } },
  ],
  updatedAt: "s1",
};

function setUp(stored: ServiceLog | null = STORED) {
  const fake = fakeMaintenanceClient();
  if (stored) fake.store.logs.set(KNITTER.key, stored);
  const dialogs: PromptRequest[] = [];
  const notify = vi.fn();
  const reload = vi.fn();
  const hook = renderHook(
    (props: { stored: ServiceLog | null; machine: LogMachine | null }) =>
      useServiceLogEditor({
        factoryId: "f1",
        machine: props.machine,
        stored: props.stored,
        ready: true,
        reload,
        openDialog: (request) => dialogs.push(request),
        notify,
        client: fake.client,
      }),
    { initialProps: { stored, machine: KNITTER } },
  );
  const editor = () => hook.result.current.editor;
  return { fake, dialogs, notify, reload, hook, editor };
}

const key = (name: string, shiftKey = false): LogKeyEvent => ({
  key: name,
  shiftKey,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  preventDefault: () => undefined,
});

describe("editing the service log", () => {
  it("typing into a new row and clearing it again is no change", () => {
    const { editor } = setUp();
    act(() => editor().addRow());
    act(() => editor().setCell(2, "c1", "Belt"));
    expect(editor().dirty).toBe(true);
    act(() => editor().setCell(2, "c1", ""));
    expect(editor().dirty).toBe(false);
    expect(editor().rows).toHaveLength(3);
  });

  it("refuses deleting the only column and undoes a column deletion with its texts", () => {
    const { editor } = setUp();
    act(() => editor().deleteColumn(1));
    expect(editor().undoText).toBe("Undo delete column");
    act(() => editor().deleteColumn(0));
    expect(editor().columns.map((column) => column.id)).toEqual(["c1"]);
    act(() => editor().undo());
    expect(editor().rows[0].values).toEqual({ c1: "Oiled", c2: "Ravi" });
    expect(editor().dirty).toBe(false);
  });

  it("Enter on the last filled row adds a row; on the last empty row it does nothing", () => {
    const { editor } = setUp();
    act(() => editor().onKey(key("Enter"), 1, 1));
    expect(editor().rows).toHaveLength(3);
    act(() => editor().onKey(key("Enter"), 2, 1));
    expect(editor().rows).toHaveLength(3);
    act(() => editor().onKey(key("ArrowDown"), 2, 0));
    act(() => editor().onKey(key("ArrowUp"), -1, 0));
    expect(editor().rows).toHaveLength(3);
  });

  it("a reload drops a draft without changes and keeps one with changes", () => {
    const { editor, hook } = setUp();
    act(() => editor().setCell(0, "c1", "Greased"));
    act(() => editor().setCell(0, "c1", "Oiled"));
    hook.rerender({ stored: { ...STORED, rows: [], updatedAt: "s2" }, machine: KNITTER });
    expect(editor().rows).toHaveLength(0);
    act(() => editor().addRow());
    act(() => editor().setCell(0, "c1", "x"));
    hook.rerender({ stored: { ...STORED, updatedAt: "s3" }, machine: KNITTER });
    expect(editor().rows.map((row) => row.values.c1)).toEqual(["x"]);
    expect(editor().dirty).toBe(true);
  });
});

describe("saving the service log", () => {
  it("deleting an empty row saves at once, sends its stamp and takes the new one", async () => {
    const { editor, fake, dialogs, notify, reload } = setUp();
    act(() => editor().setCell(1, "c2", "Asha"));
    act(() => editor().addRow());
    await act(async () => editor().save());
    expect(dialogs).toEqual([]);
    expect(fake.client.saveLog).toHaveBeenCalledWith(
      "f1",
      { gatewayUid: "GW1", nodeId: "N1", machineKey: "GW1_N1" },
      {
        columns: STORED.columns,
        rows: [STORED.rows[0], { id: "r2", values: { c1: "Needles", c2: "Asha" } }],
      },
      "s1",
    );
    expect(notify).toHaveBeenCalledWith("Service log saved", "Knitter 1's service log is saved.");
    expect(reload).toHaveBeenCalled();
    expect(editor()).toMatchObject({ dirty: false, saving: false, error: null, undoText: "" });
  });

  it("deleting a filled row asks first and names one row", async () => {
    const { editor, fake, dialogs } = setUp();
    act(() => editor().deleteRow(0));
    act(() => editor().deleteColumn(1));
    act(() => editor().save());
    expect(fake.client.saveLog).not.toHaveBeenCalled();
    expect(dialogs[0]).toMatchObject({
      kind: "confirm",
      danger: true,
      title: "Delete these for good?",
      message: "Saving will permanently remove this from Knitter 1's service log:",
      consequences: [
        "1 row and everything written in that row",
        'The "Who" column and everything written under it',
      ],
      confirmLabel: "Save and delete",
    });
    await act(async () => dialogs[0].onConfirm?.(undefined));
    await waitFor(() => expect(fake.client.saveLog).toHaveBeenCalledTimes(1));
  });

  it("a log changed before the re-read sends nothing and keeps the draft", async () => {
    const { editor, fake, reload } = setUp();
    act(() => editor().setCell(0, "c1", "Greased"));
    fake.store.logs.set(KNITTER.key, { ...STORED, updatedAt: "s2" });
    await act(async () => editor().save());
    expect(fake.client.saveLog).not.toHaveBeenCalled();
    expect(editor()).toMatchObject({ error: LOG_CHANGED_TEXT, dirty: true, saving: false });
    expect(reload).toHaveBeenCalled();
  });

  it("a log changed after the re-read is refused by the cloud, shown the same way, and the other save stays", async () => {
    const { editor, fake, reload } = setUp();
    act(() => editor().setCell(0, "c1", "Greased"));
    const theirs = { ...STORED, rows: [], updatedAt: "theirs" };
    fake.store.afterGetLog = () => fake.store.logs.set(KNITTER.key, theirs);
    await act(async () => editor().save());
    expect(fake.client.saveLog).toHaveBeenCalledTimes(1);
    expect(editor()).toMatchObject({ error: LOG_CHANGED_TEXT, dirty: true, saving: false });
    expect(editor().rows[0].values.c1).toBe("Greased");
    expect(reload).toHaveBeenCalled();
    expect(fake.store.logs.get(KNITTER.key)).toBe(theirs);
  });

  it("a failed save keeps the draft with its sentence", async () => {
    const { editor, fake } = setUp();
    act(() => editor().setCell(0, "c1", "Greased"));
    fake.store.failSave = new Error("");
    await act(async () => editor().save());
    expect(editor()).toMatchObject({ error: SAVE_FAILED_TEXT, dirty: true });
    fake.store.failSave = new Error("The cloud is busy.");
    await act(async () => editor().save());
    expect(editor().error).toBe("The cloud is busy.");
  });
});

describe("leaving and cancelling", () => {
  it("asks before leaving unsaved changes for another machine, then drops them", () => {
    const { editor, hook, dialogs } = setUp();
    const goOn = vi.fn();
    hook.result.current.guardLeave("GW1_N2", goOn);
    expect(goOn).toHaveBeenCalledTimes(1);
    act(() => editor().setCell(0, "c1", "Greased"));
    hook.result.current.guardLeave("GW1_N1", goOn);
    expect(goOn).toHaveBeenCalledTimes(2);
    hook.result.current.guardLeave("GW1_N2", goOn);
    expect(goOn).toHaveBeenCalledTimes(2);
    expect(dialogs[0]).toMatchObject({
      title: "Leave without saving?",
      message: "The changes you made to Knitter 1's service log have not been saved.",
      confirmLabel: "Leave without saving",
      danger: true,
    });
    act(() => void dialogs[0].onConfirm?.(undefined));
    expect(goOn).toHaveBeenCalledTimes(3);
    expect(editor().dirty).toBe(false);
  });

  it("cancel asks only with changes", () => {
    const { editor, dialogs } = setUp();
    act(() => editor().setCell(0, "c1", "Greased"));
    act(() => editor().cancel());
    expect(dialogs[0]).toMatchObject({
      title: "Throw away your changes?",
      confirmLabel: "Throw away",
    });
    act(() => void dialogs[0].onConfirm?.(undefined));
    expect(editor().rows[0].values.c1).toBe("Oiled");
  });
});
