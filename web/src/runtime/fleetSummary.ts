import { invoke, isDesktopShell } from "./shell";

/** Sets the tray's one-line fleet text; the tray is a convenience, so a refusal is ignored. */
export async function sendFleetSummary(summary: string): Promise<void> {
  if (!isDesktopShell()) return;
  try {
    await invoke("set_fleet_summary", { summary });
  } catch {
    // The window still shows everything the tray line would.
  }
}
