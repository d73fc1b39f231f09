import { useEffect, useLayoutEffect, useRef, type RefObject } from "react";
import {
  createRailController,
  type RailController,
  type RailControllerState,
} from "./railController";

/**
 * Keeps the rail controller on the root's rail zone in step with the view. A
 * replaced zone element gets a fresh controller; unmounting disposes it.
 */
export function useRailController(
  rootRef: RefObject<HTMLElement | null>,
  state: RailControllerState,
): void {
  const mounted = useRef<{ zone: HTMLElement; controller: RailController } | null>(null);
  const { view, collapsed, plusShown, alertCount } = state;

  // Every commit: finding the zone is cheap and catches a replaced element.
  useLayoutEffect(() => {
    const zone = rootRef.current?.querySelector<HTMLElement>(".zuvo-rail-zone") ?? null;
    if (mounted.current?.zone !== zone) {
      mounted.current?.controller.dispose();
      mounted.current = zone ? { zone, controller: createRailController(zone) } : null;
    }
    mounted.current?.controller.update({ view, collapsed, plusShown, alertCount });
  });

  useEffect(
    () => () => {
      mounted.current?.controller.dispose();
      mounted.current = null;
    },
    [],
  );
}
