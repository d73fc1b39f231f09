import { cleanup, act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  useWorkspaceUiState,
  type ModalRequest,
  type WorkspaceUiOptions,
} from "./useWorkspaceUiState";
import { prefsKey, readScreenPrefs, writeScreenPrefs } from "./workspacePrefs";
import { toastView } from "./toasts";

const scope = { uid: "owner-1", factoryId: "demo-factory" };

function setup(over: Partial<WorkspaceUiOptions> = {}) {
  const options: WorkspaceUiOptions = {
    scope,
    resetMachine: vi.fn(),
    onMachineSelection: vi.fn(),
    resetPopupWindow: vi.fn(),
    today: "2026-12-15",
    desktop: true,
    ...over,
  };
  const hook = renderHook(() => useWorkspaceUiState(options));
  return { ...hook, options };
}

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  window.location.hash = "";
});

describe("workspace UI store", () => {
  it("starts from the stored preferences and the defaults", () => {
    writeScreenPrefs(scope, "workers", { sort: "most-hours" });
    writeScreenPrefs(scope, "machine", { selectedMachineKey: "gw1_7" });
    const { result } = setup();
    expect(result.current).toMatchObject({
      view: "live",
      selectedKey: "gw1_7",
      workerSort: "most-hours",
      filter: "total",
      alertScope: "active",
      alertCat: "all",
      mdDate: "2026-12-15",
      reportShiftB: 1,
      toasts: [],
    });
  });

  it("takes the start screen from the address in a browser and follows the fragment", () => {
    window.location.hash = "#operators";
    const { result } = setup({ desktop: false });
    expect(result.current.view).toBe("workers");
    act(() => {
      window.location.hash = "#alerts";
      window.dispatchEvent(new HashChangeEvent("hashchange"));
    });
    expect(result.current.view).toBe("alerts");
  });

  it("restores the remembered Orders filter whenever the Orders screen opens", () => {
    const { result } = setup();
    act(() => result.current.setOrdersFilter("paused"));
    act(() => result.current.setOrdersFilter("completed"));
    expect(result.current.ordersFilter).toBe("completed");
    expect(readScreenPrefs(scope, "orders").filter).toBe("active");
    act(() => result.current.setOrdersFilter("paused"));
    act(() => result.current.setOrdersFilter("all"));
    act(() => result.current.setView("orders"));
    expect(result.current.ordersFilter).toBe("active");
  });

  it("resets the machine page before showing it", () => {
    const { result, options } = setup();
    act(() => result.current.setView("machine"));
    expect(options.resetMachine).toHaveBeenCalledTimes(1);
    expect(result.current.view).toBe("machine");
  });

  it("closes the modal on a new selection and stores it", () => {
    const { result, options } = setup();
    act(() => result.current.setModal({ kind: "rolls" }));
    act(() => result.current.select("gw1_3"));
    expect(result.current.modal).toBeNull();
    expect(options.onMachineSelection).toHaveBeenCalledTimes(1);
    expect(options.resetMachine).toHaveBeenCalledTimes(1);
    expect(readScreenPrefs(scope, "machine").selectedMachineKey).toBe("gw1_3");
    act(() => result.current.setModal({ kind: "bestSpeeds" }));
    act(() => result.current.select("gw1_3"));
    expect(result.current.modal).toEqual({ kind: "bestSpeeds" });
    expect(options.resetMachine).toHaveBeenCalledTimes(1);
  });

  it.each([
    [{ kind: "rolls" }, 1],
    [{ kind: "reason", key: "yarn", label: "Yarn" }, 1],
    [{ kind: "inspector" }, 1],
    [{ kind: "bestSpeeds" }, 0],
    [{ kind: "workerHistory", workerId: "12" }, 0],
  ] as [ModalRequest, number][])(
    "a %j modal resets the pop-up window %i times",
    (request, resets) => {
      const { result, options } = setup();
      act(() => result.current.setModal(request));
      expect(options.resetPopupWindow).toHaveBeenCalledTimes(resets);
      expect(result.current.isCurrentModal(request)).toBe(true);
      expect(result.current.isCurrentModal({ ...request })).toBe(false);
    },
  );

  it("writes each remembered choice under its screen", () => {
    const { result } = setup();
    act(() => {
      result.current.setFilter("faulted");
      result.current.setWorkerSort("a-to-z");
      result.current.setAlertScope("all");
      result.current.setAlertCat("faults");
      result.current.setMaintFocusKey("gw2_1");
      result.current.setShiftFeedMode("handover");
      result.current.setPerfPodiumMonth("prior");
    });
    expect(readScreenPrefs(scope, "live")).toEqual({ filter: "faulted" });
    expect(readScreenPrefs(scope, "workers")).toEqual({ sort: "a-to-z" });
    expect(readScreenPrefs(scope, "alerts")).toEqual({ scope: "all", category: "faults" });
    expect(readScreenPrefs(scope, "maintenance")).toEqual({ selectedMachineKey: "gw2_1" });
    expect(readScreenPrefs(scope, "shifts")).toEqual({ feed: "handover" });
    expect(readScreenPrefs(scope, "performance")).toEqual({ month: "prior" });
  });

  it("works for the visit but stores nothing for a uid with a trailing blank", () => {
    const { result } = setup({ scope: { uid: "owner-1 ", factoryId: "demo-factory" } });
    act(() => result.current.setWorkerSort("best-first"));
    expect(result.current.workerSort).toBe("best-first");
    expect(localStorage.length).toBe(0);
  });

  it("toggles the open alert row", () => {
    const { result } = setup();
    act(() => result.current.setAlertOpenKey("a1"));
    expect(result.current.alertOpenKey).toBe("a1");
    act(() => result.current.setAlertOpenKey("a1"));
    expect(result.current.alertOpenKey).toBeNull();
  });

  it("keeps the newest two toasts and drops each after 5 seconds", () => {
    const { result } = setup();
    act(() => {
      result.current.pushToast({ kind: "info", title: "One", body: "" });
      result.current.pushToast({ kind: "error", title: "Two", body: "" });
      result.current.pushToast({ kind: "success", title: "Three", body: "" });
    });
    expect(result.current.toasts.map((t) => t.title)).toEqual(["Two", "Three"]);
    const [two, three] = result.current.toasts;
    expect(Number(three.id.slice(1))).toBe(Number(two.id.slice(1)) + 1);
    act(() => result.current.dismissToast(two.id));
    act(() => vi.advanceTimersByTime(2000));
    act(() => result.current.pushToast({ kind: "fault", title: "Four", body: "" }));
    act(() => vi.advanceTimersByTime(3000));
    expect(result.current.toasts.map((t) => t.title)).toEqual(["Four"]);
    act(() => vi.advanceTimersByTime(2000));
    expect(result.current.toasts).toEqual([]);
  });

  it("clears the copied mark 1.6 seconds after the last flash", () => {
    const { result } = setup();
    act(() => result.current.flashCopied("a"));
    act(() => vi.advanceTimersByTime(1000));
    act(() => result.current.flashCopied("b"));
    act(() => vi.advanceTimersByTime(1000));
    expect(result.current.copiedKey).toBe("b");
    act(() => vi.advanceTimersByTime(600));
    expect(result.current.copiedKey).toBeNull();
  });

  it("resets every view to its default and removes the stored entries", () => {
    const { result, options } = setup();
    act(() => {
      result.current.setFilter("offline");
      result.current.setWorkerSort("a-to-z");
      result.current.setOrdersFilter("paused");
      result.current.setFleetQuery("knit");
      result.current.setAlertOpenKey("x");
    });
    let ok = false;
    act(() => {
      ok = result.current.resetWorkspaceViews();
    });
    expect(ok).toBe(true);
    expect(result.current).toMatchObject({
      filter: "total",
      workerSort: "needs-a-look",
      ordersFilter: "active",
      fleetQuery: "",
      alertOpenKey: null,
    });
    expect(options.resetMachine).toHaveBeenCalled();
    expect(options.resetPopupWindow).toHaveBeenCalled();
    expect(localStorage.getItem(prefsKey(scope, "live")!)).toBeNull();
    expect(localStorage.length).toBe(0);
  });
});

describe("toast views", () => {
  it.each([
    ["fault", "warning", "var(--flt)", "rgba(234,179,8,.14)"],
    ["error", "warning", "var(--flt)", "rgba(234,179,8,.14)"],
    ["info", "info", "var(--cy)", "rgba(0,212,255,.13)"],
    ["success", "check_circle", "var(--run)", "rgba(16,185,129,.14)"],
  ] as const)("a %s toast shows %s in %s on %s", (kind, icon, color, chip) => {
    const dismiss = vi.fn();
    const view = toastView({ id: "t9", kind, title: "T", body: "B" }, dismiss);
    expect(view).toMatchObject({ icon, color, chip, title: "T", body: "B" });
    view.dismiss();
    expect(dismiss).toHaveBeenCalledWith("t9");
  });
});
