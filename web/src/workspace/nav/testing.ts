import type { NavCommands } from "./navActions";
import type { ShortcutState } from "./shortcuts";

/** The desktop shell on Windows or Linux, nothing open. */
export const WINDOWS_DESKTOP: ShortcutState = {
  locked: false,
  dialogShown: false,
  modalOpen: false,
  paletteOpen: false,
  macLook: false,
  desktop: true,
  screenCount: 9,
};

/** Every command records its name in one log, so order is visible. */
export function recordingCommands(change: Partial<NavCommands> = {}) {
  const log: unknown[][] = [];
  const note =
    (name: string) =>
    (...args: unknown[]) => {
      log.push([name, ...args]);
    };
  const commands: NavCommands = {
    openScreen: note("openScreen"),
    closeModal: note("closeModal"),
    togglePalette: note("togglePalette"),
    openPalette: note("openPalette"),
    closePalette: note("closePalette"),
    clearSelection: note("clearSelection"),
    toggleFullScreen: note("toggleFullScreen"),
    openTvMode: note("openTvMode"),
    lockNow: note("lockNow"),
    toggleTheme: note("toggleTheme"),
    showWelcomeTour: note("showWelcomeTour"),
    openAbout: note("openAbout"),
    pushToast: note("pushToast"),
    onUiScale: note("onUiScale"),
    ...change,
  };
  return { commands, log };
}
