import type { RefObject } from "react";
import type { NavCommands } from "./navActions";
import { SCREEN_ORDER, type RailModel } from "./railModel";
import type { ShortcutState } from "./shortcuts";
import type { TitleBarInput, TitleBarModel } from "./titleBarModel";
import { useNavRail, useTitleBar, type NavRailInput } from "./useNavModels";
import { useMenuCommands, useShortcuts } from "./useNavListeners";
import { useRailController } from "./useRailController";

export interface NavigationInput {
  rootRef: RefObject<HTMLElement | null>;
  rail: NavRailInput;
  titleBar: TitleBarInput;
  /** Without `macLook` and `desktop`: those come from the title-bar input. */
  shortcuts: Omit<ShortcutState, "macLook" | "desktop" | "screenCount">;
  commands: NavCommands;
}

/** Everything of the workspace's navigation in one call: both models, the rail controller, the keys and the menu. */
export function useNavigation(input: NavigationInput): {
  rail: RailModel;
  titleBar: TitleBarModel;
} {
  const rail = useNavRail(input.rail);
  const titleBar = useTitleBar(input.titleBar);
  const { desktop, macLook } = input.titleBar;
  useRailController(input.rootRef, {
    view: input.rail.view,
    collapsed: rail.nav.collapsed,
    plusShown: rail.hasNavPlus,
    alertCount: input.rail.activeAlertCount,
  });
  useShortcuts(
    { ...input.shortcuts, desktop, macLook, screenCount: SCREEN_ORDER.length },
    input.commands,
  );
  useMenuCommands(input.commands, macLook);
  return { rail, titleBar };
}
