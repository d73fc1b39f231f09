import { isMacPlatform } from "./platform";
import { currentShellWindow, type ShellWindow } from "./shellWindow";

export const MAC_GUTTER_PX = 78;

export function applyMacGutter(root: HTMLElement = document.documentElement): void {
  const mac = isMacPlatform();
  root.style.setProperty("--mac-gutter", `${MAC_GUTTER_PX}px`);
  root.style.setProperty(
    "--mac-left",
    mac ? `calc(var(--mac-gutter, ${MAC_GUTTER_PX}px) / var(--ui-scale, 1))` : "0px",
  );
  if (mac) root.setAttribute("data-mac", "true");
}

/** On macOS the window buttons vanish in full screen, and the gutter with them. */
export async function watchMacFullscreen(
  win: ShellWindow | null = currentShellWindow(),
  root: HTMLElement = document.documentElement,
): Promise<void> {
  if (!win || !isMacPlatform()) return;
  let last: boolean | null = null;
  let ended = false;
  const read = async () => {
    if (ended) return;
    try {
      const fullscreen = await win.isFullscreen();
      if (fullscreen === last) return;
      last = fullscreen;
      root.style.setProperty("--mac-gutter", fullscreen ? "0px" : `${MAC_GUTTER_PX}px`);
      root.setAttribute("data-mac-fullscreen", fullscreen ? "true" : "false");
    } catch {
      ended = true;
    }
  };
  try {
    await read();
    const off = await win.onResized(() => {
      if (ended) off();
      else void read();
    });
  } catch {
    ended = true;
  }
}
