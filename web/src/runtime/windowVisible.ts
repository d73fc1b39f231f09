import { currentShellWindow, type ShellWindow } from "./shellWindow";
import type { Unlisten } from "./shell";

const POLL_MS = 20_000;

/**
 * Reports whether the window can be seen: once at start, true on focus, false on
 * the close request, and every 20 s by polling. Answers the unsubscribe, or none.
 */
export async function watchWindowVisible(
  report: (visible: boolean) => void,
  win: ShellWindow | null = currentShellWindow(),
): Promise<Unlisten | null> {
  if (!win) return null;
  let stopped = false;
  const poll = async () => {
    try {
      const [visible, minimized] = await Promise.all([win.isVisible(), win.isMinimized()]);
      if (!stopped) report(visible && !minimized);
    } catch {
      // A failed read leaves the last report standing.
    }
  };
  const offs: Unlisten[] = [];
  try {
    offs.push(await win.onFocusChanged((focused) => !stopped && focused && report(true)));
    offs.push(await win.onCloseRequested(() => !stopped && report(false)));
  } catch {
    offs.forEach((off) => off());
    return null;
  }
  void poll();
  const timer = setInterval(() => void poll(), POLL_MS);
  return () => {
    stopped = true;
    clearInterval(timer);
    offs.forEach((off) => off());
  };
}
