// The floor's own state: the stored card order and pins of the factory, pin toggling and
// the card drag, all kept in the workspace UI store and mirrored to this device's storage.
import { useCallback, useEffect, useMemo, useRef } from "react";
import { flushSync } from "react-dom";
import type { RegistryMachine } from "../../fleet/registry/machineRegistry";
import { remapOrderToCurrentPanels } from "../../fleet/registry/panelHistory";
import type { CardPress } from "./machineCards";
import { CardDragController, type CardDragHost } from "./cardDrag";
import {
  CARD_ORDER_KEY,
  moveInOrder,
  PINNED_MACHINES_KEY,
  readStoredList,
  toggleInList,
  writeStoredList,
} from "./floorOrder";

export interface FloorCardsOptions {
  factoryId: string | null;
  registryMachines: readonly RegistryMachine[];
  order: readonly string[];
  setOrder: (order: string[]) => void;
  pinned: readonly string[];
  setPinned: (pins: string[]) => void;
  setDragKey: (key: string | null) => void;
  /** Every machine key in floor order, read when a move fills in the order. */
  floorKeys: readonly string[];
}

export interface FloorCards {
  togglePin: (nodeId: string) => void;
  press: CardPress;
  /** Ends a running drag at once, without animation (the cards are going away). */
  endDrag: () => void;
}

export interface CardDrag {
  press: CardPress;
  endDrag: () => void;
}

/** The drag controller of the workspace, alive as long as the component that calls this. */
export function useCardDrag(host: CardDragHost): CardDrag {
  const hostRef = useRef(host);
  hostRef.current = host;
  const controller = useMemo(
    () =>
      new CardDragController({
        pickUp: (key) => hostRef.current.pickUp(key),
        move: (dragged, target) => hostRef.current.move(dragged, target),
        cancel: () => hostRef.current.cancel(),
        drop: () => hostRef.current.drop(),
      }),
    [],
  );
  useEffect(() => () => controller.dispose(), [controller]);
  return useMemo(
    () => ({
      press: (key, event, card) => controller.onPointerDown(key, event, card),
      endDrag: () => controller.dispose(),
    }),
    [controller],
  );
}

export function useFloorCards(options: FloorCardsOptions): FloorCards {
  const latest = useRef(options);
  latest.current = options;
  const { factoryId, registryMachines } = options;

  useEffect(() => {
    const stored = readStoredList(CARD_ORDER_KEY, factoryId);
    if (stored.length > 0) latest.current.setOrder(stored);
  }, [factoryId]);

  useEffect(() => {
    if (!factoryId) {
      latest.current.setPinned([]);
      return;
    }
    const stored = readStoredList(PINNED_MACHINES_KEY, factoryId);
    const remapped =
      registryMachines.length > 0 ? remapOrderToCurrentPanels(stored, registryMachines) : stored;
    if (remapped !== stored) writeStoredList(PINNED_MACHINES_KEY, factoryId, remapped);
    latest.current.setPinned([...remapped]);
  }, [factoryId, registryMachines]);

  const togglePin = useCallback((nodeId: string) => {
    const o = latest.current;
    const next = toggleInList(o.pinned, nodeId);
    writeStoredList(PINNED_MACHINES_KEY, o.factoryId, next);
    // A second toggle before the next render starts from this one.
    latest.current = { ...o, pinned: next };
    o.setPinned(next);
  }, []);

  const pickedUpOrder = useRef<readonly string[]>([]);
  // Each commit renders before the controller measures the cards again.
  const setOrderNow = (order: string[]) => {
    const o = latest.current;
    writeStoredList(CARD_ORDER_KEY, o.factoryId, order);
    latest.current = { ...o, order };
    flushSync(() => o.setOrder(order));
  };
  const { press, endDrag } = useCardDrag({
    pickUp: (key) => {
      pickedUpOrder.current = latest.current.order;
      latest.current.setDragKey(key);
    },
    move: (dragged, target) => {
      const o = latest.current;
      setOrderNow(moveInOrder(o.order, o.floorKeys, dragged, target));
    },
    cancel: () => setOrderNow([...pickedUpOrder.current]),
    drop: () => latest.current.setDragKey(null),
  });

  return useMemo(() => ({ togglePin, press, endDrag }), [togglePin, press, endDrag]);
}
