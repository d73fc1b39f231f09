import { isDesktopShell } from "../../runtime/shell";
import { windowControls } from "../../runtime/windowControls";

/** The desktop window's own full screen inside the shell; the document's in a browser, a refusal ignored. */
export function toggleTvFullScreen(): void {
  if (isDesktopShell()) {
    windowControls.toggleFullscreen();
    return;
  }
  const ignore = () => {};
  if (document.fullscreenElement) void document.exitFullscreen?.().catch(ignore);
  else void document.documentElement.requestFullscreen?.().catch(ignore);
}
