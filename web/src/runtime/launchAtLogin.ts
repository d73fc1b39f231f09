import { invoke, isDesktopShell } from "./shell";

async function askAutostart(command: string): Promise<boolean | null> {
  if (!isDesktopShell()) return null;
  try {
    const answer = await invoke<unknown>(`plugin:autostart|${command}`);
    return typeof answer === "boolean" ? answer : null;
  } catch {
    return null;
  }
}

export function isLaunchAtLoginOn(): Promise<boolean | null> {
  return askAutostart("is_enabled");
}

/** Switches launch at login and answers the state read back, or none on any failure. */
export async function setLaunchAtLogin(on: boolean): Promise<boolean | null> {
  if (!isDesktopShell()) return null;
  try {
    await invoke(on ? "plugin:autostart|enable" : "plugin:autostart|disable");
  } catch {
    return null;
  }
  return askAutostart("is_enabled");
}

export function reportedOrPrevious(reported: boolean | null, previous: boolean): boolean {
  return reported ?? previous;
}
