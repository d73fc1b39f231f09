import { invoke } from "./shell";
import { readStoredText, writeStoredText } from "./storage";

const TRAY_NOTICE_KEY = "zuvo.app.trayNoticeSeen.v1";

/** Whether the user confirmed that closing the window keeps the application watching. */
export function trayNoticeSeen(): boolean {
  return readStoredText(TRAY_NOTICE_KEY) === "1";
}

export function markTrayNoticeSeen(): void {
  writeStoredText(TRAY_NOTICE_KEY, "1");
}

/**
 * Whether the shell's tray icon exists, so closing the window hides it rather than quitting.
 * A refused or failed question counts as no tray: the page never promises a tray it cannot see.
 */
export async function trayIconPresent(): Promise<boolean> {
  try {
    return (await invoke("tray_present")) === true;
  } catch {
    return false;
  }
}
