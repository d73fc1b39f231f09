import { currentShellWindow, type ShellWindow } from "./shellWindow";

function onWindow(action: (win: ShellWindow) => Promise<void>): () => void {
  return () => {
    const win = currentShellWindow();
    if (!win) return;
    action(win).catch(() => {});
  };
}

/** The title-bar actions of the current window; nothing outside the shell, failures swallowed. */
export const windowControls = {
  minimize: onWindow((win) => win.minimize()),
  toggleMaximize: onWindow((win) => win.toggleMaximize()),
  close: onWindow((win) => win.close()),
  toggleFullscreen: onWindow(async (win) => win.setFullscreen(!(await win.isFullscreen()))),
};
