import { isDesktopShell, listen, type Unlisten } from "../../runtime/shell";
import type { NavAction } from "./navActions";
import { SCREEN_ORDER } from "./railModel";

export const MENU_EVENT = "zuvo://menu";

const FIXED: Record<string, NavAction> = {
  search: { act: "open-search" },
  tv: { act: "tv-mode" },
  "zoom-in": { act: "ui-scale", to: "in" },
  "zoom-out": { act: "ui-scale", to: "out" },
  "zoom-reset": { act: "ui-scale", to: "reset" },
  theme: { act: "toggle-theme" },
  tour: { act: "start-tour" },
  shortcuts: { act: "open-about" },
  update: { act: "update" },
  "check-updates": { act: "check-updates" },
};

/** What a menu item id asks of the workspace; null for ids that are not the workspace's. */
export function menuAction(id: string): NavAction | null {
  if (id.startsWith("view:")) {
    const index = (SCREEN_ORDER as readonly string[]).indexOf(id.slice("view:".length));
    return index < 0 ? null : { act: "go-to-screen", index };
  }
  return Object.hasOwn(FIXED, id) ? FIXED[id] : null;
}

const quietly = (stop: Unlisten) => {
  try {
    stop();
  } catch {
    // the shell is already gone
  }
};

/**
 * Hands every menu item id the shell relays to `handler`; anything but a string
 * payload is dropped. Answers the unsubscribe function; in a browser, or when
 * the shell refuses the subscription, the menu simply has no effect.
 */
export function listenMenuCommands(handler: (id: string) => void): () => void {
  if (!isDesktopShell()) return () => {};
  let stopped = false;
  let unlisten: Unlisten | null = null;
  listen<unknown>(MENU_EVENT, (event) => {
    if (!stopped && typeof event.payload === "string") handler(event.payload);
  }).then(
    (stop) => {
      if (stopped) quietly(stop);
      else unlisten = stop;
    },
    () => {},
  );
  return () => {
    if (stopped) return;
    stopped = true;
    if (unlisten) quietly(unlisten);
  };
}
