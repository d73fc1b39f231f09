import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { reminderSeed, type FormKind, type FormSeed } from "./formKinds";
import type { FormContext, WorkerFormActions } from "./formSubmit";
import { CLOSE_AFTER_SUCCESS_MS, useFormSeeding, useFormState } from "./useFormState";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

/** A call that answers when the test says so. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function harness(createWorker: WorkerFormActions["createWorker"]) {
  const onDone = vi.fn();
  const onReload = vi.fn();
  const workers: WorkerFormActions = {
    createWorker: vi.fn(createWorker),
    createWorkersBulk: vi.fn(async () => ({})),
    isWorkerIdTaken: () => false,
  };
  const context: FormContext = {
    factoryId: "f1",
    machine: null,
    totalCounter: null,
    editId: "",
    onDone,
    onReload,
    actions: { workers, maintenance: null },
  };
  const hook = renderHook(() => useFormState());
  act(() => hook.result.current.reset("addWorker", null));
  const type = (id: string, name: string) =>
    act(() => {
      hook.result.current.setField(0, id);
      hook.result.current.setField(1, name);
    });
  const submit = () => act(() => hook.result.current.submit("addWorker", context));
  const settle = () => act(async () => {});
  return { hook, workers, onDone, onReload, type, submit, settle };
}

describe("submitting", () => {
  it("saves, re-reads, and closes 1,200 ms later; a second click meanwhile does nothing", async () => {
    const call = deferred<void>();
    const h = harness(() => call.promise);
    h.type("42", "Asha");
    h.submit();
    expect(h.hook.result.current.state).toMatchObject({ busy: true, attempted: true });
    h.submit();
    expect(h.workers.createWorker).toHaveBeenCalledTimes(1);
    call.resolve();
    await h.settle();
    expect(h.hook.result.current.state).toMatchObject({ busy: false, ok: "Worker saved." });
    expect(h.onReload).toHaveBeenCalledTimes(1);
    h.submit();
    act(() => vi.advanceTimersByTime(CLOSE_AFTER_SUCCESS_MS - 1));
    h.submit();
    await h.settle();
    expect(h.workers.createWorker).toHaveBeenCalledTimes(1);
    expect(h.onDone).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(h.onDone).toHaveBeenCalledTimes(1);
  });

  it("shows the cloud's sentence, keeps the texts and counts each failure", async () => {
    const h = harness(async () => {
      throw new Error("Worker ID 42 is already in use.");
    });
    h.type("42", "Asha");
    h.submit();
    await h.settle();
    expect(h.hook.result.current.state).toMatchObject({
      busy: false,
      error: "Worker ID 42 is already in use.",
      fields: ["42", "Asha", ""],
      failures: 1,
    });
    h.submit();
    await h.settle();
    expect(h.hook.result.current.state.failures).toBe(2);
    expect(h.workers.createWorker).toHaveBeenCalledTimes(2);
    act(() => vi.advanceTimersByTime(5000));
    expect(h.onDone).not.toHaveBeenCalled();
    expect(h.onReload).not.toHaveBeenCalled();
  });

  it.each([
    ["an error without a message", new Error("")],
    ["a thrown value that is no error", { status: 500 }],
  ])("falls back to the general sentence for %s", async (_, thrown) => {
    const h = harness(() => Promise.reject(thrown));
    h.type("42", "Asha");
    h.submit();
    await h.settle();
    expect(h.hook.result.current.state.error).toBe("That did not save. Please try again.");
  });

  it("counts a check's refusal as a failure without calling the cloud", async () => {
    const h = harness(async () => {});
    h.type("", "Asha");
    h.submit();
    await h.settle();
    expect(h.hook.result.current.state).toMatchObject({
      error: "Worker ID is required.",
      failures: 1,
    });
    expect(h.workers.createWorker).not.toHaveBeenCalled();
  });

  it("drops the answer of a form that was replaced while it ran", async () => {
    const call = deferred<void>();
    const h = harness(() => call.promise);
    h.type("42", "Asha");
    h.submit();
    act(() => h.hook.result.current.reset("bulkWorker", null));
    call.resolve();
    await h.settle();
    act(() => vi.advanceTimersByTime(CLOSE_AFTER_SUCCESS_MS));
    expect(h.hook.result.current.state).toMatchObject({ busy: false, ok: "", error: "" });
    expect(h.onDone).not.toHaveBeenCalled();
  });

  it("a reset after a success allows the next submit and cancels the pending close", async () => {
    const h = harness(async () => {});
    h.type("42", "Asha");
    h.submit();
    await h.settle();
    act(() => h.hook.result.current.reset("addWorker", null));
    act(() => vi.advanceTimersByTime(CLOSE_AFTER_SUCCESS_MS));
    expect(h.onDone).not.toHaveBeenCalled();
    h.type("43", "Ravi");
    h.submit();
    await h.settle();
    expect(h.workers.createWorker).toHaveBeenCalledTimes(2);
  });
});

describe("changes", () => {
  it("clear the result and the open menu and mark the form touched; opening a menu does not", async () => {
    const h = harness(() => Promise.reject(new Error("No.")));
    h.type("42", "Asha");
    h.submit();
    await h.settle();
    const form = () => h.hook.result.current;
    act(() => form().reset("addAlert", null));
    expect(form().state).toMatchObject({ checked: true, touched: false, error: "" });
    act(() => form().toggleMenu("f1"));
    expect(form().state).toMatchObject({ menu: "f1", touched: false });
    act(() => form().toggleMenu("f1"));
    expect(form().state.menu).toBe("");
    act(() => form().toggleMenu("f1"));
    act(() => form().setField(1, "Add-on"));
    expect(form().state).toMatchObject({ menu: "", touched: true, fields: ["", "Add-on", ""] });
    act(() => form().toggleCheck());
    expect(form().state.checked).toBe(false);
  });

  it("add rows as wide as the first row and remove the chosen one", () => {
    const { result } = renderHook(() => useFormState());
    act(() => result.current.reset("addPart", null));
    act(() => result.current.setCell(2, 1, "1 year"));
    act(() => result.current.addRow());
    expect(result.current.state.grid).toEqual([
      ["", ""],
      ["", ""],
      ["", "1 year"],
      ["", ""],
    ]);
    act(() => result.current.removeRow(0));
    expect(result.current.state.grid).toEqual([
      ["", ""],
      ["", "1 year"],
      ["", ""],
    ]);
    act(() => result.current.reset("bulkWorker", { fields: [], grid: [], checked: false }));
    expect(result.current.state.grid).toHaveLength(5);
  });
});

describe("seeding", () => {
  const opened = { kind: "addAlert", alertId: "a1" };
  const stored = reminderSeed({ name: "Oil", mode: "addon", threshold: 500, pushEnabled: false });

  function seeded(initial: {
    request: object | null;
    kind: FormKind | null;
    seed: FormSeed | null;
  }) {
    return renderHook(
      ({ request, kind, seed }) => {
        const engine = useFormState();
        useFormSeeding(engine, request, kind, seed);
        return engine;
      },
      { initialProps: initial },
    );
  }

  it("fills an untouched form with a record that arrives after it opened", () => {
    const { result, rerender } = seeded({ request: opened, kind: "addAlert", seed: null });
    expect(result.current.state).toMatchObject({ fields: ["", "", ""], checked: true });
    rerender({ request: opened, kind: "addAlert", seed: stored });
    expect(result.current.state).toMatchObject({
      fields: ["Oil", "Add-on", "500"],
      checked: false,
      touched: false,
    });
  });

  it("keeps what the user typed when the record arrives later", () => {
    const { result, rerender } = seeded({ request: opened, kind: "addAlert", seed: null });
    act(() => result.current.setField(0, "Belts"));
    rerender({ request: opened, kind: "addAlert", seed: stored });
    expect(result.current.state.fields).toEqual(["Belts", "", ""]);
  });

  it("resets for a form opened anew, and not for the same seed given again", () => {
    const { result, rerender } = seeded({ request: opened, kind: "addAlert", seed: stored });
    act(() => result.current.toggleMenu("f1"));
    rerender({ request: opened, kind: "addAlert", seed: { ...stored } });
    expect(result.current.state.menu).toBe("f1");
    act(() => result.current.setField(0, "Belts"));
    rerender({ request: null, kind: null, seed: null });
    const again = { kind: "addAlert", alertId: "a1" };
    rerender({ request: again, kind: "addAlert", seed: stored });
    expect(result.current.state).toMatchObject({
      fields: ["Oil", "Add-on", "500"],
      touched: false,
    });
  });
});
