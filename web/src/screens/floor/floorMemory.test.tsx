import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { RegistryMachine } from "../../fleet/registry/machineRegistry";
import {
  CARDS_MOVED_KEY,
  cardsMovedNoticeDue,
  markCardsMovedNoticeShown,
  useCardsMovedNotice,
} from "./cardsMovedNotice";
import {
  CARD_ORDER_KEY,
  moveInOrder,
  PINNED_MACHINES_KEY,
  readStoredList,
  writeStoredList,
} from "./floorOrder";
import { useFloorCards, type FloorCardsOptions } from "./useFloorCards";

beforeEach(() => localStorage.clear());
afterEach(cleanup);

describe("stored lists", () => {
  it.each<[string, string | null, string[]]>([
    ["missing", null, []],
    ["malformed", "{not json", []],
    ["not an array", '{"a":1}', []],
    ["mixed elements", '["GW1_N1", 7, null]', ["GW1_N1", "7", "null"]],
  ])("reads a %s value", (_, text, list) => {
    if (text !== null) localStorage.setItem(`${CARD_ORDER_KEY}F1`, text);
    expect(readStoredList(CARD_ORDER_KEY, "F1")).toEqual(list);
  });

  it("keeps 500 entries per factory and nothing without a factory", () => {
    writeStoredList(
      PINNED_MACHINES_KEY,
      "F1",
      Array.from({ length: 600 }, (_, i) => `N${i}`),
    );
    expect(readStoredList(PINNED_MACHINES_KEY, "F1")).toHaveLength(500);
    writeStoredList(PINNED_MACHINES_KEY, "", ["N1"]);
    expect(localStorage.getItem(PINNED_MACHINES_KEY)).toBeNull();
    expect(readStoredList(PINNED_MACHINES_KEY, null)).toEqual([]);
  });

  it("moves a key to the index its target had, filling in the floor order first", () => {
    expect(moveInOrder(["B"], ["A", "B", "C", "D"], "A", "C")).toEqual(["B", "C", "A", "D"]);
    expect(moveInOrder([], ["A", "B", "C"], "C", "A")).toEqual(["C", "A", "B"]);
  });
});

const registry = (id: string, current: string, history: string[]): RegistryMachine =>
  ({
    id,
    current_panel: { slave_uid: current },
    panel_history: history.map((uid) => ({ slave_uid: uid, from_ms: 1, to_ms: 2 })),
  }) as unknown as RegistryMachine;

function renderHarness(initial: Partial<FloorCardsOptions>) {
  const state = { order: [] as string[], pinned: [] as string[], dragKey: null as string | null };
  const options = (): FloorCardsOptions => ({
    factoryId: "F1",
    registryMachines: [],
    order: state.order,
    setOrder: (order) => void (state.order = order),
    pinned: state.pinned,
    setPinned: (pins) => void (state.pinned = pins),
    setDragKey: (key) => void (state.dragKey = key),
    floorKeys: ["GW1_A", "GW1_B", "GW1_C"],
    ...initial,
  });
  const hook = renderHook(() => useFloorCards(options()));
  return { state, hook };
}

describe("useFloorCards", () => {
  it("loads the stored order once and a non-empty one only", () => {
    localStorage.setItem(`${CARD_ORDER_KEY}F1`, '["GW1_C"]');
    const { state } = renderHarness({});
    expect(state.order).toEqual(["GW1_C"]);
  });

  it("follows a pinned panel onto its machine's new panel and writes the list back", () => {
    localStorage.setItem(`${PINNED_MACHINES_KEY}F1`, '["OLD", "KEEP"]');
    const { state } = renderHarness({ registryMachines: [registry("m1", "NEW", ["OLD", "NEW"])] });
    expect(state.pinned).toEqual(["NEW", "KEEP"]);
    expect(readStoredList(PINNED_MACHINES_KEY, "F1")).toEqual(["NEW", "KEEP"]);
  });

  it("toggles a pin and stores it at once", () => {
    const { state, hook } = renderHarness({});
    act(() => {
      hook.result.current.togglePin("N7");
      hook.result.current.togglePin("N8");
    });
    expect(state.pinned).toEqual(["N7", "N8"]);
    act(() => hook.result.current.togglePin("N7"));
    expect(readStoredList(PINNED_MACHINES_KEY, "F1")).toEqual(["N8"]);
  });
});

describe("the cards-moved notice", () => {
  it("is due once per factory, and never when storage fails", () => {
    const claim = (factory: string) => {
      const due = cardsMovedNoticeDue(factory);
      if (due) markCardsMovedNoticeShown(factory);
      return due;
    };
    expect([claim("F1"), claim("F1"), claim("F2")]).toEqual([true, false, true]);
    expect(cardsMovedNoticeDue(null)).toBe(false);
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    expect(cardsMovedNoticeDue("F3")).toBe(false);
  });

  it("waits while the workspace is covered and marks the notice only once it is shown", () => {
    const openDialog = vi.fn();
    const hook = renderHook(
      ({ covered }) => useCardsMovedNotice(true, covered, "F1", openDialog, () => {}),
      { initialProps: { covered: true } },
    );
    expect(openDialog).not.toHaveBeenCalled();
    expect(localStorage.getItem(`${CARDS_MOVED_KEY}:F1`)).toBeNull();
    hook.rerender({ covered: false });
    expect(openDialog).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem(`${CARDS_MOVED_KEY}:F1`)).toBe("1");
    hook.rerender({ covered: true });
    hook.rerender({ covered: false });
    expect(openDialog).toHaveBeenCalledTimes(1);
  });

  it("opens one confirm whose first button opens the Machines screen", () => {
    const openDialog = vi.fn();
    const openMachines = vi.fn();
    const hook = renderHook(
      ({ moved }) => useCardsMovedNotice(moved, false, "F1", openDialog, openMachines),
      {
        initialProps: { moved: false },
      },
    );
    expect(openDialog).not.toHaveBeenCalled();
    hook.rerender({ moved: true });
    hook.rerender({ moved: false });
    hook.rerender({ moved: true });
    expect(openDialog).toHaveBeenCalledTimes(1);
    const request = openDialog.mock.calls[0][0];
    expect(request).toMatchObject({
      kind: "confirm",
      icon: "desktop_windows",
      title: "Your machine cards have moved",
      confirmLabel: "Open Machines",
      cancelLabel: "Got it",
    });
    expect(request.message).toMatch(
      /^With more than 3 machines, the full machine cards now have their own Machines tab/,
    );
    request.onConfirm();
    expect(openMachines).toHaveBeenCalled();
  });
});
