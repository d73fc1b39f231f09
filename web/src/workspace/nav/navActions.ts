import type { ScreenId } from "../screens";
import type { Toast } from "../toasts";
import { applyUiScale, stepUiScale, uiScaleLabel } from "../uiScale";
import { SCREEN_ORDER } from "./railModel";
import type { KeyboardAction, UiScaleStep } from "./shortcuts";

/** Commands that only the shell's menu sends. */
export type MenuOnlyAction =
  | { act: "open-search" }
  | { act: "toggle-theme" }
  | { act: "start-tour" }
  | { act: "open-about" }
  | { act: "update" }
  | { act: "check-updates" };

export type NavAction = KeyboardAction | MenuOnlyAction;

/**
 * Everything the shortcuts and menu commands act through. Subsystems that are
 * not always present (updates) are optional; without them their commands do nothing.
 */
export interface NavCommands {
  openScreen: (id: ScreenId) => void;
  closeModal: () => void;
  /** Toggles the palette; opening clears its query. */
  togglePalette: () => void;
  /** Opens the palette with an empty query. */
  openPalette: () => void;
  closePalette: () => void;
  clearSelection: () => void;
  toggleFullScreen: () => void;
  openTvMode: () => void;
  lockNow: () => void;
  toggleTheme: () => void;
  showWelcomeTour: () => void;
  openAbout: () => void;
  pushToast: (toast: Omit<Toast, "id">) => void;
  /** Told the new display scale after a step, for views that show it. */
  onUiScale?: (scale: number) => void;
  /** The tray's "update" item. */
  onUpdate?: () => void;
  /** The menu's "Check for Updates…". */
  onCheckUpdates?: () => void;
}

/** Applies one display-size step to the stored scale; answers the new scale and its notice. */
export function stepDisplaySize(
  to: UiScaleStep,
  macKeys: boolean,
): { scale: number; toast: Omit<Toast, "id"> } {
  const scale = to === "reset" ? applyUiScale(1) : stepUiScale(to === "in" ? 1 : -1);
  const body =
    to === "reset"
      ? "Back to 100%"
      : `${uiScaleLabel(scale)} · ${macKeys ? "Cmd" : "Ctrl"}+0 resets`;
  return { scale, toast: { kind: "info", title: "Display size", body } };
}

export function runNavAction(action: NavAction, commands: NavCommands, macKeys: boolean): void {
  switch (action.act) {
    case "open-palette":
      return commands.togglePalette();
    case "open-search":
      return commands.openPalette();
    case "full-screen":
      return commands.toggleFullScreen();
    case "tv-mode":
      return commands.openTvMode();
    case "lock-now":
      return commands.lockNow();
    case "ui-scale": {
      const { scale, toast } = stepDisplaySize(action.to, macKeys);
      commands.onUiScale?.(scale);
      return commands.pushToast(toast);
    }
    case "go-to-screen": {
      const screen = SCREEN_ORDER[action.index];
      if (!screen) return;
      commands.closeModal();
      commands.closePalette();
      return commands.openScreen(screen);
    }
    case "close-modal":
      return commands.closeModal();
    case "close-palette":
      return commands.closePalette();
    case "clear-selection":
      return commands.clearSelection();
    case "toggle-theme":
      return commands.toggleTheme();
    case "start-tour":
      return commands.showWelcomeTour();
    case "open-about":
      return commands.openAbout();
    case "update":
      return commands.onUpdate?.();
    case "check-updates":
      return commands.onCheckUpdates?.();
  }
}
